#!/usr/bin/env python3
"""Lists every cell and defined name of a workbook as stable text, read with
openpyxl (a reader that is not ours), so that a golden file shows how each
value was typed.

One line per cell that holds a value, sheet by sheet in workbook order, row by
row:

    Data!A2 n 12.5
    Data!B2 s "café\\r"                 (texts as JSON strings)
    Data!C2 d 2025-01-03T00:00:00 fmt "mm-dd-yy"
    Data!D2 b TRUE
    Report!B1 f =KVLegalCompanyName cached "Acme"

then the defined names (`name [SHEET] NAME = REFERENCE` for one local to a
sheet) and whether the workbook asks to be recalculated when opened.

Usage: cells_dump.py WORKBOOK   (the listing goes to stdout, UTF-8)
"""
import datetime
import json
import sys

import openpyxl

# openpyxl's cell types, spelled as they are in the file where they differ.
TYPE_LETTERS = {"n": "n", "s": "s", "inlineStr": "s", "b": "b", "d": "d", "e": "e", "f": "f", "str": "s"}


def show_value(value):
    if value is None:
        return "none"
    if isinstance(value, bool):
        return "TRUE" if value else "FALSE"
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    return json.dumps(str(value), ensure_ascii=False)


def cell_line(sheet_name, cell, cached):
    kind = TYPE_LETTERS.get(cell.data_type, cell.data_type)
    if kind == "f":
        text = f"{cell.value} cached {show_value(cached)}"
    else:
        text = show_value(cell.value)
    line = f"{sheet_name}!{cell.coordinate} {kind} {text}"
    if cell.number_format and cell.number_format != "General":
        line += f" fmt {json.dumps(cell.number_format, ensure_ascii=False)}"
    return line


def dump(path):
    book = openpyxl.load_workbook(path)
    cached_book = openpyxl.load_workbook(path, data_only=True)
    lines = []
    for sheet in book.worksheets:
        cached_sheet = cached_book[sheet.title]
        lines.append(f"sheet {json.dumps(sheet.title, ensure_ascii=False)}")
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    lines.append(cell_line(sheet.title, cell, cached_sheet[cell.coordinate].value))
        if sheet.print_area:
            lines.append(f"print area {sheet.print_area}")
    names = []
    for name in book.defined_names.definedName:
        scope = "" if name.localSheetId is None else f"[{book.sheetnames[int(name.localSheetId)]}] "
        names.append(f"name {scope}{name.name} = {name.attr_text}")
    lines.extend(sorted(names))
    calc = book.calculation
    lines.append(f"fullCalcOnLoad {bool(calc is not None and calc.fullCalcOnLoad)}")
    return "\n".join(lines) + "\n"


def main():
    sys.stdout.buffer.write(dump(sys.argv[1]).encode("utf-8"))


if __name__ == "__main__":
    main()
