#!/usr/bin/env bash
# Two red envelopes in real windows against the sandbox: 让红包飞 opens the red-envelope window,
# 刷新 lists the sandbox's two subscribed followers with their nicknames, 全选 ticks both, 发送红包
# asks the permission password (login password + business date), the batch shows its progress and
# its counts, and the log under redpacklogs holds one GBK line per envelope. 退出红包 closes the
# window.
source "$(dirname "$0")/e2e_lib.sh"

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

xdotool windowfocus --sync "$cashier"
xdotool mousemove --window "$cashier" 142 390 click 1  # 图形按钮1 (page origin 11,122 + 8,256)
envelope=$(wait_for_window "让红包飞")
sleep 0.5
screenshot red_envelope_window.png

xdotool mousemove --window "$envelope" 143 283 click 1  # 按钮2, 刷新
rows_listed() {
  # The list's first two rows, light yellow text on red, are drawn once the nicknames came.
  [ "$(import -window "$envelope" -crop 300x40+380+190 +repage -format '%k' info:)" -gt 3 ]
}
wait_until 10 rows_listed
sleep 0.5
screenshot red_envelope_followers.png
xdotool mousemove --window "$envelope" 205 283 click 1  # 按钮4, 全选
sleep 0.5
screenshot red_envelope_ticked.png

xdotool mousemove --window "$envelope" 158 332 click 1  # 红包发送
permission=$(wait_for_window "权限验证")
sleep 0.3
xdotool windowfocus --sync "$permission"
xdotool type --delay 30 "demo123$(date +%Y%m%d)"
screenshot red_envelope_permission.png
xdotool key Return

summary=$(wait_for_window "提示")
sleep 0.3
screenshot red_envelope_summary.png
xdotool windowfocus --sync "$summary" key Return

logs=("$work"/program/redpacklogs/*_log.txt)
[ -f "${logs[0]}" ] || { echo "no log under redpacklogs"; ls -la "$work/program/redpacklogs"; exit 1; }
log=$(iconv -f GBK -t UTF-8 "${logs[0]}")
echo "$log"
[ "$(grep -c '发送结果：红包发送成功' <<<"$log")" -eq 2 ] || { echo "the log does not say two envelopes were sent"; exit 1; }
grep -q $'\r$' "${logs[0]}" || { echo "the log's lines do not end in CR LF"; exit 1; }

xdotool mousemove --window "$envelope" 253 332 click 1  # 图形按钮2, 退出红包
gone() { ! find_window "让红包飞" >/dev/null; }
wait_until 5 gone || { echo "the red-envelope window did not close"; exit 1; }
screenshot red_envelope_closed.png
kill -0 "$last_pid"
echo "two envelopes sent through the permission password; the log holds both"
