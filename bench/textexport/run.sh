#!/usr/bin/env bash
# The text export's whole-process benchmark, side by side in one run.
#
# The writer: text_export_bench exports a record file of 1,000,000 data
# records of 15 transaction fields to CSV as GetTextFile does once the bridge
# has returned (the output opened, every record read, unscrambled, quoted and
# written, the file closed), against cat copying a file of the output's size
# and against the durable cat (bench/common/durable_cat.sh), which also does
# the export's durability work: a private file beside the target, fsync,
# rename over the old file.
#
# End to end: velmora text from a demo company of about a million lines with
# 15 fields (the host, the runtime, the settings, the bridge server and the
# writer), against the bridge's RunExport of the same query alone; then the
# writer again on the record file the bridge wrote for it, against cat.
#
# Usage: bench/textexport/run.sh [BUILD_DIR] [RECORDS] [TRANSACTIONS]
#        RUNS=N (default 7) and END_TO_END=0 (to leave the second part out)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
records=${2:-1000000}
transactions=${3:-210000}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
durable_cat=$(cd "$(dirname "$0")/.." && pwd)/common/durable_cat.sh

"$build/bench/text_export_bench" make "$work/records.kxl" "$records"
"$build/bench/text_export_bench" export "$work/records.kxl" "$work/out.csv"
cp "$work/out.csv" "$work/same-size.csv"
echo "record file $(stat -c %s "$work/records.kxl") bytes, CSV $(stat -c %s "$work/out.csv") bytes"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/writer.json" \
  -n "text export" "$build/bench/text_export_bench export $work/records.kxl $work/out.csv" \
  -n "cat" "cat $work/same-size.csv > $work/copy.csv" \
  -n "durable cat" "$durable_cat $work/same-size.csv $work/durable.csv"

if [[ "${END_TO_END:-1}" != 0 ]]; then
  export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
  "$build/bin/halyard" --regserver >/dev/null
  "$build/bin/velmora" register >/dev/null
  "$build/bin/halyard" demo-company --out "$work/company.db" --transactions "$transactions"
  export HALYARD_COMPANY=$work/company.db
  fields="Trans ID, Detail ID, Date, Type, Num, Name, Name Type, Account, Sales Item, Class, Memo, Description, Quantity, Amount, Last Modified"
  text="$build/bin/velmora text --from 2025-01-01 --to 2025-12-31 --query kvTransactionListGeneral"
  text+=" --fields '$fields' --out $work/company.csv"
  eval "$text" >/dev/null  # leaves the query's options in the store for RunExport alone
  echo "company CSV $(stat -c %s "$work/company.csv") bytes, $(($(wc -l <"$work/company.csv") - 1)) data lines"
  hyperfine --warmup 1 --runs "$(((runs + 1) / 2))" --export-json "$work/whole.json" \
    -n "velmora text" "$text" \
    -n "RunExport" "$build/bench/bridge_run_export $work/bridge.kxl 2025-01-01 2025-12-31"
  cp "$work/company.csv" "$work/company-size.csv"
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/demo.json" \
    -n "text export" "$build/bench/text_export_bench export $work/bridge.kxl $work/company.csv" \
    -n "cat" "cat $work/company-size.csv > $work/copy.csv"
fi

python3 - "$work" <<'PY'
import json, os, sys
def medians(name):
    path = os.path.join(sys.argv[1], name)
    if not os.path.exists(path):
        return None
    return {r["command"]: r["median"] for r in json.load(open(path))["results"]}
w = medians("writer.json")
print("medians: text export %.3f s, cat %.3f s, ratio %.2f (target: at most 1.5)"
      % (w["text export"], w["cat"], w["text export"] / w["cat"]))
print("medians: text export %.3f s, durable cat (fsync, rename) %.3f s, ratio %.2f"
      % (w["text export"], w["durable cat"], w["text export"] / w["durable cat"]))
e = medians("whole.json")
if e:
    print("medians: velmora text %.2f s, RunExport alone %.2f s, the difference %.2f s"
          % (e["velmora text"], e["RunExport"], e["velmora text"] - e["RunExport"]))
d = medians("demo.json")
if d:
    print("medians on the demo company's record file: text export %.3f s, cat %.3f s, ratio %.2f"
          % (d["text export"], d["cat"], d["text export"] / d["cat"]))
PY
