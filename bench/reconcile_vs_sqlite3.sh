#!/usr/bin/env bash
# The reconciliation of one day: WeChat Pay's statement of STATEMENT rows against a bill book of
# ROWS rows, against the sqlite3 command-line program doing the same join on the same data. Prints
# every run, the medians, their ratio, and whether the counts of each kind of difference agree.
#
#   bench/reconcile_vs_sqlite3.sh [RUNS] [ROWS] [STATEMENT]   (defaults 11, 1000000, 100000)
#
# BUILD names the build folder (default build/release, configured with
# `cmake --preset release -DCORVANTA_SETTING_BASE_URL=https://x.example/`); the script builds the
# bench program there. Needs sqlite3.
#
# The day of shop3 on WeChat: orders shop3-1 .. shop3-STATEMENT are in the statement; the book
# lacks every tenth, holds every seventh as 未知 and every thirteenth a fen dearer, and has 1,000
# paid rows the statement does not name; the rest of the book is other days, shops and channels.
# Ours is one process of the bench program: the statement read from the text the provider sends
# (grave accents and all), the rows of the day read from the book, the list made; its figure is
# the median of those three together, with the phases beside it. The anchor is the sqlite3
# process given the statement as plain CSV: the import, the day's rows taken out of the book and
# the four joins that count what the list holds (both sides indexed on the order number first) (its own timer for the statements, and the whole
# process). Each run alternates the two sides after a warm-up of each, so that the file is in the
# page cache for both. Last, the whole reconciliation runs once on the book (its changes committed
# and its list's workbook written) and its time is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-11}
rows=${2:-1000000}
lines=${3:-100000}
build=${BUILD:-build/release}
cmake --build "$build" --target reconcile_bench >/dev/null
bench=$build/bench/reconcile_bench
account=shop3
day=20240515

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/ldb/xx.mdb
"$bench" create "$work"

# The day's rows of shop3 first (orders 1 .. lines, without every tenth), then 1,000 paid rows the
# statement does not name, then the rest of the book spread over 8 shops, 30 days and two channels.
sqlite3 "$book" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $lines)
INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API)
SELECT '商户刷卡', '$day', '测试商户', '$account',
       CASE WHEN i % 7 = 0 THEN '-' ELSE '4200000000' || i END, '$account-' || i,
       printf('%d.%02d', i % 500, i % 100 + (CASE WHEN i % 13 = 0 AND i % 7 != 0 THEN 1 ELSE 0 END)),
       '(o' || i || ')', '2024-05-15 12:00:00', '0',
       CASE WHEN i % 7 = 0 THEN '未知' ELSE '成功' END, '支付成功', '微信'
FROM n WHERE i % 10 != 0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API)
SELECT '商户刷卡', '$day', '测试商户', '$account', '4300000000' || i, '$account-only-' || i, '1.00',
       '-', '-', '0', '成功', '支付成功', '微信' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows - (SELECT count(*) FROM local_bill)),
     h(i, h) AS (SELECT i, (i * 1103515245 + 12345) % 2147483648 FROM n)
INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API)
SELECT '顾客扫码', printf('202404%02d', 1 + (h / 61) % 30), '测试商户', 'shop' || ((h / 7) % 8),
       '42000000' || i, 'other-' || i, printf('%d.%02d', (h / 3) % 500, (h / 11) % 100), '-', '-',
       '0', '成功', '支付成功', CASE WHEN (h / 13) % 2 = 0 THEN '微信' ELSE '支付宝' END
FROM h;
SQL
# The statement as the provider writes it, and the same transactions as plain CSV for sqlite3.
{
  printf '交易时间,公众账号ID,商户号,子商户号,设备号,微信订单号,商户订单号,用户标识,交易类型,交易状态,付款银行,货币种类,总金额,企业红包金额,微信退款单号,商户退款单号,退款金额,企业红包退款金额,退款类型,退款状态,商品名称,商户数据包,手续费,费率\r\n'
  sqlite3 "$book" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $lines)
    SELECT printf('\`2024-05-15 12:00:00,\`wx8d1f0c3b5a7e9246,\`1490012345,\`0,\`$account,\`4200000000%d,\`$account-%d,\`o%d,\`MICROPAY,\`SUCCESS,\`CFT,\`CNY,\`%d.%02d,\`0.00,\`0,\`0,\`0,\`0,\`,\`,\`goods,\`,\`0.00600,\`0.60%%', i, i, i, i % 500, i % 100)
    FROM n" | sed 's/$/\r/'
  printf '总交易单数,总交易额,总退款金额,总企业红包退款金额,手续费总金额\r\n`%s,`0.00,`0.00,`0.00,`0.00000\r\n' "$lines"
} >"$work/statement.txt"
sqlite3 -csv "$book" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $lines)
  SELECT '$account-' || i, '4200000000' || i, printf('%d.%02d', i % 500, i % 100) FROM n" >"$work/statement.csv"
echo "== book: $(sqlite3 "$book" "SELECT count(*) FROM local_bill") rows, $(du -m "$book" | cut -f1) MB;" \
  "statement: $(($(wc -l <"$work/statement.txt") - 3)) transactions, $(du -k "$work/statement.txt" | cut -f1) kB"

join_sql="
.mode list
.separator ' '
.timer on
CREATE TEMP TABLE stmt(order_no TEXT, transaction_no TEXT, total TEXT);
.import --csv $work/statement.csv stmt
CREATE TEMP TABLE day AS SELECT 编号, 订单号, 金额, 优惠, 状态 FROM local_bill
  WHERE 店铺 = '$account' AND API = '微信' AND 日期 = '$day';
CREATE INDEX temp.stmt_order ON stmt(order_no);
CREATE INDEX temp.day_order ON day(订单号);
SELECT 'booked', count(*) FROM stmt s WHERE NOT EXISTS
  (SELECT 1 FROM day d WHERE d.订单号 = s.order_no AND d.状态 IN ('成功', '未知'));
SELECT 'settled', count(*) FROM stmt s JOIN day d ON d.订单号 = s.order_no AND d.状态 = '未知';
SELECT 'differs', count(*) FROM stmt s JOIN day d ON d.订单号 = s.order_no AND d.状态 = '成功'
  WHERE CAST(round((CAST(d.金额 AS REAL) + CAST(d.优惠 AS REAL)) * 100) AS INTEGER)
     != CAST(round(CAST(s.total AS REAL) * 100) AS INTEGER);
SELECT 'unheard', count(*) FROM day d WHERE d.状态 = '成功' AND NOT EXISTS
  (SELECT 1 FROM stmt s WHERE s.order_no = d.订单号);
"
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
value_of() { sed -n "s/^$1: \([0-9.]*\).*/\1/p" "$2"; }

# Warm-up: both sides read the book once.
cp "$book" "$work/pristine.mdb"
"$bench" run "$work" "$work/statement.txt" "$account" "$day" 1 >/dev/null
cp "$work/pristine.mdb" "$book"
printf '%s\n' "$join_sql" | sqlite3 "$book" >/dev/null

ours=() cli=() cli_query=()
for i in $(seq "$runs"); do
  "$bench" run "$work" "$work/statement.txt" "$account" "$day" 1 >"$work/ours"
  cp "$work/pristine.mdb" "$book"
  ours+=("$(value_of "median difference list" "$work/ours")")
  start=$(date +%s%N)
  printf '%s\n' "$join_sql" | sqlite3 "$book" >"$work/cli"
  end=$(date +%s%N)
  cli+=("$(awk -v ns=$((end - start)) 'BEGIN {printf "%.1f", ns / 1e6}')")
  cli_query+=("$(awk '/^Run Time:/ {s += $4} END {printf "%.1f", s * 1000}' "$work/cli")")
  echo "run $i: ours $(sed -n 's/^run 1: //p' "$work/ours"); sqlite3 statements ${cli_query[-1]} ms," \
    "process ${cli[-1]} ms"
done
p_ours=$(printf '%s\n' "${ours[@]}" | median)
p_query=$(printf '%s\n' "${cli_query[@]}" | median)
p_cli=$(printf '%s\n' "${cli[@]}" | median)
echo "median ours (statement read, book read, list made): $p_ours ms"
echo "median sqlite3: $p_query ms (its statements), $p_cli ms (process)"
echo "ratio ours / sqlite3 process:    $(ratio "$p_ours" "$p_cli")"
echo "ratio ours / sqlite3 statements: $(ratio "$p_ours" "$p_query")"

# The counts of each kind, ours against the CLI's.
grep '^kind ' "$work/ours"
grep -E '^(booked|settled|differs|unheard) ' "$work/cli"
count() { sed -n "s/^kind $1: //p" "$work/ours"; }
want() { sed -n "s/^$1 //p" "$work/cli"; }
if [ "$(count 账本缺收款（已补录）)" = "$(want booked)" ] && [ "$(count 未知已核实（已更新）)" = "$(want settled)" ] &&
  [ "$(count 金额不符)" = "$(want differs)" ] && [ "$(count 平台无此交易)" = "$(want unheard)" ]; then
  echo "counts agree"
else
  echo "COUNTS DIFFER"
  exit 1
fi
"$bench" run "$work" "$work/statement.txt" "$account" "$day" 1 | grep '^whole'
