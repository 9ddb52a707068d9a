#!/usr/bin/env bash
# Whole-program figures for UNBRIEF and ENBRIEF:
#   - wall time on a 256 MiB text-like TXB file (and the CR LF text UNBRIEF
#     makes of it), against `cat in > out` and against a one-byte-at-a-time
#     build, each pair run in turn and the median ratio printed;
#   - instructions retired on a 4 KiB briefing (valgrind), against cat;
#   - peak memory on 4 KiB and on 256 MiB.
# Usage: bench/compare.sh [BUILD_DIR] (default build/bench, configured with
# -DTXB_BUILD_BENCHMARKS=ON). Needs /usr/bin/time and valgrind.
set -euo pipefail
build=${1:-build/bench}
runs=${RUNS:-7}
size=${SIZE:-268435456}
unbrief=$build/UNBRIEF/UNBRIEF
enbrief=$build/ENBRIEF/ENBRIEF
bytewise=$build/bench/bytewise
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/bench/make_sample" "$size" "$work/big.txb"
"$build/bench/make_sample" 4096 "$work/small.txb"
"$unbrief" "$work/big.txb" "$work/big.txt"
"$unbrief" "$work/small.txb" "$work/small.txt"

# Seconds of one run; the output is removed first so that every run writes
# a new file.
seconds() {
    rm -f "$work/out"
    local TIMEFORMAT=%3R
    { time sh -c "$1" >/dev/null; } 2>&1
}

# Median of the per-pair ratios A/B, and the medians of A and B.
pair() {
    local a=$1 b=$2 ratios=() as=() bs=()
    seconds "$a" >/dev/null; seconds "$b" >/dev/null # warm the page cache
    for _ in $(seq "$runs"); do
        local ta tb
        ta=$(seconds "$a"); tb=$(seconds "$b")
        as+=("$ta"); bs+=("$tb")
        ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
    done
    med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    printf '  %-32s %7ss  vs %7ss   ratio %s\n' "$3" "$(med "${as[@]}")" "$(med "${bs[@]}")" "$(med "${ratios[@]}")"
}

echo "wall time, $size bytes, median of $runs pairs:"
pair "$unbrief $work/big.txb $work/out" "cat $work/big.txb > $work/out" "UNBRIEF vs cat"
pair "$enbrief $work/big.txt $work/out" "cat $work/big.txt > $work/out" "ENBRIEF vs cat"
pair "$unbrief $work/big.txb $work/out" "$bytewise decode $work/big.txb $work/out" "UNBRIEF vs one byte at a time"
pair "$enbrief $work/big.txt $work/out" "$bytewise encode $work/big.txt $work/out" "ENBRIEF vs one byte at a time"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected/ { print $NF }'
}
echo "instructions retired, 4 KiB:"
cat_i=$(instructions cat "$work/small.txb")
for tool in "UNBRIEF $unbrief $work/small.txb" "ENBRIEF $enbrief $work/small.txt"; do
    set -- $tool
    n=$(instructions "$2" "$3" "$work/out")
    printf '  %-8s %9s  cat %9s  ratio %s\n' "$1" "$n" "$cat_i" \
        "$(awk -v a="$n" -v b="$cat_i" 'BEGIN { printf "%.2f", a / b }')"
done

echo "peak memory (KiB):"
for f in small big; do
    u=$(/usr/bin/time -f %M "$unbrief" "$work/$f.txb" "$work/out" 2>&1)
    e=$(/usr/bin/time -f %M "$enbrief" "$work/$f.txt" "$work/out" 2>&1)
    printf '  %-6s UNBRIEF %6s  ENBRIEF %6s\n' "$f" "$u" "$e"
done
