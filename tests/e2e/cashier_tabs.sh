#!/usr/bin/env bash
# The signed-in cashier window in real windows, on each of its five tab pages.
source "$(dirname "$0")/e2e_lib.sh"

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# The five tab buttons, 113 pixels apart, from x 284 at y 35 (87 high).
pages=(wechat alipay baidu settings guestbook)
for i in 0 1 2 3 4; do
  xdotool mousemove --window "$cashier" $((284 + 113 * i + 56)) 78 click 1
  sleep 0.6
  screenshot "cashier_tab_${i}_${pages[$i]}.png"
done
kill -0 "$last_pid"
echo "all five pages shown"
