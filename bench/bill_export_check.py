"""Checks that a workbook holds the WeChat rows of a bill book, as bill_export_vs_libreoffice.sh
needs before it compares times: run it with /usr/bin/python3 (Debian's python3-xlrd).

Usage: bill_export_check.py BOOK WORKBOOK [ROWS]

Reads the rows in 编号 order from one cursor and the workbook's sheets one at a time, and compares
every cell as a text: each sheet must begin with the column names, then go on with the next rows
(at most ROWS of them when given: a workbook that keeps only its first sheet). A number reads as
its digits, a cell without a value as an empty text, the book's values without the blanks at
either end. Prints "same: N rows on S sheets" or the first difference, and exits 1 on one.
"""
import sqlite3
import sys

import xlrd


def as_text(cell):
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        number = cell.value
        return str(int(number)) if number == int(number) else repr(number)
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return ""
    return str(cell.value)


def main():
    book_path, workbook_path = sys.argv[1:3]
    limit = int(sys.argv[3]) if len(sys.argv) > 3 else None
    cursor = sqlite3.connect(book_path).execute(
        "SELECT * FROM local_bill WHERE API = '微信' ORDER BY 编号")
    header = [d[0] for d in cursor.description]
    rows = iter(cursor)
    workbook = xlrd.open_workbook(workbook_path, on_demand=True)
    done = 0
    for s in range(workbook.nsheets):
        sheet = workbook.sheet_by_index(s)
        where = "sheet %d (%s)" % (s + 1, sheet.name)
        if [as_text(c) for c in sheet.row(0)] != header:
            sys.exit("%s: the header is %r" % (where, [as_text(c) for c in sheet.row(0)]))
        for r in range(1, sheet.nrows):
            values = next(rows, None)
            if values is None:
                sys.exit("%s row %d: more rows than the book's" % (where, r + 1))
            expected = ["" if v is None else str(v).strip(" \t\r\n") for v in values]
            got = [as_text(c) for c in sheet.row(r)]
            got += [""] * (len(expected) - len(got))
            if got != expected:
                sys.exit("%s row %d: %r, the book has %r" % (where, r + 1, got, expected))
            done += 1
        workbook.unload_sheet(s)
    if limit is None or done < limit:
        if next(rows, None) is not None:
            sys.exit("only %d rows of the book" % done)
    print("same: %d rows on %d sheets" % (done, workbook.nsheets))


if __name__ == "__main__":
    main()
