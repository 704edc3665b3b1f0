#!/usr/bin/env bash
# Resident memory and CPU of Corvanta with the cashier window open and idle (the notice line moves
# every 20 ms), real windows, against a minimal wx program showing one window.
#
#   tests/run_with_xvfb.sh bench/idle_cashier_window.sh [SECONDS]   (after scripts/test.sh built build/dev)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/dev
source tests/e2e/e2e_lib.sh "$build/program/Corvanta" "$build/corvanta-sandbox" "$build/bench-artifacts"

# CPU seconds (user + system) a process has used so far.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

measure() {  # pid label
  local before after
  before=$(cpu_seconds "$1")
  sleep "$seconds"
  after=$(cpu_seconds "$1")
  echo "$2: resident $(rss_kib "$1") KiB after ${seconds} s idle; CPU $(awk -v a="$before" -v b="$after" -v s="$seconds" 'BEGIN {printf "%.2f", (b - a) / s * 100}') % of one core"
}

start_sandbox
start_corvanta
sign_in_to_cashier >/dev/null
sleep 2
measure "$last_pid" "Corvanta, cashier window idle"

"$build/platform/wx/minimal_window" &
pids+=($!)
minimal=$!
wait_for_window "Minimal window" >/dev/null
sleep 2
measure "$minimal" "minimal wx program"
