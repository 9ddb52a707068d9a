# Timing commands in pairs, for the benchmark scripts (sourced). They set
# `work` (a scratch folder) and `runs` first.

# Seconds of one run of a command that writes OUT. With "new", OUT is
# removed first, so that every run writes a new file; with "replaced", each
# command keeps writing over its own output.
seconds() {
    local cmd=${2//OUT/$work/out_$3}
    [ "$1" = replaced ] || rm -f "$work/out_$3"
    local TIMEFORMAT=%3R
    { time sh -c "$cmd" >/dev/null; } 2>&1
}

# pair MODE A B LABEL: median of the per-pair ratios A/B, and the medians of
# A and B.
pair() {
    local mode=$1 a=$2 b=$3 ratios=() as=() bs=()
    seconds "$mode" "$a" a >/dev/null; seconds "$mode" "$b" b >/dev/null # warm up
    for _ in $(seq "$runs"); do
        local ta tb
        ta=$(seconds "$mode" "$a" a); tb=$(seconds "$mode" "$b" b)
        as+=("$ta"); bs+=("$tb")
        ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')")
    done
    med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
    printf '  %-40s %7ss  vs %7ss   ratio %s\n' "$4" "$(med "${as[@]}")" "$(med "${bs[@]}")" "$(med "${ratios[@]}")"
}
