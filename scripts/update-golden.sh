#!/usr/bin/env bash
# Writes the expected files of the golden cases (tests/golden/cases) from the
# built host and bridge, for a behaviour change that is meant. Review the diff
# (git diff tests/golden) before committing it.
#   scripts/update-golden.sh [CASE ...]     (default: every case; BUILD_DIR, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
[[ -x "$build/bin/velmora" && -x "$build/bin/halyard" ]] || {
  echo "update-golden: build first (cmake --build $build): $build/bin/velmora or halyard is missing" >&2
  exit 2
}
cases=()
if [[ $# -eq 0 ]]; then
  cases=(tests/golden/cases/*/)
else
  for name in "$@"; do
    name=${name#Golden.}
    [[ -d "tests/golden/cases/$name" ]] || { echo "update-golden: no case tests/golden/cases/$name" >&2; exit 2; }
    cases+=("tests/golden/cases/$name")
  done
fi
exec /usr/bin/python3 tests/golden/golden.py --build "$build" --update "${cases[@]}"
