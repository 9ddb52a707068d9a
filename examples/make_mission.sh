#!/bin/sh
# Makes mission.hog, the sample archive, with the programs themselves: the
# bundled briefing, an ending, and the smallest level of each game's form
# ("LVLP", the version: 1 for Descent 1, 8 for Descent 2; then the offsets
# of the mine data and of the objects, inside the level), which
# mission.msn and mission.mn2 beside it name.
#   examples/make_mission.sh BUILD_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'DHF' >"$work/mission.hog"
printf '$S1\r\n$C1\r\nThe mines of Vesta are quiet again.\r\nWell done, Material Defender.\r\n' \
    >"$work/ending.txt"
# A level of version $1, of 24 bytes: its parts start at bytes 16 and 20.
level() {
    printf 'LVLP'
    printf "\\$(printf '%03o' "$1")"
    printf '\000\000\000\020\000\000\000\024\000\000\000\000\000\000\000\000\000\000\000'
}
level 1 >"$work/level01.rdl"
level 1 >"$work/levels1.sdl"
level 8 >"$work/level01.rl2"
"$build/txbhog/txbhog" put "$work/mission.hog" BRIEFING.TXB "$here/briefing.txb"
"$build/txbhog/txbhog" enbrief "$work/mission.hog" ENDING.TXB "$work/ending.txt"
for level in level01.rdl levels1.sdl level01.rl2; do
    "$build/txbhog/txbhog" put "$work/mission.hog" "$level" "$work/$level"
done
cp "$work/mission.hog" "$here/mission.hog"
"$build/txbhog/txbhog" check "$here/mission.msn" "$here/mission.mn2"
