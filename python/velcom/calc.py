"""A LibreOffice Calc document, reached through its UNO API, as the
component's worksheet.

    sheet = velcom.calc.CalcWorkbook(document).worksheet("Data")
    velcom.calc.fill(sheet, date(2024, 1, 1), date(2024, 12, 31), ("optCash", "allAccounting", "allDetails"))

The object model is the one the component calls (Application, Workbook,
Sheets, Worksheet, Range, Value, Cells.Delete, Rows.Count), over the
document's own objects: StatusBar texts go to the status indicator of the
document's frame, Cursor sets the pointer of its windows, ScreenUpdating
locks and unlocks its controllers, Range(name) reaches its named ranges.

A text put into a cell's Value is typed by the workbook engine's own rules
(velcom.type_text): numbers, dates and times with their number formats,
booleans, formulas (read as the engine reads them, with "," between
arguments) and texts; a text that the engine's cell refuses raises
ValueError at its put, and the component skips that cell. Puts into the
cells of a row, and rows one under another, are buffered and written as one
block (setDataArray of the rectangle, then one number format per format and
the formulas); anything that could see the cells (a get, a delete, an
Application change, a put elsewhere) writes the block first, so the caller
sees every put as done.

fill() runs the call as one undoable step of the document: a failed call
undoes what it changed, and the application state is restored either way.
"""

import functools
import os
import threading
import time

import velcom
from velcom.block_queue import BlockQueue
from velcom.latest_call import LatestCall
from velcom.ranges_ahead import FULL, RangesAhead
from velcom.row_heights import APART, RowHeights, fits_alike
from velcom._velcom import BufferedSheet, CellBuffer, _calc_cell_value, _cell_position

__all__ = ["CalcApplication", "CalcWorkbook", "CalcWorksheet", "ConnectionBroken", "NotReached", "fill"]

# LibreOffice's Python bridge and the office's types, imported when the
# office is first wanted (_import_uno): a fill out of the office starts the
# component before that import (some 30 ms) and the connection are done.
uno = None
DisposedException = RuntimeException = CellAddress = CellRangeAddress = EN_US = None

STATUS_EVERY = 0.1  # seconds between status indicator updates
CURSOR_WAIT = 2  # xlWait; anything else shows the ordinary pointer
CLEAR_EVERYTHING = 1023  # CellFlags: values, dates, texts, notes, formulas, formats, styles, objects

# The engine's number formats (its built-in ids) as format codes. Dates are
# month first, as the engine reads and shows them.
FORMAT_CODES = {
    9: "0%",
    10: "0.00%",
    11: "0.00E+00",
    14: "M/D/YYYY",
    18: "H:MM AM/PM",
    19: "H:MM:SS AM/PM",
    20: "H:MM",
    21: "H:MM:SS",
    22: "M/D/YYYY H:MM",
}
BOOLEAN = -1  # the format slot of a boolean (kBooleanFormat of the extension module)
GRID_END = 2**31 - 1  # past any row and column: the whole grid of a sheet whose size is not known yet


def _import_uno():
    global uno, DisposedException, RuntimeException, CellAddress, CellRangeAddress, EN_US
    if uno is not None:
        return
    import uno as bridge
    from com.sun.star.lang import DisposedException as disposed, Locale
    from com.sun.star.table import CellAddress as cell_address, CellRangeAddress as range_address
    from com.sun.star.uno import RuntimeException as runtime

    DisposedException, RuntimeException, CellAddress, CellRangeAddress = disposed, runtime, cell_address, range_address
    EN_US = Locale("en", "US", "")
    uno = bridge  # last: whoever sees it set finds the others set


class ConnectionBroken(Exception):
    """The connection to the office process broke during a fill."""


class NotReached(Exception):
    """The document of a workbook made before it was reached could not be
    had (no office, no such document or sheet): nothing of it was changed."""


def _broken(error):
    if uno is not None and isinstance(error, (DisposedException, RuntimeException)):
        return True
    return type(error).__name__ in ("DisposedException", "RuntimeException")


class _NumberFormats:
    """Format keys of the document for the engine's format ids, made once."""

    def __init__(self, document):
        self._formats = document.NumberFormats
        self._keys = {}

    def key(self, format_id):
        key = self._keys.get(format_id)
        if key is None:
            if format_id == BOOLEAN:
                logical = uno.getConstantByName("com.sun.star.util.NumberFormat.LOGICAL")
                key = self._formats.getStandardFormat(logical, EN_US)
            else:
                code = FORMAT_CODES[format_id]
                key = self._formats.queryKey(code, EN_US, False)
                if key == -1:
                    key = self._formats.addNew(code, EN_US)
            self._keys[format_id] = key
        return key


class _BlockWriter:
    """The puts not yet written, in a native buffer (velcom._velcom.CellBuffer):
    rows of one sheet, each a run of cells from one column, one under another.
    Per cell, the value setDataArray takes ("" for an empty cell and for a
    formula's place), and aside the number formats and formulas to set after
    it. The component's puts of texts into a worksheet's cells reach the
    buffer without entering Python; a script's own puts come here.

    With `background`, full blocks are written by threads of their own
    (velcom.block_queue), so that the office takes blocks while the
    component puts the next. Anything that could see the cells waits for
    every block first, as it writes the block being filled."""

    def __init__(self, workbook, background=False):
        self._workbook = workbook
        self.buffer = CellBuffer(0.0)  # the document's offset once it is reached
        self._sheets = []  # by key
        self._failure = None
        self._queue = BlockQueue(self._write, self._failed_in_background) if background else None
        self.heights = RowHeights(workbook)
        self._ranges = RangesAhead(workbook.call)
        self._unreported = False  # a block written in the background failed, and no flush has said so

    @property
    def background(self):
        return self._queue is not None

    @property
    def failure(self):
        """What made a write fail: the fill fails with it, and so does every later put."""
        return self._failure

    @failure.setter
    def failure(self, error):
        self._failure = error
        if error is not None:
            self.buffer.fail(str(error))

    @property
    def refused(self):
        return self.buffer.refused

    @property
    def first_refused(self):
        first = self.buffer.first_refused
        if first is None:
            return None
        key, row, col = first
        return f"{self._sheets[key].Name}!{_a1(col, row).replace('$', '')}"

    def key(self, sheet):
        """The buffer's number for a sheet (a worksheet of this workbook, made once)."""
        self._sheets.append(sheet)
        return len(self._sheets) - 1

    def put(self, sheet, row, col, value):
        """Buffers one put; raises ValueError, before anything changes, for a
        value the cell refuses."""
        if self.failure is not None:
            raise self.failure
        if not self.buffer.put(sheet.key, row, col, value):
            self.hand_off()
            self.buffer.put(sheet.key, row, col, value)

    def hand_off(self):
        """The buffered block goes to be written: by the writer threads when
        writes go in the background (the puts go on meanwhile), else now."""
        if self._queue is None:
            self.flush()
            return
        if self.failure is not None:
            raise self.failure
        block = self.buffer.take()
        if block is None:
            return
        key, top, left, rows = block[:4]
        self._queue.put(block, (key, top, top + len(rows) - 1, left, left + max(map(len, rows)) - 1))

    def later(self, change, rectangle):
        """Has `change()` made after the puts buffered so far, by a writer
        thread when writes go in the background (the caller goes on: a
        failure fails the fill at the next flush, as a block's does), else
        now. `rectangle` ((key, top, bottom, left, right), or None for
        everything) is what it may touch: later blocks there wait for it."""
        if self._queue is None:
            change()
            return
        self.hand_off()
        self._queue.put(_Change(change), rectangle)

    def flush(self):
        """Writes every buffered put, and returns when all are written; raises
        what made a write fail, once."""
        if self._queue is None:
            try:
                self._write(self.buffer.take())
            finally:
                self._ranges.forget()
                self.heights.release()
            return
        if self.failure is None:
            self.hand_off()
        else:
            self.buffer.take()  # puts after a failure are refused: what is left goes with the fill
        self.settle()
        if self._unreported:
            self._unreported = False
            raise self.failure

    def settle(self):
        """Waits for the blocks handed off (none are left pending on return);
        the document fits rows again from then on."""
        if self._queue is not None:
            self._queue.settle()
        self._ranges.forget()
        self.heights.release()

    def _failed_in_background(self, error):
        if self.failure is None:
            self.failure = error if isinstance(error, Exception) else ConnectionBroken(str(error))
        self._unreported = True

    def _write(self, block):
        """One setDataArray per run of rows as wide as each other, then the
        number formats, then the formulas. On a sheet cleared whole in this
        fill the office fits only the rows that need it (velcom.row_heights)."""
        if block is None or (self._queue is not None and self.failure is not None):
            return  # after a failed block the fill fails: the blocks after it are dropped
        if isinstance(block, _Change):
            try:
                self._workbook.reached()
                block.make()
            except Exception as error:
                self.failure = ConnectionBroken(str(error)) if _broken(error) else error
                raise self.failure from error
            return
        key, top, left, rows, formats, formulas, measured = block
        sheet = self._sheets[key]
        fitted = False
        try:
            self._workbook.reached()
            if sheet.cleared:
                refit = sheet.rows_to_refit(top, len(rows), measured, (row for row, _, _ in formulas))
                rectangles = self._refit_rectangles(top, left, rows, refit)
                fitted = not self.heights.worth_holding(len(rows), rectangles)
                if fitted and len(rows) >= FULL:  # so are the rest, likely: fitted as written from now on
                    sheet.cleared = False
                    self.heights.give_up()
            if not sheet.cleared or fitted:
                with self.heights.measured():
                    self._write_values(sheet, top, left, rows)
                    self._write_formats(sheet, formats)
                    self._write_formulas(sheet, formulas)
                return
            self.heights.hold()
            self._write_values(sheet, top, left, rows)
            self._write_formats(sheet, formats)
            if rectangles or formulas:
                with self.heights.measured():
                    self.heights.fit(sheet, rectangles)
                    self._write_formulas(sheet, formulas)
        except Exception as error:
            # The puts were answered as done: a block that cannot be written
            # fails the whole fill, never only the put that happened to flush it.
            self.failure = ConnectionBroken(str(error)) if _broken(error) else error
            raise self.failure from error

    def _write_values(self, sheet, top, left, rows):
        start = 0
        while start < len(rows):
            width = len(rows[start])
            end = start + 1
            while end < len(rows) and len(rows[end]) == width:
                end += 1
            cells = self._ranges.get(sheet, left, top + start, left + width - 1, top + end - 1)
            self._workbook.send(cells, "setDataArray", rows[start:end])
            start = end

    def _write_formulas(self, sheet, formulas):
        call = self._workbook.call
        for row, col, formula in formulas:
            self._workbook.set_formula(call(sheet.uno, "getCellByPosition", col, row), sheet.index, row, col, formula)

    @staticmethod
    def _refit_rectangles(top, left, rows, refit):
        """The cells of the block in the rows `refit` (ascending), as
        rectangles of rows near each other (velcom.row_heights.APART)."""
        rectangles = []
        for row in refit:
            right = left + len(rows[row - top]) - 1
            if rectangles and row - rectangles[-1][3] <= APART:
                rectangles[-1][2] = max(rectangles[-1][2], right)
                rectangles[-1][3] = row
            else:
                rectangles.append([left, row, right, row])
        return rectangles

    def _write_formats(self, sheet, formats):
        """One property put per format: the cells that take it, as column runs."""
        if not formats:
            return
        workbook, call = self._workbook, self._workbook.call
        by_format = {}
        for fmt, row, col in formats:
            by_format.setdefault(fmt, []).append((col, row))
        for fmt, cells in by_format.items():
            cells.sort()
            runs = []
            first = previous = None
            for col, row in cells:
                if first is not None and col == first[0] and row == previous + 1:
                    previous = row
                    continue
                if first is not None:
                    runs.append((first[0], first[1], previous))
                first, previous = (col, row), row
            runs.append((first[0], first[1], previous))
            with workbook.uno_lock:
                addresses = tuple(_address(sheet.index, col, top, col, bottom) for col, top, bottom in runs)
                key = workbook.formats.key(fmt)
            ranges = call(workbook.document, "createInstance", "com.sun.star.sheet.SheetCellRanges")
            workbook.send(ranges, "addRangeAddresses", addresses, False)
            workbook.send(ranges, "setPropertyValue", "NumberFormat", key)


class _Change:
    """A change queued among the blocks (_BlockWriter.later)."""

    __slots__ = ("make",)

    def __init__(self, make):
        self.make = make


def _address(sheet, left, top, right, bottom):
    address = CellRangeAddress()
    address.Sheet, address.StartColumn, address.StartRow, address.EndColumn, address.EndRow = (
        sheet, left, top, right, bottom)
    return address


def _cell_value(cell):
    """What a cell holds as the object model reads it: None, a number or a text."""
    kind = cell.getType().value
    if kind == "EMPTY":
        return None
    if kind == "VALUE":
        return cell.getValue()
    if kind == "TEXT":
        return cell.getString()
    result = cell.FormulaResultType2  # a formula: what it computes
    return cell.getValue() if result == uno.getConstantByName("com.sun.star.sheet.FormulaResult.VALUE") \
        else cell.getString()


class _Cell:
    """One cell of a worksheet (row and column 0-based)."""

    __slots__ = ("_sheet", "_row", "_col")

    def __init__(self, sheet, row, col):
        self._sheet = sheet
        self._row = row
        self._col = col

    @property
    def Value(self):
        self._sheet.workbook.flush()
        return _cell_value(self._sheet.uno.getCellByPosition(self._col, self._row))

    @Value.setter
    def Value(self, value):
        self._sheet.workbook.writer.put(self._sheet, self._row, self._col, value)

    def ClearContents(self):
        self.Value = None

    def Delete(self):
        _Range(self._sheet, (self._col, self._row, self._col, self._row)).Delete()

    @property
    def Address(self):
        return _a1(self._col, self._row)

    @property
    def Row(self):
        return self._row + 1

    @property
    def Column(self):
        return self._col + 1

    Count = 1


class _Range:
    """A rectangle of cells (left, top, right, bottom, 0-based), or None for
    the whole grid (whose size is known once the sheet is reached)."""

    __slots__ = ("_sheet", "_given")

    def __init__(self, sheet, bounds):
        self._sheet = sheet
        self._given = bounds

    @property
    def _bounds(self):
        if self._given is None:
            return (0, 0, self._sheet.column_count - 1, self._sheet.row_count - 1)
        return self._given

    def _uno(self):
        return self._sheet.uno.getCellRangeByPosition(*self._bounds)

    @property
    def Value(self):
        self._sheet.workbook.flush()
        left, top, right, bottom = self._bounds
        block = self._uno()
        return tuple(tuple(_cell_value(block.getCellByPosition(c, r)) for c in range(right - left + 1))
                     for r in range(bottom - top + 1))

    @Value.setter
    def Value(self, value):
        if isinstance(value, str):
            _calc_cell_value(value)  # refused before any cell changes
        left, top, right, bottom = self._bounds
        put = self._sheet.workbook.writer.put
        for row in range(top, bottom + 1):
            for col in range(left, right + 1):
                put(self._sheet, row, col, value)

    def ClearContents(self):
        self.Value = None

    def Delete(self):
        """The cells go, those below move up (the whole grid: cleared of
        everything, so that references into the sheet keep pointing at it)."""
        sheet = self._sheet
        if self._given is None or self._given == (0, 0, sheet.column_count - 1, sheet.row_count - 1):
            # Before the component's data comes the office has nothing else
            # to do: the clear is made while the component goes on (and
            # before the sheet is reached, if it is not yet).
            sheet.workbook.writer.later(sheet.clear, (sheet.key, 0, GRID_END, 0, GRID_END))
            return
        self._sheet.workbook.flush()
        self._sheet.cleared = False  # rows move up: which of them were fitted to what is not kept
        mode = uno.Enum("com.sun.star.sheet.CellDeleteMode", "UP")
        self._sheet.uno.removeRange(_address(self._sheet.index, *self._bounds), mode)

    @property
    def Address(self):
        left, top, right, bottom = self._bounds
        return f"{_a1(left, top)}:{_a1(right, bottom)}"

    @property
    def Count(self):
        left, top, right, bottom = self._bounds
        return (right - left + 1) * (bottom - top + 1)


def _a1(col, row):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return f"${letters}${row + 1}"


def _bounds(address):
    """(left, top, right, bottom), 0-based, of "B3", "$B$3" or "A1:C4"; None
    for anything else (a name)."""
    parts = address.split(":")
    if len(parts) > 2:
        return None
    corners = [_cell_position(part) for part in parts]
    if None in corners:
        return None
    (top, left), (bottom, right) = corners[0], corners[-1]
    return (min(left, right) - 1, min(top, bottom) - 1, max(left, right) - 1, max(top, bottom) - 1)


class _Count:
    def __init__(self, count):
        self.Count = count


class CalcWorksheet(BufferedSheet):
    """A sheet of the document as the component's worksheet. Handed to the
    component, its Range("B12") is a cell of the extension module, whose
    text puts go to the workbook's buffer natively; anything else of that
    cell is _cell(row, col)'s."""

    def __init__(self, workbook, uno_sheet=None):
        self.key = workbook.writer.key(self)
        BufferedSheet.__init__(self, workbook.writer.buffer, self.key)
        self.workbook = workbook
        self._uno = self._index = self._row_count = self._column_count = None
        # Cleared whole in this fill under a format that sizes any one-line
        # text alike: rows need fitting only where a write measures.
        self.cleared = False
        self._measured = set()  # rows fitted to a text or formula since
        self._measured_lock = threading.Lock()
        if uno_sheet is not None:
            self.reach(uno_sheet)

    def reach(self, uno_sheet):
        """The document's sheet behind this worksheet (CalcWorkbook.reach
        names it for a worksheet made before)."""
        self._index = uno_sheet.RangeAddress.Sheet
        self._row_count = uno_sheet.Rows.getCount()
        self._column_count = uno_sheet.Columns.getCount()
        self._uno = uno_sheet

    # What needs the office waits until the workbook has reached it.
    @property
    def uno(self):
        self.workbook.reached()
        return self._uno

    @property
    def index(self):
        self.workbook.reached()
        return self._index

    @property
    def row_count(self):
        self.workbook.reached()
        return self._row_count

    @property
    def column_count(self):
        self.workbook.reached()
        return self._column_count

    @property
    def Rows(self):
        return _Count(self.row_count)

    @property
    def Columns(self):
        return _Count(self.column_count)

    def clear(self):
        """Clears the grid of everything (the office fits every row to the
        default cell style then)."""
        workbook = self.workbook
        with workbook.writer.heights.measured():  # a hold of the fitting let go: every row fitted
            workbook.send(self.uno, "clearContents", CLEAR_EVERYTHING)
        with self._measured_lock:
            self._measured.clear()
        with workbook.uno_lock:
            self.cleared = fits_alike(workbook.document, self.uno)

    def rows_to_refit(self, top, count, measured, formula_rows):
        """The rows of a block (from `top`, `count` of them) that the office
        must fit after its values: those with a text it measures, and those it
        fitted to an earlier write, whose height the new values may change.
        The rows with formulas are fitted as each formula is set."""
        with self._measured_lock:
            earlier = [row for row in range(top, top + count) if row in self._measured] if self._measured else []
            self._measured.update(measured)
            self._measured.update(formula_rows)
        return sorted(set(earlier).union(measured))

    @property
    def Application(self):
        return self.workbook.Application

    @property
    def Parent(self):
        return self.workbook

    @property
    def Name(self):
        return self.uno.getName()

    @property
    def Cells(self):
        return _Range(self, None)

    def Range(self, address):
        """Cells by address, or a name of the document as this sheet sees it."""
        position = _cell_position(address)
        if position is not None:  # one cell: what the component asks for most
            return _Cell(self, position[0] - 1, position[1] - 1)
        bounds = _bounds(address)
        if bounds is None:
            return self.workbook.named_range(address, self)
        if bounds[0] == bounds[2] and bounds[1] == bounds[3]:
            return _Cell(self, bounds[1], bounds[0])
        return _Range(self, bounds)

    def _cell(self, row, col):
        return _Cell(self, row, col)

    def _flush(self):
        self.workbook.writer.hand_off()

    def Activate(self):
        self.workbook.flush()
        self.workbook.document.getCurrentController().setActiveSheet(self.uno)


def _beside_the_writers(method):
    """A CalcWorkbook method the component calls while blocks may be written
    in the background: its calls of the office's objects go under uno_lock,
    as the writers' do (once the document is reached: nothing waits for it
    holding the lock)."""

    @functools.wraps(method)
    def locked(workbook, *args):
        workbook.reached()
        with workbook.uno_lock:
            return method(workbook, *args)

    return locked


class _Sheets:
    """The workbook's sheets by name or 1-based index."""

    def __init__(self, workbook):
        self._workbook = workbook

    @property
    def Count(self):
        return self._workbook.document.Sheets.getCount()

    def Item(self, key):
        return self._workbook.worksheet(key)

    __call__ = Item
    __getitem__ = Item


class CalcWorkbook:
    """A spreadsheet document. Its worksheets are made once per sheet, so that
    the block writer knows them again. With `background_writes` (for a
    client out of the office's process) full blocks are written by threads
    of their own while the puts go on.

    Made without its document, the workbook hands out one worksheet
    (worksheet_to_come) before the office is reached, so that the component
    starts its bridge meanwhile: what needs the office waits for reach(), on
    any thread, and raises NotReached if not_reached() came instead."""

    def __init__(self, document=None, context=None, version="16.0", on_status_bar=None, background_writes=False):
        # Python's UNO bridge looks members up, and makes objects and structs,
        # unsafely across threads: while blocks are written in the background,
        # that is done under this lock (call()); calls that return nothing run
        # side by side (send()).
        self.uno_lock = threading.RLock()
        self._document = self._context = self.formats = None
        self._reached = threading.Event()
        self._reaching = None  # the thread in reach(), which waits for nothing
        self._failure = None  # why the document was not reached
        self._on_reached = []  # what runs as the document is reached, before anything waiting goes on
        self._hooks_lock = threading.Lock()
        self._to_come = None
        self.writer = _BlockWriter(self, background_writes)
        self.Application = CalcApplication(self, version, on_status_bar)
        self._worksheets = {}
        self._parser = None
        if document is not None:
            self.reach(document, context)

    def worksheet_to_come(self):
        """The worksheet reach() names, usable before it."""
        if self._to_come is None:
            self._to_come = CalcWorksheet(self)
        return self._to_come

    def reach(self, document, context, sheet_name=None):
        """The document (in the office of `context`), and the sheet behind the
        worksheet to come; then what waited for them goes on. Raises what
        made them unusable (the caller says not_reached() then)."""
        self._reaching = threading.get_ident()
        try:
            _import_uno()
            if not document.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
                raise TypeError("the document is no spreadsheet")
            self._document, self._context = document, context  # the office's component context
            self.formats = _NumberFormats(document)
            self.writer.buffer.date_offset = _date_offset(document.NullDate)
            if self._to_come is not None:
                self._to_come.reach(document.Sheets.getByName(sheet_name))
                self._worksheets[sheet_name] = self._to_come
            with self._hooks_lock:
                hooks, self._on_reached = self._on_reached, None
            for hook in hooks:
                hook()
        finally:
            self._reaching = None
        self._reached.set()

    def not_reached(self, error):
        """The document cannot be had: what waits for it raises NotReached (with `error`'s text)."""
        self._failure = error if isinstance(error, NotReached) else NotReached(str(error))
        with self._hooks_lock:
            self._on_reached = None
        self._reached.set()

    def reached(self):
        """Returns once the document is reached; raises NotReached if it was not."""
        if not self._reached.is_set() and self._reaching != threading.get_ident():
            self._reached.wait()
        if self._failure is not None:
            raise self._failure

    def when_reached(self, hook):
        """Has hook() run as the document is reached (now, if it is):
        before anything that waited for the document goes on."""
        with self._hooks_lock:
            if self._on_reached is not None:
                self._on_reached.append(hook)
                return
        self.reached()
        hook()

    @property
    def document(self):
        self.reached()
        return self._document

    @property
    def context(self):
        self.reached()
        return self._context

    def flush(self):
        self.writer.flush()

    def create(self, service):
        """An object of the office process (where the document lives)."""
        return self.context.ServiceManager.createInstanceWithContext(service, self.context)

    @property
    def Name(self):
        return self.document.getTitle()

    @property
    def FullName(self):
        url = self.document.getURL()
        return uno.fileUrlToSystemPath(url) if url.startswith("file:") else url

    @property
    def Sheets(self):
        return _Sheets(self)

    Worksheets = Sheets

    @_beside_the_writers
    def worksheet(self, key):
        """The worksheet named `key`, or the `key`th (from 1)."""
        sheets = self.document.Sheets
        if isinstance(key, int):
            if not 1 <= key <= sheets.getCount():
                raise IndexError(f"the workbook has no sheet {key}")
            key = sheets.getByIndex(key - 1).getName()
        if not sheets.hasByName(key):
            raise KeyError(f"the workbook has no sheet {key!r}")
        found = self._worksheets.get(key)
        if found is None:
            found = self._worksheets[key] = CalcWorksheet(self, sheets.getByName(key))
        return found

    @_beside_the_writers
    def active_sheet(self):
        return self.worksheet(self.document.getCurrentController().getActiveSheet().getName())

    @_beside_the_writers
    def named_range(self, name, seen_from):
        """A name local to the sheet `seen_from`, else one of the document (names
        compare without regard to letter case, as the office compares them)."""
        holders = []
        if seen_from is not None and hasattr(seen_from.uno, "NamedRanges"):
            holders.append(seen_from.uno.NamedRanges)
        holders.append(self.document.NamedRanges)
        for names in holders:
            if not names.hasByName(name):
                continue
            cells = names.getByName(name).getReferredCells()
            if cells is None:
                raise KeyError(f"{name} does not name cells of this workbook")
            a = cells.getRangeAddress()
            sheet = self.worksheet(self.document.Sheets.getByIndex(a.Sheet).getName())
            if a.StartColumn == a.EndColumn and a.StartRow == a.EndRow:
                return _Cell(sheet, a.StartRow, a.StartColumn)
            return _Range(sheet, (a.StartColumn, a.StartRow, a.EndColumn, a.EndRow))
        raise KeyError(f"{name} is not a defined name of this workbook")

    def set_formula(self, cell, sheet_index, row, col, formula):
        """A formula as the engine reads it (English names, "," between
        arguments, A1 references, "Sheet!A1"), through the office's parser."""
        with self.uno_lock:
            if self._parser is None:
                self._parser = self._make_parser()
            position = CellAddress()
            position.Sheet, position.Column, position.Row = sheet_index, col, row
        try:
            self.send(cell, "setTokens", self.call(self._parser, "parseFormula", formula[1:], position))
        except Exception as error:
            if _broken(error):
                raise
            self.send(cell, "setFormula", formula)

    def call(self, target, member, *args):
        """target.member(*args) of an office object, beside the block writers:
        under uno_lock, since what it returns is made into Python objects."""
        with self.uno_lock:
            return getattr(target, member)(*args)

    def send(self, target, member, *args):
        """target.member(*args) for a call that returns nothing, beside the
        block writers: the member looked up under uno_lock, the call (the
        office's work) made outside it."""
        with self.uno_lock:
            method = getattr(target, member)
        method(*args)

    def _make_parser(self):
        parser = self.document.createInstance("com.sun.star.sheet.FormulaParser")
        mapper = self.document.createInstance("com.sun.star.sheet.FormulaOpCodeMapper")
        language = uno.getConstantByName("com.sun.star.sheet.FormulaLanguage.XL_ENGLISH")
        groups = uno.getConstantByName("com.sun.star.sheet.FormulaMapGroup.ALL_EXCEPT_SPECIAL")
        parser.OpCodeMap = mapper.getAvailableMappings(language, 0) + mapper.getAvailableMappings(language, groups)
        parser.FormulaConvention = uno.getConstantByName("com.sun.star.sheet.AddressConvention.XL_A1")
        parser.CompileEnglish = True
        return parser

    def Save(self):
        self.flush()
        self.document.store()


def _date_offset(null_date):
    """What turns an automation date (days from 1899-12-30) into a serial of
    a document whose days count from `null_date`."""
    from datetime import date
    return float((date(1899, 12, 30) - date(null_date.Year, null_date.Month, null_date.Day)).days)


class CalcApplication:
    """The Application of a document: StatusBar in its frame's status
    indicator, Cursor as its windows' pointer, ScreenUpdating as its
    controllers' lock, Range over its named ranges. Every put of those
    three is kept as put (and appended to $VELMORA_EXCEL_LOG as a JSON
    line, as the workbook engine logs them); `on_status_bar` sees each
    StatusBar put."""

    def __init__(self, workbook, version="16.0", on_status_bar=None):
        state = {
            "_workbook": workbook, "_on_status_bar": on_status_bar, "_indicator": None, "_shown_at": 0.0,
            "_locked": False, "_log": os.environ.get("VELMORA_EXCEL_LOG") or None,
            # While blocks are written in the background, a progress text
            # would wait for the block the office is taking: texts go on a
            # thread of their own (velcom.latest_call), the component goes on.
            # The first starts the indicator there too, while the component
            # starts the bridge.
            "_texts": LatestCall(self._show) if workbook.writer.background else None, "_showing": False,
            "Version": version, "DisplayAlerts": True, "StatusBar": False, "Cursor": -4143, "ScreenUpdating": True,
        }
        for name, value in state.items():
            object.__setattr__(self, name, value)

    def __setattr__(self, name, value):
        workbook = self._workbook
        if name in ("StatusBar", "Cursor", "ScreenUpdating"):
            if name == "Cursor" and value == CURSOR_WAIT and workbook.writer.background:
                # The pointer that says the call is under way needs no wait:
                # it is set among the blocks while the call goes on. Putting
                # it back is waited for, as any other change is.
                workbook.writer.later(lambda: self._set_Cursor(value), None)
                set_now = None
            else:
                if name != "StatusBar":  # progress texts come every few rows: blocks go at their own pace
                    workbook.flush()
                set_now = getattr(self, "_set_" + name)
            try:
                if set_now is not None:
                    set_now(value)
            except Exception as error:
                if _broken(error):
                    workbook.writer.failure = ConnectionBroken(str(error))
                raise
            if self._log:
                import json

                with open(self._log, "a") as log:
                    log.write(json.dumps({"op": name, "value": value}) + "\n")
        object.__setattr__(self, name, value)

    def _frame(self):
        return self._workbook.document.getCurrentController().getFrame()

    def _set_StatusBar(self, value):
        if self._on_status_bar is not None:
            self._on_status_bar(value)
        if value is False or value is None or value == "":
            if self._showing:
                if self._texts is not None:
                    self._texts.settle()  # the last text shown before the indicator ends
                object.__setattr__(self, "_showing", False)
                if self._indicator is not None:
                    indicator = self._indicator
                    object.__setattr__(self, "_indicator", None)
                    self._workbook.send(indicator, "end")  # blocks may be being written meanwhile
            return
        now = time.monotonic()
        if self._showing and now - self._shown_at < STATUS_EVERY:
            return
        object.__setattr__(self, "_showing", True)
        object.__setattr__(self, "_shown_at", now)
        if self._texts is not None:
            self._texts.put(str(value))
        else:
            self._show(str(value))

    def _show(self, text):
        """The text in the frame's status indicator, started with it if none is."""
        self._workbook.reached()  # not under uno_lock: nothing else waits for the office holding it
        if self._indicator is not None:
            self._workbook.send(self._indicator, "setText", text)
            return
        with self._workbook.uno_lock:
            indicator = self._frame().createStatusIndicator()
            indicator.start(text, 0)
        object.__setattr__(self, "_indicator", indicator)

    def _set_Cursor(self, value):
        self._workbook.reached()
        with self._workbook.uno_lock:  # maybe on a writer thread
            self._set_pointers(value)

    def _set_pointers(self, value):
        frame = self._frame()
        system = uno.getConstantByName(
            "com.sun.star.awt.SystemPointer." + ("WAIT" if value == CURSOR_WAIT else "ARROW"))
        for window in (frame.getContainerWindow(), frame.getComponentWindow()):
            if window is None or not hasattr(window, "setPointer"):
                continue
            # The office's own pointer object: a window takes no other.
            pointer = self._workbook.create("com.sun.star.awt.Pointer")
            pointer.setType(system)
            window.setPointer(pointer)

    def _set_ScreenUpdating(self, value):
        document = self._workbook.document
        if not value and not self._locked:
            document.lockControllers()
            object.__setattr__(self, "_locked", True)
        elif value and self._locked:
            document.unlockControllers()
            object.__setattr__(self, "_locked", False)

    def restore(self):
        """Puts status bar, cursor and screen updating back, whatever the call
        left them as."""
        if self.StatusBar is not False or self._showing:
            self.StatusBar = False
        if self.Cursor != -4143:
            self.Cursor = -4143
        if not self.ScreenUpdating or self._locked:
            self.ScreenUpdating = True

    @property
    def Application(self):
        return self

    @property
    def ActiveWorkbook(self):
        return self._workbook

    @property
    def ActiveSheet(self):
        return self._workbook.active_sheet()

    def Range(self, address):
        """A range of the active sheet, or a name as that sheet sees it."""
        return self._workbook.active_sheet().Range(address)


def fill(sheet, low, high, query=None, payroll=None):
    """Fills `sheet` (a CalcWorksheet) with GetKVData(sheet, low, high,
    *query) when `query` holds the three options, else GetPayrollData, as
    one undoable step of the document ("Fill NAME"). The application state
    is restored on every path; a call that fails, and a write that fails,
    undo the step (the document's modified flag back as it was) and raise:
    velcom.Error for the call, ConnectionBroken when the office went away.

    With a worksheet to come (CalcWorkbook.worksheet_to_come) the call
    begins at once and the step as the document is reached; a document not
    reached raises NotReached, whatever the call did meanwhile."""
    workbook = sheet.workbook
    step = _FillStep(workbook, sheet)
    workbook.when_reached(step.begin)
    failure = None
    try:
        payroll = payroll if payroll is not None else velcom.Dispatch("Corvelle.PayrollData")
        if query:
            payroll.GetKVData(sheet, low, high, *query)
        else:
            payroll.GetPayrollData(sheet, low, high)
        workbook.flush()
        if workbook.writer.failure is not None:
            raise workbook.writer.failure
    except BaseException as error:
        failure = error
    try:
        workbook.reached()
    except NotReached:
        workbook.writer.settle()  # every block failed, as it waited for the document
        raise
    try:
        workbook.writer.settle()  # no block is written while the state is restored, or after an undo
        try:
            workbook.Application.restore()
        finally:
            step.end(failure is not None)
    except Exception as error:
        if failure is None or not _broken(error):
            failure = ConnectionBroken(str(error)) if _broken(error) else error
        elif not isinstance(failure, ConnectionBroken):
            failure = ConnectionBroken(str(error))
    if failure is not None:
        raise failure


class _FillStep:
    """The fill's undoable step of the document: entered before anything is
    written, undone when the fill failed (the modified flag back as it was)."""

    def __init__(self, workbook, sheet):
        self._workbook = workbook
        self._sheet = sheet
        self._undo = self._before = self._modified = None

    def begin(self):
        document = self._workbook.document
        self._undo = document.getUndoManager()
        self._before = self._undo.getAllUndoActionTitles()
        self._modified = document.isModified()
        self._undo.enterUndoContext(f"Fill {self._sheet.Name}")

    def end(self, failed):
        undo = self._undo
        undo.leaveUndoContext()
        if failed and undo.getAllUndoActionTitles() != self._before:
            undo.undo()
            if not self._modified:
                self._workbook.document.setModified(False)
