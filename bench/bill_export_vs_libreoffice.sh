#!/usr/bin/env bash
# The export of a channel's bill rows to an Excel 97-2003 workbook: ROWS WeChat rows of a bill
# book through btn_wx_导出全部, against two programs that make the same workbook from the same
# book: LibreOffice converting the rows (a CSV written by the sqlite3 command-line program, inside
# its timer) to .xls without a window, and xlwt (bench/bill_export_xlwt.py) reading the rows from
# one cursor. Then BIG rows, ours and xlwt in turn, for time and memory.
#
#   bench/bill_export_vs_libreoffice.sh [RUNS] [ROWS] [BIG] [BIG_RUNS]
#                                       (defaults 7, 100000, 1000000 and 3)
#
# BUILD names the build folder (default build/release, configured with
# `cmake --preset release -DCORVANTA_SETTING_BASE_URL=https://x.example/`); the script builds the
# bench program there. Needs sqlite3, GNU time, python3-xlwt and python3-xlrd
# (scripts/install-deps.sh), and LibreOffice (soffice) installed by hand; CI has none of it.
#
# Each run is a process of each side, in turn, after one warm-up of each (page cache, and
# LibreOffice's profile made). Ours: the click to the message inside the process, and the process
# from start to end. LibreOffice and xlwt: the processes from start to end. Peak memory is the
# maximum resident set of the process and those it waited for (GNU time); ours also says how much
# its export added to the idle program (its resident memory just before the click).
#
# What each workbook holds is checked before times are compared (bench/bill_export_check.py, with
# xlrd): every sheet begins with the 14 column names, 编号 is a number and every other cell a text
# equal to the book's. LibreOffice reads the CSV as UTF-8 with 编号 a standard column and the
# other 13 text columns, so the 28-digit numbers stay texts instead of numbers cut to 15 digits.
# Ours and xlwt carry the rows past a sheet's 65,536 on further sheets; LibreOffice keeps the
# first 65,536 rows of one sheet and drops the rest, so with more rows it writes less.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
rows=${2:-100000}
big=${3:-1000000}
big_runs=${4:-3}
build=${BUILD:-build/release}
cmake --build "$build" --target bill_export_bench >/dev/null
bench=$build/bench/bill_export_bench
command -v soffice >/dev/null || { echo "soffice (LibreOffice) is not installed"; exit 1; }
/usr/bin/python3 -c 'import xlwt, xlrd' || { echo "python3-xlwt or python3-xlrd is not installed"; exit 1; }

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
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
median_of() { printf '%s\n' "$@" | median; }

ours() { timed "$bench" export "$work" >"$work/ours"; }
# The CSV as sqlite3 writes it, then LibreOffice's conversion: both inside the timer. The filter
# options: comma, double quote, UTF-8, from line 1, column 1 standard and columns 2 to 14 text.
csv_filter="CSV:44,34,76,1,1/1$(for c in $(seq 2 14); do printf '/%d/2' "$c"; done)"
libreoffice() {
  rm -rf "$work/lo" "$work/rows.csv"
  timed bash -c '
    sqlite3 -csv -header "$1" "SELECT * FROM local_bill WHERE API = '\''微信'\'' ORDER BY 编号" >"$2/rows.csv"
    soffice -env:UserInstallation="file://$2/lo-profile" --headless --infilter="$3" \
      --convert-to xls --outdir "$2/lo" "$2/rows.csv" >/dev/null 2>&1
  ' - "$book" "$work" "$csv_filter"
}
xlwt() {
  rm -f "$work/xlwt.xls"
  timed /usr/bin/python3 bench/bill_export_xlwt.py "$book" "$work/xlwt.xls"
}
# A workbook against the book (bill_export_check.py's arguments); one that does not hold the
# rows stops the run.
check() {
  local result
  result=$(/usr/bin/python3 bench/bill_export_check.py "$book" "$@" 2>&1) || {
    echo "$1: $result" >&2
    exit 1
  }
  echo "$result"
}

make_book "$rows"
echo "== $rows rows ($(du -m "$book" | cut -f1) MB book)"
ours
grep -q '^message: 导出成功' "$work/ours" || { echo "the export failed:"; cat "$work/ours"; exit 1; }
libreoffice
[ -s "$work/lo/rows.xls" ] || { echo "LibreOffice wrote no workbook"; exit 1; }
xlwt
echo "ours:        $(check "$work/logs/wx/all_logs.xls")"
echo "LibreOffice: $(check "$work/lo/rows.xls" 65535) (of $rows)"
echo "xlwt:        $(check "$work/xlwt.xls")"

export_ms=() process_ms=() our_peak=() longest=() lo_ms=() lo_peak=() xlwt_ms=() xlwt_peak=()
for i in $(seq "$runs"); do
  ours
  export_ms+=("$(value_of export "$work/ours")")
  longest+=("$(value_of "longest without events" "$work/ours")")
  process_ms+=("$(wall_ms)")
  our_peak+=("$(peak_mb)")
  libreoffice
  lo_ms+=("$(wall_ms)")
  lo_peak+=("$(peak_mb)")
  xlwt
  xlwt_ms+=("$(wall_ms)")
  xlwt_peak+=("$(peak_mb)")
  echo "run $i: ours ${export_ms[-1]} ms (process ${process_ms[-1]} ms, peak ${our_peak[-1]} MB," \
    "longest without events ${longest[-1]} ms); LibreOffice ${lo_ms[-1]} ms (peak ${lo_peak[-1]} MB);" \
    "xlwt ${xlwt_ms[-1]} ms (peak ${xlwt_peak[-1]} MB)"
done
ours_median=$(median_of "${export_ms[@]}")
process_median=$(median_of "${process_ms[@]}")
lo_median=$(median_of "${lo_ms[@]}")
xlwt_median=$(median_of "${xlwt_ms[@]}")
kept=$((rows < 65535 ? rows : 65535))
echo "median ours:        $ours_median ms click to message, $process_median ms process; peak $(median_of "${our_peak[@]}") MB"
echo "median xlwt:        $xlwt_median ms process; peak $(median_of "${xlwt_peak[@]}") MB"
echo "median LibreOffice: $lo_median ms process, CSV and conversion ($kept of the $rows rows kept); peak $(median_of "${lo_peak[@]}") MB"
echo "ratio ours / xlwt:        $(ratio "$process_median" "$xlwt_median") (processes)"
echo "ratio ours / LibreOffice: $(ratio "$process_median" "$lo_median") (processes; LibreOffice writes $kept rows, ours $rows)"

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

# The large book: ours and xlwt in turn; both workbooks checked.
make_book "$big"
echo "== $big rows ($(du -m "$book" | cut -f1) MB book)"
big_ms=() big_process=() big_peak=() big_idle=() big_longest=() big_xlwt=() big_xlwt_peak=()
for i in $(seq "$big_runs"); do
  ours
  grep -q '^message: 导出成功' "$work/ours" || { echo "the export failed:"; cat "$work/ours"; exit 1; }
  big_ms+=("$(value_of export "$work/ours")")
  big_process+=("$(wall_ms)")
  big_peak+=("$(peak_mb)")
  big_idle+=("$(value_of "idle resident" "$work/ours")")
  big_longest+=("$(value_of "longest without events" "$work/ours")")
  xlwt
  big_xlwt+=("$(wall_ms)")
  big_xlwt_peak+=("$(peak_mb)")
  echo "run $i: ours ${big_ms[-1]} ms (process ${big_process[-1]} ms, peak ${big_peak[-1]} MB," \
    "idle ${big_idle[-1]} MB, longest without events ${big_longest[-1]} ms," \
    "workbook $(value_of workbook "$work/ours") MB); xlwt ${big_xlwt[-1]} ms (peak ${big_xlwt_peak[-1]} MB," \
    "workbook $(du -m "$work/xlwt.xls" | cut -f1) MB)"
done
echo "ours:        $(check "$work/logs/wx/all_logs.xls")"
echo "xlwt:        $(check "$work/xlwt.xls")"
big_median=$(median_of "${big_process[@]}")
big_xlwt_median=$(median_of "${big_xlwt[@]}")
peak=$(median_of "${big_peak[@]}")
idle=$(median_of "${big_idle[@]}")
echo "median ours: $(median_of "${big_ms[@]}") ms click to message, $big_median ms process;" \
  "peak $peak MB, $(awk -v a="$peak" -v b="$idle" 'BEGIN {printf "%.1f", a - b}') MB above the idle program ($idle MB);" \
  "longest without events $(median_of "${big_longest[@]}") ms"
echo "median xlwt: $big_xlwt_median ms process; peak $(median_of "${big_xlwt_peak[@]}") MB"
echo "ratio ours / xlwt: $(ratio "$big_median" "$big_xlwt_median") (processes)"
