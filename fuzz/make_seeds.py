#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The text seeds are made here; the workbook seeds of xlsx_fuzzer come from the
engine itself (build-fuzz/fuzz/make_xlsx_seeds) and the report template.

    fuzz/make_seeds.py [MAKE_XLSX_SEEDS]
"""
import os
import shutil
import struct
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
KEY = b"Qz7#mK"


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def record(text, length=None):
    body = bytes(b ^ KEY[(i + 1) % 6] for i, b in enumerate(text))
    return struct.pack("<i", len(text) if length is None else length) + body


def fdp_strings(*texts):
    """Texts as FuzzedDataProvider's ConsumeRandomLengthString reads them:
    a backslash doubled, and a backslash and another byte after each."""
    return b"".join(t.replace(b"\\", b"\\\\") + b"\\|" for t in texts)


def fields(*values):
    return b"\x1f".join(values)


def chunks(*parts):
    return b"\x1e".join(parts)


COMPANY = fields(b"3", b"Riverbend Landscape Services, Inc.", b"1200 Harbor Way", b"Suite 210",
                 b"Sacramento", b"CA", b'="95814"', b'="2025"', b"94-3817265", b"KVP-2231 (21.0.3)",
                 b'="2025"', b"US", b"Corporation", b"Active", b"<Form 1120>", b"1644831000",
                 b"C:\\Users\\Public\\Riverbend.kvw", b"5419-2276", b"{7C2F4D1A-93B8-4E6A-B0C5-2D8E61F4A937}",
                 b"Pro 2021", b"Pro", b"C:\\Program Files\\", b"Enhanced Payroll")


def record_reader():
    """The last byte is the flags, the one before it the reader's buffer size
    less one (unless flag 8 asks for the usual buffer)."""
    file = record(COMPANY.replace(b"\x1f", b"\0")) + record(b"NAME\0AMOUNT") + record(b"Caf\xe9 & Co\0=\"00123\"")
    write("record_reader_fuzzer", "three-records", file + b"\x07\x01")
    write("record_reader_fuzzer", "three-records-usual-buffer", file + b"\x09")
    write("record_reader_fuzzer", "truncated-unknown-size", file + record(b"cut short")[:-3] + b"\x0f\x00")
    write("record_reader_fuzzer", "zero-and-negative", record(b"a\0b\0") + struct.pack("<i", 0) +
          record(b"after the end") + struct.pack("<i", -7) + b"\x00\x11")
    write("record_reader_fuzzer", "failing-read", file + b"\x00\x00\x30\x1f\x05")
    write("record_reader_fuzzer", "structured", b"\x00" + fdp_strings(b"one\0two", b"\xe9t\xe9") + b"\x38\x02\x03\x03")


def text_line():
    write("text_line_fuzzer", "quoting-cases-comma", fdp_strings(
        b"abc\0\0a,b\0He said \"hi\"\0\"wrapped\"\0=\"00123\"\0 lead\0trail \0line 1\nline 2",
        b"\"\0=\"\0\"\"\"\0=\"a,b\"\0a\r\nb\0", b"") + b"\x00")
    write("text_line_fuzzer", "tab", fdp_strings(b"a\tb\0c;d\0\"x\ty\"", b"plain\0fields\0only") + b"\x02")
    write("text_line_fuzzer", "double-bar", fdp_strings(b"a||b\0a|\0|b\0||", b"x\0y") + b"\x04")
    write("text_line_fuzzer", "section-sign", fdp_strings(b"\xa7\0caf\xe9\0\xa7\xa7") + b"\x05")
    write("text_line_fuzzer", "made-delimiter", fdp_strings(b"  ; ", b"a;b\0c") + b"\x08")


def xml_section():
    header = fields(b"TRANS_ID", b"DATE", b"NAME", b"BILLING_STREET_1", b"BILLING_CITY", b"SHIP_CITY",
                    b"AMOUNT", b"TAX_LINE", b"MEMO")
    rows = [fields(b"7", b"03/05/2009", b"B&B <Ltd>", b"1 Main St", b"Sacramento", b"Reno", b"5.00",
                   b"<Schedule C: Sales>", b"caf\xe9"),
            fields(b"7", b"3/5/09", b"B&B", b"", b"", b"", b"-5.00", b"", b"line\r\nbreak"),
            fields(b"x8", b"2009-03-05 14:07:09", b"C", b"2 Side Rd", b"Davis", b"", b"1", b"", b"")]
    write("xml_section_fuzzer", "transactions", chunks(fields(b"\x03", b"kvTransactionListGeneral", b"summaryRows",
                                                              b"01/01/2025", b"12/31/2025"), COMPANY, header, *rows))
    write("xml_section_fuzzer", "records", chunks(fields(b"\x00", b"kvNames"), COMPANY, header, *rows))
    employee_header = fields(b"NAME", b"HIRE_DATE", b"EARNINGS_ITEMS", b"IMPACTS_LAWS", b"LINKS", b"CF01_Region",
                             b"STREET1", b"CITY", b"STATE", b"ZIP", b"LAST_MODIFIED", b"")
    employee = fields(b"Ann", b"1/2/2020", b"Item:Amount\nSalary:100\nBonus:5", b"T=12,PI=34", b"<a href='x'>y</a>",
                      b"East", b"1 Elm", b"Davis", b"CA", b'="95616"', b"03/05/2009 14:07:09", b"extra")
    write("xml_section_fuzzer", "employees", chunks(fields(b"\x02", b"kvEmployees", b"", b"garbage"), COMPANY,
                                                     employee_header, employee))
    write("xml_section_fuzzer", "company-info", chunks(fields(b"\x00", b" kvcoinfo "), COMPANY))
    write("xml_section_fuzzer", "cut-short", chunks(fields(b"\x04", b"kvCOA"), COMPANY, header))


def xml_tables():
    write("xml_tables_fuzzer", "earnings", b"EARNINGS_ITEM\x1eItem:Amount:Limit\nSalary:100:\nBonus & tip:5:<9>\n")
    write("xml_tables_fuzzer", "tax-laws", b"T=12,PI=34,X=9,T,PI=<&>")
    write("xml_tables_fuzzer", "odd-names", b"1 bad name\x1e:Item:caf\xc3\xa9 col\nA:B:C:D\n\n")


def convert():
    for name, text in [("us-date", b"03/05/2009"), ("us-date-time", b"3/5/09 2:07:09 PM"),
                       ("iso", b" 2009-03-05 14:07:09 "), ("slashes", b"2009/3/5"), ("time", b"12:30"),
                       ("number", b"-1,234.5e3"), ("double", struct.pack("<d", 45000.75) + b"1/1/1900")]:
        write("convert_fuzzer", name, text)


def settings():
    write("settings_fuzzer", "store", b"; Velmora settings store\n[VAROZAVU/Options]\nkvQueryType=kvTransactionListGeneral\n"
          b"kvTransactionSubset=\n  Spaced Key  =  value \n[A\\x2FB/Sec\\x5D]\nk\\x3D=line\\nbreak\\\\\\x20\n")
    write("settings_fuzzer", "hand-edited", b"# comment\r\n[app/sec]\r\nKEY=1\r\nkey=2\r\nnot a line\r\n[/]\r\n=x\r\n[bad\n")


def xlsx(make_xlsx_seeds):
    folder = os.path.join(CORPUS, "xlsx_fuzzer")
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(ROOT, "tests", "data", "report-template.xlsx"), folder)
    if make_xlsx_seeds:
        subprocess.run([make_xlsx_seeds, folder], check=True)
    # The same packages as parts, which the fuzzer packs itself.
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".xlsx"):
            continue
        with zipfile.ZipFile(os.path.join(folder, name)) as package:
            parts = [info.filename.encode() + b"\x1f" + package.read(info) for info in package.infolist()]
        write("xlsx_fuzzer", name[:-len(".xlsx")] + ".parts", b"\x1e".join(parts))


if __name__ == "__main__":
    record_reader()
    text_line()
    xml_section()
    xml_tables()
    convert()
    settings()
    xlsx(sys.argv[1] if len(sys.argv) > 1 else None)
