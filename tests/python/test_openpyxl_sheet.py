"""velcom.sheets.OpenpyxlWorksheet against `velmora sheet` on the same
template and fixture: the saved workbooks, read back by openpyxl, agree cell
by cell (values and number formats), named cells included."""

from datetime import date

import openpyxl
import pytest
from openpyxl.workbook.defined_name import DefinedName

import velcom
import velcom.sheets
from conftest import ROWS

KV_OPTIONS = ["--basis", "optCash", "--subset", "allAccounting", "--detail", "allDetails"]


def make_template(path):
    """A Data sheet (first, active) with an old value the call clears, a
    Company sheet of named cells; one name local to Data, one local to
    Company (which Range(name) of the active Data sheet does not see)."""
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data["G9"] = "old"
    company = book.create_sheet("Company")
    names = [("KVLegalCompanyName", "$B$1", None), ("KVLegalAddress1", "$B$2", None),
             ("kvlegalzip", "$B$3", None),  # names compare without regard to letter case
             ("KVCurrentFiscalYear", "$B$4", None), ("KVFederalID", "$B$5", None),
             ("KVMajorVersion", "$B$6", None), ("KVRelease", "$B$7", None),
             ("KVLegalCity", "$B$8", 0), ("KVLegalState", "$B$9", 1)]
    for row, (name, cell, local) in enumerate(names, start=1):
        company[f"A{row}"] = name
        book.defined_names.append(DefinedName(name, attr_text=f"Company!{cell}", localSheetId=local))
    book.save(path)


def cells_of(book):
    return {(sheet.title, cell.coordinate): (cell.value, cell.number_format)
            for sheet in book.worksheets for row in sheet.iter_rows() for cell in row if cell.value is not None}


@pytest.mark.parametrize("member, options", [("GetKVData", KV_OPTIONS), ("GetPayrollData", [])])
def test_the_adapter_fills_the_workbook_as_the_engine_does(world, member, options):
    world.use_records()
    template = world.root / "template.xlsx"
    make_template(template)
    world.velmora("sheet", "--workbook", template, "--save", world.root / "engine.xlsx",
                  "--from", "2024-01-01", "--to", "2024-12-31", *options)

    book = openpyxl.load_workbook(template)
    statuses = []
    sheet = velcom.sheets.OpenpyxlWorksheet(book["Data"], on_status_bar=statuses.append)
    args = [sheet, date(2024, 1, 1), date(2024, 12, 31)] + options[1::2]
    getattr(velcom.Dispatch("Corvelle.PayrollData"), member)(*args)
    book.save(world.root / "adapter.xlsx")

    engine = cells_of(openpyxl.load_workbook(world.root / "engine.xlsx"))
    adapter = cells_of(openpyxl.load_workbook(world.root / "adapter.xlsx"))
    assert adapter == engine
    # What makes the comparison worth having: typed values, the old value gone,
    # the local name of the active sheet filled and the other one not.
    assert engine[("Data", "B2")] == (1234.5, "General")
    assert engine[("Data", "C2")][1] == "mm-dd-yy" and engine[("Data", "E2")] == (True, "General")
    assert engine[("Data", "D3")][0] == '="00123"' and ("Data", "E4") not in engine
    assert ("Data", "G9") not in engine
    assert ("Company", "B8") in engine and ("Company", "B9") not in engine
    assert statuses[0].startswith("Retrieving") and statuses[-1] is False
    assert sheet.Application.ScreenUpdating is True


@pytest.mark.parametrize("text", [
    "12", "-1,234.5", "1e3", "50%", "1.5%", "3/4/2024", "2024-03-04", "2024/3/4 13:05:09", "7:15 AM", "23:59:59",
    "TRUE", "false", "=A1*2", '="text"', "'=not a formula", "0012", "12 apples", " 42 ",
])
def test_a_put_types_text_as_the_engine_does(world, text):
    world.use_records(rows=[[text]])
    world.velmora("sheet", "--save", world.root / "engine.xlsx", "--from", "2024-01-01", "--to", "2024-12-31")
    engine = openpyxl.load_workbook(world.root / "engine.xlsx")["Data"]["A2"]

    book = openpyxl.Workbook()
    velcom.sheets.OpenpyxlWorksheet(book.active).Range("A2").Value = text
    book.save(world.root / "adapter.xlsx")
    cell = openpyxl.load_workbook(world.root / "adapter.xlsx").active["A2"]
    assert (cell.value, cell.number_format) == (engine.value, engine.number_format)


def test_a_refused_text_raises_and_leaves_the_cell_alone():
    book = openpyxl.Workbook()
    sheet = velcom.sheets.OpenpyxlWorksheet(book.active)
    sheet.Range("B2").Value = "kept"
    with pytest.raises(ValueError):
        sheet.Range("B2").Value = "=SUM("
    assert sheet.Range("$B$2").Value == "kept" and book.active["B2"].value == "kept"
    with pytest.raises(KeyError):
        sheet.Range("NoSuchName")
