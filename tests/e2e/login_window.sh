#!/usr/bin/env bash
# Corvanta started against the sandbox shows the login window titled with the server's product
# title + " V" + the running version, and the status says the start-up succeeded.
source "$(dirname "$0")/e2e_lib.sh"

start_sandbox
start_corvanta
wait_for_window "Corvanta收银 V4.1" >/dev/null
sleep 1  # let the marquee move and the window paint
screenshot login_window.png
kill -0 "$last_pid"  # still running: it did not end on a start-up failure
echo "login window shown"
