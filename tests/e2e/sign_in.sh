#!/usr/bin/env bash
# A shop signs in against the sandbox in real windows: typed account and password, Enter, the
# confirmation message, then the cashier window.
source "$(dirname "$0")/e2e_lib.sh"

start_sandbox
start_corvanta
login=$(wait_for_window "Corvanta收银 V4.1")
sleep 0.5

# The account and password boxes sit on the sign-in page, 98 pixels below the window's top.
xdotool windowfocus --sync "$login"
xdotool mousemove --window "$login" 250 134 click 1
xdotool type --delay 20 "demo"
xdotool mousemove --window "$login" 250 168 click 1
xdotool type --delay 20 "demo123"
screenshot sign_in_typed.png
xdotool key Return

box=$(wait_for_window "友情提醒")
sleep 0.3
screenshot sign_in_welcome.png
xdotool windowfocus --sync "$box" key Return

# Without a print system the printer list cannot be read, and the platform's message says so
# before the cashier window shows.
cashier=
for _ in $(seq 150); do
  cashier=$(find_window "Corvanta收银4.1" || true)
  [ -n "$cashier" ] && break
  if notice=$(find_window "信息："); then
    screenshot no_print_system.png
    xdotool windowfocus --sync "$notice" key Return
  fi
  sleep 0.1
done
[ -n "$cashier" ] || { echo "the cashier window did not open"; cat "$work/corvanta.out"; exit 1; }
sleep 0.5
screenshot cashier_window.png
kill -0 "$last_pid"
echo "signed in; cashier window open"
