#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer, leak checking included) in build-fuzz/ and runs
# each for a bounded time on a scratch copy of its seed corpus, so that the
# repository's corpus is never changed. Fails when any target finds a crash,
# a leak, a timeout or an out-of-memory; its reproducer is kept in
# build-fuzz/findings/<target>/.
#
#   scripts/run-fuzzers.sh [SECONDS_PER_TARGET]   (default 15)
# $FUZZ_JOBS targets run at a time (default: the number of cores); $FUZZ_TARGETS
# names a subset.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
scripts/install-deps.sh

build=build-fuzz
cmake -S . -B "$build" -DVELMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" --target velmora_fuzzers -j "$(nproc)"

targets=(${FUZZ_TARGETS:-record_reader_fuzzer text_line_fuzzer xml_section_fuzzer xml_tables_fuzzer
                          convert_fuzzer settings_fuzzer xlsx_fuzzer xml_book_fuzzer})
jobs=${FUZZ_JOBS:-$(nproc)}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmora-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# final_stat LOG NAME: one of libFuzzer's closing stat:: numbers.
final_stat() { grep -m1 -o "stat::$2: *[0-9]*" "$1" | grep -o '[0-9]*$'; }

run_one() {
  local target=$1 corpus="$scratch/$1/corpus" findings="$build/findings/$1"
  mkdir -p "$corpus" "$findings"
  cp fuzz/corpus/"$target"/* "$corpus"/
  local dict=()
  [[ -f fuzz/dict/$target.dict ]] && dict=(-dict="fuzz/dict/$target.dict")
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     "$build/fuzz/$target" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
       >"$scratch/$target.log" 2>&1; then
    local log="$scratch/$target.log"
    echo "fuzz: $target: $(final_stat "$log" number_of_executed_units) runs" \
      "($(final_stat "$log" average_exec_per_sec)/s), $(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)," \
      "nothing found"
  else
    echo "fuzz: $target FAILED; reproducer in $findings/, log:" >&2
    tail -n 60 "$scratch/$target.log" >&2
    return 1
  fi
}

pids=() failed=0
for target in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || failed=1; done
  run_one "$target" &
done
while (( $(jobs -rp | wc -l) > 0 )); do wait -n || failed=1; done
exit "$failed"
