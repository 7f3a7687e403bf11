#!/usr/bin/env bash
# Installs what is missing, builds, registers the component and the bridge
# server for this user, and runs exports of the built-in demo company (made
# on first use at $XDG_DATA_HOME/velmora/demo-company.db) into ./demo-output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
velmora=$PWD/build/bin/velmora
out=$PWD/demo-output
mkdir -p "$out"

run() {
  echo "\$ velmora $*"
  set +e
  "$velmora" "$@"
  echo "(exit status $?)"
  set -e
  echo
}

run register
build/bin/halyard --regserver
echo
run call Corvelle.PayrollData getVersionString 12
run text --from 2025-01-01 --to 2025-12-31 --query kvCoInfo --out "$out/"
run text --from 2025-01-01 --to 2025-12-31 --query kvEmployees --out "$out/employees.csv"
run text --from 2025-01-01 --to 2025-03-31 --query kvTransactionListGeneral --subset allPayrollDetail \
  --delimiter ";" --out "$out/payroll-q1"
run sheet --from 2025-01-01 --to 2025-12-31 --basis optAccrual --subset allSalesDetail --detail allDetails \
  --save "$out/sales-2025.xlsx"
run xml --from 2025-01-01 --to 2025-12-31 --query kvCOA --out "$out/accounts.xml"
echo "\$ velmora xml-string --year 2025 > $out/payroll-2025.xml"
"$velmora" xml-string --year 2025 > "$out/payroll-2025.xml"
echo "(exit status $?)"
echo
echo "Files written to $out:"
ls -l "$out"
