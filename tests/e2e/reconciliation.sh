#!/usr/bin/env bash
# The reconciliation and the end-of-day report in real windows against the sandbox's
# reconciliation mode: an Alipay QR order nobody pays while the payment waits is booked 未知; the
# 对账 button of the Alipay page asks the proxy about it, finds it paid and books it so; the list
# window names it; the 日结 button shows the day's report, which prints through the private print
# system with the order counted as paid.
# Runs inside a private CUPS scheduler (CUPS_SERVER, CORVANTA_CUPS_TEST_DIR) and a virtual display.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=1\r\n打印份数=1\r\n允许报数=0\r\n打印机器选择项=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"

start_sandbox --reconcile-mode paid
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

# The row above the Alipay page's list: the day's date box, then 对账 and 日结.
reconcile_button() { click_at 390 424; }
report_button() { click_at 450 424; }
receipt() { for f in "$CORVANTA_CUPS_TEST_DIR"/out/*.prn; do pdftotext "$f" - 2>/dev/null; done; }

# 1. An Alipay QR order of 8 that the customer pays only after the payment stopped waiting.
alipay_qr_payment_of 8
box=""
for _ in $(seq 600); do
  box=$(find_window "提示" || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || { screenshot recon_no_timeout.png; echo "the payment did not time out"; exit 1; }
sleep 0.3
confirm_box "$box"
unknown_booked() { [ "$(bill_rows "类型, 金额, 状态, API")" = "顾客扫码|8|未知|支付宝" ]; }
wait_until 10 unknown_booked || { echo "rows: $(bill_rows "类型, 金额, 状态, API")"; exit 1; }
sleep 0.5
screenshot recon_unknown_booked.png

# 2. 对账 of the page's day (the date box opens on today).
xdotool windowfocus --sync "$cashier"
reconcile_button
list=$(wait_for_window "对账结果") || { screenshot recon_no_list.png; exit 1; }
paid_booked() { [ "$(bill_rows "类型, 金额, 状态, API")" = "顾客扫码|8.00|成功|支付宝" ]; }
wait_until 10 paid_booked || { echo "rows: $(bill_rows "类型, 金额, 状态, 备注")"; exit 1; }
remark=$(bill_rows "备注")
[[ $remark == *对账更新* ]] || { echo "the settled row does not say so: $remark"; exit 1; }
[ "$(bill_rows "count(*)")" = "1" ] || { echo "a row was added: $(bill_rows "*")"; exit 1; }
ls "$work/program/logs/recon/"对账_*.xls >/dev/null || { echo "no workbook of the list"; exit 1; }
sleep 0.5
screenshot recon_list.png
xdotool windowfocus --sync "$list"
xdotool mousemove --window "$list" 940 430 click 1  # 关闭
list_closed() { ! find_window "对账结果" >/dev/null; }
wait_until 5 list_closed || { screenshot recon_list_stays.png; echo "the list did not close"; exit 1; }

# 3. 日结 of the same day: shown first, then printed.
xdotool windowfocus --sync "$cashier"
report_button
report=$(wait_for_window "日结报表") || { screenshot recon_no_report.png; exit 1; }
sleep 0.5
screenshot recon_report.png
xdotool windowfocus --sync "$report"
xdotool mousemove --window "$report" 254 534 click 1  # 打印
printed() { [[ $(receipt) == *"支付宝扫码：1笔 8.00元"* ]]; }
wait_until 30 printed || { screenshot recon_report_printed.png; echo "no report was spooled"; receipt; exit 1; }
receipt | sed -n '1,40p'
[[ $(receipt) == *"未知订单：0笔 0.00元"* ]] || { echo "the order still counts as open"; exit 1; }
kill -0 "$last_pid"
echo "the 未知 order was reconciled to paid, listed, and the report printed"
