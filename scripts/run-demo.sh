#!/usr/bin/env bash
# Installs what is missing, builds, registers the component for this user and
# runs the host against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
velmora=build/bin/velmora

run() {
  echo "\$ velmora $*"
  set +e
  "$velmora" "$@"
  echo "(exit status $?)"
  set -e
  echo
}

run register
run call Corvelle.PayrollData getVersionString 12
run call Corvelle.XMLFile getXMLForTaxLaws "T=12,PI=34"
run call Corvelle.TextFile GetTextFile 2009-01-01 2009-12-31 "" "," kvCOA "" "" "" "" "" "" "" "" "" "" "" "" "" "" ""
run settings list
