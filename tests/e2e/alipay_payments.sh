#!/usr/bin/env bash
# The Alipay page in real windows against the sandbox's Alipay proxy: an amount and a scanned code
# paid at once; a QR payment whose code is read off the screen and that is paid at its third query;
# the first payment's trade number copied from its bill-list cell (a double click) and pasted into
# the order box, then refunded after the system's Yes/No question. The bill book holds the three
# rows and the private print system the receipts. Last, the Baidu page's collect key answers.
# Runs inside a private CUPS scheduler (CUPS_SERVER, CORVANTA_CUPS_TEST_DIR) and a virtual display.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=1\r\n打印份数=1\r\n允许报数=1\r\n打印机器选择项=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/voice.raw" SDL_DISKAUDIODELAY=1

# Each order query is answered 1.5 s late, so the QR code stays on the page long enough for the
# customer's phone (zbarimg on a screenshot) to read it before the third query finds it paid.
start_sandbox --late /kafalipay/f2fpay/query.php:1500
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# More places on the window (e2e_lib.sh has the common ones).
baidu_tab() { click_at 566 78; }
customer_scans() { click_at 400 358; }
# The remark cell (column 7) of the bill list's row $1 (the list starts under the page's row of the
# day to reconcile).
remark_cell() { xdotool mousemove --window "$cashier" 540 $((480 + 20 * $1)); }
# The bill book's text columns lose the line feed that the proxy's values keep.
rows_as() { bill_rows "$(sed 's/\([^,][^,]*\)/trim(\1, char(10))/g' <<<"$1")"; }
receipt() { for f in "$CORVANTA_CUPS_TEST_DIR"/out/*.prn; do pdftotext "$f" - 2>/dev/null; done; }
# The figure of all orders in the statistics grid, as the window shows it now. A payment's closing
# steps refresh the grid, which counts its row: the figure changes only then.
orders_figure() { import -window "$cashier" -crop 42x20+663+213 +repage "$1"; }
orders_counted_anew() {
  orders_figure "$work/orders_now.png"
  [ "$(compare -metric AE "$work/orders_before.png" "$work/orders_now.png" null: 2>&1)" != 0 ]
}

alipay_tab
sleep 0.6
screenshot alipay_page.png
orders_figure "$work/orders_before.png"

# 1. Merchant scans: 12.5, Enter, the scanner's burst; paid at once.
enter_amount "$cashier" 12.5
sleep 1.5  # the charge is announced
scan_code 281234567890123456
first_paid() { [ "$(rows_as "类型, 金额, 状态, API")" = "商户刷卡|12.50|成功|支付宝" ]; }
wait_until 15 first_paid || { screenshot alipay_barcode_paid.png; echo "rows: $(bill_rows "类型, 金额, 状态")"; exit 1; }
barcode_receipt() { [[ $(receipt) == *"支付方式：支付宝刷卡支付"* ]]; }
wait_until 30 barcode_receipt || { screenshot alipay_barcode_paid.png; echo "no receipt was spooled"; receipt; exit 1; }
wait_until 30 orders_counted_anew || { screenshot alipay_barcode_paid.png; echo "the payment did not end"; exit 1; }
screenshot alipay_barcode_paid.png

# 2. Customer scans: 8 and Enter; the phone reads the code on the screen; paid at the third query.
customer_scans
sleep 0.3
amount_box
sleep 0.2
xdotool type --delay 60 8
xdotool key Return
code_on_screen() {
  screenshot alipay_qr_shown.png >/dev/null
  code=$(zbarimg --quiet --raw "$artifacts/alipay_qr_shown.png" 2>/dev/null | head -n 1)
  [[ $code == https://qr.alipay.com/* ]]
}
wait_until 10 code_on_screen || { echo "no Alipay code on the screen"; exit 1; }
echo "scanned: $code"
[ "$(zbarimg --quiet --raw "$work/program/zfb_qrcode.bmp" | head -n 1)" = "$code" ] ||
  { echo "the picture file holds another code"; exit 1; }
qr_paid() { [ "$(rows_as "类型, 金额, 状态, API" | sed -n 2p)" = "顾客扫码|8.00|成功|支付宝" ]; }
wait_until 20 qr_paid || { screenshot alipay_qr_paid.png; echo "rows: $(bill_rows "类型, 金额, 状态")"; exit 1; }
qr_receipt() { [[ $(receipt) == *"支付方式：支付宝扫码支付"* ]]; }
wait_until 30 qr_receipt || { screenshot alipay_qr_paid.png; echo "no QR receipt was spooled"; receipt; exit 1; }
# Paid: the idle picture is back in the code's place, so the screen shows no code any more.
code_gone() { screenshot alipay_qr_paid.png >/dev/null; [ -z "$(zbarimg --quiet --raw "$artifacts/alipay_qr_paid.png" 2>/dev/null)" ]; }
wait_until 10 code_gone || { echo "the paid code stayed on the screen"; exit 1; }
echo "screenshot: $artifacts/alipay_qr_paid.png"

# 3. The first payment's trade number, copied from its remark cell and pasted into the order box.
trade_no=$(rows_as "交易号" | sed -n 1p)
remark_cell 0
xdotool click --repeat 2 --delay 80 1
copied() { [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$trade_no" ]; }
wait_until 5 copied || { echo "copied '$(xclip -o -selection clipboard)', not the trade number $trade_no"; exit 1; }
amount_box
sleep 0.2
xdotool type --delay 60 5
order_box
sleep 0.2
xdotool key --clearmodifiers ctrl+v
sleep 0.3
screenshot alipay_trade_number_pasted.png
refund_button
question=$(wait_for_window "警告：") || { screenshot alipay_refund.png; exit 1; }
sleep 0.3
screenshot alipay_refund_question.png
xdotool windowfocus --sync "$question" key Return
box=$(wait_for_window "提示") || { screenshot alipay_refund.png; exit 1; }
sleep 0.3
screenshot alipay_refunded.png
confirm_box "$box"
refunded() { [ "$(rows_as "类型, 交易号, 金额, 状态, API" | sed -n 3p)" = "顾客扫码|$trade_no|5.00|退款|支付宝" ]; }
wait_until 10 refunded || { echo "no refund row: $(bill_rows "类型, 金额, 状态")"; exit 1; }
refund_receipt() { [[ $(receipt) == *"退款的支付宝交易号："* ]]; }
wait_until 30 refund_receipt || { echo "no refund receipt was spooled"; receipt; exit 1; }

# 4. The Baidu page: its collect key asks for the Baidu parameters.
baidu_tab
sleep 0.6
click_at 235 315
box=$(wait_for_window "提示") || { screenshot alipay_baidu.png; exit 1; }
sleep 0.3
screenshot alipay_baidu_message.png
confirm_box "$box"
kill -0 "$last_pid"
echo "paid twice, refunded once, and the Baidu page answered"
