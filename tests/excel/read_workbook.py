"""Reads a saved workbook with independent tools and prints what it holds
as JSON: the zip entries (after a CRC check of every one), the raw text of
the package's XML parts, and every cell as openpyxl sees it.

usage: read_workbook.py WORKBOOK [MAX_CELLS_PER_SHEET]
"""
import datetime
import json
import sys
import zipfile

import openpyxl


def cell_value(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return value


def main():
    path = sys.argv[1]
    limit = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    out = {}
    with zipfile.ZipFile(path) as package:
        out["bad_entry"] = package.testzip()
        out["entries"] = {
            info.filename: {"crc": info.CRC, "size": info.file_size,
                            "compressed": info.compress_size, "method": info.compress_type}
            for info in package.infolist()}
        out["order"] = [info.filename for info in package.infolist()]
        out["parts"] = {
            info.filename: package.read(info.filename).decode("utf-8", "replace")
            for info in package.infolist()
            if (info.filename.endswith(".xml") or info.filename.endswith(".rels"))
            and info.file_size < 2_000_000}
    book = openpyxl.load_workbook(path, keep_vba=path.endswith(".xlsm"))
    cached = openpyxl.load_workbook(path, data_only=True)
    out["sheets"] = {}
    for sheet in book.worksheets:
        cells = {}
        count = 0
        values = cached[sheet.title]
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                count += 1
                if len(cells) < limit:
                    cells[cell.coordinate] = [cell_value(cell.value), cell.data_type, cell.number_format,
                                              cell_value(values[cell.coordinate].value)]
        out["sheets"][sheet.title] = {"dimension": sheet.dimensions, "max_row": sheet.max_row,
                                      "count": count, "cells": cells}
    out["names"] = [{"name": n.name, "text": n.attr_text, "local": n.localSheetId}
                    for n in book.defined_names.definedName]
    for sheet in book.worksheets:
        for name, value in getattr(sheet, "defined_names", {}).items():
            out["names"].append({"name": name, "text": value.attr_text, "local": book.index(sheet)})
    out["sheet_order"] = book.sheetnames
    json.dump(out, sys.stdout)


main()
