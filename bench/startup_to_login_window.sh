#!/usr/bin/env bash
# Time from process start until the login window is up and usable, in real windows under Xvfb,
# against two minimal wx programs of the same build: a blank frame, and a frame with one label and
# two text boxes (the least a sign-in window shows). Runs alternate; prints every run, the medians
# and the ratios, and the CPU time (user + system) each start took, which a loaded machine disturbs
# less than the wall time.
#
#   tests/run_with_xvfb.sh bench/startup_to_login_window.sh [RUNS] [BUILD]
#
# BUILD is a build folder, build/dev by default (scripts/test.sh builds it); build/bench is the
# release build the simulated peers can reach (`cmake --preset bench && cmake --build --preset bench`).
# All programs get the environment this script runs in, and the minimal ones GDK's GL off, as
# Corvanta turns it off itself.
#
# The login window is usable once the start-up task has enabled it, which greys its boxes no more,
# and has written "状态：初始化成功..." in its status line. Its clock (time_to_window, built with the
# programs) stops at the last drawing that changed the boxes' page or the status line, once they
# have stayed unchanged for 1.5 s; the notice line that moves between the two is left out. The
# minimal frames are timed the same way over their whole window. Text cursors do not blink here, or
# a box with the focus would never stay unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=${2:-build/dev}
source tests/e2e/e2e_lib.sh "$build/program/Corvanta" "$build/corvanta-sandbox" "$build/bench-artifacts"
minimal=$build/platform/wx/minimal_window
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-cursor-blink = false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"

# The login window (460 x 336): the sign-in page with its boxes, and the status line under the
# notice line.
login_settled=(--settled 0,100,460,190 --settled 0,312,460,24)

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
# Prints "MS CPU_MS": milliseconds from starting the program until its window has settled, and the
# CPU time it had taken by then (in ticks of the kernel's clock, 10 ms: the medians of many runs
# tell more than one run).
one_start() { "$build/bench/time_to_window" --cpu "$@"; }

start_sandbox
names=(Corvanta "blank wx frame" "wx label + 2 boxes")
declare -A ms_of cpu_of
echo "load before: $(uptime)"
for i in $(seq "$runs"); do
  line="run $i:"
  for who in 0 1 2; do
    case $who in
      0) read -r ms cpu < <(one_start "${login_settled[@]}" "Corvanta收银 V4.1" "$program") ;;
      1) read -r ms cpu < <(GDK_GL=disable one_start --settled all "Minimal window" "$minimal") ;;
      2) read -r ms cpu < <(GDK_GL=disable one_start --settled all "Minimal window" "$minimal" \
           --label-and-boxes) ;;
    esac
    [ -n "${ms:-}" ] || exit 1
    ms_of[$who]+="$ms "
    cpu_of[$who]+="$cpu "
    line+=" ${names[$who]} $ms ms ($cpu ms CPU),"
  done
  echo "${line%,}"
done
echo "load after: $(uptime)"
declare -A median_ms median_cpu
for who in 0 1 2; do
  median_ms[$who]=$(tr ' ' '\n' <<<"${ms_of[$who]}" | grep . | median)
  median_cpu[$who]=$(tr ' ' '\n' <<<"${cpu_of[$who]}" | grep . | median)
  printf 'median %-20s %6s ms, CPU %6s ms\n' "${names[$who]}:" "${median_ms[$who]}" "${median_cpu[$who]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
echo "ratio to the wx label + 2 boxes frame: $(ratio "${median_ms[0]}" "${median_ms[2]}") (CPU" \
  "$(ratio "${median_cpu[0]}" "${median_cpu[2]}")); to the blank frame:" \
  "$(ratio "${median_ms[0]}" "${median_ms[1]}") (CPU $(ratio "${median_cpu[0]}" "${median_cpu[1]}"))"
