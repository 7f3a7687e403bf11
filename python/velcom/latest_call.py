"""A call made on a thread of its own, with the latest arguments put.

The office runs one call at a time: a status text sent while it writes a
block waits for the block, and the component with it. Progress texts only
need the last one shown, so the component puts them here and goes on; a text
put while another is sent replaces any still waiting. The thread ends when
nothing waits (a macro's fill inside the office leaves none behind).
"""

import threading


class LatestCall:
    def __init__(self, call):
        self._call = call
        self._changed = threading.Condition()
        self._waiting = None  # the arguments of the call not yet made
        self._running = False  # a thread makes calls
        self._error = None  # what the last call raised, not yet reported

    def put(self, *args):
        """Has call(*args) made soon, in place of any call still waiting;
        raises what an earlier call raised."""
        with self._changed:
            self._report()
            self._waiting = args
            if not self._running:
                self._running = True
                threading.Thread(target=self._run, name="velcom.calc status", daemon=True).start()

    def settle(self):
        """Returns when no call waits or runs; raises what one raised."""
        with self._changed:
            self._changed.wait_for(lambda: not self._running)
            self._report()

    def _report(self):
        if self._error is not None:
            error, self._error = self._error, None
            raise error

    def _run(self):
        while True:
            with self._changed:
                if self._waiting is None:
                    self._running = False
                    self._changed.notify_all()
                    return
                args, self._waiting = self._waiting, None
            try:
                self._call(*args)
            except BaseException as error:  # reported by the next put or settle
                with self._changed:
                    self._error = error
                    self._waiting = None
