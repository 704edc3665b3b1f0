#!/usr/bin/env bash
# A query, then a refund typed into the same order box, on both payment pages in real windows. The
# cashier types the order number into the order box, queries it, closes the query's message with
# Enter, clicks into the order box (in its middle) and types the number of the refund: the query's
# message took the keyboard and gave it back, so the box emptied when it got it back, and the refund
# sends the number typed, not one spliced into the order number. Each refund is made and booked.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=0\r\n允许报数=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# The bill book's text columns without the line feed the Alipay proxy's values once kept.
rows_as() { bill_rows "$(sed 's/\([^,][^,]*\)/trim(\1, char(10))/g' <<<"$1")"; }
query_button() { click_at 460 390; }
# Types $2 into the box that click $1 focuses (focusing a box of the page empties it).
type_into() {
  "$1"
  sleep 0.2
  xdotool type --delay 40 "$2"
}
# Waits for the message box titled $1, takes screenshot $2 and closes it with Enter.
close_with_enter() {
  local box
  box=$(wait_for_window "$1") || { screenshot "$2"; exit 1; }
  sleep 0.4
  screenshot "$2"
  xdotool windowfocus --sync "$box" key Return
  sleep 0.4
}
# Queries order $1 from the order box, closes the message (titled $2) with Enter, clicks into the
# middle of the order box and types number $3 there; screenshots named after $4.
query_then_type() {
  type_into order_box "$1"
  query_button
  close_with_enter "$2" "$4_query.png"
  screenshot "$4_after_query.png"
  type_into order_box "$3"
  sleep 0.3
  screenshot "$4_typed.png"
}

# --- WeChat: paid by its order number, refunded by WeChat's transaction number ---------------
enter_amount "$cashier" 12.5
sleep 1.5  # the charge is announced
scan_code 134567890123456789
wechat_paid() { [ "$(bill_rows "类型, 金额, 状态")" = "商户刷卡|12.5|成功" ]; }
wait_until 15 wechat_paid || { screenshot query_refund_wechat_paid.png; echo "rows: $(bill_rows "类型, 金额, 状态")"; exit 1; }
order_no=$(bill_rows "订单号")
transaction_id=$(rows_as "交易号" | sed -n 1p)
[ -n "$transaction_id" ] && [ "$transaction_id" != "$order_no" ] || { echo "no transaction number: '$transaction_id'"; exit 1; }
sleep 2  # the voice of the payment

type_into amount_box 5
query_then_type "$order_no" "查询成功" "$transaction_id" query_refund_wechat
refund_button
box=$(wait_for_window "退款操作提示") || { screenshot query_refund_wechat_refund.png; exit 1; }
sleep 0.4
confirm_box "$box"
box=$(wait_for_window "退款成功") || { screenshot query_refund_wechat_refund.png; cat "$work/corvanta.out"; exit 1; }
sleep 0.4
screenshot query_refund_wechat_refunded.png
confirm_box "$box"
wechat_refunded() { [ "$(bill_rows "类型, 金额, 状态, API" | sed -n 2p)" = "交易退款|5|退款|微信" ]; }
wait_until 10 wechat_refunded || { echo "no refund row: $(bill_rows "类型, 金额, 状态")"; exit 1; }
sleep 4  # the refund is announced; until then the exchange is under way and starts nothing else

# --- Alipay: paid by its order number, refunded by Alipay's trade number ---------------------
alipay_tab
sleep 0.6
enter_amount "$cashier" 12.5
sleep 1.5
scan_code 281234567890123456
alipay_paid() { [ "$(rows_as "类型, 金额, 状态, API" | sed -n 3p)" = "商户刷卡|12.50|成功|支付宝" ]; }
wait_until 15 alipay_paid || { screenshot query_refund_alipay_paid.png; echo "rows: $(bill_rows "类型, 金额, 状态")"; exit 1; }
alipay_order=$(rows_as "订单号" | sed -n 3p)
trade_no=$(rows_as "交易号" | sed -n 3p)
sleep 2

type_into amount_box 5
query_then_type "$alipay_order" "查询成功" "$trade_no" query_refund_alipay
refund_button
question=$(wait_for_window "警告：") || { screenshot query_refund_alipay_refund.png; exit 1; }
sleep 0.3
xdotool windowfocus --sync "$question" key Return
box=$(wait_for_window "提示") || { screenshot query_refund_alipay_refund.png; exit 1; }
sleep 0.4
screenshot query_refund_alipay_refunded.png
confirm_box "$box"
alipay_refunded() { [ "$(rows_as "交易号, 金额, 状态, API" | sed -n 4p)" = "$trade_no|5.00|退款|支付宝" ]; }
wait_until 10 alipay_refunded || { echo "no refund row: $(rows_as "交易号, 金额, 状态")"; exit 1; }
kill -0 "$last_pid"
echo "both refunds sent the number typed after the query"
