#!/bin/sh
# Runs every libFuzzer target of a fuzz build (the fuzz preset) for a bounded
# time with a fixed seed, starting from a copy of the corpus.
#   fuzz/run.sh [BUILD_DIR] [SECONDS]
set -eu
build=${1:-build/fuzz}
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in decode encode differential; do
    mkdir -p "$work/$target"
    cp "$here"/corpus/* "$work/$target/"
    echo "fuzzing $target for ${seconds}s"
    "$build/fuzz/fuzz_$target" -seed=1 -max_total_time="$seconds" -max_len=16384 \
        -print_final_stats=1 "$work/$target" 2>"$work/$target.log" || {
        tail -n 40 "$work/$target.log"
        exit 1
    }
    grep -E 'stat::number_of_executed_units|Done' "$work/$target.log" || true
done
