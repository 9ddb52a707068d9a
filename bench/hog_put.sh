#!/usr/bin/env bash
# What `txbhog put` costs on a large archive, against copying the archive:
#   - wall time of putting a briefing into a 200 MiB archive (its 250
#     entries of made-up data, the briefing among them), against `cp` of the
#     archive to a new file and over the copy it made before (which frees
#     the old copy's blocks, as the rename over the old archive does), and
#     against that followed by `sync` of the copy (txbhog syncs the new
#     archive before it renames it over the old one), each pair run in turn
#     and the median ratio printed;
#   - the same put copied into the old file in place, as where the archive
#     has a second name (a hard link);
#   - the fixed cost of a change, the lock among it: a put into an archive
#     of one small entry, against `cp` of it;
#   - peak memory of the put, and of puts of inputs too large for an entry
#     (a 6 GiB sparse file, refused from its size; /dev/zero, refused once
#     past 4 GiB).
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
ln "$work/big.hog" "$work/second-name.hog"
pair replaced "$put" "cp $work/big.hog OUT" "txbhog put in place (hard link) vs cp over the last copy"
rm "$work/second-name.hog"
printf 'DHF' >"$work/small.hog"
"$txbhog" put "$work/small.hog" BRIEFING.TXB "$work/briefing.txb"
pair replaced "$txbhog put $work/small.hog BRIEFING.TXB $work/briefing.txb" "cp $work/small.hog OUT" \
    "txbhog put into a small archive vs cp of it"
echo "peak memory (KiB): $(/usr/bin/time -f %M $put 2>&1)"
truncate -s 6G "$work/huge"
echo "peak memory, 6 GiB sparse input (KiB): $(/usr/bin/time -f %M "$txbhog" put "$work/small.hog" HUGE "$work/huge" 2>&1 | tail -1)"
echo "peak memory, /dev/zero (KiB): $(/usr/bin/time -f %M "$txbhog" put "$work/small.hog" ZERO /dev/zero 2>&1 | tail -1)"
