#!/usr/bin/env bash
# The worksheet benchmark: velmora sheet filling a new workbook with about a
# million rows of 15 columns from the demo company and saving it, side by
# side with the same rows exported as TSV (velmora text, the bridge included)
# plus a libxlsxwriter peer writing the same cells from the same record file;
# the ratio is velmora sheet over the sum of the other two. Then the peak
# memory of velmora sheet.
# Usage: bench/sheet/run.sh [BUILD_DIR] [TRANSACTIONS]
#        RUNS=N (default 3); CPUS=LIST runs every command under taskset -c LIST
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
transactions=${2:-205000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
"$build/bin/velmora" register >/dev/null
"$build/bin/halyard" --regserver >/dev/null
"$build/bin/halyard" demo-company --out "$work/company.db" --transactions "$transactions"
export HALYARD_COMPANY=$work/company.db
set_option() { "$build/bin/velmora" settings set VAROZAVU Options "$1" "$2"; }
for key in kvQuerySubtotalType sumFieldList kvPostingStatus kvNameFilter kvNameTypeFilter kvAccountFilter \
           kvModDateFrom kvModDateTo kvSummarySort kvTransactionSubset kvTransactionDetailLevel; do
  set_option "$key" ""
done
set_option kvQueryType kvTransactionListGeneral
fields="Trans ID, Detail ID, Date, Type, Num, Name, Name Type, Account, Payroll Item, Sales Item, Class, Memo, Quantity, Rate, Amount"
set_option fieldList "$fields"
pin=""
[[ -n "${CPUS:-}" ]] && pin="taskset -c $CPUS "
tsv="${pin}$build/bin/velmora text --from 2025-01-01 --to 2025-12-31 --query kvTransactionListGeneral"
tsv+=" --fields '$fields' --delimiter '"$'\t'"' --out $work/company.tsv"
"$build/bench/bridge_run_export" "$work/records.rec" 2025-01-01 2025-12-31
echo "record file: $(stat -c %s "$work/records.rec") bytes"
hyperfine --warmup 1 --runs "${RUNS:-3}" --export-json "$work/times.json" \
  -n "velmora sheet" "${pin}$build/bin/velmora sheet --from 2025-01-01 --to 2025-12-31 --save $work/velmora.xlsx" \
  -n "TSV export" "$tsv" \
  -n "libxlsxwriter peer" "${pin}$build/bench/sheet_xlsxwriter_peer $work/records.rec $work/peer.xlsx"
echo "TSV: $(($(wc -l <"$work/company.tsv") - 1)) data lines"
$pin/usr/bin/time -v "$build/bin/velmora" sheet --from 2025-01-01 --to 2025-12-31 --save "$work/velmora.xlsx" \
  2> "$work/time.txt" >/dev/null || true
grep -E "Maximum resident|Elapsed" "$work/time.txt"
ls -l "$work/velmora.xlsx" "$work/peer.xlsx"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
sheet, tsv, peer = runs["velmora sheet"], runs["TSV export"], runs["libxlsxwriter peer"]
print("medians: velmora sheet %.2f s, TSV export %.2f s + libxlsxwriter peer %.2f s, ratio %.2f (target: at most 0.35)"
      % (sheet, tsv, peer, sheet / (tsv + peer)))
PY
