"""velcom.Dispatch through the real component library and the real bridge:
every class and member, by-reference results, errors with their HRESULTs,
the creator-thread rule and the local server's lifetime."""

import csv
import gc
import os
import threading
import time
import xml.etree.ElementTree as ET
from datetime import date, datetime

import pytest

import velcom
from conftest import HEADER, ROWS
from recording_sheet import RecordingWorksheet

LOW, HIGH = date(2024, 1, 1), datetime(2024, 12, 31, 23, 59, 59)
NO_OPTIONS = [""] * 16  # kvQueryType ... kvModDateTo


def test_text_file_written_and_every_argument_returned_by_reference(world):
    world.use_records()
    out = world.root / "out.txt"
    text = velcom.Dispatch("Corvelle.TextFile")
    after = text.GetTextFile(LOW, HIGH, str(out), ";", *NO_OPTIONS)
    assert after == (datetime(2024, 1, 1), HIGH, str(out), ";", *NO_OPTIONS)
    with open(out, newline="", encoding="cp1252") as f:
        rows = list(csv.reader(f, delimiter=";"))
    assert rows[0] == HEADER and rows[1] == ROWS[0] and len(rows) == 1 + len(ROWS)
    world.velmora("text", "--from", "2024-01-01", "--to", "2024-12-31T23:59:59", "--delimiter", ";",
                  "--out", world.root / "host.txt")
    assert out.read_bytes() == (world.root / "host.txt").read_bytes()


def test_xml_file_written(world):
    world.use_records()
    out = world.root / "out.xml"
    xml = velcom.Dispatch("Corvelle.XMLFile")
    after = xml.GetXMLFile(45292, 45657.5, str(out), *NO_OPTIONS)  # dates as automation numbers
    assert after[:3] == (datetime(2024, 1, 1), datetime(2024, 12, 31, 12), str(out))
    assert "Brown, Bob" in ET.parse(out).getroot().itertext()
    world.velmora("xml", "--from", "45292", "--to", "45657.5", "--out", world.root / "host.xml")
    assert out.read_bytes() == (world.root / "host.xml").read_bytes()


@pytest.mark.parametrize("progid, member, args", [
    ("Corvelle.XMLFile", "getXMLForTaxLaws", ["CA;NY"]),
    ("Corvelle.XMLFile", "getXMLFromXLTable", ["kvEmployee", "a|b"]),
    ("Corvelle.XMLFile", "GetXMLFileAsString", ["2024"]),
    ("Corvelle.PayrollData", "getVersionString", ["3"]),
    ("Corvelle.PayrollData", "getAppVerNumber", []),
])
def test_members_with_a_result_answer_as_velmora_call_does(world, progid, member, args):
    world.use_records()
    typed = [int(a) if member == "getVersionString" else a for a in args]
    result = getattr(velcom.Dispatch(progid), member)(*typed)
    expected = world.velmora("call", progid, member, *args).stdout
    assert f"{result}\n" == expected


@pytest.mark.parametrize("spelling", ["getVersionString", "GETVERSIONSTRING", "getversionstring", "GetVersionSTRING"])
def test_members_by_name_in_any_letter_case(world, spelling):
    assert getattr(velcom.Dispatch("Corvelle.PayrollData"), spelling)(12) == world.velmora(
        "version-string", "12").stdout.strip()


def test_worksheet_members_return_the_worksheet_and_the_typed_options(world):
    world.use_records()
    payroll = velcom.Dispatch("Corvelle.PayrollData")
    sheet = RecordingWorksheet()
    after = payroll.GetKVData(sheet, LOW, HIGH, "OPTCASH", "allSalesDetail", 2)
    assert after[0] is sheet  # the script's own object comes back as itself
    assert after[1:] == (datetime(2024, 1, 1), HIGH, 2, 2, 2)  # optCash, allSalesDetail
    assert sheet.cells["A1"] == "NAME"
    assert payroll.getAppVerNumber() == 16  # from the worksheet's Application.Version

    sheet = RecordingWorksheet()
    assert payroll.GetPayrollData(sheet, LOW, HIGH) == (sheet, datetime(2024, 1, 1), HIGH)
    assert sheet.cells["E5"] == "false"


def test_nothing_where_a_worksheet_is_wanted_fails_as_the_component_says(world):
    world.use_records()
    with pytest.raises(velcom.Error) as failure:
        velcom.Dispatch("Corvelle.PayrollData").GetPayrollData(None, LOW, HIGH)
    assert failure.value.hresult == 0x800A005B and failure.value.number == 91


@pytest.mark.parametrize("call, hresult", [
    (lambda: velcom.Dispatch("Corvelle.NoSuchClass"), 0x80040154),
    (lambda: velcom.Dispatch("Corvelle.PayrollData").NoSuchMember(), 0x80020006),
    (lambda: velcom.Dispatch("Corvelle.PayrollData").getVersionString(), 0x8002000E),
    (lambda: velcom.Dispatch("Corvelle.PayrollData").getVersionString(1, 2), 0x8002000E),
    (lambda: velcom.Dispatch("Corvelle.PayrollData").getVersionString("twelve"), 0x80020005),
    (lambda: velcom.Dispatch("Corvelle.TextFile").GetTextFile("soon", HIGH, "x.txt", ",", *NO_OPTIONS), 0x80020005),
    (lambda: velcom.Dispatch("Corvelle.PayrollData").GetKVData(RecordingWorksheet(), LOW, HIGH, "optNone", 1, 1),
     0x80020005),
])
def test_refused_calls_raise_their_hresult(world, call, hresult):
    with pytest.raises(velcom.Error) as failure:
        call()
    assert isinstance(failure.value, Exception)
    assert failure.value.hresult == hresult
    assert failure.value.description  # the runtime's own text at least
    assert failure.value.number is None


def test_a_failing_bridge_reaches_the_script_with_its_status_and_source(world):
    world.use_fixture({"*": {"fail": "0x80004005"}})
    with pytest.raises(velcom.Error) as failure:
        velcom.Dispatch("Corvelle.TextFile").GetTextFile(LOW, HIGH, str(world.root / "o.txt"), ",", *NO_OPTIONS)
    error = failure.value
    assert (error.hresult, error.number) == (0x80004005, None)
    assert "0x80004005" in error.description and error.source
    assert not (world.root / "o.txt").exists()


def test_a_run_time_error_carries_its_number(world):
    world.use_fixture({"*": {"records": [["1", "Acme"], HEADER, ROWS[0]], "tail": "cut"}})
    with pytest.raises(velcom.Error) as failure:
        velcom.Dispatch("Corvelle.TextFile").GetTextFile(LOW, HIGH, str(world.root / "o.txt"), ",", *NO_OPTIONS)
    assert failure.value.hresult == 0x800A003E and failure.value.number == 62
    assert "ends in the middle of a record" in failure.value.description


def test_a_call_from_another_thread_than_the_creators_fails(world):
    payroll = velcom.Dispatch("Corvelle.PayrollData")
    errors = []

    def call():
        try:
            payroll.getVersionString(1)
        except velcom.Error as error:
            errors.append(error.hresult)

    worker = threading.Thread(target=call)
    worker.start()
    worker.join()
    assert errors == [0x8001010E]
    assert payroll.getVersionString(1) == "1"  # still the creator's


def _children(executable):
    mine = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            parent = int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[1])
            if parent == os.getpid() and os.readlink(f"/proc/{pid}/exe") == str(executable):
                mine.append(pid)
        except OSError:
            pass
    return mine


def test_the_local_servers_child_ends_with_the_last_reference(world):
    from conftest import HALYARD
    world.use_records()
    before = set(_children(HALYARD))
    link = velcom.Dispatch("Halyard.HalyardLink")
    record_file = world.root / "records.bin"
    assert link.RunExport(str(record_file), LOW, HIGH) == (str(record_file), datetime(2024, 1, 1), HIGH)
    assert record_file.stat().st_size > 0
    child = set(_children(HALYARD)) - before
    assert len(child) == 1
    del link
    gc.collect()
    deadline = time.monotonic() + 10
    while child & set(_children(HALYARD)) and time.monotonic() < deadline:
        time.sleep(0.02)
    assert not child & set(_children(HALYARD))
