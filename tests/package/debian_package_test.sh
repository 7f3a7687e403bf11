#!/usr/bin/env bash
# The Debian package as a clean machine gets it: built by cpack from the build
# tree, unpacked with dpkg -x into a scratch directory and run from there
# alone (its programs, libraries and Python package find each other by their
# relative run paths): registration, the main job on the demo company, and
# velcom from Python. Its Depends must name the Debian libraries it links.
#
#   debian_package_test.sh BUILD_DIR PYTHON
set -euo pipefail
build=$1
python=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "debian_package_test: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$scratch/cpack" >"$scratch/cpack.log") || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
debs=("$scratch"/cpack/velmora_*.deb)
[[ -f ${debs[0]} ]] || fail "cpack made no velmora_*.deb"
deb=${debs[0]}

dpkg-deb -I "$deb" >"$scratch/info"
depends=$(sed -n 's/^ Depends: //p' "$scratch/info")
for package in libc6 libstdc++6 libsqlite3-0 libzip4 libpugixml1v5 libexpat1 zlib1g python3; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || fail "Depends lacks $package: $depends"
done

root=$scratch/root
dpkg -x "$deb" "$root"
site=$root/usr/lib/python3/dist-packages
for file in usr/bin/velmora usr/bin/halyard usr/lib/libvelmora.so usr/lib/libvelcom.so usr/lib/libvelsys.so \
  usr/lib/cmake/Velmora/VelmoraConfig.cmake usr/include/velmora/platform/com/variant.h; do
  [[ -e $root/$file ]] || fail "the package lacks /$file"
done
# Every module of the Python package goes with it (velmora calc imports them).
for module in "$(dirname "$0")"/../../python/velcom/*.py; do
  [[ -e $site/velcom/$(basename "$module") ]] || fail "the package lacks velcom/$(basename "$module")"
done
# Every library of ours resolves inside the unpacked tree.
for file in "$root"/usr/bin/* "$root"/usr/lib/*.so "$site"/velcom/_velcom*.so; do
  if env -u LD_LIBRARY_PATH ldd "$file" | grep -E 'libvel(com|sys)' | grep -vq "=> $root/"; then
    env -u LD_LIBRARY_PATH ldd "$file" >&2
    fail "$file finds a library outside the package"
  fi
done

# A world of its own: registration store, settings, data (the demo company), temporary files.
export VELCOM_REGISTRY=$scratch/registry VELMORA_SETTINGS=$scratch/settings.ini XDG_DATA_HOME=$scratch/data
mkdir -p "$scratch/tmp" "$scratch/out"
export TMPDIR=$scratch/tmp
unset HALYARD_COMPANY HALYARD_LOG LD_LIBRARY_PATH PYTHONPATH PYTHONHOME VELMORA_EXCEL_LOG VELMORA_MSGBOX_LOG
cd "$scratch"

"$root/usr/bin/velmora" register >"$scratch/register.log"
grep -q "registered $root/usr/lib/libvelmora.so" "$scratch/register.log" || fail "register: $(cat "$scratch/register.log")"
"$root/usr/bin/halyard" --regserver >/dev/null
grep -q "$root/usr/bin/halyard" "$VELCOM_REGISTRY" || fail "halyard registered another path"

"$root/usr/bin/velmora" text --from 2025-01-01 --to 2025-12-31 --query kvEmployees --out "$scratch/out/employees.csv" \
  >/dev/null
"$root/usr/bin/velmora" sheet --from 2025-01-01 --to 2025-12-31 --basis optAccrual --subset allSalesDetail \
  --detail allDetails --save "$scratch/out/sales.xlsx" 2>/dev/null
"$root/usr/bin/velmora" xml --from 2025-01-01 --to 2025-12-31 --query kvCOA --out "$scratch/out/accounts.xml" >/dev/null

PYTHONPATH=$site "$python" -s - "$root" "$scratch/out" <<'PY'
import csv, sys, xml.etree.ElementTree as ET
from datetime import date
import openpyxl
import velcom, velcom.sheets

root, out = sys.argv[1], sys.argv[2]
assert velcom.__file__.startswith(root), velcom.__file__
assert velcom._velcom.__file__.startswith(root), velcom._velcom.__file__
with open(f"{out}/employees.csv", newline="", encoding="cp1252") as f:
    employees = list(csv.reader(f))
assert len(employees) > 1, employees
ET.parse(f"{out}/accounts.xml")

velcom.Dispatch("Corvelle.TextFile").GetTextFile(date(2025, 1, 1), date(2025, 12, 31), f"{out}/py.csv", ",",
                                                 "kvEmployees", *[""] * 15)
assert open(f"{out}/py.csv", "rb").read() == open(f"{out}/employees.csv", "rb").read()
book = openpyxl.Workbook()
velcom.Dispatch("Corvelle.PayrollData").GetKVData(velcom.sheets.OpenpyxlWorksheet(book.active), date(2025, 1, 1),
                                                  date(2025, 12, 31), "optAccrual", "allSalesDetail", "allDetails")
book.save(f"{out}/py.xlsx")
values = lambda path, sheet: [[c.value for c in r] for r in openpyxl.load_workbook(path)[sheet].iter_rows()]
assert values(f"{out}/py.xlsx", "Sheet") == values(f"{out}/sales.xlsx", "Data")
PY
echo "debian_package_test: $(basename "$deb") installs, registers and runs from $root"
