#!/bin/sh
# Makes the packages with CPack and checks what is inside.
#   package_test.sh deb BUILD_DIR EXAMPLES_DIR ARCH [LAUNCHER...]
#                                  the .deb, for ARCH, unpacked; both programs
#                                  run from it (through LAUNCHER, an emulator)
#   package_test.sh zip BUILD_DIR                 the Windows ZIP holds the programs and papers
set -eu
kind=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
case $kind in
deb)
    examples=$3 arch=$4
    shift 4
    cpack -G DEB -B "$work/out" >/dev/null
    deb=$(ls "$work"/out/*.deb)
    dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends Description
    test "$(dpkg-deb -f "$deb" Architecture)" = "$arch" || { echo "not a package for $arch"; exit 1; }
    dpkg-deb -f "$deb" Depends | grep -Eq '^libc6 \(>= 2\.[0-9]+\)$' || {
        echo "the package should depend on libc6"; exit 1; }
    dpkg-deb -x "$deb" "$work/root"
    for f in usr/bin/UNBRIEF usr/bin/ENBRIEF usr/share/man/man1/UNBRIEF.1 \
        usr/share/man/man1/ENBRIEF.1 usr/share/doc/txbtools/LICENSE usr/include/txb/txb.hpp; do
        test -e "$work/root/$f" || { echo "missing from the package: $f"; exit 1; }
    done
    "$@" "$work/root/usr/bin/UNBRIEF" "$examples/briefing.txb" "$work/b.txt"
    cmp "$work/b.txt" "$examples/briefing.txt"
    "$@" "$work/root/usr/bin/ENBRIEF" "$work/b.txt" "$work/b.txb"
    cmp "$work/b.txb" "$examples/briefing.txb"
    ;;
zip)
    cpack -G ZIP -B "$work/out" >/dev/null
    zip=$(ls "$work"/out/*.zip)
    listing=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | sort | tr '\n' ' ')
    echo "$listing"
    test "$listing" = "ENBRIEF.exe LICENSE README.md UNBRIEF.exe " || {
        echo "the ZIP should hold the two programs, the README and the licence"
        exit 1
    }
    ;;
esac
echo "package ok"
