#!/usr/bin/env bash
# A WeChat barcode payment against a merchant API that answers each request 3 s late. While the
# request is out the window keeps painting (the notice line moves between two screenshots), and
# what the cashier types meanwhile is handled at once: Enter and another amount start nothing,
# then or later. The payment is booked once, paid.
source "$(dirname "$0")/e2e_lib.sh"

printf '[程序配置]\r\n本地账单=1\r\n' | iconv -f UTF-8 -t CP936 >"$work/program/config_p.ini"
mkdir -p "$work/program/ldb"
export SDL_AUDIODRIVER=dummy

start_sandbox --late /wechat-pay/pay/micropay:3000
start_corvanta
cashier=$(sign_in_to_cashier)
sleep 0.5

enter_amount "$cashier" 12.5
sleep 0.5
scan_code 134567890123456789

# The preliminary GET and the payment POST are each answered 3 s late: about 6 s in all.
sleep 1.5
screenshot wechat_slow_peer_waiting_1.png
sleep 1
screenshot wechat_slow_peer_waiting_2.png
# The cashier, impatient: Enter in the scan box, then a new amount of 8 and Enter in the amount box.
xdotool key Return
xdotool mousemove --window "$cashier" 460 160 click 1  # the amount box
xdotool type --delay 60 "8"
xdotool key Return
screenshot wechat_slow_peer_typed.png

changed=$(compare -metric AE "$artifacts/wechat_slow_peer_waiting_1.png" "$artifacts/wechat_slow_peer_waiting_2.png" \
  null: 2>&1 || true)
echo "pixels changed while the request was out: $changed"
[ "${changed%% *}" -gt 0 ] 2>/dev/null || { echo "the window did not repaint during the exchange"; exit 1; }

wait_until 30 book_has_rows || true
# Long enough for a second payment to have started and been booked, had one been armed.
sleep 8
rows=$(bill_rows "金额, 状态")
screenshot wechat_slow_peer_paid.png
echo "bill rows: $rows"
[ "$rows" = "12.5|成功" ] || { echo "expected exactly the one paid row"; exit 1; }
kill -0 "$last_pid"
echo "the window painted during the exchange, and the keys typed meanwhile started nothing"
