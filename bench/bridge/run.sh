#!/usr/bin/env bash
# The bridge benchmark: RunExport of the general transaction list of a demo
# company with about a million lines, through the runtime and the server
# process, side by side with a program that only steps the same SQL's rows.
# Usage: bench/bridge/run.sh [BUILD_DIR] [TRANSACTIONS]
set -euo pipefail
build=${1:-build}
transactions=${2:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
"$build/bin/halyard" --regserver >/dev/null
"$build/bin/halyard" demo-company --out "$work/company.db" --transactions "$transactions"
export HALYARD_COMPANY=$work/company.db
"$build/bin/velmora" settings set VAROZAVU Options kvQueryType kvTransactionListGeneral
for key in kvQuerySubtotalType fieldList sumFieldList kvTransactionSubset kvPostingStatus \
           kvTransactionDetailLevel kvNameFilter kvNameTypeFilter kvAccountFilter kvModDateFrom \
           kvModDateTo kvSummarySort; do
  "$build/bin/velmora" settings set VAROZAVU Options "$key" ""
done
"$build/bench/bridge_step_query" "$work/company.db" kvTransactionListGeneral 2025-01-01 2025-12-31
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" \
  -n "RunExport" "$build/bench/bridge_run_export $work/out.rec 2025-01-01 2025-12-31" \
  -n "step SQL" "$build/bench/bridge_step_query $work/company.db kvTransactionListGeneral 2025-01-01 2025-12-31"
ls -l "$work/out.rec"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print("medians: RunExport %.2f s, step SQL %.2f s, ratio %.2f" % (runs["RunExport"], runs["step SQL"], runs["RunExport"] / runs["step SQL"]))
PY
