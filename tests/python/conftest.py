"""A private world for each test that reaches the component: its own
registration store (the component library and the bridge registered by the
built programs), settings store, temporary directory and company source, all
inherited by the bridge's child processes."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

BUILD = Path(os.environ["VELMORA_BUILD_DIR"])
VELMORA = BUILD / "bin" / "velmora"
HALYARD = BUILD / "bin" / "halyard"

sys.path.insert(0, str(Path(__file__).parent))

# A company record (field 1 the count of data records, then the company's
# named cells), the header and data records covering what typing into a
# cell tells apart.
COMPANY = ["4", "Acme Tools Ltd", "1 Main St", "Suite 5", "Springfield", "IL", "62701", "2024", "36-1234567",
           "Acme Tools Ltd (12.0.4)", "2024"]
HEADER = ["NAME", "AMOUNT", "DATE", "CODE", "NOTE"]
ROWS = [
    ["Brown, Bob", "1,234.50", "1/2/2024", "007", "TRUE"],
    ["Lee", "-12", "2024-03-04 10:30", '="00123"', "=1+2"],
    ["Ng", "5%", "10:30 PM", "'0042", "=SUM("],
    ["", "3.5E2", "13/45/2024", "abc", "false"],
]


class World:
    def __init__(self, root):
        self.root = root

    def use_fixture(self, data):
        path = self.root / "fixture.json"
        path.write_text(json.dumps(data))
        os.environ["HALYARD_COMPANY"] = f"fixture:{path}"
        return path

    def use_records(self, company=COMPANY, header=HEADER, rows=ROWS):
        return self.use_fixture({"*": [company, header, *rows]})

    def velmora(self, *args, check=True, **env):
        result = subprocess.run([str(VELMORA), *map(str, args)], capture_output=True, text=True,
                                env={**os.environ, **env}, cwd=self.root)
        if check and result.returncode not in (0, 3):
            raise AssertionError(f"velmora {' '.join(map(str, args))}: {result.returncode}\n{result.stderr}")
        return result


@pytest.fixture
def world(tmp_path, monkeypatch):
    monkeypatch.setenv("VELCOM_REGISTRY", str(tmp_path / "registry"))
    monkeypatch.setenv("VELMORA_SETTINGS", str(tmp_path / "settings.ini"))
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    (tmp_path / "tmp").mkdir()
    monkeypatch.setenv("TMPDIR", str(tmp_path / "tmp"))
    for name in ("HALYARD_COMPANY", "HALYARD_LOG", "VELMORA_EXCEL_LOG", "VELMORA_MSGBOX_LOG"):
        monkeypatch.delenv(name, raising=False)
    subprocess.run([str(VELMORA), "register"], check=True, capture_output=True)
    subprocess.run([str(HALYARD), "--regserver"], check=True, capture_output=True)
    yield World(tmp_path)
    os.environ.pop("HALYARD_COMPANY", None)
