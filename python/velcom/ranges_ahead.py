"""Cell ranges of the blocks to come, fetched ahead.

A writer's first call for a block waits until the office has taken the block
before it, and only then are the block's cells made into the arguments of its
write: meanwhile the office has nothing to take. The blocks of a fill come one
under another, as wide and as high as each other, so the range of a full block
is fetched with those of the next few, and a writer that finds its range here
sends its block at once, while the office still takes the one before.
"""

import threading

AHEAD = 8  # ranges fetched ahead with a full block's
FULL = 1024  # rows of a block after which more of its shape are likely


class RangesAhead:
    def __init__(self, call):
        self._call = call  # CalcWorkbook.call
        self._lock = threading.Lock()
        self._ranges = {}  # (sheet key, left, top, right, bottom): the range

    def get(self, sheet, left, top, right, bottom):
        """The range of the rectangle (0-based) of a CalcWorksheet."""
        with self._lock:
            found = self._ranges.pop((sheet.key, left, top, right, bottom), None)
        if found is not None:
            return found
        cells = self._call(sheet.uno, "getCellRangeByPosition", left, top, right, bottom)
        height = bottom - top + 1
        if height >= FULL:
            ahead = {}
            for below in range(1, AHEAD + 1):
                first = top + below * height
                if first + height > sheet.row_count:
                    break
                ahead[(sheet.key, left, first, right, first + height - 1)] = self._call(
                    sheet.uno, "getCellRangeByPosition", left, first, right, first + height - 1)
            with self._lock:
                if len(self._ranges) > 4 * AHEAD:  # blocks of other shapes came: those are not wanted
                    self._ranges.clear()
                self._ranges.update(ahead)
        return cells

    def forget(self):
        """Drops the ranges fetched ahead: a range follows its cells when rows
        are deleted or inserted, and what comes next may move them."""
        with self._lock:
            self._ranges.clear()
