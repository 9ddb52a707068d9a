#!/bin/sh
# Runs every libFuzzer target of a fuzz build (the fuzz preset) for a bounded
# time with a fixed seed, starting from a copy of the corpus: each
# fuzz/fuzz_<name> program the build holds.
#   fuzz/run.sh [BUILD_DIR] [SECONDS]
set -eu
build=${1:-build/fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=0
for program in "$build"/fuzz/fuzz_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    found=$((found + 1))
    target=${program##*/fuzz_}
    mkdir -p "$work/$target"
    cp "$here"/corpus/* "$work/$target/"
    echo "fuzzing $target for ${seconds}s"
    "$program" -seed=1 -max_total_time="$seconds" -max_len=16384 \
        -print_final_stats=1 "$work/$target" 2>"$work/$target.log" || {
        tail -n 40 "$work/$target.log"
        exit 1
    }
    grep -E 'stat::number_of_executed_units|Done' "$work/$target.log" || true
done
[ "$found" -gt 0 ] || {
    echo "no fuzz targets in $build/fuzz"
    exit 1
}
