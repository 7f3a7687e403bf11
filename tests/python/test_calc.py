"""velmora calc and the fill macro against a real headless LibreOffice: the
sample report template filled through UNO and read back through UNO (and
the stored file through openpyxl)."""

import csv
import json
import os
import shutil
import subprocess
from pathlib import Path

import openpyxl
import pytest

from conftest import COMPANY, HALYARD, HEADER, VELMORA
import office
from office import Office, add_named_cell, cell_contents

import velcom

TEMPLATE = Path(__file__).resolve().parents[1] / "data" / "report-template.xlsx"
DATES = ["--from", "2024-01-01", "--to", "2024-12-31"]
KV = ["--basis", "optCash", "--subset", "allAccounting", "--detail", "allDetails"]
# Records whose texts type as numbers, dates, times, booleans and texts.
ROWS = [
    ["Brown, Bob", "1,234.50", "1/2/2024", "007", "TRUE"],
    ["Lee", "-12", "2024-03-04 10:30", "'0042", "false"],
    ["Ng", "5%", "10:30 PM", "abc", ""],
]
STALE = [[("TEXT", "OLD_HEADER"), ("TEXT", "OLD_B")], [("TEXT", "stale"), ("VALUE", 1.0)],
         [("TEXT", "stale"), ("VALUE", 2.0)]]

if office.SOFFICE is None:
    pytest.skip("LibreOffice (soffice) is not installed", allow_module_level=True)


@pytest.fixture(scope="module")
def libreoffice(tmp_path_factory):
    running = Office(tmp_path_factory.mktemp("office"))
    try:
        running.start()
        yield running
    finally:
        running.stop()


@pytest.fixture
def report(libreoffice, world):
    path = world.root / "report.xlsx"
    shutil.copy(TEMPLATE, path)
    yield path
    libreoffice.close_all()


def calc(world, libreoffice, *args, **env):
    return world.velmora("calc", "--connect", libreoffice.connect, *args, check=False, VELMORA_CALC_HIDDEN="1", **env)


def expected_cell(text):
    """What the text export's field is in the filled sheet, typed as typing it in."""
    kind, value, _ = velcom.type_text(text)
    return {"empty": ("EMPTY", None), "number": ("VALUE", value), "date": ("VALUE", value),
            "bool": ("VALUE", 1.0 if value else 0.0), "text": ("TEXT", value)}[kind]


def named(document, name):
    return document.NamedRanges.getByName(name).getReferredCells().getCellByPosition(0, 0)


def test_the_template_is_filled_live_as_the_text_export_has_the_rows(libreoffice, world, report):
    world.use_records(rows=ROWS)
    log = world.root / "state.log"
    result = calc(world, libreoffice, "--document", report, *DATES, *KV, "--save", VELMORA_EXCEL_LOG=str(log))
    assert result.returncode == 0, result.stderr

    world.velmora("text", *DATES, "--out", world.root / "export.csv", "--query", "kvTransactionListGeneral")
    with open(world.root / "export.csv", newline="") as f:
        exported = list(csv.reader(f))
    document = libreoffice.document(report)  # opened by velmora calc, still open
    data = document.Sheets.getByName("Data")
    filled = cell_contents(data, len(exported) + 1, len(HEADER) + 1)
    assert [line[:len(HEADER)] for line in filled[:len(exported)]] == [
        [expected_cell(text) for text in line] + [("EMPTY", None)] * (len(HEADER) - len(line)) for line in exported]
    # The stale rows and columns are gone.
    assert all(kind == "EMPTY" for kind, _ in filled[-1]) and all(line[-1][0] == "EMPTY" for line in filled)
    assert document.NumberFormats.getByKey(data.getCellByPosition(2, 1).NumberFormat).FormatString == "M/D/YYYY"

    assert named(document, "KVLegalCompanyName").getString() == COMPANY[1]
    assert named(document, "KVMajorVersion").getValue() == 12
    report_sheet = document.Sheets.getByName("Report")
    assert report_sheet.getCellRangeByName("B2").getString() == COMPANY[1]  # as LibreOffice computed it
    assert report_sheet.getCellRangeByName("B4").getValue() == len(ROWS)
    assert not document.hasControllersLocked()
    puts = [json.loads(line) for line in log.read_text().splitlines()]
    assert puts[0] == {"op": "StatusBar", "value": "Retrieving data from Kelvane: "}
    assert puts[-3:] == [{"op": "StatusBar", "value": False}, {"op": "Cursor", "value": -4143},
                         {"op": "ScreenUpdating", "value": True}]
    assert [entry["value"] for entry in puts if entry["op"] == "Cursor"] == [2, -4143]
    assert document.getUndoManager().getAllUndoActionTitles() == ("Fill Data",)
    assert libreoffice.running()

    stored = openpyxl.load_workbook(report)  # --save stored it as the .xlsx it is
    assert stored["Data"]["A2"].value == "Brown, Bob" and stored["Data"]["B2"].value == 1234.5
    assert stored["Company"]["B1"].value == COMPANY[1]


def test_an_open_document_is_filled_in_place_and_left_unsaved(libreoffice, world, report):
    world.use_records(rows=ROWS)
    document = libreoffice.open(report)
    document.Sheets.getByName("Company").getCellRangeByName("D1").setString("an edit of the user's")
    result = calc(world, libreoffice, "--document", report, "--sheet", "Data", *DATES)
    assert result.returncode == 0, result.stderr
    assert libreoffice.document(report).Sheets.getByName("Data").getCellByPosition(0, 1).getString() == "Brown, Bob"
    assert document.Sheets.getByName("Company").getCellRangeByName("D1").getString() == "an edit of the user's"
    assert document.isModified()
    assert openpyxl.load_workbook(report)["Data"]["A1"].value == "OLD_HEADER"  # not stored without --save


@pytest.mark.parametrize("fixture, says", [
    ({"*": {"fail": "0x80004005"}}, "0x80004005"),  # the bridge fails
    ({"*": {"records": [["3", "Acme"], HEADER, ROWS[0], ROWS[1]], "tail": "cut"}}, "0x800A003E"),  # after rows
])
def test_a_failed_call_leaves_the_document_as_it_was(libreoffice, world, report, fixture, says):
    world.use_fixture(fixture)
    document = libreoffice.open(report)
    result = calc(world, libreoffice, "--document", report, *DATES)
    assert result.returncode == 4 and says in result.stderr
    data = document.Sheets.getByName("Data")
    assert [line[:2] for line in cell_contents(data, 3, 2)] == STALE
    assert named(document, "KVLegalCompanyName").getString() == "(not loaded)"
    assert not document.isModified() and not document.hasControllersLocked()
    assert document.getUndoManager().getAllUndoActionTitles() == ()


def processes_of(world):
    """The processes (but this one) started in the world: they have its temporary directory."""
    marker = f"TMPDIR={world.root / 'tmp'}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if marker in (entry / "environ").read_bytes().split(b"\0"):
                found.append((entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace"))
        except OSError:  # gone, or not ours to read
            continue
    return found


def test_what_cannot_be_reached_fails_with_a_clear_error(libreoffice, world, report):
    world.use_records(rows=ROWS)
    (world.root / "notes.txt").write_text("no spreadsheet")
    calls = world.root / "bridge-calls.jsonl"
    # The bridge starts while the office and the document are reached: where
    # they cannot be, its run is over and gone when the fill fails.
    cases = [
        (["--connect", "pipe,name=nobody-listens;urp;", "--document", report], 4, "no LibreOffice accepts", True),
        (["--connect", libreoffice.connect, "--document", world.root / "missing.xlsx"], 4, "no such file", True),
        (["--connect", libreoffice.connect, "--document", world.root / "notes.txt"], 4, "cannot be opened", True),
        (["--connect", libreoffice.connect, "--document", report, "--sheet", "Nope"], 2, "no worksheet", True),
        (["--connect", libreoffice.connect, "--document", report, "--basis", "optCash"], 2, "go together", False),
        (["--document", report], 2, "--connect", False),
    ]
    for args, status, says, bridge_ran in cases:
        calls.unlink(missing_ok=True)
        result = world.velmora("calc", *args, *DATES, check=False, VELMORA_CALC_HIDDEN="1", HALYARD_LOG=str(calls))
        assert (result.returncode, result.stderr.count("velmora:"), says in result.stderr) == (status, 1, True), (
            args, result.stderr)
        assert (calls.exists(), list((world.root / "tmp").iterdir()), processes_of(world)) == (bridge_ran, [], []), args
    assert openpyxl.load_workbook(report)["Data"]["A2"].value == "stale"
    assert libreoffice.running()


def test_the_adapter_writes_blocks_that_a_get_sees_and_refuses_a_cell_at_its_put(libreoffice, world, report):
    from velcom.calc import CalcWorkbook

    workbook = CalcWorkbook(libreoffice.open(report), libreoffice.context)
    sheet = workbook.worksheet("Data")
    sheet.Range("A1").Value = "kept"
    sheet.Range("B1").Value = "2"
    with pytest.raises(ValueError):
        sheet.Range("A1").Value = "=SUM("
    assert sheet.Range("$A$1").Value == "kept" and sheet.Range("B1").Value == 2.0
    sheet.Range("C2").Value = "=A1&B1"  # a formula as the engine reads it
    sheet.Range("D2").Value = '=IF(B1>1,"big","small")'
    assert (sheet.Range("C2").Value, sheet.Range("D2").Value) == ("kept2", "big")
    assert workbook.Application.Range("kvlegalzip").Address == "$B$6"  # names without regard to case
    with pytest.raises(KeyError):
        sheet.Range("NoSuchName")


def test_a_text_the_cell_refuses_is_skipped_alone_and_counted(libreoffice, world, report):
    # The component's puts go through the extension module's own cells: the
    # refused one is left empty, the cells around it and the rows after it filled.
    world.use_records(rows=[["Brown, Bob", "=SUM(", "1/2/2024"], ["Lee", "=1+", "=2*3"]])
    result = calc(world, libreoffice, "--document", report, *DATES)
    assert result.returncode == 0, result.stderr
    assert "2 cells refused, the first at Data!B2" in result.stderr
    data = libreoffice.document(report).Sheets.getByName("Data")
    assert [line[:3] for line in cell_contents(data, 3, 3)[1:]] == [
        [("TEXT", "Brown, Bob"), ("EMPTY", None), ("VALUE", 45293.0)],
        [("TEXT", "Lee"), ("EMPTY", None), ("FORMULA", "6")]]


def test_blocks_written_in_the_background_keep_the_order_of_the_puts(libreoffice, world, report):
    from velcom.calc import CalcWorkbook

    workbook = CalcWorkbook(libreoffice.open(report), libreoffice.context, background_writes=True)
    sheet = workbook.worksheet("Data")
    # Each put elsewhere hands a block to the writers; A1's two blocks share its cell.
    for address, text in [("A1", "first"), ("C5", "7"), ("A1", "last"), ("B2", "=C5*2"), ("A1", "latest")]:
        sheet.Range(address).Value = text
    assert [sheet.Range(a).Value for a in ("A1", "C5", "B2")] == ["latest", 7.0, 14.0]
    assert workbook.document.Sheets.getByName("Data").getCellRangeByName("A1").getString() == "latest"


# Rows put into a sheet, and what each makes of the row's height, each the
# first of SPACING rows (the others plain ones, so that a block is worth
# writing with the fitting held). The cleared sheet is fitted only where it
# needs to be; the other is fitted by the office after every write, the height
# each row must end with.
HEIGHT_ROWS = [
    ("one line", ["Brown, Bob", "1,234.50", "1/2/2024", "TRUE", "10:30 PM"]),
    ("two lines", ["two\nlines", "7"]),
    ("three lines, right of plain cells", ["Lee", "-12", "three\nlines\nhere"]),
    ("another script", ["\u65e5\u672c\u8a9e\u306e\u884c", "\u0645\u0631\u062d\u0628\u0627"]),
    ("accents", ["Ren\u00e9e M\u00fcller", "5%", "\u0141\u00f3d\u017a \u00a7 \u0219"]),
    ("a combining mark", ["Rene\u0301e", "x"]),
    ("a formula of two lines", ['=A1&CHAR(10)&"after"', "x"]),
    ("made plain later", ["four\nlines\nbefore\nnow", "x"]),
    ("set high by hand", ["two\nlines", "x"]),
    ("one line again", ["Ng", "3.5E2"]),
]
REWRITTEN = ("made plain later", ["now one line", "y"])
BY_HAND = "set high by hand"
SPACING = 400


def test_a_cleared_sheet_gets_the_row_heights_the_office_gives_every_write(libreoffice, world, report):
    from velcom.calc import CalcWorkbook

    document = libreoffice.open(report)
    document.Sheets.insertNewByName("Fitted", document.Sheets.getCount())
    workbook = CalcWorkbook(document, libreoffice.context, background_writes=True)
    cleared, fitted = workbook.worksheet("Data"), workbook.worksheet("Fitted")
    cleared.Cells.Delete()
    workbook.flush()  # the clear is made among the blocks: done before the sheet is reached directly
    names = [name for name, _ in HEIGHT_ROWS]
    for sheet in (cleared, fitted):
        sheet.uno.getRows().getByIndex(names.index(BY_HAND) * SPACING).Height = 1500
    by_hand = cleared.uno.getRows().getByIndex(names.index(BY_HAND) * SPACING).Height

    def put(sheet, table):
        for row in range(len(table) * SPACING):
            values = table[row // SPACING][1] if row % SPACING == 0 else ["plain", str(row)]
            for col, value in enumerate(values):
                sheet.Range(f"{chr(65 + col)}{row + 1}").Value = value

    def heights(sheet):
        rows = sheet.uno.getRows()
        every = sheet.uno.getCellRangeByPosition(0, 0, 0, len(HEIGHT_ROWS) * SPACING - 1).Size.Height
        return every, {name: rows.getByIndex(row * SPACING).Height for row, name in enumerate(names)}

    # The rows, then all of them again with one made plain; each sheet's one
    # block written alone (two written side by side may both be fitted).
    again = [REWRITTEN if name == REWRITTEN[0] else (name, values) for name, values in HEIGHT_ROWS]
    for table in (HEIGHT_ROWS, again):
        for sheet in (cleared, fitted):
            put(sheet, table)
            workbook.flush()
        assert heights(cleared) == heights(fitted)
    seen = heights(cleared)[1]
    assert seen["two lines"] > seen["one line"] and seen["three lines, right of plain cells"] > seen["two lines"]
    assert seen["made plain later"] == seen["one line"] and seen[BY_HAND] == by_hand
    assert cleared.Range(f"A{names.index('a formula of two lines') * SPACING + 1}").Value == "Brown, Bob\nafter"
    assert document.IsAdjustHeightEnabled


def test_the_installed_macro_fills_the_active_sheet_from_the_named_cells(libreoffice, world, report):
    env = libreoffice.env  # the macro runs inside LibreOffice, with its environment
    for name, value in env.items():
        os.environ[name] = value
    subprocess.run([str(VELMORA), "register"], check=True, capture_output=True)
    subprocess.run([str(HALYARD), "--regserver"], check=True, capture_output=True)
    Path(env["HALYARD_COMPANY"].split(":", 1)[1]).write_text(json.dumps({"*": [COMPANY, HEADER, *ROWS]}))
    installed = world.velmora("calc", "--install-macro", "--profile", libreoffice.profile)
    assert "FillActiveSheet" in installed.stdout

    document = libreoffice.open(report)
    company = document.Sheets.getByName("Company")
    for row, (name, text) in enumerate([("VelmoraFrom", "2024-01-01"), ("VelmoraTo", "2024-12-31")]):
        company.getCellByPosition(3, row).setString(text)
        add_named_cell(document, name, 2, 3, row)
    document.getCurrentController().setActiveSheet(document.Sheets.getByName("Data"))
    frame = document.getCurrentController().getFrame()  # the document the user works in
    frame.activate()
    libreoffice.desktop.setActiveFrame(frame)
    script = document.getScriptProvider().getScript(
        "vnd.sun.star.script:velmora.py$FillActiveSheet?language=Python&location=user")
    outcome = script.invoke((), (), ())[0]
    assert outcome == "filled Data"
    data = document.Sheets.getByName("Data")
    assert [line[0] for line in cell_contents(data, 4, 1)] == [("TEXT", "NAME")] + [("TEXT", r[0]) for r in ROWS]
    assert document.Sheets.getByName("Report").getCellRangeByName("B2").getString() == COMPANY[1]
    assert not document.hasControllersLocked()
