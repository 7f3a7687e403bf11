"""Blocks of cells written by threads of their own, while the puts go on.

The office runs the calls of one client thread at a time, but takes the
next call's data off the connection while it runs another. A writer whose
block's values are taken goes on with the block's number formats, and those
small calls wait behind the other writers' blocks: with two writers, both
waited so at times, and the office had nothing on the connection to take
next (some 50 ms, three times a fill); a third has the next block sent by
then. Blocks are written in the order they were queued wherever they
overlap (a block waits for every earlier block that shares a cell with it);
blocks apart from each other may be written side by side.
"""

import collections
import threading

WRITERS = 3
PENDING = 4  # blocks waiting at most: a fill far faster than the office holds no more than that


def _overlap(a, b):
    """Whether two rectangles (sheet, top, bottom, left, right) share a cell;
    None stands for everything (a change of the application, say)."""
    if a is None or b is None:
        return True
    return a[0] == b[0] and a[1] <= b[2] and b[1] <= a[2] and a[3] <= b[4] and b[3] <= a[4]


class BlockQueue:
    """Calls write(block) for each block put, on WRITERS threads started on
    the first put. `on_error` sees what a write raised (on a writer thread)."""

    def __init__(self, write, on_error):
        self._write = write
        self._on_error = on_error
        self._changed = threading.Condition()
        self._pending = collections.deque()  # (number, rectangle, block), in order
        self._claimed = []  # (number, rectangle) of the blocks taken by a writer
        self._next = 0
        self._threads = []

    def put(self, block, rectangle):
        """Queues a block; waits while PENDING blocks are waiting already."""
        with self._changed:
            self._changed.wait_for(lambda: len(self._pending) < PENDING)
            if not self._threads:
                self._threads = [threading.Thread(target=self._run, name=f"velcom.calc writer {i}", daemon=True)
                                 for i in range(WRITERS)]
                for thread in self._threads:
                    thread.start()
            self._pending.append((self._next, rectangle, block))
            self._next += 1
            self._changed.notify_all()

    def settle(self):
        """Returns when every block put has been written (or has failed)."""
        with self._changed:
            self._changed.wait_for(lambda: not self._pending and not self._claimed)

    def _run(self):
        while True:
            with self._changed:
                self._changed.wait_for(lambda: self._pending)
                number, rectangle, block = self._pending.popleft()
                self._changed.notify_all()
                mine = (number, rectangle)
                self._claimed.append(mine)
                self._changed.wait_for(lambda: not any(
                    other < number and _overlap(rectangle, theirs) for other, theirs in self._claimed))
            try:
                self._write(block)
            except BaseException as error:
                self._on_error(error)
            finally:
                with self._changed:
                    self._claimed.remove(mine)
                    self._changed.notify_all()
