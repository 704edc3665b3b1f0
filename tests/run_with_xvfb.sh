#!/usr/bin/env bash
# Runs a command on a virtual X display of its own. The server picks a free display number itself
# (-displayfd), so several of these can start at the same moment without racing for one. It never
# resets (-noreset): by default it resets whenever its last client leaves, and a connection made
# while it does fails, so a program that looks at the display before its toolkit connects (as ours
# do) would now and then find its toolkit unable to start.
set -euo pipefail
screen=${XVFB_SCREEN:-1366x768x24}
fifo=$(mktemp -u /tmp/xvfb-display-XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 display <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
"$@"
