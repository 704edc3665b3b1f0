#!/usr/bin/env bash
# QR payments that nobody pays, in real windows against the sandbox: a WeChat QR order whose poll
# runs out, then an Alipay one that nobody scans. While each time-out message is up, and after it
# is closed, neither the page nor the customer window shows a code (zbarimg finds none on the
# screen, and the customer window is gone); the WeChat order was closed at the provider, so the
# customer's phone paying its code afterwards is refused; both are booked 未知 with the amount
# asked for.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=0\r\n允许报数=0\r\n扫码打印=0\r\n推送副屏=1\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"

start_sandbox --qr-paid-at-query 0  # WeChat's paid only by the customer's phone, Alipay's never
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# Places on the window: the tab buttons at y 78, the page's controls from 11, 122.
customer_scans() { click_at 400 358; }
# The figure of all orders in the page's statistics grid, as the window shows it now: a payment's
# closing steps refresh it, so it changes only once the payment has ended.
orders_figure() { import -window "$cashier" -crop 42x20+663+213 +repage "$1"; }
orders_counted_anew() {
  orders_figure "$work/orders_now.png"
  [ "$(compare -metric AE "$work/orders_before.png" "$work/orders_now.png" null: 2>&1)" != 0 ]
}
# The first code zbarimg reads on the whole screen (as screenshot $1), empty when there is none.
code_seen() {
  screenshot "$1" >/dev/null
  zbarimg --quiet --raw "$artifacts/$1" 2>/dev/null | head -n 1 || true
}
# The code of the running payment read off the screen into $code; the customer window, which
# opens right of this one-monitor screen, brought in where the screenshots see it.
read_code() {
  local prefix=$1 shot=$2 customer
  orders_figure "$work/orders_before.png"
  shown() { code=$(code_seen "$shot"); [[ $code == "$prefix"* ]]; }
  wait_until 10 shown || { echo "no code on the screen"; exit 1; }
  customer=$(wait_for_window "扫码付款") || exit 1
  xdotool windowmove "$customer" 200 330
  sleep 0.5
  screenshot "${shot%.png}_customer.png"
}
# Waits for the time-out message; then screenshots $1 while it is up and $2 right after it is
# closed (within the poll's last wait, when the code used to stay), neither showing a code.
time_out_without_code() {
  local box="" seen
  for _ in $(seq 600); do
    box=$(find_window "提示" || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { screenshot "$1"; echo "no time-out message"; exit 1; }
  sleep 0.3
  seen=$(code_seen "$1")
  [ -z "$seen" ] || { echo "a code is on the screen with the time-out message: $seen"; exit 1; }
  ! find_window "扫码付款" >/dev/null || { echo "the customer window is still open"; exit 1; }
  confirm_box "$box"
  sleep 0.6
  seen=$(code_seen "$2")
  [ -z "$seen" ] || { echo "a code is on the screen after the time-out message: $seen"; exit 1; }
  ! find_window "扫码付款" >/dev/null || { echo "the customer window came back"; exit 1; }
  wait_until 15 orders_counted_anew || { screenshot "$2"; echo "the payment did not end"; exit 1; }
}

# 1. WeChat: 12.5 and Enter in customer-scans mode; nobody pays within the poll.
customer_scans
sleep 0.3
enter_amount "$cashier" 12.5
read_code "weixin://wxpay/bizpayurl?pr=" wechat_qr_waiting.png
echo "WeChat code: $code"
time_out_without_code wechat_qr_timeout_message.png wechat_qr_timeout_closed.png
paid=$(curl -s --get --data-urlencode "code_url=$code" "http://127.0.0.1:$port/wechat-pay/customer/pay")
echo "the customer's phone pays after the time-out: $paid"
[ "$paid" = "ORDERCLOSED" ] || { echo "the order was not closed at the provider"; exit 1; }
wechat_booked() { [ "$(bill_rows "类型, 金额, 状态, API")" = "顾客扫码|12.5|未知|微信" ]; }
wait_until 10 wechat_booked || { echo "rows: $(bill_rows "类型, 金额, 状态, API")"; exit 1; }

# 2. Alipay: 8 and Enter in customer-scans mode; nobody scans.
alipay_tab
sleep 0.6
customer_scans
sleep 0.3
amount_box
sleep 0.2
xdotool type --delay 60 8
xdotool key Return
read_code "https://qr.alipay.com/" alipay_qr_waiting.png
echo "Alipay code: $code"
time_out_without_code alipay_qr_timeout_message.png alipay_qr_timeout_closed.png
alipay_booked() { [ "$(bill_rows "类型, 金额, 状态, API" | sed -n 2p)" = "顾客扫码|8|未知|支付宝" ]; }
wait_until 10 alipay_booked || { echo "rows: $(bill_rows "类型, 金额, 状态, API")"; exit 1; }
kill -0 "$last_pid"
echo "both QR orders timed out with no code left on a screen"
