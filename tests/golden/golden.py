#!/usr/bin/env python3
"""Runs golden cases through the real host and bridge and compares what they
produce, byte for byte, with the expected files kept beside each case.

A case is a folder holding case.json (see README.md), perhaps a fixture, and
expected/: run.txt (exit status, stderr, temporary files left), stdout.txt,
bridge-calls.jsonl (the bridge's call log) and out/ (every file the command left
in its working directory; a workbook as its cells listing, NAME.cells).

Usage: golden.py --build BUILD_DIR [--update] CASE_DIR...
With --update (or VELMORA_GOLDEN_UPDATE=1 in the environment) the expected
files are written from this run instead of compared.
"""
import argparse
import json
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the harness runs from the source tree, which it leaves as it found it
import byte_diff  # noqa: E402

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
# The small demo company most cases share: three employees (one paid by the
# hour, so there are time records) and six sales and purchase documents.
DEMO = {"employees": 3, "transactions": 6, "seed": 11}
# Variables a sanitized build needs to pass on; everything else is the case's world.
PASSED_ON = ("PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
TEMP_NAME = re.compile(rb"\b(KXL|KPW)[0-9A-F]{1,4}\.tmp\b")
TIMEOUT_S = 60
CASE_KEYS = ("about", "company", "env", "settings", "args")


class CaseError(Exception):
    pass


class World:
    """A private user for one case: stores, temporary directory, company, call log."""

    def __init__(self, build, scratch):
        self.build = build
        self.root = scratch
        self.out = scratch / "out"
        self.tmp = scratch / "tmp"
        for d in (self.out, self.tmp, scratch / "home", scratch / "data", scratch / "config"):
            d.mkdir(mode=0o700)
        self.env = {name: os.environ[name] for name in PASSED_ON if name in os.environ}
        self.env.update({
            "HOME": str(scratch / "home"),
            "XDG_DATA_HOME": str(scratch / "data"),
            "XDG_CONFIG_HOME": str(scratch / "config"),
            "VELCOM_REGISTRY": str(scratch / "registry"),
            "VELMORA_SETTINGS": str(scratch / "settings.ini"),
            "TMPDIR": str(self.tmp),
            "HALYARD_LOG": str(scratch / "bridge-calls.jsonl"),
            "TZ": "UTC",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
        })

    def run(self, program, args, cwd=None):
        try:
            return subprocess.run([str(self.build / "bin" / program), *args], cwd=cwd or self.root, env=self.env,
                                  capture_output=True, timeout=TIMEOUT_S)
        except subprocess.TimeoutExpired as e:
            raise CaseError(f"{program} {' '.join(args)} did not end within {TIMEOUT_S} s") from e

    def must_run(self, program, *args):
        r = self.run(program, list(args))
        if r.returncode != 0:
            raise CaseError(f"{program} {' '.join(args)} failed ({r.returncode}): {r.stderr.decode(errors='replace')}")

    def prepare(self, case_dir, case):
        self.must_run("halyard", "--regserver")
        self.must_run("velmora", "register", str(self.build / "lib" / "libvelmora.so"))
        for app, section, key, value in case.get("settings", []):
            self.must_run("velmora", "settings", "set", app, section, key, value)
        company = case.get("company", "demo")
        if company == "demo" or isinstance(company, dict):
            sizes = {**DEMO, **(company.get("demo", {}) if isinstance(company, dict) else {})}
            path = self.root / "company.db"
            self.must_run("halyard", "demo-company", "--out", str(path),
                          *[arg for key, value in sorted(sizes.items()) for arg in (f"--{key}", str(value))])
            self.env["HALYARD_COMPANY"] = str(path)
        else:
            self.env["HALYARD_COMPANY"] = "fixture:" + str(case_dir / company)
        self.env.update(case.get("env", {}))

    def normalize(self, data):
        """Takes out what differs from run to run and checkout to checkout: this world's folder, the
        repository's and the temporary names."""
        data = data.replace(str(self.root).encode(), b"@WORLD@").replace(str(SOURCE_DIR).encode(), b"@SOURCE@")
        return TEMP_NAME.sub(rb"\1####.tmp", data)


def load_case(case_dir):
    try:
        case = json.loads((case_dir / "case.json").read_text(encoding="utf-8"))
    except (OSError, ValueError) as e:
        raise CaseError(f"{case_dir}/case.json: {e}") from e
    unknown = case.keys() - CASE_KEYS
    if unknown:
        raise CaseError(f"{case_dir}/case.json: unknown keys {', '.join(sorted(unknown))} (known: {', '.join(CASE_KEYS)})")
    if not isinstance(case.get("args"), list) or not case["args"]:
        raise CaseError(f"{case_dir}/case.json: \"args\" must be the velmora command line as a list")
    company = case.get("company", "demo")
    if isinstance(company, str) and company != "demo" and not (case_dir / company).is_file():
        raise CaseError(f"{case_dir}/case.json: the fixture {company} is not in the case folder")
    return case


def workbook_cells(path):
    import cells_dump  # openpyxl takes a fifth of a second to load; only workbook cases need it

    try:
        return cells_dump.dump(path).encode("utf-8")
    except Exception as e:  # a workbook openpyxl cannot read is a result to show, not a harness failure
        return f"openpyxl cannot read the workbook: {type(e).__name__}: {e}\n".encode("utf-8")


def run_case(build, case_dir):
    """Runs one case in a world of its own and returns what it produced, {relative path: bytes}."""
    case = load_case(case_dir)
    with tempfile.TemporaryDirectory(prefix="golden-") as scratch:
        world = World(build, pathlib.Path(scratch))
        world.prepare(case_dir, case)
        args = [a.replace("@SOURCE@", str(SOURCE_DIR)) for a in case["args"]]
        r = world.run("velmora", args, cwd=world.out)
        left = sorted(p.name for p in world.tmp.iterdir())
        run = (f"exit {r.returncode}\nstderr:\n".encode() + r.stderr +
               f"temporary files left: {', '.join(left) or 'none'}\n".encode())
        produced = {"run.txt": world.normalize(run)}
        if r.stdout:
            produced["stdout.txt"] = world.normalize(r.stdout)
        log = world.root / "bridge-calls.jsonl"
        if log.exists():
            produced["bridge-calls.jsonl"] = world.normalize(log.read_bytes())
        for path in sorted(world.out.rglob("*")):
            if path.is_dir():
                continue
            name = "out/" + path.relative_to(world.out).as_posix()
            if path.suffix in (".xlsx", ".xlsm"):
                produced[name + ".cells"] = workbook_cells(path)
            else:
                produced[name] = path.read_bytes()
    return produced


def expected_files(case_dir):
    expected = case_dir / "expected"
    if not expected.is_dir():
        return {}
    return {p.relative_to(expected).as_posix(): p.read_bytes() for p in sorted(expected.rglob("*")) if p.is_file()}


def compare(case_dir, produced):
    """Prints every difference; returns whether there was none."""
    expected = expected_files(case_dir)
    same = True
    for name in sorted(expected.keys() | produced.keys()):
        if name not in produced:
            print(f"{case_dir.name}: expected/{name} was not produced")
        elif name not in expected:
            print(f"{case_dir.name}: produced {name}, which expected/ does not hold")
            print(byte_diff.unified(b"", produced[name], "/dev/null", f"actual/{name}"))
        elif expected[name] != produced[name]:
            print(f"{case_dir.name}: {name} differs")
            print(byte_diff.unified(expected[name], produced[name], f"expected/{name}", f"actual/{name}"))
        else:
            continue
        same = False
    return same


def update(case_dir, produced):
    expected = case_dir / "expected"
    before = expected_files(case_dir)
    shutil.rmtree(expected, ignore_errors=True)
    for name, data in produced.items():
        path = expected / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    changed = sorted(n for n in before.keys() | produced.keys() if before.get(n) != produced.get(n))
    print(f"{case_dir.name}: " + (f"updated {', '.join(changed)}" if changed else "unchanged"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path, help="the build tree (bin/velmora, bin/halyard)")
    parser.add_argument("--update", action="store_true", help="write the expected files instead of comparing")
    parser.add_argument("cases", nargs="+", type=pathlib.Path)
    opts = parser.parse_args()
    updating = opts.update or os.environ.get("VELMORA_GOLDEN_UPDATE") == "1"
    build = opts.build.resolve()
    failed = []
    for case_dir in (c.resolve() for c in opts.cases):
        try:
            produced = run_case(build, case_dir)
        except CaseError as e:
            print(f"{case_dir.name}: {e}")
            failed.append(case_dir.name)
            continue
        if updating:
            update(case_dir, produced)
        elif not compare(case_dir, produced):
            failed.append(case_dir.name)
            print(f"{case_dir.name}: if the change is meant, accept it with scripts/update-golden.sh {case_dir.name}")
    if not updating:
        print(f"golden: {len(failed)} of {len(opts.cases)} cases failed: {' '.join(failed)}" if failed
              else f"golden: all {len(opts.cases)} cases match")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
