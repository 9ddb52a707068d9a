#!/bin/sh
# Makes mission.hog, the sample archive, with the programs themselves:
# the bundled briefing, an ending, and a made-up level file.
#   examples/make_mission.sh BUILD_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'DHF' >"$work/mission.hog"
printf '$S1\r\n$C1\r\nThe mines of Vesta are quiet again.\r\nWell done, Material Defender.\r\n' \
    >"$work/ending.txt"
printf 'Not a real level: made-up bytes for the txbtools example.\n' >"$work/level01.rdl"
"$build/txbhog/txbhog" put "$work/mission.hog" BRIEFING.TXB "$here/briefing.txb"
"$build/txbhog/txbhog" enbrief "$work/mission.hog" ENDING.TXB "$work/ending.txt"
"$build/txbhog/txbhog" put "$work/mission.hog" level01.rdl "$work/level01.rdl"
cp "$work/mission.hog" "$here/mission.hog"
