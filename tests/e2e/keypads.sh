#!/usr/bin/env bash
# The on-screen keypads in real windows. On the WeChat page "12.5" is clicked into allcash, a digit
# clicked with the caret moved into the amount lands at the caret and the delete key erases it
# again, and the amount is collected. On the Alipay page the point key with the focus elsewhere
# starts the amount with "0.", and a digit lands at the caret moved to the start. What a box holds
# is read the way a person would take it: selected and copied to the clipboard.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"

# Places on a payment page, whose controls sit at (11, 122) of the window. Keypad keys are 60 x 60,
# 62 pixels apart from (8, 8): digits 1 to 9 in rows of three, then 0, the point and the delete key.
click_at() { xdotool mousemove --window "$cashier" "$1" "$2" click 1; }
click_key() {
  local row col
  case $1 in
    0) row=3 col=0 ;;
    .) row=3 col=1 ;;
    '<') row=3 col=2 ;;
    *) row=$((($1 - 1) / 3)) col=$((($1 - 1) % 3)) ;;
  esac
  click_at $((11 + 8 + 62 * col + 30)) $((122 + 8 + 62 * row + 30))
  sleep 0.25
}
# Clicks the keys of $1 one by one ("<" is the delete key).
click_keys() {
  local i
  for ((i = 0; i < ${#1}; i++)); do click_key "${1:i:1}"; done
}
collect_key() { click_at $((11 + 194 + 30)) $((122 + 132 + 61)); }
goods_box() { click_at $((11 + 266 + 135)) $((122 + 165 + 12)); }

# The text of the box holding the keyboard, selected and copied, then the selection given up with
# the caret put back at position $1 from the start (the keys after it go there).
copied_text() {
  xdotool key ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
  xdotool key Home
  local i
  for ((i = 0; i < $1; i++)); do xdotool key Right; done
  sleep 0.1
}

expect_amount() {
  local text
  text=$(copied_text "$2")
  if [ "$text" != "$1" ]; then
    screenshot "keypad_$3.png"
    echo "the amount box holds '$text', expected '$1'"
    exit 1
  fi
  echo "amount box: $text"
}

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5
xdotool windowfocus --sync "$cashier"

# The amount box has the focus when the window opens.
click_keys "12.5"
screenshot keypad_wechat_12.5.png
expect_amount "12.5" 1 wechat_12.5
click_key 8  # at the caret, after the 1
expect_amount "182.5" 2 wechat_182.5
click_key '<'  # erases the 8 before the caret
expect_amount "12.5" 4 wechat_erased

collect_key
sleep 1
scan_code 134567890123456789
expect_bill_rows "类型, 金额, 状态" "商户刷卡|12.5|成功" keypad_wechat_paid.png

# The Alipay page: the focus in the goods box, then the point key.
click_at $((397 + 56)) 78
sleep 0.6
goods_box
sleep 0.3
click_keys ".05"
screenshot keypad_alipay_0.05.png
expect_amount "0.05" 0 alipay_0.05
click_key 3  # at the caret, at the start
expect_amount "30.05" 5 alipay_30.05
screenshot keypad_alipay_30.05.png
kill -0 "$last_pid"
echo "both keypads typed at the caret"
