"""Reads .xls workbooks with xlrd, an independent reader, and prints what a test compares.

Usage: read_workbook.py [--rows N] FILE...

For each file:
  file <path>
  stream <bytes> sst_total <n> sst_unique <n> max_body <n> continues <n>
  sheet <index> <name hex> <rows> <columns>
  cell <sheet> <row> <column> <kind> <format hex> <value hex>
Cells of the first and last N rows of each sheet only (all rows without --rows). Kinds are
xlrd's names (text, number, blank, ...); texts, formats and names are hex of their UTF-8 bytes,
numbers their repr. A file xlrd cannot read prints "error <message hex>" instead.
"""
import struct
import sys

import xlrd
import xlrd.compdoc

KINDS = {xlrd.XL_CELL_EMPTY: "empty", xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number",
         xlrd.XL_CELL_DATE: "date", xlrd.XL_CELL_BOOLEAN: "boolean", xlrd.XL_CELL_ERROR: "error",
         xlrd.XL_CELL_BLANK: "blank"}


def hexed(text):
    return text.encode("utf-8").hex() or "-"


def stream_facts(data):
    """The Workbook stream's length and what its records say about the shared strings."""
    doc = xlrd.compdoc.CompDoc(data, logfile=open("/dev/null", "w"))
    stream = doc.get_named_stream("Workbook")
    at, max_body, continues, total, unique = 0, 0, 0, -1, -1
    while at + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, at)
        if rid == 0 and size == 0:
            break  # the padding after the last sheet
        max_body = max(max_body, size)
        if rid == 0x00FC:
            total, unique = struct.unpack_from("<II", stream, at + 4)
        elif rid == 0x003C:
            continues += 1
        at += 4 + size
    return len(stream), total, unique, max_body, continues


def main():
    args = sys.argv[1:]
    rows = None
    if args[:1] == ["--rows"]:
        rows, args = int(args[1]), args[2:]
    for path in args:
        print("file", path)
        try:
            with open(path, "rb") as f:
                data = f.read()
            print("stream %d sst_total %d sst_unique %d max_body %d continues %d" %
                  stream_facts(data))
            book = xlrd.open_workbook(file_contents=data, formatting_info=True,
                                      logfile=open("/dev/null", "w"))
        except Exception as e:  # the test names what went wrong
            print("error", hexed(repr(e)))
            continue
        for s, sheet in enumerate(book.sheets()):
            print("sheet", s, hexed(sheet.name), sheet.nrows, sheet.ncols)
            wanted = range(sheet.nrows)
            if rows is not None and sheet.nrows > 2 * rows:
                wanted = list(range(rows)) + list(range(sheet.nrows - rows, sheet.nrows))
            for r in wanted:
                for c in range(sheet.row_len(r)):
                    cell = sheet.cell(r, c)
                    fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
                    value = hexed(cell.value) if cell.ctype == xlrd.XL_CELL_TEXT else repr(cell.value)
                    print("cell", s, r, c, KINDS[cell.ctype], hexed(fmt), value)


main()
