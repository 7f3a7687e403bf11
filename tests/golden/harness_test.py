#!/usr/bin/env python3
"""Checks that the golden harness catches what it is there to catch, on a copy
of one small case: a changed byte (a CR LF turned into LF), an expected file
that is not produced and a produced file that is not expected each fail the
case with a diff that shows it, and an update makes the case pass again.

Usage: harness_test.py --build BUILD_DIR
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CASE = "text_vendor_names_multidelim"
OUTPUT = "out/kvVendorNames.txt"


def golden(build, case_dir, *extra):
    # Comparing is what is checked here, also while the real cases are being updated.
    env = {k: v for k, v in os.environ.items() if k != "VELMORA_GOLDEN_UPDATE"}
    r = subprocess.run([sys.executable, str(HERE / "golden.py"), "--build", str(build), *extra, str(case_dir)],
                       capture_output=True, text=True, timeout=120, env=env)
    return r.returncode, r.stdout + r.stderr


def check(condition, what, output):
    if not condition:
        print(f"FAILED: {what}\n--- harness output:\n{output}")
        sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    build = parser.parse_args().build
    with tempfile.TemporaryDirectory(prefix="golden-harness-") as scratch:
        case = pathlib.Path(scratch) / CASE
        shutil.copytree(HERE / "cases" / CASE, case)
        expected = case / "expected"

        status, out = golden(build, case)
        check(status == 0, "the unchanged copy passes", out)

        output = expected / OUTPUT
        original = output.read_bytes()
        output.write_bytes(original.replace(b"\r\n", b"\n", 1))
        status, out = golden(build, case)
        check(status == 1, "a CR LF turned into LF fails", out)
        check(f"--- expected/{OUTPUT}" in out and "+++ actual/" in out, "the failure prints a unified diff", out)
        check("\n-NAME||MEMO||CODE\\n\n+NAME||MEMO||CODE\\r\\n\n" in out, "the diff shows the line end", out)

        stray = expected / "out" / "stray.csv"
        stray.write_bytes(b"x\r\n")
        (expected / "run.txt").unlink()
        status, out = golden(build, case)
        check(status == 1, "a missing and an extra file fail", out)
        check("expected/out/stray.csv was not produced" in out, "the unproduced file is named", out)
        check("produced run.txt, which expected/ does not hold" in out, "the unexpected file is named", out)

        status, out = golden(build, case, "--update")
        check(status == 0 and "updated" in out, "an update succeeds", out)
        check(output.read_bytes() == original and not stray.exists(), "the update restores the expected files", out)
        status, out = golden(build, case)
        check(status == 0, "the updated case passes", out)
    print("golden harness: all checks passed")


if __name__ == "__main__":
    main()
