#!/usr/bin/env bash
# Whole-program figures for UNBRIEF and ENBRIEF:
#   - wall time on a 256 MiB text-like TXB file (and the CR LF text UNBRIEF
#     makes of it), against `cat in > out` and against a one-byte-at-a-time
#     build, each pair run in turn and the median ratio printed. Two ways:
#     "replaced" runs write over the output each command left the time
#     before, as when a file is converted again (its old blocks are freed
#     within the run); "new" runs remove the output first, outside the
#     timing, so only the writing of a new file is timed;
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

. "$(dirname "$0")/pairs.sh"

echo "wall time, $size bytes, median of $runs pairs:"
for mode in replaced new; do
    pair $mode "$unbrief $work/big.txb OUT" "cat $work/big.txb > OUT" "UNBRIEF vs cat, output $mode"
    pair $mode "$enbrief $work/big.txt OUT" "cat $work/big.txt > OUT" "ENBRIEF vs cat, output $mode"
done
pair new "$unbrief $work/big.txb OUT" "$bytewise decode $work/big.txb OUT" "UNBRIEF vs one byte at a time"
pair new "$enbrief $work/big.txt OUT" "$bytewise encode $work/big.txt OUT" "ENBRIEF vs one byte at a time"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/Collected/ { print $NF }'
}
echo "instructions retired, 4 KiB:"
cat_i=$(instructions cat "$work/small.txb")
for tool in "UNBRIEF $unbrief $work/small.txb" "ENBRIEF $enbrief $work/small.txt"; do
    set -- $tool
    n=$(instructions "$2" "$3" "$work/out_a")
    printf '  %-8s %9s  cat %9s  ratio %s\n' "$1" "$n" "$cat_i" \
        "$(awk -v a="$n" -v b="$cat_i" 'BEGIN { printf "%.2f", a / b }')"
done

echo "peak memory (KiB):"
for f in small big; do
    u=$(/usr/bin/time -f %M "$unbrief" "$work/$f.txb" "$work/out_a" 2>&1)
    e=$(/usr/bin/time -f %M "$enbrief" "$work/$f.txt" "$work/out_a" 2>&1)
    printf '  %-6s UNBRIEF %6s  ENBRIEF %6s\n' "$f" "$u" "$e"
done
