#!/usr/bin/env bash
# A refund whose reply is lost, on both payment pages in real windows. The sandbox makes each
# refund but loses its reply: the WeChat proxy's page of the first refund, and the first four
# replies to an Alipay refund's request number; WeChat Pay's refund query is silent three times.
# WeChat: a payment of 12.5 refunded 5; the look-up gets no answer, so the cashier is told the
# outcome is unknown; the next refund of the order asks again and books the refund WeChat Pay made,
# sending nothing new. Alipay: the same, the request sent again with its number until the fourth
# lost reply; the cashier's retry of the same amount finds the refund. Each refund is booked once,
# printed, and (asked of the providers at the end) made once.
# Runs inside a private CUPS scheduler (CUPS_SERVER, CORVANTA_CUPS_TEST_DIR) and a virtual display.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=1\r\n打印份数=1\r\n允许报数=1\r\n打印机器选择项=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/voice.raw" SDL_DISKAUDIODELAY=1

start_sandbox --lose-wechat-refund-pages 1 --unanswered-refund-queries 3 --lose-alipay-refund-pages 4
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# The bill book's text columns without the line feed the Alipay proxy's values once kept.
rows_as() { bill_rows "$(sed 's/\([^,][^,]*\)/trim(\1, char(10))/g' <<<"$1")"; }
receipt() { for f in "$CORVANTA_CUPS_TEST_DIR"/out/*.prn; do pdftotext "$f" - 2>/dev/null; done; }
# Types $2 into the box that click $1 focuses (focusing a box of the page empties it).
type_into() {
  "$1"
  sleep 0.2
  xdotool type --delay 40 "$2"
}
# Waits for the message box titled $1, takes screenshot $2 and closes it with its confirm button.
answer_box() {
  local box
  box=$(wait_for_window "$1") || { screenshot "$2"; exit 1; }
  sleep 0.4
  screenshot "$2"
  confirm_box "$box"
  sleep 0.3
}

# --- WeChat -----------------------------------------------------------------------------------
enter_amount "$cashier" 12.5
sleep 1.5  # the charge is announced
scan_code 134567890123456789
wechat_paid() { [ "$(bill_rows "类型, 金额, 状态")" = "商户刷卡|12.5|成功" ]; }
wait_until 15 wechat_paid || { screenshot unknown_refund_wechat_paid.png; echo "rows: $(bill_rows "类型, 金额, 状态")"; exit 1; }
order_no=$(bill_rows "订单号")
sleep 2  # the receipt and the voice of the payment

type_into amount_box 5
type_into order_box "$order_no"
refund_button
answer_box "退款操作提示" unknown_refund_wechat_confirm.png
answer_box "退款结果未知" unknown_refund_wechat_unknown.png
[ "$(bill_rows "类型" | wc -l)" = 1 ] || { echo "an unknown refund was booked: $(bill_rows "类型, 金额, 状态")"; exit 1; }

# The next refund of the order: WeChat Pay answers now, and the refund it made is booked. (The
# message gave the keyboard back to the order box, which emptied: the number is typed again.)
type_into order_box "$order_no"
refund_button
answer_box "退款成功" unknown_refund_wechat_found.png
wechat_refunded() { [ "$(bill_rows "类型, 金额, 状态, API" | sed -n 2p)" = "交易退款|5|退款|微信" ]; }
wait_until 10 wechat_refunded || { echo "no refund row: $(bill_rows "类型, 金额, 状态")"; exit 1; }
wechat_receipt() { [[ $(receipt) == *"退款状态：退款成功："* ]]; }
wait_until 30 wechat_receipt || { echo "no refund receipt was spooled"; receipt; exit 1; }
sleep 4  # the refund is announced; until then the exchange is under way and starts nothing else

# --- Alipay -----------------------------------------------------------------------------------
alipay_tab
sleep 0.6
enter_amount "$cashier" 12.5
sleep 1.5
scan_code 281234567890123456
alipay_paid() { [ "$(rows_as "类型, 金额, 状态, API" | sed -n 3p)" = "商户刷卡|12.50|成功|支付宝" ]; }
wait_until 15 alipay_paid || { screenshot unknown_refund_alipay_paid.png; echo "rows: $(bill_rows "类型, 金额, 状态")"; exit 1; }
trade_no=$(rows_as "交易号" | sed -n 3p)
sleep 2

type_into amount_box 5
type_into order_box "$trade_no"
refund_button
question=$(wait_for_window "警告：") || { screenshot unknown_refund_alipay.png; exit 1; }
sleep 0.3
xdotool windowfocus --sync "$question" key Return
answer_box "退款结果未知" unknown_refund_alipay_unknown.png
[ "$(bill_rows "类型" | wc -l)" = 3 ] || { echo "an unknown refund was booked: $(bill_rows "类型, 金额, 状态")"; exit 1; }

# The cashier refunds the same amount again: the same request finds the refund made.
type_into order_box "$trade_no"
refund_button
question=$(wait_for_window "警告：") || { screenshot unknown_refund_alipay.png; exit 1; }
sleep 0.3
xdotool windowfocus --sync "$question" key Return
answer_box "提示" unknown_refund_alipay_found.png
alipay_refunded() { [ "$(rows_as "类型, 交易号, 金额, 状态, API" | sed -n 4p)" = "顾客扫码|$trade_no|5.00|退款|支付宝" ]; }
wait_until 10 alipay_refunded || { echo "no refund row: $(bill_rows "类型, 金额, 状态")"; exit 1; }
alipay_receipt() { [[ $(receipt) == *"退款的支付宝交易号："* ]]; }
wait_until 30 alipay_receipt || { echo "no refund receipt was spooled"; receipt; exit 1; }
[ "$(bill_rows "状态" | grep -c 退款)" = 2 ] || { echo "refunds booked: $(bill_rows "类型, 金额, 状态")"; exit 1; }

# --- what the providers made ----------------------------------------------------------------
# WeChat Pay lists one refund of 5 yuan for the order (a query signed with the demo merchant's key).
fields="appid=wx3c9a7e25d18f4b60&mch_id=1486520371&nonce_str=E2eCheck&out_trade_no=$order_no"
sign=$(printf '%s&key=K7r2Qm9Xv4Lp8Zt1Wc6Ny3Hb5Jd0Fg2S' "$fields" | md5sum | cut -c1-32 | tr a-f A-F)
listed=$(curl -s "${CORVANTA_WECHAT_PAY_API_BASE}pay/refundquery" --data-binary \
  "<xml><appid>wx3c9a7e25d18f4b60</appid><mch_id>1486520371</mch_id><nonce_str>E2eCheck</nonce_str><out_trade_no>$order_no</out_trade_no><sign>$sign</sign></xml>")
[[ $listed == *"<refund_count>1</refund_count>"* && $listed == *"<refund_fee_0>500</refund_fee_0>"* ]] ||
  { echo "WeChat Pay lists: $listed"; exit 1; }
# Alipay refunded 5 of the 12.50 once: the rest, 7.50, is still there to refund, and then no more.
# (Its replies are lost too: each request is sent again until one comes.)
alipay_refund() {
  local reply
  for _ in 1 2 3 4 5; do
    reply=$(curl -s "${CORVANTA_BASE_URL}kafalipay/f2fpay/refund.php" \
      --data "trade_no=$trade_no&refund_amount=$1&out_request_no=$2&appid=2016083001821457")
    [ -n "$reply" ] && break
  done
  echo "$reply"
}
[[ $(alipay_refund 7.5 E2E_REST) == *"[code] => 10000"* ]] || { echo "Alipay refunded more than 5"; exit 1; }
[[ $(alipay_refund 0.01 E2E_MORE) == *"ACQ.REFUND_AMT_NOT_EQUAL_TOTAL"* ]] || { echo "Alipay refunded less than 5"; exit 1; }
kill -0 "$last_pid"
echo "each unknown refund told unknown, then found, booked and made once"
