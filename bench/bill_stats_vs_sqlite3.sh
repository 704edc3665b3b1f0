#!/usr/bin/env bash
# The statistics refresh of both channels (the WeChat and the Alipay grid, six figures each from the
# shop's rows) on a bill book of ROWS rows spread over 8 shops, 30 days, two channels and four
# states, against the same figures computed by the sqlite3 command-line program on the same file.
# Prints every run, both medians, their ratio, and whether the figures agree.
#
#   bench/bill_stats_vs_sqlite3.sh [RUNS] [ROWS]     (defaults 11 and 1000000; needs sqlite3)
#
# Both sides are timed the same way, as whole processes (start, open the file, both grids, exit),
# after one warm-up run each so that the file is in the page cache for both. The bench program
# also reports the refresh alone, inside one process, and the longest stretch of work between two
# chances for the window to handle events.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
rows=${2:-1000000}
build=build/dev
cmake --build "$build" --target bill_stats_bench >/dev/null
bench=$build/bench/bill_stats_bench
account=shop3
day=20240515

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/ldb/xx.mdb
"$bench" create "$work"

# A fixed pseudo-random spread: shop, day, channel and state from different digits of one hash;
# amounts are cent texts; about 5 rows in 100 are refunds, 11 failed, 3 unknown.
sqlite3 "$book" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows),
     h(i, h) AS (SELECT i, (i * 1103515245 + 12345) % 2147483648 FROM n)
INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API)
SELECT CASE (h / 5) % 2 WHEN 0 THEN '顾客扫码' ELSE '商户刷卡' END,
       printf('202405%02d', 1 + (h / 61) % 30),
       '测试商户',
       'shop' || ((h / 7) % 8),
       '42000000' || i,
       'shop' || ((h / 7) % 8) || '-' || i,
       printf('%d.%02d', (h / 3) % 500, (h / 11) % 100),
       '顾客' || (i % 1000) || '(oABCDEFGHIJKLMNOPQRSTUVWXYZ' || (i % 1000) || ')',
       '2024-05-15 12:00:00',
       CASE WHEN (h / 17) % 10 = 0 THEN '0.5' ELSE '0' END,
       CASE WHEN (h / 977) % 100 < 5 THEN '退款' WHEN (h / 977) % 100 < 16 THEN '失败'
            WHEN (h / 977) % 100 < 19 THEN '未知' ELSE '成功' END,
       '支付成功',
       CASE WHEN (h / 13) % 2 = 0 THEN '微信' ELSE '支付宝' END
FROM h;
SQL
echo "book: $rows rows, $(du -m "$book" | cut -f1) MB; shop $account has" \
  "$(sqlite3 "$book" "SELECT count(*) FROM local_bill WHERE 店铺='$account'") rows"

# The ten figures of one channel's grid in label order, amounts with two decimals.
grid_sql() {
  cat <<SQL
SELECT count(*), sum(状态 = '成功'),
       printf('%.2f', total(CASE WHEN 状态 = '成功' THEN CAST(金额 AS REAL) END)),
       sum(状态 = '退款'),
       printf('%.2f', total(CASE WHEN 状态 = '退款' THEN CAST(金额 AS REAL) END)),
       sum(日期 = '$day'), sum(日期 = '$day' AND 状态 = '成功'),
       printf('%.2f', total(CASE WHEN 日期 = '$day' AND 状态 = '成功' THEN CAST(金额 AS REAL) END)),
       sum(日期 = '$day' AND 状态 = '退款'),
       printf('%.2f', total(CASE WHEN 日期 = '$day' AND 状态 = '退款' THEN CAST(金额 AS REAL) END))
FROM local_bill WHERE API = '$1' AND 店铺 = '$account';
SQL
}
# Both grids, WeChat first.
grids="$(grid_sql 微信)
$(grid_sql 支付宝)"

ms_of() {
  local start end
  start=$(date +%s%N)
  "$@" >"$work/out"
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

"$bench" refresh "$work" "$account" "$day" 1 >/dev/null
sqlite3 -separator ' ' "$book" "$grids" >/dev/null

ours=()
cli=()
for i in $(seq "$runs"); do
  ours+=("$(ms_of "$bench" refresh "$work" "$account" "$day" 1)")
  cli+=("$(ms_of sqlite3 -separator ' ' "$book" "$grids")")
  echo "run $i: Corvanta ${ours[-1]} ms, sqlite3 ${cli[-1]} ms"
done
ours_median=$(printf '%s\n' "${ours[@]}" | median)
cli_median=$(printf '%s\n' "${cli[@]}" | median)
echo "median Corvanta (process):  $ours_median ms"
echo "median sqlite3 CLI:         $cli_median ms"
echo "ratio Corvanta / sqlite3:   $(awk -v a="$ours_median" -v b="$cli_median" 'BEGIN {printf "%.2f", a / b}')"

"$bench" refresh "$work" "$account" "$day" "$runs" >"$work/inside"
grep -E "^(median|longest|the same)" "$work/inside"

# Our figures with amounts at two decimals, in the CLI's layout.
sed -n 's/^\(wechat\|alipay\): //p' "$work/inside" |
  awk '{for (i = 1; i <= NF; i++) printf "%s%s", (i == 3 || i == 5 || i == 8 || i == 10) ? sprintf("%.2f", $i) : $i, (i < NF) ? " " : "\n"}' \
    >"$work/ours.txt"
sqlite3 -separator ' ' "$book" "$grids" >"$work/cli.txt"
if cmp -s "$work/ours.txt" "$work/cli.txt"; then
  echo "figures agree:"
  cat "$work/ours.txt"
else
  echo "FIGURES DIFFER"
  paste -d '\n' "$work/ours.txt" "$work/cli.txt"
  exit 1
fi
