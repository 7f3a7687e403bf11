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

from openpyxl.cell.cell import Cell
from openpyxl.styles.numbers import BUILTIN_FORMATS
from openpyxl.utils.cell import range_boundaries

from velcom._velcom import _cell_position, _openpyxl_cell_value

__all__ = ["OpenpyxlWorksheet"]

MAX_ROWS = 1_048_576
MAX_COLUMNS = 16_384


def _store(sheet, row, col, value):
    """Puts `value` into one cell as typing it would: a text typed by the
    engine's rules (a refused one raises ValueError and changes nothing),
    anything else as it is."""
    if value.__class__ is str:
        # The text is typed already: the cell takes the value and its type
        # as they are, without openpyxl guessing them again. A worksheet
        # gets a cell per field of every record, so this goes to openpyxl's
        # cell table (_cells, _current_row, as its own _add_cell keeps them).
        stored, data_type, number_format = _openpyxl_cell_value(value)
    elif value is None:
        stored, data_type, number_format = None, "n", 0
    else:
        cell = sheet.cell(row=row, column=col)
        cell.value = value
        return
    cells = sheet._cells
    cell = cells.get((row, col))
    if cell is None:
        if stored is None:
            return
        cell = cells[row, col] = Cell(sheet, row=row, column=col)
        if row > sheet._current_row:  # as Worksheet._add_cell keeps it
            sheet._current_row = row
    cell._value = stored
    cell.data_type = data_type
    if number_format:
        cell.number_format = BUILTIN_FORMATS[number_format]


class _Cell:
    """One cell of an openpyxl worksheet."""

    __slots__ = ("_sheet", "_row", "_col")

    def __init__(self, sheet, row, col):
        self._sheet = sheet
        self._row = row
        self._col = col

    @property
    def Value(self):
        cell = self._sheet._cells.get((self._row, self._col))
        return None if cell is None else cell.value

    @Value.setter
    def Value(self, value):
        _store(self._sheet, self._row, self._col, value)

    def ClearContents(self):
        _store(self._sheet, self._row, self._col, None)

    Count = 1


class _Range:
    """A rectangle of cells of an openpyxl worksheet."""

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
        return tuple(tuple(cells[(r, c)].value if (r, c) in cells else None for c in range(min_col, max_col + 1))
                     for r in range(min_row, max_row + 1))

    @Value.setter
    def Value(self, value):
        if isinstance(value, str):
            _openpyxl_cell_value(value)  # refused before any cell changes
        for row, col in self._cells():
            _store(self._sheet, row, col, value)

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


def _range(sheet, address):
    """The cell or cells at "B3", "$B$3" or "A1:C4"; None for anything else
    (a defined name)."""
    position = _cell_position(address)
    if position is not None:
        return _Cell(sheet, *position)
    bounds = _parse_range(address)
    if bounds is None:
        return None
    if bounds[0] == bounds[2] and bounds[1] == bounds[3]:
        return _Cell(sheet, bounds[1], bounds[0])
    return _Range(sheet, bounds)


class _Rows:
    def __init__(self, count):
        self.Count = count


def _parse_range(address):
    """(min_col, min_row, max_col, max_row) of "A1:C4" or "$A$1:$C$4"."""
    if ":" not in address:
        return None
    try:
        bounds = range_boundaries(address.replace("$", ""))
    except ValueError:
        return None
    return bounds if None not in bounds else None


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
        return _range(active, address) or _named_range(active, address)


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
        return _range(self.worksheet, address) or _named_range(self.worksheet, address)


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
    found = _range(book[title], cells) if title in book.sheetnames else None
    if found is None:
        raise KeyError(f"{name} does not name cells of this workbook")
    return found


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
