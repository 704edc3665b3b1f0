#!/usr/bin/env bash
# The statistics refresh on bill books of ROWS rows spread over 8 shops, 30 days, two channels and
# four states, against the sqlite3 command-line program computing the same figures on the same
# file. The headline compares the same work: the window's whole refresh (both grids, twelve
# figures from a read of every row of the book) against the CLI's two queries summing the same
# figures (its own timer). Then the refresh after a payment, printed with the booking it follows,
# since the cashier waits for both: the row booked, then its page's grid updated from the row alone
# (the figures kept from before go on); beside it the CLI's one grid, which sums the whole book
# again, so that pair differs in its work and is no ratio. Prints every run, the medians, and
# whether the figures agree.
#
#   bench/bill_stats_vs_sqlite3.sh [RUNS] [ROWS...]   (defaults 11, and 1000000 3000000)
#
# BUILD names the build folder (default build/release, configured with
# `cmake --preset release -DCORVANTA_SETTING_BASE_URL=https://x.example/`); the script builds the
# bench program there. Needs sqlite3.
#
# Each run alternates the two sides, after one warm-up of each so that the file is in the page
# cache for both. Ours is one process of the bench program: the cashier window's set-up shows both
# grids (a read of the whole book), then PAYMENTS rows are booked, each followed by the refresh of
# its page's grid as the end of a payment does it. The anchor is the sqlite3 process summing both
# grids: its own timer for the two queries, and the whole process.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 3000000)
build=${BUILD:-build/release}
payments=20
cmake --build "$build" --target bill_stats_bench >/dev/null
bench=$build/bench/bill_stats_bench
account=shop3
day=20240515

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/ldb/xx.mdb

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

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }
# The value after "LABEL: " in the bench program's output.
value_of() { sed -n "s/^$1: \([0-9.]*\).*/\1/p" "$2"; }
# Our figures with amounts at two decimals, in the CLI's layout.
our_grids() {
  sed -n 's/^\(wechat\|alipay\): //p' "$1" |
    awk '{for (i = 1; i <= NF; i++) printf "%s%s", (i == 3 || i == 5 || i == 8 || i == 10) ? sprintf("%.2f", $i) : $i, (i < NF) ? " " : "\n"}'
}

failed=0
for rows in "${sizes[@]}"; do
  rm -rf "$work/ldb"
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
  echo "== book: $rows rows, $(du -m "$book" | cut -f1) MB; shop $account has" \
    "$(sqlite3 "$book" "SELECT count(*) FROM local_bill WHERE 店铺='$account'") rows"

  "$bench" pay "$work" "$account" "$day" 0 >/dev/null
  sqlite3 "$book" "$grids" >/dev/null

  to_labels=() longest=() booking=() both=() longest_both=() setup=() cli=() cli_query=() cli_grid=()
  for i in $(seq "$runs"); do
    "$bench" pay "$work" "$account" "$day" "$payments" >"$work/ours"
    to_labels+=("$(value_of "median booked row to updated labels" "$work/ours")")
    booking+=("$(value_of "median booking of a row" "$work/ours")")
    both+=("$(value_of "median booking and refresh" "$work/ours")")
    longest_both+=("$(value_of "longest booking and refresh" "$work/ours")")
    longest+=("$(value_of "longest booked row to updated labels" "$work/ours")")
    sed -n -e 's/^the longest refresh spent: /  its longest refresh spent: /p' \
      -e 's/^refreshes that waited: /  refreshes that waited: /p' "$work/ours"
    setup+=("$(value_of "set-up refresh of both grids" "$work/ours")")

    start=$(date +%s%N)
    printf '.timer on\n%s\n' "$grids" | sqlite3 -separator ' ' "$book" >"$work/cli"
    end=$(date +%s%N)
    cli+=("$(awk -v ns=$((end - start)) 'BEGIN {printf "%.1f", ns / 1e6}')")
    cli_query+=("$(awk '/^Run Time:/ {s += $4} END {printf "%.1f", s * 1000}' "$work/cli")")
    # A payment refreshes its own page's grid: one of the two queries.
    cli_grid+=("$(awk '/^Run Time:/ {s += $4; n++} END {printf "%.1f", s * 1000 / n}' "$work/cli")")
    echo "run $i: whole refresh ${setup[-1]} ms, sqlite3 both grids ${cli_query[-1]} ms" \
      "(process ${cli[-1]} ms); booking ${booking[-1]} + refresh ${to_labels[-1]} ms" \
      "(longest ${longest_both[-1]}; refresh alone ${longest[-1]}), sqlite3 one grid ${cli_grid[-1]} ms"
  done
  p1=$(printf '%s\n' "${to_labels[@]}" | median)
  query=$(printf '%s\n' "${cli_query[@]}" | median)
  grid=$(printf '%s\n' "${cli_grid[@]}" | median)
  process=$(printf '%s\n' "${cli[@]}" | median)
  whole=$(printf '%s\n' "${setup[@]}" | median)
  echo "whole refresh, both grids from every row:  $whole ms   sqlite3 CLI, the same sums: $query ms" \
    "  ratio $(ratio "$whole" "$query")   (medians of $runs runs taking turns; CLI process $process ms)"
  echo "after a payment, booking + refresh:        $(printf '%s\n' "${both[@]}" | median) ms" \
    "(booking $(printf '%s\n' "${booking[@]}" | median) ms, then refresh from the new row $p1 ms;" \
    "longest of all $(printf '%s\n' "${longest_both[@]}" | sort -n | tail -1) ms, refresh alone" \
    "$(printf '%s\n' "${longest[@]}" | sort -n | tail -1) ms)"
  echo "  for scale, not the same work: sqlite3 summing one grid over the whole book: $grid ms"

  # The figures kept through the last run's payments, and a fresh process's read of the whole
  # book, against the CLI's on the same file.
  our_grids "$work/ours" >"$work/kept.txt"
  "$bench" refresh "$work" "$account" "$day" 1 >"$work/fresh"
  our_grids "$work/fresh" >"$work/fresh.txt"
  sqlite3 -separator ' ' "$book" "$grids" >"$work/cli.txt"
  # Kept and whole read are also compared as the labels show them, to the last digit.
  if cmp -s "$work/kept.txt" "$work/cli.txt" && cmp -s "$work/fresh.txt" "$work/cli.txt" &&
    cmp -s <(grep -E '^(wechat|alipay):' "$work/ours") <(grep -E '^(wechat|alipay):' "$work/fresh"); then
    echo "figures agree (kept, whole read, sqlite3):"
    cat "$work/cli.txt"
  else
    echo "FIGURES DIFFER (kept, whole read, sqlite3)"
    paste -d '\n' "$work/kept.txt" "$work/fresh.txt" "$work/cli.txt"
    failed=1
  fi
done
exit "$failed"
