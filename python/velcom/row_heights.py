"""The document's automatic row heights while blocks are written.

LibreOffice fits a row to its cells after every write into it
(IsAdjustHeightEnabled), and measuring each new cell's text costs about a
quarter of what a block's write costs. A row of one-line texts in the Latin
script and of numbers, under a format that neither wraps nor turns its text and
sizes its Latin, Asian and complex fonts alike, is as high as that format
makes it whatever it holds. So on a sheet cleared whole in this fill (each row
fitted to that format then), such rows need no measuring: blocks go with the
fitting held off, and the rows that do need it are fitted after their block
(clearing their cells' notes, of which a cleared sheet has none, makes the
office fit exactly those rows, as it would have).

The office counts holds of the fitting (every "off" needs its "on"), and the
setting is the document's, not a call's: a write that must be fitted runs
inside measured(), during which no hold starts. A block without such a need
may still be written while another is fitted: it is only measured then.
"""

import contextlib
import threading

NOTES = 8  # CellFlags.ANNOTATION
# Rows apart by more than this are fitted by calls of their own: a call costs
# about what fitting as many rows of a block does.
APART = 256
CALL = 320  # rows of a block that the office fits in the time of one fitting call
VERTICAL_BLOCK = 4  # CellVertJustify2.BLOCK


class RowHeights:
    def __init__(self, workbook):
        self._workbook = workbook
        self._changed = threading.Condition()
        self._held = False  # this writer holds the document's fitting off
        self._measuring = 0  # writes under way that must be fitted
        self._let_go = False  # a hold was let go for them
        self._wanted = True  # holds are worth their calls
        self._enabled = None  # the document's own setting, read once

    def hold(self):
        """Holds the fitting off for the next write, unless a measured write is
        under way or the document does not fit rows anyway."""
        with self._changed:
            if self._held or self._measuring or not self._wanted:
                return
            if self._enabled is None:
                self._enabled = bool(self._workbook.call(self._workbook.document, "getPropertyValue",
                                                         "IsAdjustHeightEnabled"))
            if self._enabled:
                self._set(False)

    @contextlib.contextmanager
    def measured(self):
        """Writes inside are fitted by the office: a hold is let go first, and
        taken again after the last such write (here, not on the way of the
        next block's write)."""
        with self._changed:
            self._measuring += 1
            try:
                if self._held:
                    self._set(True)
                    self._let_go = True
            except BaseException:
                self._measuring -= 1
                raise
        try:
            yield
        finally:
            with self._changed:
                self._measuring -= 1
                if not self._measuring and self._let_go:
                    self._let_go = False
                    if self._wanted:
                        self._set(False)

    def release(self):
        """Lets go of the hold (no write is under way): the document fits rows
        again, and the next blocks may hold it again."""
        with self._changed:
            self._let_go = False
            self._wanted = True
            if self._held:
                self._set(True)

    def give_up(self):
        """No more holds until release(): blocks that need fitting come so
        close together that fitting them after costs more than as they go."""
        with self._changed:
            self._wanted = False

    @staticmethod
    def worth_holding(rows, rectangles):
        """Whether a block of `rows` is cheaper written held and then fitted
        where `rectangles` ((left, top, right, bottom)) say than fitted as it
        is written: a fitting call costs about as much as fitting CALL rows."""
        fitted = sum(bottom - top + 1 for _, top, _, bottom in rectangles)
        return fitted + CALL * len(rectangles) < rows

    def fit(self, sheet, rectangles):
        """Has the office fit the rows of `rectangles` ((left, top, right,
        bottom) of a CalcWorksheet's cells, 0-based) as after a write into
        them. The office fits every row from the first to the last of a call's
        cells: rows far apart take a call each."""
        if not rectangles:
            return
        workbook = self._workbook
        with self.measured():
            for left, top, right, bottom in rectangles:
                cells = workbook.call(sheet.uno, "getCellRangeByPosition", left, top, right, bottom)
                workbook.send(cells, "clearContents", NOTES)

    def _set(self, enabled):
        self._workbook.send(self._workbook.document, "setPropertyValue", "IsAdjustHeightEnabled", enabled)
        self._held = not enabled


def fits_alike(document, sheet):
    """Whether every cell of a sheet just cleared of everything (so in the
    default cell style, unmerged, without conditions) is fitted alike to any
    one-line text: the style neither wraps, justifies nor turns its text, and
    its Latin, Asian and complex fonts are as large."""
    try:
        style = document.StyleFamilies.getByName("CellStyles").getByName("Default")
        return (not style.IsTextWrapped and style.RotateAngle == 0 and style.Orientation.value == "STANDARD"
                and style.HoriJustify.value != "BLOCK" and style.VertJustify != VERTICAL_BLOCK
                and style.CharHeight == style.CharHeightAsian == style.CharHeightComplex
                and sheet.ConditionalFormats.getLength() == 0)
    except Exception as error:
        if type(error).__name__ in ("DisposedException", "RuntimeException"):
            raise
        return False  # a style or sheet that does not say: every row is fitted
