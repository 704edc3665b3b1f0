#!/usr/bin/env bash
# Time from process start until the login window is up and usable, in real windows under Xvfb,
# against a minimal wx program of the same build that shows one window. Prints every run, the two
# medians and their ratio.
#
#   tests/run_with_xvfb.sh bench/startup_to_login_window.sh [RUNS] [BUILD]
#
# BUILD is a build folder, build/dev by default (scripts/test.sh builds it); build/bench is the
# release build the simulated peers can reach (`cmake --preset bench && cmake --build --preset bench`).
# Both programs get the environment this script runs in, and the minimal program GDK's GL off, as
# Corvanta turns it off itself.
#
# The login window's title is set by the start-up task right before it enables the window, so the
# moment that title appears is the moment the shop can sign in. The minimal program's window has its
# title from the start.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
build=${2:-build/dev}
source tests/e2e/e2e_lib.sh "$build/program/Corvanta" "$build/corvanta-sandbox" "$build/bench-artifacts"
minimal=$build/platform/wx/minimal_window

# Milliseconds from starting $2... until a window titled $1 is shown (bench/time_to_window.cpp,
# which listens to the X server and reads the title as the end-to-end tests do, in UTF-8).
time_to_window() { "$build/bench/time_to_window" "$@"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

start_sandbox
corvanta_times=()
minimal_times=()
for i in $(seq "$runs"); do
  ms=$(time_to_window "Corvanta收银 V4.1" "$program") || exit 1
  corvanta_times+=("$ms")
  ms=$(GDK_GL=disable time_to_window "Minimal window" "$minimal") || exit 1
  minimal_times+=("$ms")
  echo "run $i: Corvanta ${corvanta_times[-1]} ms, minimal wx ${minimal_times[-1]} ms"
done
corvanta_median=$(printf '%s\n' "${corvanta_times[@]}" | median)
minimal_median=$(printf '%s\n' "${minimal_times[@]}" | median)
echo "median Corvanta:   $corvanta_median ms"
echo "median minimal wx: $minimal_median ms"
echo "ratio:             $(awk -v a="$corvanta_median" -v b="$minimal_median" 'BEGIN {printf "%.2f", a / b}')x"
