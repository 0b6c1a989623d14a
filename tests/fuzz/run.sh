#!/bin/sh
# Runs every fuzz target of an instrumented build for a bounded time, starting from the committed
# seeds; what it finds to be new is kept in the build folder for the next run.
#   tests/fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
status=0
found=0
for fuzzer in "$build"/tests/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    found=1
    name=${fuzzer##*/fuzz_}
    work="$build/fuzz/$name"
    mkdir -p "$work/corpus" "$work/crashes"
    if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/crashes/" "$work/corpus" "$here/corpus/$name" > "$work/log.txt" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")
        echo "fuzz_$name: ${runs:-?} runs in $seconds s, nothing found"
    else
        echo "fuzz_$name FAILED; the input that shows it is in $work/crashes:"
        tail -n 60 "$work/log.txt"
        status=1
    fi
done
[ "$found" = 1 ] || { echo "no fuzz targets in $build/tests"; exit 1; }
exit $status
