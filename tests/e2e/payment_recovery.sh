#!/usr/bin/env bash
# A payment the program never heard of, in real windows against the sandbox: the cashier starts a
# WeChat QR payment, and while its code is on the screen the program is killed (SIGKILL, as a power
# cut would end it). The customer pays the code afterwards. At the next start, once demo has signed
# in, the order is asked about, booked as paid, and one message says so.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"

start_sandbox --qr-paid-at-query 0  # paid only when the customer pays it
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5
xdotool mousemove --window "$cashier" 400 358 click 1  # 顾客扫码
sleep 0.3
enter_amount "$cashier" 12.5

journal() { sqlite3 "file:$work/program/ldb/xx.mdb?mode=ro" "SELECT $1 FROM payment_journal" 2>/dev/null || true; }
code_shown() { [ -n "$(journal order_no)" ] && [ -s "$work/program/wx_qrcode.bmp" ]; }
wait_until 10 code_shown || { screenshot recovery_no_code.png; echo "no order was journalled"; exit 1; }
sleep 0.5
screenshot recovery_code_shown.png
kill -KILL "$last_pid"
wait "$last_pid" 2>/dev/null || true
echo "killed with the order open: $(journal "order_no || ' ' || amount || ' ' || (closed_ms IS NULL)")"

code_url=$(zbarimg --quiet --raw "$work/program/wx_qrcode.bmp" | head -n 1)
paid=$(curl -s --get --data-urlencode "code_url=$code_url" "http://127.0.0.1:$port/wechat-pay/customer/pay")
[ "$paid" = "SUCCESS" ] || { echo "the sandbox did not take the customer's payment: $paid"; exit 1; }
[ -z "$(bill_rows 1)" ] || { echo "a row was booked before the crash: $(bill_rows "*")"; exit 1; }

start_corvanta
cashier=$(sign_in_to_cashier)
box=$(wait_for_window "未完成的交易") || { screenshot recovery_no_message.png; exit 1; }
sleep 0.5
screenshot recovery_message.png
xdotool windowfocus --sync "$box" key Return
wait_until 10 book_has_rows || { echo "nothing was booked"; exit 1; }
row=$(bill_rows "类型, 订单号, 金额, 状态, API")
echo "bill row: $row"
[[ $row == 顾客扫码\|demo-*\|12.5\|成功\|微信 ]] || { echo "expected the paid row"; exit 1; }
[ "$(journal "closed_ms IS NULL")" = "0" ] || { echo "the entry stayed open"; exit 1; }
sleep 0.5
screenshot recovery_booked.png
kill -0 "$last_pid"
echo "the payment made while the program was down is booked once"
