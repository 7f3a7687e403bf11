#!/usr/bin/env python3
"""GetKVData of ROWS x 15 columns into velcom.sheets.OpenpyxlWorksheet,
side by side with openpyxl itself writing the same cells from the same data
(one run of each, in one process, after the same warm-up).

    PYTHONPATH=build/python /usr/bin/python3 bench/python/kv_data_openpyxl.py [--rows 100000] [--build build]

Runs in a private registration store, settings store and temporary
directory; the bridge reads a fixture of the generated records.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from datetime import date
from pathlib import Path

COLUMNS = ["DATE", "TYPE", "NUM", "NAME", "MEMO", "ACCOUNT", "CLASS", "CLR", "SPLIT", "DEBIT", "CREDIT", "AMOUNT",
           "BALANCE", "DUE", "TERMS"]


def record(i):
    """One transaction line: texts, dates, amounts, codes, as the bridge gives them."""
    day = 1 + i % 28
    return [f"{1 + i % 12}/{day}/2024", "Invoice" if i % 3 else "Bill", str(1000 + i), f"Customer {i % 997}",
            f"Line {i} of the year's sales", f"4000 Sales:{i % 40}", "East" if i % 2 else "West",
            "X" if i % 5 == 0 else "", "1200 Receivable", f"{i % 1000}.{i % 100:02d}", "", f"{(i * 7) % 5000}.25",
            f"{i * 3}.50", f"2024-{1 + (i + 1) % 12:02d}-{day:02d}", "Net 30"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    build = Path(args.build).resolve()

    import openpyxl
    import velcom
    import velcom.sheets

    rows = [record(i) for i in range(args.rows)]
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        (scratch / "tmp").mkdir()
        os.environ.update(VELCOM_REGISTRY=str(scratch / "registry"), VELMORA_SETTINGS=str(scratch / "settings.ini"),
                          XDG_DATA_HOME=str(scratch / "data"), TMPDIR=str(scratch / "tmp"))
        fixture = scratch / "fixture.json"
        fixture.write_text(json.dumps({"*": [[str(len(rows)), "Bench Co"], COLUMNS, *rows]}))
        os.environ["HALYARD_COMPANY"] = f"fixture:{fixture}"
        subprocess.run([build / "bin" / "velmora", "register"], check=True, capture_output=True)
        subprocess.run([build / "bin" / "halyard", "--regserver"], check=True, capture_output=True)
        payroll = velcom.Dispatch("Corvelle.PayrollData")

        def through_the_component():
            book = openpyxl.Workbook()
            payroll.GetKVData(velcom.sheets.OpenpyxlWorksheet(book.active), date(2024, 1, 1), date(2024, 12, 31),
                              "optAccrual", "allAccounting", "allDetails")
            return book

        def openpyxl_itself():
            book = openpyxl.Workbook()
            sheet = book.active
            for c, text in enumerate(COLUMNS, start=1):
                sheet.cell(row=1, column=c, value=text)
            for r, fields in enumerate(rows, start=2):
                for c, text in enumerate(fields, start=1):
                    sheet.cell(row=r, column=c, value=text)
            return book

        def timed(fill):
            start = time.perf_counter()
            book = fill()
            return time.perf_counter() - start, book

        component_s, book = timed(through_the_component)
        assert book.active.max_row == len(rows) + 1 and book.active.max_column == len(COLUMNS)
        del book
        itself_s, _ = timed(openpyxl_itself)

    cells = (len(rows) + 1) * len(COLUMNS)
    print(f"{len(rows):,} rows x {len(COLUMNS)} columns ({cells:,} cells)")
    print(f"  GetKVData into OpenpyxlWorksheet  {component_s:7.2f} s  {component_s / cells * 1e6:5.2f} us/cell")
    print(f"  openpyxl writing the same cells   {itself_s:7.2f} s  {itself_s / cells * 1e6:5.2f} us/cell")
    print(f"  ratio                             {component_s / itself_s:7.2f}")


if __name__ == "__main__":
    sys.exit(main())
