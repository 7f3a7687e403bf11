"""Worksheets of a script's own for the component.

OpenpyxlWorksheet adapts an openpyxl worksheet to the spreadsheet object
model the component calls (Application, Range, Value, Cells, Rows), so that a
script fills an openpyxl workbook and saves it itself:

    book = openpyxl.load_workbook("Report.xlsx")
    sheet = velcom.sheets.OpenpyxlWorksheet(book["Data"])
    velcom.Dispatch("Corvelle.PayrollData").GetPayrollData(sheet, low, high)
    book.save("Report.xlsx")

A text put into a cell's Value is typed as the workbook engine types it
(velcom.type_text): numbers, dates and times with their number format,
booleans and formulas become what typing them into a spreadsheet makes; a
text that starts with "=" but is no formula is refused, and the component
skips that cell. The workbook's defined names, global or local to the sheet,
resolve in Range(name).
"""

import re

from openpyxl.styles.numbers import BUILTIN_FORMATS
from openpyxl.utils.cell import column_index_from_string, range_boundaries

from velcom import type_text

__all__ = ["OpenpyxlWorksheet"]

MAX_ROWS = 1_048_576
MAX_COLUMNS = 16_384

_CELL = re.compile(r"\$?([A-Za-z]{1,3})\$?([0-9]{1,7})")
_COLUMNS = {}  # "AB" -> 28, filled as addresses come


def _column(letters):
    number = _COLUMNS.get(letters)
    if number is None:
        number = _COLUMNS[letters] = column_index_from_string(letters.upper())
    return number


def _cell_value(value):
    """What a put of `value` stores: (value, number format or None)."""
    if not isinstance(value, str):
        return value, None
    kind, typed, extra = type_text(value)
    if kind == "text":
        return typed, None
    if kind in ("number", "date"):
        return typed, BUILTIN_FORMATS.get(extra) if extra else None
    if kind == "bad_formula":
        raise ValueError(f"{value!r} is not a formula")
    return typed, None  # empty (None), bool, formula, text formula


class _Range:
    """One cell, or a rectangle of cells, of an openpyxl worksheet."""

    __slots__ = ("_sheet", "_bounds")

    def __init__(self, sheet, bounds):
        self._sheet = sheet
        self._bounds = bounds  # (min_col, min_row, max_col, max_row)

    def _cells(self):
        min_col, min_row, max_col, max_row = self._bounds
        for row in range(min_row, max_row + 1):
            for col in range(min_col, max_col + 1):
                yield row, col

    @property
    def Value(self):
        min_col, min_row, max_col, max_row = self._bounds
        cells = self._sheet._cells
        if (min_col, min_row) == (max_col, max_row):
            cell = cells.get((min_row, min_col))
            return None if cell is None else cell.value
        return tuple(tuple(cells[(r, c)].value if (r, c) in cells else None for c in range(min_col, max_col + 1))
                     for r in range(min_row, max_row + 1))

    @Value.setter
    def Value(self, value):
        stored, number_format = _cell_value(value)
        sheet = self._sheet
        for row, col in self._cells():
            if stored is None:
                cell = sheet._cells.get((row, col))
                if cell is not None:
                    cell.value = None
                continue
            cell = sheet.cell(row=row, column=col)
            cell.value = stored
            if number_format is not None:
                cell.number_format = number_format

    def ClearContents(self):
        self.Value = None

    def Delete(self):
        min_col, min_row, max_col, max_row = self._bounds
        if (min_col, max_col) == (1, MAX_COLUMNS) and (min_row, max_row) == (1, MAX_ROWS):
            self._sheet.delete_rows(1, max(self._sheet.max_row, 1))  # the whole sheet, formats too
        else:
            for key in list(self._cells()):
                self._sheet._cells.pop(key, None)

    @property
    def Count(self):
        min_col, min_row, max_col, max_row = self._bounds
        return (max_col - min_col + 1) * (max_row - min_row + 1)


class _Rows:
    def __init__(self, count):
        self.Count = count


def _parse_range(address):
    """(min_col, min_row, max_col, max_row) of "B3", "$B$3" or "A1:C4"; None
    for anything else (a defined name)."""
    match = _CELL.fullmatch(address)
    if match:
        col, row = _column(match.group(1)), int(match.group(2))
        return (col, row, col, row) if 1 <= row <= MAX_ROWS and col <= MAX_COLUMNS else None
    if ":" in address:
        try:
            bounds = range_boundaries(address.replace("$", ""))
        except ValueError:
            return None
        return bounds if None not in bounds else None
    return None


class OpenpyxlApplication:
    """The Application of an adapted worksheet: its state (StatusBar, Cursor,
    ScreenUpdating, kept as put; `on_status_bar` sees every StatusBar put)
    and Range over the workbook's defined names."""

    def __init__(self, sheet, version="16.0", on_status_bar=None):
        self._sheet = sheet
        self.Version = version
        self.StatusBar = False
        self.Cursor = -4143
        self.ScreenUpdating = True
        self.DisplayAlerts = True
        self._on_status_bar = on_status_bar

    def __setattr__(self, name, value):
        object.__setattr__(self, name, value)
        if name == "StatusBar" and getattr(self, "_on_status_bar", None) is not None:
            self._on_status_bar(value)

    @property
    def Application(self):
        return self

    def Range(self, address):
        """A range of the workbook's active sheet, or a defined name as that
        sheet sees it."""
        active = self._sheet.worksheet.parent.active
        bounds = _parse_range(address)
        if bounds is not None:
            return _Range(active, bounds)
        return _named_range(active, address)


class OpenpyxlWorksheet:
    """An openpyxl worksheet as the component's worksheet. `rows` is what
    Rows.Count answers (the grid's height)."""

    def __init__(self, worksheet, rows=MAX_ROWS, version="16.0", on_status_bar=None):
        self.worksheet = worksheet
        self.Application = OpenpyxlApplication(self, version, on_status_bar)
        self.Rows = _Rows(rows)
        self.Columns = _Rows(MAX_COLUMNS)

    @property
    def Name(self):
        return self.worksheet.title

    @property
    def Cells(self):
        return _Range(self.worksheet, (1, 1, MAX_COLUMNS, MAX_ROWS))

    def Range(self, address):
        bounds = _parse_range(address)
        if bounds is not None:
            return _Range(self.worksheet, bounds)
        return _named_range(self.worksheet, address)


def _named_range(worksheet, name):
    """A defined name local to `worksheet`, else a global one (names
    compare without regard to letter case)."""
    book = worksheet.parent
    local_index = book.worksheets.index(worksheet)
    found = None
    for defined in _defined_names(book, worksheet):
        if defined.name.lower() != name.lower():
            continue
        scope = defined.localSheetId
        if scope == local_index:
            found = defined
            break
        if scope is None and found is None:
            found = defined
    if found is None:
        raise KeyError(f"{name} is not a defined name of this workbook")
    destinations = list(found.destinations)
    if len(destinations) != 1:
        raise KeyError(f"{name} does not name one range")
    title, cells = destinations[0]
    bounds = _parse_range(cells)
    if bounds is None or title not in book.sheetnames:
        raise KeyError(f"{name} does not name cells of this workbook")
    return _Range(book[title], bounds)


def _defined_names(book, worksheet):
    names = book.defined_names
    if hasattr(names, "definedName"):  # openpyxl 3.0: one list, local names by sheet index
        return list(names.definedName)
    # openpyxl 3.1: global names on the workbook, local ones on their sheet
    local_index = book.worksheets.index(worksheet)
    out = list(names.values())
    for defined in worksheet.defined_names.values():
        defined.localSheetId = local_index
        out.append(defined)
    return out
