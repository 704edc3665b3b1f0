#!/usr/bin/env bash
# A shop signs in against the sandbox in real windows: typed account and password, Enter, the
# confirmation message, then the cashier window.
source "$(dirname "$0")/e2e_lib.sh"

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5
screenshot cashier_window.png
kill -0 "$last_pid"
echo "signed in; cashier window open"
