#!/usr/bin/env bash
# What `txbhog unpack` and `txbhog new` cost on a large archive, against
# copying the same bytes as files:
#   - wall time of unpacking a 200 MiB archive of 250 entries (made-up data)
#     into a new folder, against `cp -r` of a folder of the same 250 files
#     to a new folder, each pair run in turn and the median ratio printed;
#   - wall time of making the archive again from that folder with `new`,
#     against the same `cp -r`;
#   - the same two against `cp -r` followed by `sync` (unpack syncs what it
#     wrote; new syncs the archive before it gives it its name);
#   - peak memory of each.
# Usage: bench/hog_mission.sh [BUILD_DIR] (default build/bench). Needs
# /usr/bin/time.
set -euo pipefail
build=${1:-build/bench}
runs=${RUNS:-7}
mib=${MIB:-200}
txbhog=$build/txbhog/txbhog
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 250 entries of about 200 MiB in all.
"$build/bench/make_sample" $(((mib << 20) / 250)) "$work/entry"
mkdir "$work/files"
for i in $(seq 1 250); do
    cp "$work/entry" "$work/files/LEVEL$i.RDL"
done
"$txbhog" new "$work/big.hog" "$work/files"
rm -r "$work/files"
"$txbhog" unpack "$work/big.hog" "$work/files"
ls -l "$work/big.hog" | awk '{ printf "archive: %d bytes, ", $5 }'
"$txbhog" list "$work/big.hog" | wc -l | awk '{ print $1 " entries" }'

. "$(dirname "$0")/pairs.sh"
# Each run writes a new folder or archive: OUT is removed first.
seconds() {
    local cmd=${2//OUT/$work/out_$3}
    rm -rf "$work/out_$3"
    local TIMEFORMAT=%3R
    { time sh -c "$cmd" >/dev/null; } 2>&1
}
echo "wall time, median of $runs pairs:"
pair new "$txbhog unpack $work/big.hog OUT" "cp -r $work/files OUT" "txbhog unpack vs cp -r"
pair new "$txbhog new OUT $work/files" "cp -r $work/files OUT" "txbhog new vs cp -r"
pair new "$txbhog unpack $work/big.hog OUT" "cp -r $work/files OUT && sync" "txbhog unpack vs cp -r and sync"
pair new "$txbhog new OUT $work/files" "cp -r $work/files OUT && sync" "txbhog new vs cp -r and sync"
rm -rf "$work/m"
echo "peak memory of unpack (KiB): $(/usr/bin/time -f %M "$txbhog" unpack "$work/big.hog" "$work/m" 2>&1 | tail -1)"
rm -f "$work/m.hog"
echo "peak memory of new (KiB): $(/usr/bin/time -f %M "$txbhog" new "$work/m.hog" "$work/files" 2>&1 | tail -1)"
cmp "$work/m.hog" "$work/big.hog" && echo "new gave back the archive byte for byte"
