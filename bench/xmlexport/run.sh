#!/usr/bin/env bash
# The XML export's whole-process benchmarks, side by side in one run.
#
# The writer: xml_export_bench writes the XML document of a record file of
# 1,000,000 data records of 15 transaction fields in record mode, as
# GetXMLFile does once the bridge has returned (the output opened, every
# record read, unscrambled, treated, escaped and written, the file closed),
# against cat copying a file of the output's size and against the durable cat
# (bench/common/durable_cat.sh), which also does the export's durability work:
# a private file beside the target, fsync, rename over the old file.
#
# The string: velmora xml-string for a demo company whose payroll document is
# about 200 MB, its peak resident memory against the document's size.
#
# Usage: bench/xmlexport/run.sh [BUILD_DIR] [RECORDS] [EMPLOYEES]
#        RUNS=N (default 7) and STRING=0 (to leave the second part out)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
records=${2:-1000000}
employees=${3:-1000}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
durable_cat=$(cd "$(dirname "$0")/.." && pwd)/common/durable_cat.sh

"$build/bench/xml_export_bench" make "$work/records.kxl" "$records"
"$build/bench/xml_export_bench" export "$work/records.kxl" "$work/out.xml"
cp "$work/out.xml" "$work/same-size.xml"
echo "record file $(stat -c %s "$work/records.kxl") bytes, XML $(stat -c %s "$work/out.xml") bytes"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/writer.json" \
  -n "xml export" "$build/bench/xml_export_bench export $work/records.kxl $work/out.xml" \
  -n "cat" "cat $work/same-size.xml > $work/copy.xml" \
  -n "durable cat" "$durable_cat $work/same-size.xml $work/durable.xml"

if [[ "${STRING:-1}" != 0 ]]; then
  export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
  "$build/bin/halyard" --regserver >/dev/null
  "$build/bin/velmora" register >/dev/null
  "$build/bin/halyard" demo-company --out "$work/company.db" --employees "$employees" --transactions 1000
  export HALYARD_COMPANY=$work/company.db
  /usr/bin/time -f "%M" -o "$work/string.rss" "$build/bin/velmora" xml-string --year 2025 >"$work/string.xml"
  echo "payroll document $(stat -c %s "$work/string.xml") bytes, velmora peak resident $(cat "$work/string.rss") KiB"
fi

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
w = {r["command"]: r["median"] for r in json.load(open(os.path.join(work, "writer.json")))["results"]}
print("medians: xml export %.3f s, cat %.3f s, ratio %.2f (target: at most 1.5)"
      % (w["xml export"], w["cat"], w["xml export"] / w["cat"]))
print("medians: xml export %.3f s, durable cat (fsync, rename) %.3f s, ratio %.2f"
      % (w["xml export"], w["durable cat"], w["xml export"] / w["durable cat"]))
rss = os.path.join(work, "string.rss")
if os.path.exists(rss):
    size = os.path.getsize(os.path.join(work, "string.xml"))
    peak = int(open(rss).read().split()[-1]) * 1024
    print("xml-string: document %.1f MB, peak resident %.1f MB, %.2f times the document (target: at most 3)"
          % (size / 1e6, peak / 1e6, peak / size))
PY
