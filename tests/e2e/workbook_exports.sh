#!/usr/bin/env bash
# The exports in real windows against the sandbox: after a WeChat payment, 当 writes today's
# workbook under logs/wx; the tray menu (opened from the WeChat list) writes the list into a
# workbook named in the GTK save dialog; yesterday's statement is downloaded and saved the same
# way. Each workbook is read back by xlrd.
source "$(dirname "$0")/e2e_lib.sh"
reader=$(dirname "$0")/../support/read_workbook.py

printf '[程序配置]\r\n本地账单=1\r\n是否打印=0\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"

# The cells of a workbook, one "row,column=value" a line (texts only; numbers as Python writes
# them), for grep.
cells() {
  /usr/bin/python3 "$reader" "$1" | while read -r what sheet row column kind format value; do
    [ "$what" = cell ] || continue
    if [ "$kind" = text ]; then value=$(echo "$value" | xxd -r -p); fi
    echo "$row,$column=$value"
  done
}

# Confirms the message box showing text $1 (its window is titled 提示).
confirm_message() {
  local box
  box=$(wait_for_window "提示")
  sleep 0.3
  screenshot "$2"
  xdotool windowfocus --sync "$box" key Return
  sleep 0.3
}

# Types the name $1 into the save dialog and saves.
save_as() {
  local dialog
  dialog=$(wait_for_window "另存为")
  sleep 0.8
  xdotool windowfocus --sync "$dialog"
  xdotool type --delay 30 "$1"
  sleep 0.3
  screenshot "$2"
  xdotool key --window "$dialog" Return
}

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
# The business day is the day the cashier window opened.
business_day=$(date +%Y%m%d)
sleep 0.5

enter_amount "$cashier" 12.5
sleep 1
scan_code 134567890123456789
wait_until 10 book_has_rows || { screenshot exports_payment.png; echo "the payment was not booked"; exit 1; }
sleep 1

# 当 under the WeChat statistics: today's workbook.
xdotool mousemove --window "$cashier" 723 339 click 1
confirm_message "导出成功" exports_day_done.png
day_book=$work/program/logs/wx/logs_$business_day.xls
[ -f "$day_book" ] || { echo "no $day_book"; ls -R "$work/program/logs"; exit 1; }
cells "$day_book" >"$work/day.txt"
grep -qx '0,0=编号' "$work/day.txt" && grep -qx '1,0=1.0' "$work/day.txt" &&
  grep -qx '1,7=12.5' "$work/day.txt" && grep -qx '1,11=成功' "$work/day.txt" &&
  grep -qx '1,13=微信' "$work/day.txt" || { echo "today's workbook:"; cat "$work/day.txt"; exit 1; }

# The menu from a right click on the WeChat list: its fourth line (after a separator) is
# "导出微信报表".
xdotool mousemove --window "$cashier" 119 496 click 3
sleep 0.8
screenshot exports_menu.png
xdotool key Down Down Down Return
save_as wechat_list exports_list_dialog.png
confirm_message "导出成功!" exports_list_done.png
cells "$work/program/wechat_list.xls" >"$work/list.txt"
grep -qx '0,1=微信订单号' "$work/list.txt" && grep -qx '1,0=demo' "$work/list.txt" &&
  grep -qx '1,2=12.5元' "$work/list.txt" || { echo "the list's workbook:"; cat "$work/list.txt"; exit 1; }

# Yesterday's statement: the date typed into the date box, then the download button.
xdotool mousemove --window "$cashier" 190 424 click 1
sleep 0.3
xdotool key ctrl+a
xdotool type --delay 30 "$(date -d "$business_day -1 day" +%m/%d/%Y)"
xdotool key Tab
sleep 0.3
xdotool mousemove --window "$cashier" 309 424 click 1
save_as statement exports_statement_dialog.png
confirm_message "导出成功!" exports_statement_done.png
cells "$work/program/statement.xls" >"$work/statement.txt"
grep -qx '0,23=费率' "$work/statement.txt" && grep -qx '3,23=0.60%' "$work/statement.txt" &&
  grep -qx '2,4=-' "$work/statement.txt" &&
  grep -qx '1,6=1234567890123456789012345678' "$work/statement.txt" ||
  { echo "the statement's workbook:"; cat "$work/statement.txt"; exit 1; }
kill -0 "$last_pid"
echo "today's workbook, the list's and the statement's all written"
