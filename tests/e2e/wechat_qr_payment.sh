#!/usr/bin/env bash
# The main road of a WeChat QR payment in real windows against the sandbox: the cashier chooses
# 顾客扫码, types 12.5 and Enter; the code shows on the page (and on the customer window right of
# the screen); the customer's phone is zbarimg reading the screen, and it pays the code at the
# sandbox's customer address. Then the paid row is in the bill book, the receipt and the QR picture
# were printed; F6 in the order box queries the order ("查询成功") and F7 refunds 5 yuan after the
# confirmation (the refund row and its receipt).
# Runs inside a private CUPS scheduler (CUPS_SERVER, CORVANTA_CUPS_TEST_DIR) and a virtual display.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=1\r\n打印份数=1\r\n允许报数=1\r\n扫码打印=1\r\n推送副屏=1\r\n打印机器选择项=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/voice.raw" SDL_DISKAUDIODELAY=1

start_sandbox --qr-paid-at-query 0  # paid only when the customer pays it
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# Places on the WeChat page (its controls sit at 11, 122 of the window).
click_at() { xdotool mousemove --window "$cashier" "$1" "$2" click 1; }
customer_scans() { click_at 400 358; }
# The confirm button of message box $1: centred, 22 pixels above its bottom edge. (Return does not
# reach a box opened from a key of the order box on this display without a window manager.)
confirm_box() {
  local w h
  read -r w h < <(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  xdotool mousemove --window "$1" $((w / 2)) $((h - 22)) click 1
}
order_box() { click_at 350 390; }
amount_box() { click_at 420 160; }

customer_scans
sleep 0.3
enter_amount "$cashier" 12.5
customer=$(wait_for_window "扫码付款") || { screenshot wechat_qr_no_customer_window.png; exit 1; }
# The customer's phone: the code as the screen shows it, once the page has painted it.
code_on_screen() {
  screenshot wechat_qr_shown.png >/dev/null
  code_url=$(zbarimg --quiet --raw "$artifacts/wechat_qr_shown.png" 2>/dev/null | head -n 1)
  [[ $code_url == weixin://wxpay/bizpayurl\?pr=* ]]
}
wait_until 10 code_on_screen || { echo "no WeChat code on the screen"; exit 1; }
echo "scanned: $code_url"
read -r cx cy < <(xdotool getwindowgeometry "$customer" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p')
echo "customer window at $cx,$cy"
[ "$cx" -ge 1024 ] || { echo "the customer window is not right of the primary screen"; exit 1; }
# The cashier keeps the keyboard: the customer window never took the focus.
focus=$(xdotool getwindowfocus)
echo "focus on $focus, cashier $cashier, customer $customer"
[ "$focus" != "$customer" ] || { echo "the customer window took the focus"; exit 1; }
# This display has no second monitor: the customer window is brought in to be looked at.
xdotool windowmove "$customer" 200 100
sleep 0.5
screenshot wechat_qr_customer_window.png

# The print queue's file holds the last job: the QR picture, printed as the code showed.
receipt() { for f in "$CORVANTA_CUPS_TEST_DIR"/out/*.prn; do pdftotext "$f" - 2>/dev/null; done; }
receipt_spooled() { [[ $(receipt) == *"支付方式：微信扫码支付"* ]]; }
pictures_printed() { for f in "$CORVANTA_CUPS_TEST_DIR"/out/*.prn; do pdfimages -list "$f" 2>/dev/null | sed 1,2d; done | grep -q .; }
wait_until 10 pictures_printed || { echo "the QR picture was not printed"; exit 1; }

[ "$(zbarimg --quiet --raw "$work/program/wx_qrcode.bmp" | head -n 1)" = "$code_url" ] ||
  { echo "the picture file holds another code"; exit 1; }
paid=$(curl -s --get --data-urlencode "code_url=$code_url" "http://127.0.0.1:$port/wechat-pay/customer/pay")
echo "customer pays: $paid"
[ "$paid" = "SUCCESS" ] || { echo "the sandbox did not take the customer's payment"; exit 1; }

wait_until 15 book_has_rows || true
row=$(bill_rows "类型, 金额, 状态, API")
echo "bill row: $row"
[ "$row" = "顾客扫码|12.5|成功|微信" ] || { screenshot wechat_qr_paid.png; echo "expected the paid row in the bill book"; exit 1; }
customer_gone() { ! find_window "扫码付款" >/dev/null; }
wait_until 10 customer_gone || { echo "the customer window stayed open"; exit 1; }

wait_until 30 receipt_spooled || { screenshot wechat_qr_paid.png; echo "no receipt was spooled"; receipt; exit 1; }
sleep 1
screenshot wechat_qr_paid.png

# F6 in the order box with the order number the bill book holds.
order_no=$(bill_rows "订单号")
order_box
sleep 0.2
xdotool type --delay 30 "$order_no"
xdotool key F6
box=$(wait_for_window "查询成功") || { screenshot wechat_qr_query.png; exit 1; }
sleep 0.3
screenshot wechat_qr_query.png
confirm_box "$box"
sleep 0.5

# F7 refunds 5 yuan of it, after the confirmation.
amount_box
sleep 0.2
xdotool type --delay 60 5
order_box
sleep 0.2
xdotool type --delay 30 "$order_no"
xdotool key F7
box=$(wait_for_window "退款操作提示") || { screenshot wechat_qr_refund.png; exit 1; }
sleep 0.3
screenshot wechat_qr_refund_confirm.png
confirm_box "$box"
box=$(wait_for_window "退款成功") || { screenshot wechat_qr_refund.png; exit 1; }
sleep 0.3
screenshot wechat_qr_refunded.png
confirm_box "$box"
refund_row() { [ "$(bill_rows "类型, 金额, 状态, API" | sed -n 2p)" = "交易退款|5|退款|微信" ]; }
wait_until 10 refund_row || { echo "no refund row: $(bill_rows "类型, 金额, 状态")"; exit 1; }
refund_receipt() { [[ $(receipt) == *"本次退款金额：5"* ]]; }
wait_until 30 refund_receipt || { echo "no refund receipt was spooled"; receipt; exit 1; }
kill -0 "$last_pid"
echo "paid, queried and refunded"
