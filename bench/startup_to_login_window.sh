#!/usr/bin/env bash
# Time from process start until the login window is up and usable, in real windows under Xvfb,
# against a minimal wx program that shows one window. Prints every run and the two medians.
#
#   xvfb-run -a bench/startup_to_login_window.sh [RUNS]     (after scripts/test.sh has built build/dev)
#
# The login window's title is set by the start-up task right before it enables the window, so the
# moment that title appears is the moment the shop can sign in. The minimal program's window has its
# title from the start.
set -euo pipefail
export LC_ALL=C.UTF-8
cd "$(dirname "$0")/.."
runs=${1:-15}
build=build/dev
corvanta=$build/program/Corvanta
minimal=$build/platform/wx/minimal_window

work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
$build/corvanta-sandbox --port 0 >"$work/sandbox.out" 2>&1 &
sandbox=$!
trap 'kill $sandbox 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sandbox.out")
  [ -n "$port" ] && break
  sleep 0.05
done
export CORVANTA_BASE_URL="http://127.0.0.1:$port/"
export CORVANTA_WECHAT_PUBLIC_API_BASE="http://127.0.0.1:$port/wechat-public/"
export CORVANTA_WECHAT_PAY_API_BASE="http://127.0.0.1:$port/wechat-pay/"

# Milliseconds from starting $2... until a window titled $1 exists.
time_to_window() {
  local title=$1
  shift
  local start end pid
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  pid=$!
  until [ "$(xdotool search --onlyvisible --name "." getwindowname %@ 2>/dev/null | grep -Fxc "$title")" -gt 0 ]; do
    sleep 0.002
  done
  end=$(date +%s%N)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

corvanta_times=()
minimal_times=()
for i in $(seq "$runs"); do
  corvanta_times+=("$(time_to_window "Corvanta收银 V4.1" "$corvanta")")
  minimal_times+=("$(time_to_window "Minimal window" "$minimal")")
  echo "run $i: Corvanta ${corvanta_times[-1]} ms, minimal wx ${minimal_times[-1]} ms"
done
echo "median Corvanta:   $(printf '%s\n' "${corvanta_times[@]}" | median) ms"
echo "median minimal wx: $(printf '%s\n' "${minimal_times[@]}" | median) ms"
