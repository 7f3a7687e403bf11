#!/usr/bin/env bash
# Whether two builds of the bridge write the same record files, byte for byte:
# every query type, and the transaction lists under a table of settings, on a
# demo company and on a copy of it made odd by hand (texts a spreadsheet would
# retype, texts outside ASCII and outside the code page, NULs, absent and NULL
# names, items and classes, ids of the wrong type, dates with a time), each
# with the runs the bridge chooses and with 1, 7 and 300 forced runs, in the
# default code page and in 1251.
#
# Usage: scripts/compare-bridge-records.sh OLD_BUILD NEW_BUILD [TRANSACTIONS]
# Prints one line per difference and a summary; exits 1 when any differs.
set -euo pipefail
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
transactions=${3:-6000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
for build in old new; do
  dir=${!build}
  VELCOM_REGISTRY=$work/$build.registry "$dir/bin/halyard" --regserver >/dev/null
  VELCOM_REGISTRY=$work/$build.registry "$dir/bin/velmora" register >/dev/null
done
"$old/bin/halyard" demo-company --out "$work/demo.db" --transactions "$transactions" >/dev/null

# The odd company: the demo's file with values no demo company holds.
cp "$work/demo.db" "$work/odd.db"
sqlite3 "$work/odd.db" <<'SQL'
UPDATE transactions SET memo = CASE id % 9
    WHEN 0 THEN 'Caf' || char(233) || ' ' || char(8364) || '5 ' || char(1046) || char(24037)
    WHEN 1 THEN '=SUM(A1:A3)' WHEN 2 THEN ' 1,000.50 ' WHEN 3 THEN 'TRUE' WHEN 4 THEN 'a' || char(0) || 'b'
    WHEN 5 THEN '3 Main St' WHEN 6 THEN 'Jan 5' WHEN 7 THEN '"quoted" "twice"' ELSE '' END
  WHERE id % 17 = 0;
UPDATE transactions SET name_id = 999999999 WHERE id % 23 = 0;
UPDATE transactions SET name_id = NULL WHERE id % 29 = 0;
UPDATE transactions SET name_id = 'abc' WHERE id % 31 = 0;
UPDATE transactions SET date = date || ' 10:30:00' WHERE id % 37 = 0;
UPDATE transactions SET num = CASE id % 3 WHEN 0 THEN '00123' WHEN 1 THEN '#N/A' ELSE 'R2-D2' END WHERE id % 13 = 0;
UPDATE transaction_lines SET sales_item_id = 999999 WHERE id % 19 = 0;
UPDATE transaction_lines SET class_id = 2.5 WHERE id % 41 = 0;
UPDATE transaction_lines SET account_id = 999999 WHERE id % 43 = 0;
UPDATE transaction_lines SET description = 'Gr' || char(252) || 'n ' || char(0) || ' 12:30 PM' WHERE id % 47 = 0;
UPDATE transaction_lines SET quantity = 'many', amount = 1e17 WHERE id % 53 = 0;
UPDATE transaction_lines SET rate = -0.005, amount = -0.0049 WHERE id % 59 = 0;
UPDATE names SET name = char(1055) || char(1088) || 'ime ' || id, bill_city = '=cmd' WHERE id % 7 = 0;
UPDATE accounts SET name = name || ' ' || char(228) WHERE id % 5 = 0;
SQL

name=$(sqlite3 "$work/demo.db" "SELECT name FROM names WHERE kind = 'Customer' ORDER BY id LIMIT 1")
account=$(sqlite3 "$work/demo.db" "SELECT a.name FROM accounts a WHERE a.type = 'Bank' ORDER BY id LIMIT 1")
queries=$(sed -n 's/.*{"\(kv[A-Za-z]*\)".*/\1/p; s/.*List("\(kv[A-Za-z]*\)".*/\1/p' \
  "$(dirname "$0")/../platform/bridge/server/query/catalog.cc" | sort -u)
lists="kvTransactionListGeneral kvTransactionListGeneralCashBasis kvPayrollList"
# Each entry is split as the shell splits a command line.
settings=(
  ""
  "--subtotal summaryRows --fields 'Account, Name' --sum-fields Amount"
  "--subtotal summaryRows --fields Type --sum-fields 'Amount, Quantity' --summary-sort true"
  "--fields 'Date, Week Start, Amount, Debit, Credit, Last Modified' --dow-start Wednesday"
  "--subset allSalesDetail" "--subset allPurchasesDetail" "--subset allCashDisbursementsDetail"
  "--subset allCashReceiptsDetail" "--subset allPayrollDetail"
  "--posting kvPostingPosting" "--posting kvPostingNonPosting"
  "--detail summaryOnly" "--detail detailOnly"
  "--name-type-filter customer" "--name-type-filter vendor --name-type-filter-level detail"
  "--name-filter \"\$name\"" "--account-filter \"\$account\"" "--source-account-filter \"\$account\""
  "--mod-from 2025-03-01 --mod-to 2025-06-30"
)
# The year, one day, a span wider than the company, and one with no rows.
spans=("2025-01-01 2025-12-31" "2025-02-14 2025-02-14" "1990-01-01 2099-12-31" "2030-01-01 2030-01-02")

cases=0 differ=0 filled=0
compare() {  # COMPANY QUERY FROM TO then velmora text options
  local company=$1 query=$2 from=$3 to=$4
  shift 4
  export HALYARD_COMPANY=$work/$company.db
  rm -f "$VELMORA_SETTINGS"
  # Leaves the options in the store for RunExport.
  VELCOM_REGISTRY=$work/old.registry "$old/bin/velmora" text --from "$from" --to "$to" --query "$query" "$@" \
    --out "$work/out.csv" >/dev/null 2>&1 || true
  for variant in "" 1 7 300 "auto 1251"; do
    local runs=${variant% *} page=
    [ "$runs" = auto ] && runs=
    [ "$variant" = "auto 1251" ] && page=1251
    for build in old new; do
      VELCOM_REGISTRY=$work/$build.registry HALYARD_EXPORT_RUNS=$runs VELMORA_CODEPAGE=$page \
        "${!build}/bench/bridge_run_export" "$work/$build.kxl" "$from" "$to" >"$work/$build.err" 2>&1 || true
      [ -e "$work/$build.kxl" ] || : >"$work/$build.kxl"
    done
    cases=$((cases + 1))
    [ -s "$work/old.kxl" ] && filled=$((filled + 1))
    if ! cmp -s "$work/old.kxl" "$work/new.kxl" || ! cmp -s "$work/old.err" "$work/new.err"; then
      differ=$((differ + 1))
      echo "differs: $company $query $from..$to [$*] runs=${runs:-auto} codepage=${page:-default}"
    fi
    rm -f "$work/old.kxl" "$work/new.kxl"
  done
}

for company in demo odd; do
  for query in $queries; do compare "$company" "$query" 2025-01-01 2025-12-31; done
  for query in $lists; do
    for span in "${spans[@]}"; do compare "$company" "$query" $span; done
    for s in "${settings[@]:1}"; do
      eval "set -- $s"
      compare "$company" "$query" 2025-01-01 2025-12-31 "$@"
    done
  done
done
echo "$cases record files compared ($filled not empty), $differ differ"
[ "$differ" -eq 0 ]
