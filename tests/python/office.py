"""A headless LibreOffice of a test module's own: a private user profile,
its own pipe, and an environment (registration store, settings, temporary
directory, company source) that a macro running inside it uses; ended by
its process group on every path. Tests reach its documents through UNO."""

import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

uno = pytest.importorskip("uno", reason="LibreOffice's Python bridge (python3-uno) is missing")
SOFFICE = shutil.which("soffice")

from com.sun.star.beans import PropertyValue  # noqa: E402
from com.sun.star.table import CellAddress  # noqa: E402


def property_value(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


class Office:
    def __init__(self, root):
        self.root = root
        self.profile = root / "profile"
        self.pipe = f"velmora-test-{os.getpid()}-{id(self)}"
        self.connect = f"pipe,name={self.pipe};urp;"
        # What the office process, and a macro inside it, run with.
        self.env = {"VELCOM_REGISTRY": str(root / "registry"), "VELMORA_SETTINGS": str(root / "settings.ini"),
                    "XDG_DATA_HOME": str(root / "data"), "TMPDIR": str(root / "tmp"),
                    "HALYARD_COMPANY": f"fixture:{root / 'fixture.json'}", "VELMORA_CALC_HIDDEN": "1"}
        (root / "tmp").mkdir()
        self.process = None
        self.context = None

    def start(self):
        env = {**os.environ, **self.env}
        env.pop("VELMORA_EXCEL_LOG", None)
        self.process = subprocess.Popen(
            [SOFFICE, "--headless", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
             f"-env:UserInstallation={self.profile.as_uri()}", f"--accept={self.connect}"],
            env=env, stdout=subprocess.DEVNULL, stderr=open(self.root / "soffice.log", "w"), start_new_session=True)
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        deadline = time.monotonic() + 60
        while True:
            try:
                self.context = resolver.resolve(f"uno:{self.connect}StarOffice.ComponentContext")
                return
            except Exception:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise
                time.sleep(0.2)

    def stop(self):
        if self.process is None:
            return
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        except ProcessLookupError:
            pass

    def running(self):
        return self.process.poll() is None

    @property
    def desktop(self):
        return self.context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", self.context)

    def document(self, path):
        """The open document of `path`, or None."""
        url = uno.systemPathToFileUrl(str(Path(path).resolve()))
        components = self.desktop.getComponents().createEnumeration()
        while components.hasMoreElements():
            component = components.nextElement()
            if hasattr(component, "getURL") and component.getURL() == url:
                return component
        return None

    def open(self, path):
        url = uno.systemPathToFileUrl(str(Path(path).resolve()))
        return self.desktop.loadComponentFromURL(url, "_blank", 0, (property_value("Hidden", True),))

    def close_all(self):
        components = self.desktop.getComponents().createEnumeration()
        while components.hasMoreElements():
            component = components.nextElement()
            if hasattr(component, "close"):
                component.close(True)


def cell_contents(sheet, rows, columns):
    """(kind, value) of each cell: ("EMPTY", None), ("VALUE", number),
    ("TEXT", text) or ("FORMULA", what it shows)."""
    out = []
    for r in range(rows):
        line = []
        for c in range(columns):
            cell = sheet.getCellByPosition(c, r)
            kind = cell.getType().value
            line.append((kind, None if kind == "EMPTY" else cell.getValue() if kind == "VALUE" else cell.getString()))
        out.append(line)
    return out


def add_named_cell(document, name, sheet_index, column, row):
    position = CellAddress()
    position.Sheet, position.Column, position.Row = sheet_index, column, row
    sheet_name = document.Sheets.getByIndex(sheet_index).getName()
    letter = chr(ord("A") + column)
    document.NamedRanges.addNewByName(name, f"${sheet_name}.${letter}${row + 1}", position, 0)
