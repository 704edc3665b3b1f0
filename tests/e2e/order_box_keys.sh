#!/usr/bin/env bash
# F6 and F7 in the order boxes of both payment pages, in real windows against the sandbox: each
# query's message and each refund's confirmation and result are answered with Enter, and again with
# the keypad's Enter, as a cashier would. Each key runs its query or refund once: the sandbox's
# record holds one order query per F6 and one refund per F7 answered Yes, and the key that closed a
# message never reaches the order box beneath it. A last query on each page, closed by a click on
# its button, shows that no key left over from before ran anything after it.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
export SDL_AUDIODRIVER=dummy

record=$work/requests.log
start_sandbox --record "$record"
start_corvanta
cashier=$(sign_in_to_cashier)

# Places on the cashier window: the tab buttons at y 78, the page's controls from 11, 122 (the
# same on both pages).
click_at() { xdotool mousemove --window "$cashier" "$1" "$2" click 1; }
alipay_tab() { click_at 453 78; }
# Puts $2 into the box at $1 as a person would: a click into it, all of it selected, typed over.
fill_box() {
  click_at $1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 40 "$2"
}
order_box() { fill_box "350 390" "$1"; }
amount_box() { fill_box "420 160" "$1"; }

# How many requests for path $1 the sandbox has had (the program's GET before each POST to WeChat
# Pay is not counted).
posted() { grep -c "^POST $1\$" "$record" || true; }
expect_posted() {
  local n
  n=$(posted "$1")
  [ "$n" = "$2" ] || { screenshot order_box_keys_failed.png; echo "$3: $n requests for $1, expected $2"; cat "$record"; exit 1; }
}

# The message box or question titled $1, once it is shown; its picture is kept as $2.
shown_window() {
  local id
  id=$(wait_for_window "$1") || { screenshot order_box_keys_failed.png; exit 1; }
  sleep 0.3  # painted
  screenshot "$2" >&2
  echo "$id"
}
# Answers the window titled $1 with key $2 (Return or KP_Enter) once it has the keyboard, and waits
# until it has gone. The program's own message box takes the keyboard when it shows; the system's
# question holds the program's other windows, and GTK hands it the keys they get.
answer_with() {
  local id=$1 key=$2
  has_keyboard() { [ "$(xdotool getwindowfocus)" = "$id" ]; }
  [ "${3:-}" = question ] || wait_until 10 has_keyboard || { echo "the message never took the keyboard"; exit 1; }
  xdotool key "$key"
  gone() { ! xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; }
  wait_until 10 gone || { screenshot order_box_keys_failed.png; echo "the window stayed after $key"; exit 1; }
}
# Closes the message box $1 with a click on its confirm button: centred, 22 pixels above its bottom.
confirm_by_click() {
  local id=$1 w h
  read -r w h < <(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
  xdotool mousemove --window "$id" $((w / 2)) $((h - 22)) click 1
  gone() { ! xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; }
  wait_until 10 gone || { echo "the message stayed after its button was clicked"; exit 1; }
}

# F6 in the order box holding $1; the message titled $2 (its picture kept as $3) closed with key $4,
# or with a click on its button when $4 is "click".
query_with_f6() {
  local box
  order_box "$1"
  xdotool key F6
  box=$(shown_window "$2" "$3")
  if [ "$4" = click ]; then confirm_by_click "$box"; else answer_with "$box" "$4"; fi
}

# F7 in the order box holding $1, with 1 yuan in the amount box: the window titled $2 that asks
# whether to refund and then the message titled $3 that tells the outcome, both answered with key
# $4 (their pictures kept as $5_asked_$4.png and $5_refunded_$4.png); $6 is "question" when the
# asking window is the system's question.
refund_with_f7() {
  local box
  amount_box 1
  order_box "$1"
  xdotool key F7
  box=$(shown_window "$2" "${5}_asked_$4.png")
  answer_with "$box" "$4" "${6:-}"
  box=$(shown_window "$3" "${5}_refunded_$4.png")
  answer_with "$box" "$4"
}

# --- WeChat: a payment to query and refund --------------------------------------------------------
enter_amount "$cashier" 12.5
scan_code 134567890123456789
wait_until 15 book_has_rows || { screenshot order_box_keys_failed.png; echo "the payment was not booked"; exit 1; }
order=$(bill_rows "订单号")
echo "WeChat order: $order"

queries=0
for key in Return KP_Enter; do
  query_with_f6 "$order" "查询成功" "wechat_query_$key.png" "$key"
  queries=$((queries + 1))
  expect_posted /wechat-pay/pay/orderquery $queries "WeChat F6, message closed with $key"
done

refunds=0
for key in Return KP_Enter; do
  refund_with_f7 "$order" "退款操作提示" "退款成功" "$key" wechat_refund
  queries=$((queries + 1)) refunds=$((refunds + 1))
  expect_posted /wechat-pay/pay/orderquery $queries "WeChat F7, answered with $key"
  expect_posted /kafwechat/demo/example/refund.php $refunds "WeChat F7, answered with $key"
done
refunded() { [ "$(bill_rows "状态, 金额" | grep -c '^退款|1$')" = 2 ]; }
wait_until 10 refunded || { echo "bill rows: $(bill_rows "状态, 金额")"; exit 1; }

query_with_f6 "$order" "查询成功(此订单发生过退款操作)" wechat_query_after_refunds.png click
expect_posted /wechat-pay/pay/orderquery $((queries + 1)) "WeChat F6 at last"
expect_posted /kafwechat/demo/example/refund.php $refunds "WeChat F6 at last"

# --- Alipay: a payment to query and refund --------------------------------------------------------
alipay_tab
amount_box 12.5
xdotool key Return
scan_code 281234567890123456
# The proxy's values keep the line feed that ends them.
alipay_paid() { [ "$(bill_rows "API" | grep -c '^支付宝$')" = 1 ]; }
wait_until 15 alipay_paid || { screenshot order_box_keys_failed.png; echo "the Alipay payment was not booked"; exit 1; }
alipay_order=$(bill_rows "trim(订单号, char(10))" | tail -n 1)
trade_no=$(bill_rows "trim(交易号, char(10))" | tail -n 1)
echo "Alipay order: $alipay_order, trade number $trade_no"

queries=0
for key in Return KP_Enter; do
  query_with_f6 "$alipay_order" "查询成功" "alipay_query_$key.png" "$key"
  queries=$((queries + 1))
  expect_posted /kafalipay/f2fpay/query.php $queries "Alipay F6, message closed with $key"
done

refunds=0
for key in Return KP_Enter; do
  refund_with_f7 "$trade_no" "警告：" "提示" "$key" alipay_refund question
  refunds=$((refunds + 1))
  expect_posted /kafalipay/f2fpay/refund.php $refunds "Alipay F7, answered with $key"
done

query_with_f6 "$alipay_order" "查询成功" alipay_query_after_refunds.png click
expect_posted /kafalipay/f2fpay/query.php $((queries + 1)) "Alipay F6 at last"
expect_posted /kafalipay/f2fpay/refund.php $refunds "Alipay F6 at last"
alipay_refunds=$(bill_rows "API, 状态" | grep -c '^支付宝|退款$' || true)
[ "$alipay_refunds" = 2 ] || { echo "Alipay refund rows: $alipay_refunds"; exit 1; }

kill -0 "$last_pid"
echo "each F6 queried once and each F7 refunded once, whichever Enter answered"
