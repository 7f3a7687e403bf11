#!/usr/bin/env bash
# The bridge's end-to-end benchmark, side by side in one run, on the general
# transaction list of a demo company of about 950,000 lines (its default
# columns):
#
#   velmora text        the host, the runtime, the settings, the bridge server
#                       and the text writer, as a user runs it
#   sqlite3 -csv        the SQLite shell running the very SQL the bridge runs
#                       (bridge_step_query --sql) on the same company file
#   RunExport           the bridge alone through the runtime (bridge_run_export),
#                       into a new record file as the component has it write
#   text writer         the text writer alone on the record file RunExport wrote
#   step SQL            only stepping the SQL's rows, the floor of any SQL bridge
#
# and prints the ratios: velmora text / sqlite3 -csv, and velmora text /
# (RunExport + text writer).
#
# Usage: bench/bridge/run.sh [BUILD_DIR] [TRANSACTIONS]    RUNS=N (default 7)
# On two processors: taskset -c 0,1 bench/bridge/run.sh
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
transactions=${2:-198000}
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
"$build/bin/halyard" --regserver >/dev/null
"$build/bin/velmora" register >/dev/null
"$build/bin/halyard" demo-company --out "$work/company.db" --transactions "$transactions"
export HALYARD_COMPANY=$work/company.db
low=2025-01-01 high=2025-12-31
query=kvTransactionListGeneral
text="$build/bin/velmora text --from $low --to $high --query $query --out $work/out.csv"
$text >/dev/null  # leaves the query's options in the store for RunExport alone
"$build/bench/bridge_run_export" "$work/out.kxl" $low $high
"$build/bench/bridge_step_query" --sql "$work/company.db" $query $low $high >"$work/query.sql"
echo "company file $(stat -c %s "$work/company.db") bytes, $(($(wc -l <"$work/out.csv") - 1)) data lines," \
     "CSV $(stat -c %s "$work/out.csv") bytes, record file $(stat -c %s "$work/out.kxl") bytes"
# RunExport writes a new record file each time, as the component has it do.
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  --prepare true --prepare true --prepare "rm -f $work/out.kxl" --prepare true --prepare true \
  -n "velmora text" "$text" \
  -n "sqlite3 -csv" "sh -c 'sqlite3 -csv $work/company.db <$work/query.sql >$work/sqlite.csv'" \
  -n "RunExport" "$build/bench/bridge_run_export $work/out.kxl $low $high" \
  -n "text writer" "$build/bench/text_export_bench export $work/out.kxl $work/writer.csv" \
  -n "step SQL" "$build/bench/bridge_step_query $work/company.db $query $low $high"
python3 - "$work/times.json" <<'PY'
import json, sys
m = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
text, shell, bridge, writer, step = (m[k] for k in ("velmora text", "sqlite3 -csv", "RunExport", "text writer", "step SQL"))
print("medians: velmora text %.3f s, sqlite3 -csv %.3f s, RunExport %.3f s, text writer %.3f s, step SQL %.3f s"
      % (text, shell, bridge, writer, step))
print("velmora text / sqlite3 -csv: %.2f (target: at most 0.35)" % (text / shell))
print("velmora text / (RunExport + text writer): %.2f (target: at most 1.1)" % (text / (bridge + writer)))
PY
