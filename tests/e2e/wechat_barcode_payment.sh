#!/usr/bin/env bash
# A WeChat barcode payment in real windows against the sandbox: the cashier types an amount and
# Enter, the scanner sends the payment code as a burst of key presses ending in Enter, and the
# payment is paid at once. Afterwards the bill book holds the paid row, the private print system
# spooled the receipt, and the voice reached the (file) audio device.
# Runs inside a private CUPS scheduler (CUPS_SERVER, CORVANTA_CUPS_TEST_DIR) and a virtual display.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n是否打印=1\r\n打印份数=1\r\n允许报数=1\r\n打印机器选择项=0\r\n' |
  iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/voice.raw" SDL_DISKAUDIODELAY=1

start_sandbox
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

enter_amount "$cashier" 12.5
sleep 1.5  # the charge is announced
screenshot wechat_amount_typed.png
scan_code 134567890123456789

wait_until 10 book_has_rows || true
row=$(bill_rows "类型, 金额, 状态, API")
echo "bill row: $row"
[ "$row" = "商户刷卡|12.5|成功|微信" ] || { screenshot wechat_paid.png; echo "expected the paid row in the bill book"; exit 1; }

receipt() { for f in "$CORVANTA_CUPS_TEST_DIR"/out/*.prn; do pdftotext "$f" - 2>/dev/null; done; }
receipt_spooled() { [[ $(receipt) == *"支付方式：微信刷卡支付"* ]]; }
# The disk audio device writes silence as zero bytes; spoken pieces are not all zeros.
voice_spoken() { [ "$(tr -d '\000' <"$work/voice.raw" | wc -c)" -gt 0 ]; }
# After the receipt's pause the receipt is printed and the payment announced.
wait_until 30 receipt_spooled || { screenshot wechat_paid.png; echo "no receipt was spooled"; receipt; exit 1; }
wait_until 30 voice_spoken || { screenshot wechat_paid.png; echo "no voice reached the audio device"; exit 1; }
screenshot wechat_paid.png
[[ $(receipt) == *"消费金额：12.5元"* ]] || { echo "the receipt lacks the amount"; receipt; exit 1; }
kill -0 "$last_pid"
echo "paid row, receipt and voice all there"
