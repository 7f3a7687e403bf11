#!/usr/bin/env bash
# A GnuCash book on a PostgreSQL server against the same book's SQLite form:
# `velmora text` of the general transaction list from a book of about
# 100,000 transactions on a private local server (started here, ended by its
# process id), side by side with the SQLite file's first export (the book
# read and loaded) and an export while the file is unchanged (its loaded
# company reused). A server book is read afresh for every export.
# Usage: bench/gnucash_server/run.sh [BUILD_DIR] [TRANSACTIONS]
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$(realpath "$0")")/bench.py" "$(realpath "${1:-build}")" "${2:-100000}"
