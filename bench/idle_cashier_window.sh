#!/usr/bin/env bash
# CPU and resident memory of Corvanta over one idle minute after a sign-in (the cashier window open,
# its notice line moving), against a minimal wx program showing one window over one minute. Each run
# has an X display of its own with nothing else on it; the two programs take turns; the medians of
# the runs are printed with the difference and the ratio. The minimal program's GDK has GL off as
# Corvanta's has (the program turns it off itself), so both are measured the same way. A third run
# of the minimal program has its main loop woken every 20 ms to do nothing, as the notice marquees
# wake Corvanta's: the CPU that beat costs on this machine before anything is drawn.
#
#   bench/idle_cashier_window.sh [SECONDS] [RUNS] [BUILD]   (60, 3, build/bench: see bench/README.md)
set -euo pipefail
cd "$(dirname "$0")/.."

# One measurement, on the display this script was started on by run_with_xvfb.sh below:
# prints "cpu_percent resident_kib heap_kib other_anonymous_kib shared_kib files_kib gl".
measure_one() {
  local who=$1 seconds=$2 build=$3 pid
  source tests/e2e/e2e_lib.sh "$build/program/Corvanta" "$build/corvanta-sandbox" \
    "$build/bench-artifacts"
  if [ "$who" = corvanta ]; then
    start_sandbox
    start_corvanta
    sign_in_to_cashier >/dev/null 2>&1
    pid=$last_pid
  else
    local beat=()
    [ "$who" = minimal_beat ] && beat=(--beat 20)
    GDK_GL=disable "$build/platform/wx/minimal_window" "${beat[@]}" &
    pids+=($!)
    pid=$!
    wait_for_window "Minimal window" >/dev/null
  fi
  local hz before after
  hz=$(getconf CLK_TCK)
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  cp "/proc/$pid/smaps" "$build/bench-artifacts/idle_$who.smaps"
  # The resident memory by kind: the heap, other anonymous memory (thread stacks and arenas),
  # shared memory (the X server's image uploads) and mapped files (libraries, fonts, the program).
  awk -v cpu="$(awk -v a="$before" -v b="$after" -v s="$seconds" -v hz="$hz" \
      'BEGIN {printf "%.2f", (b - a) / hz / s * 100}')" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; kind = name == "[heap]" ? "heap" : name == "" || name ~ /^\[/ ? "anon" : name ~ /^\/SYSV/ ? "shm" : "file"
                              if (name ~ /libLLVM|libGLX_mesa|_dri\.so/) gl = "yes" }
    /^Rss:/ { rss[kind] += $2; total += $2 }
    END { printf "%s %d %d %d %d %d %s\n", cpu, total, rss["heap"], rss["anon"], rss["shm"], rss["file"], gl ? gl : "no" }
  ' "/proc/$pid/smaps"
}

if [ "${1:-}" = --one ]; then
  measure_one "$2" "$3" "$4"
  exit
fi

seconds=${1:-60}
runs=${2:-3}
build=${3:-build/bench}
[ -x "$build/program/Corvanta" ] || { echo "no $build/program/Corvanta: build it first (bench/README.md)"; exit 1; }
mkdir -p "$build/bench-artifacts"

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "load before: $(uptime)"
corvanta_cpu=() corvanta_kib=() minimal_cpu=() minimal_kib=() beat_cpu=()
for i in $(seq "$runs"); do
  read -r cpu kib heap anon shm files gl < <(tests/run_with_xvfb.sh "$0" --one corvanta "$seconds" "$build")
  corvanta_cpu+=("$cpu") corvanta_kib+=("$kib")
  echo "run $i: Corvanta $cpu % of one core, $kib KiB resident (heap $heap, other anonymous $anon," \
    "shared memory $shm, files $files; GL driver loaded: $gl)"
  read -r cpu kib heap anon shm files gl < <(tests/run_with_xvfb.sh "$0" --one minimal "$seconds" "$build")
  minimal_cpu+=("$cpu") minimal_kib+=("$kib")
  echo "run $i: minimal wx $cpu % of one core, $kib KiB resident (heap $heap, other anonymous $anon," \
    "shared memory $shm, files $files; GL driver loaded: $gl)"
  read -r cpu _ < <(tests/run_with_xvfb.sh "$0" --one minimal_beat "$seconds" "$build")
  beat_cpu+=("$cpu")
  echo "run $i: minimal wx woken every 20 ms $cpu % of one core"
done

cpu_c=$(printf '%s\n' "${corvanta_cpu[@]}" | median)
cpu_m=$(printf '%s\n' "${minimal_cpu[@]}" | median)
kib_c=$(printf '%s\n' "${corvanta_kib[@]}" | median)
kib_m=$(printf '%s\n' "${minimal_kib[@]}" | median)
echo "median CPU over ${seconds} s idle: Corvanta $cpu_c %, minimal wx $cpu_m %, minimal wx woken" \
  "every 20 ms $(printf '%s\n' "${beat_cpu[@]}" | median) % of one core"
echo "load after: $(uptime)"
echo "median resident memory: Corvanta $kib_c KiB, minimal wx $kib_m KiB," \
  "difference $(awk -v a="$kib_c" -v b="$kib_m" 'BEGIN {printf "%+d KiB (%.2fx)", a - b, a / b}')"

# What Corvanta keeps resident in files the minimal program does not map at all (last runs).
echo "resident in files only Corvanta maps (last run, KiB):"
awk 'FNR == 1 { file++ }
     /^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
     file == 1 && name ~ /^\// { minimal[name] = 1 }
     file == 2 && /^Rss:/ && name ~ /^\// && !(name in minimal) { rss[name] += $2 }
     END { for (n in rss) if (rss[n] >= 100) printf "%8d %s\n", rss[n], n }' \
  "$build/bench-artifacts/idle_minimal.smaps" "$build/bench-artifacts/idle_corvanta.smaps" | sort -rn
