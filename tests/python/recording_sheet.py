"""A worksheet of a script's own that records what the component does to it:
the cells it puts (by address or defined name), the application state it
changes, and the sizes it reads."""


class RecordedRange:
    def __init__(self, sheet, address):
        self._sheet = sheet
        self._address = address

    @property
    def Value(self):
        return self._sheet.cells.get(self._address)

    @Value.setter
    def Value(self, value):
        self._sheet.calls.append(("Value", self._address, value))
        self._sheet.cells[self._address] = value


class RecordedCells:
    def __init__(self, sheet):
        self._sheet = sheet

    def Delete(self):
        self._sheet.calls.append(("Cells.Delete",))
        self._sheet.cells.clear()


class RecordedRows:
    def __init__(self, sheet):
        self._sheet = sheet

    @property
    def Count(self):
        self._sheet.calls.append(("Rows.Count",))
        return self._sheet.row_count


class RecordedApplication:
    """Application.Range(name) reaches the defined names; the state puts go
    to `puts` in order, as the engine's log has them."""

    Version = "16.0"

    def __init__(self, sheet, names):
        object.__setattr__(self, "_sheet", sheet)
        object.__setattr__(self, "_names", names)
        object.__setattr__(self, "puts", [])

    @property
    def Application(self):
        return self

    def Range(self, name):
        if name not in self._names:
            raise KeyError(f"no defined name {name}")
        return RecordedRange(self._sheet.named, name)

    def __setattr__(self, name, value):
        self.puts.append({"op": name, "value": value})


class _NamedCells:
    def __init__(self):
        self.cells = {}
        self.calls = []


class RecordingWorksheet:
    def __init__(self, names=(), row_count=1_048_576):
        self.cells = {}
        self.calls = []
        self.row_count = row_count
        self.named = _NamedCells()
        self.Application = RecordedApplication(self, set(names))
        self.Cells = RecordedCells(self)
        self.Rows = RecordedRows(self)

    def Range(self, address):
        self.calls.append(("Range", address))
        return RecordedRange(self, address)
