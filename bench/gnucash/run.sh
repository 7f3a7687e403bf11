#!/usr/bin/env bash
# GnuCash books against the demo company: `velmora text` of the general
# transaction list from a book of about 100,000 transactions (written by
# GnuCash's engine through its Python bindings), its first export (the book
# read and loaded) and an export while it is unchanged (the loaded company
# reused), side by side with a demo company of about the same number of lines.
# Usage: bench/gnucash/run.sh [BUILD_DIR] [TRANSACTIONS]   ($BOOK: a book made before)
set -euo pipefail
build=$(realpath "${1:-build}")
transactions=${2:-100000}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work \
  XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data
"$build/bin/halyard" --regserver >/dev/null
"$build/bin/velmora" register "$build/lib/libvelmora.so" >/dev/null
book=${BOOK:-$work/book.gnucash}
if [[ -z ${BOOK:-} ]]; then
  /usr/bin/python3 "$here/../../tests/gnucash/gnucash_book.py" make --kind xml --out "$book" \
    --bulk "$transactions" 2>/dev/null
fi
book_lines=$("$build/bin/halyard" inspect "$book" | sed -n 's/^lines: //p')
# The demo company has about 4.8 lines per document, payroll aside.
"$build/bin/halyard" demo-company --out "$work/demo.db" --year 2024 --transactions $((book_lines * 10 / 48))
demo_lines=$("$build/bin/halyard" inspect "$work/demo.db" | sed -n 's/^lines: //p')
echo "book: $(du -h "$book" | cut -f1), $book_lines lines; demo company: $demo_lines lines"
export_from() {
  echo "HALYARD_COMPANY=$1 $build/bin/velmora text --from 2024-01-01 --to 2024-12-31 --query kvTransactionListGeneral --out $work/out.csv"
}
# One --prepare per command: only the first export of the book starts without its loaded company.
hyperfine --warmup 1 --runs "${RUNS:-5}" --export-json "$work/times.json" \
  --prepare true --prepare "rm -rf $work/cache/velmora" --prepare true \
  -n "demo company" "$(export_from "$work/demo.db")" \
  -n "book, first export" "$(export_from "$book")" \
  -n "book, unchanged" "$(export_from "$book")"
python3 - "$work/times.json" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
demo = runs["demo company"]
print("medians: demo company %.2f s, book first export %.2f s (%.2f x), book unchanged %.2f s (%.2f x)" % (
    demo, runs["book, first export"], runs["book, first export"] / demo, runs["book, unchanged"],
    runs["book, unchanged"] / demo))
PY
