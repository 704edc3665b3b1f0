#!/usr/bin/env bash
# A shop changes its payment parameters in real windows against the sandbox: the account button,
# the permission password (login password + business date), a new merchant number typed into the
# parameter window, the upload, the server's answer and the end of the program with exit code 0.
# A new sign-in then shows the stored number (masked) on the WeChat page.
source "$(dirname "$0")/e2e_lib.sh"

# The WeChat page's merchant-number label, in the cashier window (page origin 11,122 + 592,66).
mch_id_label() {
  import -window "$1" -crop 240x18+603+188 +repage "$artifacts/$2"
}

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
first_pid=$last_pid
sleep 0.5
mch_id_label "$cashier" mch_id_before.png

xdotool windowfocus --sync "$cashier"
xdotool mousemove --window "$cashier" 770 22 click 1  # btn_set
account=$(wait_for_window "Corvanta收银 4.1")
sleep 0.5
screenshot account_window.png
xdotool mousemove --window "$account" 266 411 click 1  # 按钮3, the parameter button

permission=$(wait_for_window "权限验证")
sleep 0.3
xdotool windowfocus --sync "$permission"
xdotool type --delay 30 "demo123wrong"
xdotool key Return  # refused: the window shakes, then "密码错误"
refusal=$(wait_for_window "提示")
sleep 0.3
screenshot permission_refused.png
xdotool windowfocus --sync "$refusal" key Return
sleep 0.3
xdotool windowfocus --sync "$permission"
# The password of this run: the login password followed by the day the cashier window opened.
xdotool type --delay 30 "demo123$(date +%Y%m%d)"
screenshot permission_typed.png
xdotool key Return

parameters=$(wait_for_window "参数配置")
sleep 0.5
screenshot parameter_window.png
xdotool mousemove --window "$parameters" 237 125 click 1  # e_wx_mch_id
xdotool key ctrl+a BackSpace
xdotool type --delay 30 "1900000999"
screenshot parameter_typed.png
xdotool mousemove --window "$parameters" 192 369 click 1  # 按钮1, the upload

answer=$(wait_for_window "提示")
sleep 0.3
screenshot parameter_uploaded.png
xdotool windowfocus --sync "$answer" key Return
rc=0
for _ in $(seq 100); do kill -0 "$first_pid" 2>/dev/null || break; sleep 0.1; done
wait "$first_pid" || rc=$?
[ "$rc" -eq 0 ] || { echo "the program ended with $rc after the upload"; cat "$work/corvanta.out"; exit 1; }
echo "the program ended with exit code 0 after the upload"

# A new sign-in fetches what the server stored.
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5
screenshot cashier_after_upload.png
mch_id_label "$cashier" mch_id_after.png
if compare -metric AE "$artifacts/mch_id_before.png" "$artifacts/mch_id_after.png" null: 2>/dev/null; then
  echo "the merchant number on the WeChat page did not change after the new sign-in"
  exit 1
fi
kill -0 "$last_pid"
echo "uploaded; the new sign-in shows the new merchant number"
