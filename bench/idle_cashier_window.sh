#!/usr/bin/env bash
# CPU and resident memory of Corvanta over one idle minute after a sign-in (the cashier window open,
# its notice line moving), against a minimal wx program showing one window over one minute. Each run
# has an X display of its own with nothing else on it, so the X server's CPU over that minute is
# what the window's drawing costs it, counted beside the program's own; the programs take turns;
# the medians of the runs are printed with the difference and the ratio. The minimal program's GDK has GL off as
# Corvanta's has (the program turns it off itself), so both are measured the same way. A third run
# of the minimal program has its main loop woken every 20 ms to do nothing, as the notice marquees
# wake Corvanta's: the CPU that beat costs on this machine before anything is drawn.
#
# With a second build directory, that build's Corvanta takes its turn too (say, the program before
# a change), so both are measured in the same run under the same load.
#
#   bench/idle_cashier_window.sh [SECONDS] [RUNS] [BUILD] [OTHER_BUILD]
#   (60, 11, build/bench, none: see bench/README.md)
set -euo pipefail
cd "$(dirname "$0")/.."

# One measurement, on the display this script was started on by run_with_xvfb.sh below:
# prints "cpu_percent x_cpu_percent resident_kib heap_kib other_anonymous_kib shared_kib files_kib
# gl pss_kib".
measure_one() {
  local who=$1 seconds=$2 build=$3 pid
  source tests/e2e/e2e_lib.sh "$build/program/Corvanta" "$build/corvanta-sandbox" \
    "$build/bench-artifacts"
  if [ "$who" = corvanta ] || [ "$who" = corvanta_other ]; then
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
  # The X server of this display: run_with_xvfb.sh, which started this script, started it too.
  local hz before after xserver x_before x_after pss
  xserver=$(ps --ppid "$PPID" -o pid=,comm= | awk '$2 == "Xvfb" {print $1}')
  [ -n "$xserver" ] || { echo "no X server found beside this script" >&2; exit 1; }
  hz=$(getconf CLK_TCK)
  # The sign-in's last drawing is over before the count starts.
  sleep 1
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  x_before=$(awk '{print $14 + $15}' "/proc/$xserver/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  x_after=$(awk '{print $14 + $15}' "/proc/$xserver/stat")
  cp "/proc/$pid/smaps" "$build/bench-artifacts/idle_$who.smaps"
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")

  # The resident memory by kind: the heap, other anonymous memory (thread stacks and arenas),
  # shared memory (the X server's image uploads) and mapped files (libraries, fonts, the program).
  percent() { awk -v a="$1" -v b="$2" -v s="$seconds" -v hz="$hz" 'BEGIN {printf "%.2f", (b - a) / hz / s * 100}'; }
  awk -v cpu="$(percent "$before" "$after")" -v xcpu="$(percent "$x_before" "$x_after")" -v pss="$pss" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; kind = name == "[heap]" ? "heap" : name == "" || name ~ /^\[/ ? "anon" : name ~ /^\/SYSV/ ? "shm" : "file"
                              if (name ~ /libLLVM|libGLX_mesa|_dri\.so/) gl = "yes" }
    /^Rss:/ { rss[kind] += $2; total += $2 }
    END { printf "%s %s %d %d %d %d %d %s %d\n", cpu, xcpu, total, rss["heap"], rss["anon"], rss["shm"], rss["file"], gl ? gl : "no", pss }
  ' "/proc/$pid/smaps"
}

if [ "${1:-}" = --one ]; then
  measure_one "$2" "$3" "$4"
  exit
fi

seconds=${1:-60}
runs=${2:-11}
build=${3:-build/bench}
other=${4:-}
[ -x "$build/program/Corvanta" ] || { echo "no $build/program/Corvanta: build it first (bench/README.md)"; exit 1; }
[ -z "$other" ] || [ -x "$other/program/Corvanta" ] || { echo "no $other/program/Corvanta"; exit 1; }
mkdir -p "$build/bench-artifacts"
[ -z "$other" ] || mkdir -p "$other/bench-artifacts"

median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "load before: $(uptime)"
declare -A cpu_of xcpu_of kib_of pss_of names
names=([corvanta]=Corvanta [minimal]="minimal wx" [minimal_beat]="minimal wx woken every 20 ms"
  [corvanta_other]="Corvanta of $other")
programs=(corvanta minimal minimal_beat)
[ -z "$other" ] || programs+=(corvanta_other)
for i in $(seq "$runs"); do
  for who in "${programs[@]}"; do
    from=$build
    [ "$who" = corvanta_other ] && from=$other
    read -r cpu xcpu kib heap anon shm files gl pss < <(tests/run_with_xvfb.sh "$0" --one "$who" "$seconds" "$from")
    cpu_of[$who]+="$cpu " xcpu_of[$who]+="$xcpu " kib_of[$who]+="$kib " pss_of[$who]+="$pss "
    echo "run $i: ${names[$who]}: $cpu % of one core + X server $xcpu %; $kib KiB resident (PSS $pss;" \
      "heap $heap, other anonymous $anon, shared memory $shm, files $files; GL driver loaded: $gl)"
  done
done
echo "load after: $(uptime)"

median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }
declare -A total_of
for who in "${programs[@]}"; do
  # Each run's program and X server together, then the median of those sums.
  total_of[$who]=$(paste -d' ' <(tr ' ' '\n' <<<"${cpu_of[$who]}" | grep .) \
    <(tr ' ' '\n' <<<"${xcpu_of[$who]}" | grep .) | awk '{print $1 + $2}' | median)
  echo "median over ${seconds} s idle, ${names[$who]}: $(median_of "${cpu_of[$who]}") % of one core" \
    "+ X server $(median_of "${xcpu_of[$who]}") % = ${total_of[$who]} %;" \
    "$(median_of "${kib_of[$who]}") KiB resident, PSS $(median_of "${pss_of[$who]}") KiB"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
echo "CPU with the X server's share: Corvanta $(ratio "${total_of[corvanta]}" "${total_of[minimal_beat]}")" \
  "the minimal window woken every 20 ms (the marquee's beat)"
[ -z "$other" ] || echo "CPU with the X server's share: Corvanta of $other" \
  "$(ratio "${total_of[corvanta_other]}" "${total_of[minimal_beat]}") the minimal window woken every 20 ms"
kib_c=$(median_of "${kib_of[corvanta]}") kib_m=$(median_of "${kib_of[minimal]}")
pss_c=$(median_of "${pss_of[corvanta]}") pss_m=$(median_of "${pss_of[minimal]}")
echo "resident memory: Corvanta $(awk -v a="$kib_c" -v b="$kib_m" 'BEGIN {printf "%+d KiB", a - b}')" \
  "over the minimal window; PSS $(ratio "$pss_c" "$pss_m")"

# What Corvanta keeps resident in files the minimal program does not map at all (last runs).
echo "resident in files only Corvanta maps (last run, KiB):"
awk 'FNR == 1 { file++ }
     /^[0-9a-f]+-[0-9a-f]+ / { name = $6 }
     file == 1 && name ~ /^\// { minimal[name] = 1 }
     file == 2 && /^Rss:/ && name ~ /^\// && !(name in minimal) { rss[name] += $2 }
     END { for (n in rss) if (rss[n] >= 100) printf "%8d %s\n", rss[n], n }' \
  "$build/bench-artifacts/idle_minimal.smaps" "$build/bench-artifacts/idle_corvanta.smaps" | sort -rn
