#!/usr/bin/env bash
# cat with the durability work an export does to its output: the copy goes to
# a private file beside the target, is flushed to the disk, renamed over the
# old file (whose pages the rename frees), and the directory is flushed too.
# The peer the writers are measured against besides plain cat.
#
# Usage: bench/common/durable_cat.sh SOURCE TARGET
set -euo pipefail
source_file=$1
target=$2
directory=$(dirname "$target")
partial=$directory/.$(basename "$target").$$.partial
cat "$source_file" >"$partial"
sync "$partial"
mv -f "$partial" "$target"
sync "$directory"
