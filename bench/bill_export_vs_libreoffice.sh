#!/usr/bin/env bash
# The export of a channel's bill rows to an Excel 97-2003 workbook: ROWS WeChat rows of a bill
# book through btn_wx_导出全部, against LibreOffice converting the same rows (a CSV written by the
# sqlite3 command-line program) to .xls without a window; then one export of BIG rows for memory
# and the longest stretch without handling events.
#
#   bench/bill_export_vs_libreoffice.sh [RUNS] [ROWS] [BIG]   (defaults 7, 100000 and 1000000)
#
# BUILD names the build folder (default build/release, configured with
# `cmake --preset release -DCORVANTA_SETTING_BASE_URL=https://x.example/`); the script builds the
# bench program there. Needs sqlite3, GNU time and LibreOffice (soffice) installed by hand; CI has
# none of it.
#
# Each run is a process of each side, alternating, after one warm-up of each (page cache, and
# LibreOffice's profile made). Ours: the click to the message inside the process, and the process
# from start to end. LibreOffice: the process from start to end. Peak memory is the maximum
# resident set of the process and those it waited for (GNU time). LibreOffice keeps at most 65,536
# rows in an .xls and drops the rest; ours carries them on further sheets.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
rows=${2:-100000}
big=${3:-1000000}
build=${BUILD:-build/release}
cmake --build "$build" --target bill_export_bench >/dev/null
bench=$build/bench/bill_export_bench
command -v soffice >/dev/null || { echo "soffice (LibreOffice) is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/ldb/xx.mdb

# N WeChat rows over 8 shops and 30 days, with 28-digit transaction numbers; every seventh payer
# has a comma, quotes and an emoji in the name.
make_book() {
  rm -rf "$work/ldb" "$work/logs"
  "$bench" create "$work"
  sqlite3 "$book" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1)
INSERT INTO local_bill (类型, 日期, 商户, 店铺, 交易号, 订单号, 金额, 账号, 时间, 优惠, 状态, 备注, API)
SELECT CASE i % 2 WHEN 0 THEN '顾客扫码' ELSE '商户刷卡' END,
       printf('202405%02d', 1 + i % 30), '测试商户', 'shop' || (i % 8),
       printf('42000012342024%014d', i), 'shop' || (i % 8) || '-WXSK_' || (1715740000000 + i),
       printf('%d.%02d', i % 500, i % 100),
       CASE WHEN i % 7 = 0 THEN 'Anna, "面包" 🍞' ELSE '小李(oCvt5t0Zq8Yk2mR4nW7pL1sD9fGh)' END,
       printf('2024-05-%02d 12:%02d:%02d', 1 + i % 30, i % 60, i % 59),
       CASE WHEN i % 10 = 0 THEN '0.5' ELSE '0' END,
       CASE WHEN i % 20 = 0 THEN '退款' ELSE '成功' END, '购物消费', '微信'
FROM n;
SQL
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
value_of() { sed -n "s/^$1: \([0-9.]*\).*/\1/p" "$2"; }
# Wall milliseconds and peak resident MB of a command, from GNU time's "%e %M".
timed() { /usr/bin/time -f '%e %M' -o "$work/time" "$@"; }
wall_ms() { awk '{printf "%.0f", $1 * 1000}' "$work/time"; }
peak_mb() { awk '{printf "%.1f", $2 / 1024}' "$work/time"; }

ours() { timed "$bench" export "$work" >"$work/ours"; }
libreoffice() {
  rm -rf "$work/lo"
  timed soffice -env:UserInstallation="file://$work/lo-profile" --headless \
    --convert-to xls --outdir "$work/lo" "$work/rows.csv" >/dev/null 2>&1
}

make_book "$rows"
sqlite3 -csv -header "$book" "SELECT * FROM local_bill WHERE API = '微信' ORDER BY 编号" >"$work/rows.csv"
echo "== $rows rows ($(du -m "$book" | cut -f1) MB book, $(du -m "$work/rows.csv" | cut -f1) MB CSV)"
ours
grep -q '^message: 导出成功' "$work/ours" || { echo "the export failed:"; cat "$work/ours"; exit 1; }
libreoffice
[ -s "$work/lo/rows.xls" ] || { echo "LibreOffice wrote no workbook"; exit 1; }

export_ms=() process_ms=() our_peak=() longest=() lo_ms=() lo_peak=()
for i in $(seq "$runs"); do
  ours
  export_ms+=("$(value_of export "$work/ours")")
  longest+=("$(value_of "longest without events" "$work/ours")")
  process_ms+=("$(wall_ms)")
  our_peak+=("$(peak_mb)")
  libreoffice
  lo_ms+=("$(wall_ms)")
  lo_peak+=("$(peak_mb)")
  echo "run $i: ours ${export_ms[-1]} ms (process ${process_ms[-1]} ms, peak ${our_peak[-1]} MB," \
    "longest without events ${longest[-1]} ms); LibreOffice ${lo_ms[-1]} ms (peak ${lo_peak[-1]} MB)"
done
ours_median=$(printf '%s\n' "${export_ms[@]}" | median)
process_median=$(printf '%s\n' "${process_ms[@]}" | median)
lo_median=$(printf '%s\n' "${lo_ms[@]}" | median)
echo "median ours:        $ours_median ms click to message, $process_median ms process; peak $(printf '%s\n' "${our_peak[@]}" | median) MB"
echo "median LibreOffice: $lo_median ms process; peak $(printf '%s\n' "${lo_peak[@]}" | median) MB"
echo "ratio ours / LibreOffice: $(awk -v a="$ours_median" -v b="$lo_median" 'BEGIN {printf "%.3f", a / b}') (click to message)," \
  "$(awk -v a="$process_median" -v b="$lo_median" 'BEGIN {printf "%.3f", a / b}') (processes)"
echo "ours: $(/usr/bin/python3 tests/support/read_workbook.py --rows 0 "$work/logs/wx/all_logs.xls" | grep -c '^sheet') sheets;" \
  "LibreOffice: $(/usr/bin/python3 tests/support/read_workbook.py --rows 0 "$work/lo/rows.xls" | sed -n 's/^sheet 0 [^ ]* \([0-9]*\) .*/\1/p') rows kept"

# LibreOffice opens our workbook: its first sheet, written out as CSV, holds the first 65,535
# rows exactly as sqlite3 gives them (28-digit numbers, quotes, commas and emoji included).
rm -rf "$work/check"
soffice -env:UserInstallation="file://$work/lo-profile" --headless \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$work/check" \
  "$work/logs/wx/all_logs.xls" >/dev/null 2>&1
sqlite3 -csv -header "$book" "SELECT * FROM local_bill WHERE API = '微信' ORDER BY 编号 LIMIT 65535" >"$work/first.csv"
/usr/bin/python3 - "$work/check/all_logs.csv" "$work/first.csv" <<'PY'
import csv, sys
ours, cli = ([row for row in csv.reader(open(p, encoding="utf-8"))] for p in sys.argv[1:])
print("LibreOffice reads our first sheet:", len(ours), "rows,",
      "the same as sqlite3's" if ours == cli else "DIFFERENT from sqlite3's")
PY

make_book "$big"
ours
echo "== $big rows: export $(value_of export "$work/ours") ms, process $(wall_ms) ms, peak $(peak_mb) MB," \
  "longest without events $(value_of "longest without events" "$work/ours") ms," \
  "workbook $(value_of workbook "$work/ours") MB"
