#!/usr/bin/env bash
# What `txbhog put` costs on a large archive, against copying the archive:
#   - wall time of putting a briefing into a 200 MiB archive (its 250
#     entries of made-up data, the briefing among them), against `cp` of the
#     archive to a new file and over the copy it made before (which frees
#     the old copy's blocks, as the rename over the old archive does), and
#     against that followed by `sync` of the copy (txbhog syncs the new
#     archive before it renames it over the old one), each pair run in turn
#     and the median ratio printed;
#   - peak memory of the put.
# Usage: bench/hog_put.sh [BUILD_DIR] (default build/bench). Needs
# /usr/bin/time.
set -euo pipefail
build=${1:-build/bench}
runs=${RUNS:-7}
mib=${MIB:-200}
txbhog=$build/txbhog/txbhog
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 250 entries of about 200 MiB in all, the made-up TXB sample in each.
"$build/bench/make_sample" $(((mib << 20) / 250)) "$work/entry"
printf 'DHF' >"$work/big.hog"
for i in $(seq 1 249); do
    "$txbhog" put "$work/big.hog" "LEVEL$i.RDL" "$work/entry"
done
"$build/bench/make_sample" 4096 "$work/briefing.txb"
"$txbhog" put "$work/big.hog" BRIEFING.TXB "$work/briefing.txb"
ls -l "$work/big.hog" | awk '{ printf "archive: %d bytes, ", $5 }'
"$txbhog" list "$work/big.hog" | wc -l | awk '{ print $1 " entries" }'

. "$(dirname "$0")/pairs.sh"
echo "wall time, median of $runs pairs:"
put="$txbhog put $work/big.hog BRIEFING.TXB $work/briefing.txb"
pair new "$put" "cp $work/big.hog OUT" "txbhog put vs cp to a new file"
pair replaced "$put" "cp $work/big.hog OUT" "txbhog put vs cp over the last copy"
pair replaced "$put" "cp $work/big.hog OUT && sync OUT" "txbhog put vs cp over it and sync"
echo "peak memory (KiB): $(/usr/bin/time -f %M $put 2>&1)"
