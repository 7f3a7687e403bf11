#!/usr/bin/env python3
"""velmora calc filling ROWS x 15 columns into a document open in a headless
LibreOffice, side by side with velmora sheet filling the same rows into a
file (RUNS of each, taking turns, the same fixture; the medians compared;
LibreOffice started before and not timed, each fill into a new document
open in it as a user's would be, closed after its turn so that every fill
meets the same office).

    /usr/bin/python3 bench/calc/calc_vs_sheet.py [--rows 50000] [--runs 3] [--build build] [--two-lines N]
                                                 [--against OTHER_BUILD]

--two-lines N gives every Nth record's name a second line: rows that
LibreOffice must measure to fit. --against fills with another build's
velmora calc too, in the same turns, and compares the two.
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
from kv_data_openpyxl import COLUMNS, record  # noqa: E402 (the same 15-column lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=50_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default="build")
    parser.add_argument("--two-lines", type=int, default=0)
    parser.add_argument("--against")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    velmora = build / "bin" / "velmora"
    import uno
    from com.sun.star.beans import PropertyValue

    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        (scratch / "tmp").mkdir()
        fixture = scratch / "fixture.json"
        def line(i):
            fields = record(i)
            if args.two_lines and i % args.two_lines == 0:
                fields[3] += "\nsecond line"
            return fields

        fixture.write_text(json.dumps({"*": [[str(args.rows), "Bench Co"], COLUMNS,
                                             *(line(i) for i in range(args.rows))]}))
        env = {**os.environ, "VELCOM_REGISTRY": str(scratch / "registry"), "VELMORA_SETTINGS": str(scratch / "s.ini"),
               "XDG_DATA_HOME": str(scratch / "data"), "TMPDIR": str(scratch / "tmp"),
               "HALYARD_COMPANY": f"fixture:{fixture}", "VELMORA_CALC_HIDDEN": "1"}
        subprocess.run([velmora, "register"], check=True, capture_output=True, env=env)
        subprocess.run([build / "bin" / "halyard", "--regserver"], check=True, capture_output=True, env=env)
        connect = f"pipe,name=velmora-bench-{os.getpid()};urp;"
        office = subprocess.Popen(["soffice", "--headless", "--nologo", "--norestore", "--nodefault",
                                   f"-env:UserInstallation={(scratch / 'profile').as_uri()}", f"--accept={connect}"],
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            for _ in range(300):
                try:
                    context = resolver.resolve(f"uno:{connect}StarOffice.ComponentContext")
                    break
                except Exception:
                    time.sleep(0.2)
            desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
            hidden = PropertyValue()
            hidden.Name, hidden.Value = "Hidden", True
            blank = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
            blank.Sheets.getByIndex(0).setName("Data")

            def new_book(run):
                book = scratch / f"report{run}.ods"
                blank.storeToURL(book.as_uri(), ())
                return book, desktop.loadComponentFromURL(book.as_uri(), "_blank", 0, (hidden,))

            def timed(*command, program=velmora):
                start = time.perf_counter()
                subprocess.run([program, *map(str, command)], check=True, env=env, capture_output=True)
                return time.perf_counter() - start

            dates = ["--from", "2024-01-01", "--to", "2024-12-31"]
            timed("sheet", "--save", scratch / "warm.xlsx", *dates)  # warm-up: caches, the bridge's first start
            sheets, fills, others = [], [], []
            other = Path(args.against).resolve() / "bin" / "velmora" if args.against else None
            for run in range(args.runs):
                sheets.append(timed("sheet", "--save", scratch / "sheet.xlsx", *dates))
                book, document = new_book(run)
                fills.append(timed("calc", "--connect", connect, "--document", book, *dates))
                document.close(True)
                if other is not None:
                    book, document = new_book(f"{run}-other")
                    others.append(timed("calc", "--connect", connect, "--document", book, *dates, program=other))
                    document.close(True)
        finally:
            os.killpg(office.pid, signal.SIGTERM)
            office.wait()
    sheet, filled = statistics.median(sheets), statistics.median(fills)
    print(f"{args.rows} rows x 15 columns, median of {args.runs}: velmora calc into LibreOffice {filled:.2f} s, "
          f"velmora sheet into a file {sheet:.2f} s, ratio {filled / sheet:.2f}")
    print("runs: calc " + " ".join(f"{t:.2f}" for t in fills) + ", sheet " + " ".join(f"{t:.2f}" for t in sheets))
    if others:
        against = statistics.median(others)
        print(f"velmora calc of {args.against} {against:.2f} s, this build's over it {filled / against:.3f}; runs "
              + " ".join(f"{t:.2f}" for t in others))


if __name__ == "__main__":
    main()
