"""A worksheet of the script's own, handed to GetKVData/GetPayrollData:
what the component does to it matches what `velmora sheet` does to the
workbook engine, refused cells are skipped, and exceptions reach the
component as failing calls with their text."""

import json
from datetime import date

import openpyxl
import pytest

import velcom
from conftest import COMPANY, HEADER, ROWS
from recording_sheet import RecordingWorksheet

FROM, TO = "2024-01-01", "2024-12-31"
KV_OPTIONS = ["--basis", "optAccrual", "--subset", "allAccounting", "--detail", "allDetails"]


def run_engine(world, *extra):
    """velmora sheet on a new workbook: its StatusBar/Cursor/ScreenUpdating log,
    message boxes and the saved workbook."""
    log, boxes, out = world.root / "excel.log", world.root / "boxes.log", world.root / "engine.xlsx"
    world.velmora("sheet", "--from", FROM, "--to", TO, *extra, "--save", out,
                  VELMORA_EXCEL_LOG=str(log), VELMORA_MSGBOX_LOG=str(boxes))
    read = lambda path: [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []
    return read(log), read(boxes), openpyxl.load_workbook(out)


def filled_cells(sheet):
    return {c.coordinate for row in sheet.iter_rows() for c in row if c.value is not None}


def defined_names(book):
    return {d.name for d in book.defined_names.definedName}


@pytest.mark.parametrize("member, options", [("GetKVData", KV_OPTIONS), ("GetPayrollData", [])])
def test_the_recorded_calls_match_what_velmora_sheet_does_to_the_engine(world, monkeypatch, member, options):
    world.use_records()
    engine_log, engine_boxes, engine = run_engine(world, *options)

    sheet = RecordingWorksheet(names=defined_names(engine))
    boxes = world.root / "python-boxes.log"
    monkeypatch.setenv("VELMORA_MSGBOX_LOG", str(boxes))
    payroll = velcom.Dispatch("Corvelle.PayrollData")
    args = [sheet, date(2024, 1, 1), date(2024, 12, 31)] + [v for v in options[1::2]]
    getattr(payroll, member)(*args)

    assert sheet.Application.puts == engine_log
    assert not boxes.exists() and engine_boxes == []
    # The sheet is cleared first, its size read once, then the cells put.
    assert sheet.calls[0] == ("Cells.Delete",)
    assert sheet.calls.count(("Rows.Count",)) == 1
    ranges = [c[1] for c in sheet.calls if c[0] == "Range"]
    assert ranges == [c[1] for c in sheet.calls if c[0] == "Value"]  # each Range gets its Value put
    # The engine refuses a text that starts with "=" but is no formula.
    refused = {a for a, v in sheet.cells.items() if velcom.type_text(v)[0] == "bad_formula"}
    assert refused == {"E4"}
    assert {a for a, v in sheet.cells.items() if v != ""} - refused == filled_cells(engine["Data"])
    expected = [HEADER, *ROWS]
    for address, text in sheet.cells.items():
        column, row = openpyxl.utils.cell.coordinate_from_string(address)
        assert text == expected[row - 1][openpyxl.utils.column_index_from_string(column) - 1]
    # Named cells: the same names filled, from the company record.
    named = engine.defined_names
    filled_names = {name for name in sheet.named.cells if sheet.named.cells[name] != ""}
    engine_filled = {d.name for d in named.definedName
                     if engine[next(d.destinations)[0]][next(d.destinations)[1]].value is not None}
    assert filled_names == engine_filled
    assert sheet.named.cells["KVLegalCompanyName"] == COMPANY[1]
    assert (sheet.named.cells["KVMajorVersion"], sheet.named.cells["KVRelease"]) == ("12", "4")


def test_a_worksheet_too_small_for_the_data_gets_the_engines_message_and_no_rows(world, monkeypatch):
    world.use_records()
    engine_log, engine_boxes, engine = run_engine(world, "--rows", "3", *KV_OPTIONS)
    boxes = world.root / "python-boxes.log"
    monkeypatch.setenv("VELMORA_MSGBOX_LOG", str(boxes))
    sheet = RecordingWorksheet(names=defined_names(engine), row_count=3)
    velcom.Dispatch("Corvelle.PayrollData").GetKVData(sheet, date(2024, 1, 1), date(2024, 12, 31), 1, 1, 1)
    assert [json.loads(line) for line in boxes.read_text().splitlines()] == engine_boxes != []
    assert sheet.Application.puts == engine_log
    assert sheet.cells == {} and filled_cells(engine["Data"]) == set()


class RefusingWorksheet(RecordingWorksheet):
    def __init__(self, refuses, **kwargs):
        super().__init__(**kwargs)
        self.refuses = refuses

    def Range(self, address):
        if self.refuses(address):
            raise ValueError(f"cell {address} is locked")
        return super().Range(address)


@pytest.mark.parametrize("refuses", [
    lambda address: address.startswith("B"),  # one column
    lambda address: address == "A1",  # the first cell
    lambda address: True,  # every cell
])
def test_cells_whose_range_raises_are_skipped_and_the_rest_written(world, refuses):
    world.use_records()
    sheet = RefusingWorksheet(refuses)
    velcom.Dispatch("Corvelle.PayrollData").GetPayrollData(sheet, date(2024, 1, 1), date(2024, 12, 31))
    every = {f"{col}{row}" for row in range(1, 2 + len(ROWS)) for col in "ABCDE"}
    assert set(sheet.cells) == {a for a in every if not refuses(a)}
    assert sheet.Application.puts[-1] == {"op": "ScreenUpdating", "value": True}  # restored as after any call


class FailingCells:
    def __init__(self, error):
        self.error = error

    def Delete(self):
        raise self.error


@pytest.mark.parametrize("error, hresult, description", [
    (PermissionError("the sheet is protected"), 0x80004005, "the sheet is protected"),
    (velcom.Error(0x800A03EC, "Delete method of Range class failed", "Sheet"), 0x800A03EC,
     "Delete method of Range class failed"),
])
def test_an_exception_in_the_worksheet_fails_the_call_with_its_text(world, error, hresult, description):
    world.use_records()
    sheet = RecordingWorksheet()
    sheet.Cells = FailingCells(error)
    with pytest.raises(velcom.Error) as failure:
        velcom.Dispatch("Corvelle.PayrollData").GetPayrollData(sheet, date(2024, 1, 1), date(2024, 12, 31))
    assert (failure.value.hresult, failure.value.description) == (hresult, description)
    assert sheet.cells == {}
    # The application is given back even so.
    assert sheet.Application.puts[-3:] == [{"op": "StatusBar", "value": False}, {"op": "Cursor", "value": -4143},
                                           {"op": "ScreenUpdating", "value": True}]


def test_names_resolve_without_regard_to_letter_case_and_returned_objects_are_wrapped(world):
    world.use_records()

    class Cell:
        def __init__(self, cells, address):
            self.cells, self.address = cells, address

        @property
        def value(self):
            return self.cells.get(self.address)

        @value.setter
        def value(self, text):
            self.cells[self.address] = text

    class Application:
        version = "12.0"
        statusbar = cursor = screenupdating = None

        @property
        def application(self):
            return self

        def range(self, name):
            raise KeyError(name)

    class LowerCaseSheet:
        def __init__(self):
            self.cells = {}
            self.application = Application()
            self.rows = type("Rows", (), {"count": 1_048_576})()

        def range(self, address):
            return Cell(self.cells, address)

        @property
        def CELLS(self):
            return type("Cells", (), {"delete": lambda self: None})()

    sheet = LowerCaseSheet()
    payroll = velcom.Dispatch("Corvelle.PayrollData")
    payroll.GetPayrollData(sheet, date(2024, 1, 1), date(2024, 12, 31))
    assert sheet.cells["A1"] == "NAME" and len(sheet.cells) == 5 * (1 + len(ROWS))
    assert sheet.application.screenupdating is True
    assert payroll.getAppVerNumber() == 12
