#!/usr/bin/env bash
# Every end-to-end speed figure side by side in one run, each against its
# peer measured in the same run, with the ratios at the end (medians of
# hyperfine runs; on a shared machine read the ratios, not the times):
#
#   1. velmora text of the general transaction list of a demo company of about
#      950,000 lines, against the sqlite3 shell writing CSV from the very SQL
#      the bridge runs for the same options (bridge_step_query --sql);
#   2. the same velmora text against RunExport alone plus the text writer
#      alone on the record file RunExport wrote;
#   3. velmora sheet filling a new workbook with the same rows, against our
#      tab-delimited export of them plus the libxlsxwriter constant-memory peer
#      writing the same cells from the record file; and velmora sheet's peak
#      resident memory (GNU time);
#   4. ReadRecord + NextField over a record file of 200 MiB (record_file_bench);
#   5. the text writer on a record file of 1,000,000 records, against cat of
#      its output, and against the durable cat (bench/common/durable_cat.sh:
#      cat into a private file beside the target, fsync, rename over the old
#      file, fsync the directory: the work every export does to its output
#      and plain cat does not);
#   6. the XML writer in record mode on 1,000,000 records, against cat of its
#      output and against the durable cat;
#   and, for information, rows 5 and 6 again with the outputs on tmpfs
#   (/dev/shm, when it has 2 GB free), where the durable replacement's flushes
#   and discards cost nothing: what the writers take when the disk does not
#   bind them.
#
# Usage: bench/run-all.sh [BUILD_DIR] [TRANSACTIONS] [RECORDS]
#        RUNS=N (default 5). Prefix with taskset -c 0,1 for a 2-core run.
# Takes a few minutes; the work folder (under TMPDIR) needs about 3 GB.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
transactions=${2:-143000}
records=${3:-1000000}
runs=${RUNS:-5}
bench=$build/bench
durable_cat=$(cd "$(dirname "$0")" && pwd)/common/durable_cat.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timed() {  # NAME JSON then name/command pairs for hyperfine
  local json=$1
  shift
  hyperfine --warmup 1 --runs "$runs" --export-json "$work/$json.json" --style basic "$@" >&2
}

echo "== the demo company ($transactions transactions)" >&2
export VELCOM_REGISTRY=$work/registry VELMORA_SETTINGS=$work/settings.ini TMPDIR=$work
"$build/bin/halyard" --regserver >/dev/null
"$build/bin/velmora" register >/dev/null
"$build/bin/halyard" demo-company --out "$work/company.db" --transactions "$transactions" >/dev/null
export HALYARD_COMPANY=$work/company.db
fields="Trans ID, Detail ID, Date, Type, Num, Name, Name Type, Account, Sales Item, Class, Memo, Description, Quantity, Amount, Last Modified"
span=(--from 2025-01-01 --to 2025-12-31)
text="$build/bin/velmora text ${span[*]} --query kvTransactionListGeneral --fields '$fields' --out $work/company.csv"
tsv="$build/bin/velmora text ${span[*]} --query kvTransactionListGeneral --fields '$fields' --delimiter '	' --out $work/company.tsv"
eval "$text" >/dev/null  # leaves the query's options in the store for RunExport and the sheet
"$bench/bridge_step_query" --sql "$work/company.db" kvTransactionListGeneral 2025-01-01 2025-12-31 \
  "fieldList=$fields" >"$work/query.sql"
"$bench/bridge_run_export" "$work/bridge.kxl" 2025-01-01 2025-12-31
sqlite3 -csv "$work/company.db" <"$work/query.sql" >"$work/sqlite.csv"
echo "company CSV $(stat -c %s "$work/company.csv") bytes, $(($(wc -l <"$work/company.csv") - 1)) lines;" \
     "sqlite3's CSV $(wc -l <"$work/sqlite.csv") lines; record file $(stat -c %s "$work/bridge.kxl") bytes" >&2

echo "== rows 1 and 2: velmora text, sqlite3 -csv, RunExport, the text writer" >&2
timed text -n "velmora text" "$text" \
  -n "sqlite3 -csv" "sqlite3 -csv $work/company.db < $work/query.sql > $work/sqlite.csv" \
  -n "RunExport" "$bench/bridge_run_export $work/bridge.kxl 2025-01-01 2025-12-31" \
  -n "text writer" "$bench/text_export_bench export $work/bridge.kxl $work/writer.csv"

echo "== row 3: velmora sheet, the TSV export, the libxlsxwriter peer" >&2
sheet="$build/bin/velmora sheet ${span[*]} --save $work/velmora.xlsx"
timed sheet -n "velmora sheet" "$sheet" \
  -n "TSV export" "$tsv" \
  -n "libxlsxwriter peer" "$bench/sheet_xlsxwriter_peer $work/bridge.kxl $work/peer.xlsx"
/usr/bin/time -v $sheet 2>"$work/sheet-time.txt" >/dev/null
grep -E "Maximum resident" "$work/sheet-time.txt" | sed 's/^\s*/velmora sheet: /' >&2

echo "== row 4: ReadRecord + NextField" >&2
"$build/bin/record_file_bench" --benchmark_filter=ReadRecordNextField --benchmark_repetitions="$runs" \
  --benchmark_format=json --benchmark_out="$work/record.json" --benchmark_out_format=json >/dev/null

# A writer on RECORDS records, its output replacing its own old file in
# FOLDER, side by side with cat and the durable cat of the same bytes there.
writer_rows() {  # JSON BENCH_BINARY NAME EXTENSION FOLDER
  local json=$1 binary=$bench/$2 name=$3 extension=$4 folder=$5
  "$binary" make "$work/$json.kxl" "$records"
  "$binary" export "$work/$json.kxl" "$folder/$json.$extension"
  cp "$folder/$json.$extension" "$folder/$json-copy.$extension"
  timed "$json" -n "$name" "$binary export $work/$json.kxl $folder/$json.$extension" \
    -n "cat" "cat $folder/$json-copy.$extension > $folder/$json-cat.$extension" \
    -n "durable cat" "$durable_cat $folder/$json-copy.$extension $folder/$json-durable.$extension"
  rm -f "$work/$json.kxl" "$folder/$json.$extension" "$folder/$json"-{copy,cat,durable}."$extension"
}

echo "== rows 5 and 6: the text and XML writers on $records records, cat" >&2
writer_rows textwriter text_export_bench "text writer" csv "$work"
writer_rows xmlwriter xml_export_bench "xml writer" xml "$work"
# The same on a file system in memory, where the durable replacement's
# flushes and the old file's discard cost nothing: what the writers take
# when the disk does not bind them (information only).
memory=""
if [[ -d /dev/shm && -w /dev/shm ]] && (($(df --output=avail -k /dev/shm | tail -1) > 2 * 1024 * 1024)); then
  memory=$(mktemp -d /dev/shm/velmora-bench.XXXXXX)
  trap 'rm -rf "$work" "$memory"' EXIT
  echo "== rows 5 and 6 again on tmpfs ($memory)" >&2
  writer_rows textwriter-tmpfs text_export_bench "text writer" csv "$memory"
  writer_rows xmlwriter-tmpfs xml_export_bench "xml writer" xml "$memory"
fi

python3 - "$work" <<'PY'
import json, os, re, sys
work = sys.argv[1]
def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(os.path.join(work, name + ".json")))["results"]}
t, s, tw, xw = medians("text"), medians("sheet"), medians("textwriter"), medians("xmlwriter")
in_memory = os.path.exists(os.path.join(work, "textwriter-tmpfs.json"))
if in_memory:
    twm, xwm = medians("textwriter-tmpfs"), medians("xmlwriter-tmpfs")
rec = json.load(open(os.path.join(work, "record.json")))["benchmarks"]
rates = [b["bytes_per_second"] for b in rec if b.get("run_type") == "iteration"]
rates.sort()
rate = rates[len(rates) // 2] / 2**30
peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)",
                     open(os.path.join(work, "sheet-time.txt")).read()).group(1)) / 2**20
cores = len(os.sched_getaffinity(0))
print(f"medians on {cores} cores:")
rows = [
    ("velmora text vs sqlite3 -csv of the bridge's SQL",
     f"{t['velmora text']:.2f} s vs {t['sqlite3 -csv']:.2f} s", t["velmora text"] / t["sqlite3 -csv"], "at most 0.35"),
    ("velmora text vs RunExport + text writer",
     f"{t['velmora text']:.2f} s vs {t['RunExport']:.2f} s + {t['text writer']:.2f} s",
     t["velmora text"] / (t["RunExport"] + t["text writer"]), "at most 1.1"),
    ("velmora sheet vs TSV export + libxlsxwriter peer",
     f"{s['velmora sheet']:.2f} s vs {s['TSV export']:.2f} s + {s['libxlsxwriter peer']:.2f} s; peak {peak:.2f} GiB",
     s["velmora sheet"] / (s["TSV export"] + s["libxlsxwriter peer"]), "at most 0.35, peak under 1 GB"),
    ("ReadRecord + NextField (record_file_bench)", f"{rate:.2f} GiB/s = {rate * 2**30 / 1e9:.2f} GB/s", None,
     "at least 2 GB/s"),
    ("text writer vs cat of its output",
     f"{tw['text writer']:.3f} s vs {tw['cat']:.3f} s", tw["text writer"] / tw["cat"], "at most 1.5"),
    ("text writer vs durable cat (fsync, rename) of its output",
     f"{tw['text writer']:.3f} s vs {tw['durable cat']:.3f} s", tw["text writer"] / tw["durable cat"], "-"),
    ("XML writer, record mode, vs cat of its output",
     f"{xw['xml writer']:.3f} s vs {xw['cat']:.3f} s", xw["xml writer"] / xw["cat"], "at most 1.5"),
    ("XML writer, record mode, vs durable cat (fsync, rename) of its output",
     f"{xw['xml writer']:.3f} s vs {xw['durable cat']:.3f} s", xw["xml writer"] / xw["durable cat"], "-"),
]
if in_memory:
    rows += [
        ("text writer vs cat of its output, on tmpfs",
         f"{twm['text writer']:.3f} s vs {twm['cat']:.3f} s", twm["text writer"] / twm["cat"], "-"),
        ("XML writer, record mode, vs cat of its output, on tmpfs",
         f"{xwm['xml writer']:.3f} s vs {xwm['cat']:.3f} s", xwm["xml writer"] / xwm["cat"], "-"),
    ]
for work_name, times, ratio, target in rows:
    shown = f"{ratio:.2f}" if ratio is not None else "-"
    print(f"| {work_name} | {times} | {shown} | {target} |")
PY
