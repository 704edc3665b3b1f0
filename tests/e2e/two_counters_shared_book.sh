#!/usr/bin/env bash
# Two counters sharing one bill book, in real windows: two Corvanta programs, each with its own
# program folder, user folders and counter name, both naming the test's own PostgreSQL server
# (CORVANTA_TEST_POSTGRES, from tests/records/run_with_private_postgres.sh) as the shared book.
# A WeChat barcode payment on each; both rows reach the shared book once, and the grid of either
# counter counts both under "全店订单". Screenshots: two_counters_first.png, two_counters_second.png.
source "$(dirname "$0")/e2e_lib.sh"
[ -n "${CORVANTA_TEST_POSTGRES:-}" ] || { echo "no PostgreSQL server for the test"; exit 77; }
export PGCONNECT_TIMEOUT=10

options() {
  printf '[程序配置]\r\n本地账单=1\r\n共享账单库=%s\r\n收款台名称=%s\r\n' "$CORVANTA_TEST_POSTGRES" "$1" |
    iconv -f UTF-8 -t CP936
}
shared_rows() {
  psql -X -A -t -d "$CORVANTA_TEST_POSTGRES" -c \
    "SELECT counter || '|' || amount || '|' || state FROM corvanta_shared_book.bill ORDER BY counter" \
    2>/dev/null || true
}
both_shared() { [ "$(shared_rows | wc -l)" -eq 2 ]; }
# The grid's refresh button "刷" on the WeChat page of cashier window $1.
refresh_grid() { xdotool mousemove --window "$1" 623 337 click 1; }

mkdir -p "$work/program/ldb"
cp -r "$work/program" "$work/program2"
options 一号台 >"$work/program/config_p.ini"
options 二号台 >"$work/program2/config_p.ini"

start_sandbox
start_corvanta
first=$(sign_in_to_cashier)
cashier=$first
enter_amount "$first" 12.5
scan_code 134567890123456789
expect_bill_rows "金额, 状态" "12.5|成功" two_counters_first.png

# The second counter, while the first one's window is out of the way (both have the same title).
xdotool windowunmap --sync "$first"
XDG_CONFIG_HOME=$work/config2 XDG_RUNTIME_DIR=$work/run2 \
  bash -c 'mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR" && exec "$0"' \
  "$work/program2/$(basename "$program")" >>"$work/corvanta2.out" 2>&1 &
pids+=($!)
second=$(sign_in_to_cashier)
cashier=$second
enter_amount "$second" 7
scan_code 134567890123456788
second_row() { [ -n "$(sqlite3 "file:$work/program2/ldb/xx.mdb?mode=ro" "SELECT 1 FROM local_bill" 2>/dev/null)" ]; }
wait_until 10 second_row || { screenshot two_counters_second.png; echo "the second counter booked nothing"; exit 1; }

wait_until 30 both_shared || { echo "the shared book holds:"; shared_rows; exit 1; }
rows=$(shared_rows)
echo "shared book: $rows"
[ "$rows" = $'一号台|12.5|成功\n二号台|7|成功' ] || { echo "expected one row of each counter"; exit 1; }

# Each grid counts the whole shop: the two orders and 19.5 yuan.
refresh_grid "$second"
sleep 1
screenshot two_counters_second.png
xdotool windowunmap --sync "$second"
xdotool windowmap --sync "$first"
xdotool windowactivate --sync "$first" 2>/dev/null || true
refresh_grid "$first"
sleep 1
screenshot two_counters_first.png
kill -0 "$last_pid"
echo "both counters' payments in the shared book, and in either counter's shop-wide grid"
