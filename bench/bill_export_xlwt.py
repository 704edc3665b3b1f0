"""The anchor of bill_export_vs_libreoffice.sh: the same workbook as btn_wx_导出全部 writes, by
xlwt (Debian's python3-xlwt; run it with /usr/bin/python3).

Usage: bill_export_xlwt.py BOOK OUT.xls

Reads the WeChat rows of the bill book BOOK in 编号 order from one cursor and writes them as the
program does: every sheet ("Sheet1", "Sheet2", ...) starts with the 14 column names and holds at
most 65,536 rows, 编号 a number, every other cell a text (a cell without a value left blank).
Each finished sheet's rows are turned into records at once (xlwt's flush_row_data), so what it
holds is the records and its string table, not a Python object for every cell.
"""
import sqlite3
import sys

import xlwt

SHEET_ROWS = 65536


def main():
    book_path, out_path = sys.argv[1:3]
    book = sqlite3.connect(book_path)
    cursor = book.execute("SELECT * FROM local_bill WHERE API = '微信' ORDER BY 编号")
    header = [d[0] for d in cursor.description]
    workbook = xlwt.Workbook(encoding="utf-8")
    sheet, row = None, SHEET_ROWS
    for values in cursor:
        if row == SHEET_ROWS:
            if sheet is not None:
                sheet.flush_row_data()
            sheet = workbook.add_sheet("Sheet%d" % (len(workbook._Workbook__worksheets) + 1))
            for c, name in enumerate(header):
                sheet.write(0, c, name)
            row = 1
        sheet.write(row, 0, values[0])
        for c in range(1, len(values)):
            value = values[c]
            if value is None:
                sheet.write(row, c)
            else:
                sheet.write(row, c, str(value).strip(" \t\r\n"))
        row += 1
        if row % 4096 == 0:
            sheet.flush_row_data()
    workbook.save(out_path)


if __name__ == "__main__":
    main()
