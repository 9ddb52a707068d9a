#!/bin/sh
# Makes the packages with CPack and checks what is inside.
#   package_test.sh deb BUILD_DIR VERSION EXAMPLES_DIR ARCH [LAUNCHER...]
#       the two .deb packages, for ARCH: what each holds, lintian (where
#       installed) with no error or warning, and both programs run from the
#       unpacked txbtools (through LAUNCHER, an emulator); the converter
#       page in txbtools where the build says it has one
#   package_test.sh zip BUILD_DIR VERSION
#       the Windows ZIP holds the stripped programs, README.txt (of this
#       version, with CR LF line ends), LICENSE and, where the build says
#       it has one (BUILD_DIR/package-page.txt), the converter page txb.html
set -eu
kind=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build"
fail() {
    echo "$*"
    exit 1
}
case $kind in
deb)
    examples=$4 arch=$5
    shift 5
    cpack -G DEB -B "$work/out" >/dev/null
    tools=$work/out/txbtools_${version}_$arch.deb
    dev=$work/out/libtxb-dev_${version}_$arch.deb
    test -f "$tools" && test -f "$dev" || fail "expected txbtools and libtxb-dev for $arch"
    for deb in "$tools" "$dev"; do
        dpkg-deb -f "$deb" Package Version Architecture Section Maintainer Depends
        test "$(dpkg-deb -f "$deb" Architecture)" = "$arch" || fail "$deb is not for $arch"
        if command -v lintian >/dev/null; then
            lintian --fail-on error,warning "$deb"
        fi
    done
    dpkg-deb -f "$tools" Depends | grep -Eq '^libc6 \(>= 2\.[0-9]+\)' ||
        fail "txbtools should depend on libc6"

    dpkg-deb -x "$tools" "$work/tools"
    for f in usr/bin/UNBRIEF usr/bin/ENBRIEF usr/bin/txbhog usr/share/man/man1/UNBRIEF.1.gz \
        usr/share/man/man1/ENBRIEF.1.gz usr/share/man/man1/txbhog.1.gz usr/share/doc/txbtools/copyright \
        usr/share/doc/txbtools/changelog.gz usr/share/doc/txbtools/README.md; do
        test -e "$work/tools/$f" || fail "missing from txbtools: $f"
    done
    test ! -e "$work/tools/usr/include" || fail "txbtools holds development files"
    # The manual names the page where this package puts it, and the
    # description names the commands and the page.
    gzip -dc "$work/tools/usr/share/man/man1/txbhog.1.gz" | grep -q '/usr/share/txbtools/txb\.html' ||
        fail "txbhog.1 does not name the page where the package puts it"
    for word in new unpack rename check txb.html; do
        dpkg-deb -f "$tools" Description | grep -q "$word" || fail "the description does not name $word"
    done
    if [ "$(cat package-page.txt 2>/dev/null)" = with-page ]; then
        test -s "$work/tools/usr/share/txbtools/txb.html" || fail "missing from txbtools: the page"
    else
        test ! -e "$work/tools/usr/share/txbtools" || fail "txbtools holds a page it was built without"
    fi
    dpkg-deb -x "$dev" "$work/dev"
    for f in usr/include/txb/txb.hpp usr/include/txb/version.hpp usr/include/txb/hog.hpp \
        usr/share/doc/libtxb-dev/copyright; do
        test -e "$work/dev/$f" || fail "missing from libtxb-dev: $f"
    done
    for f in libtxb.a libtxb_hog.a pkgconfig/txb.pc pkgconfig/txb-hog.pc cmake/txb/txbConfig.cmake; do
        test -n "$(find "$work/dev/usr/lib" -path "*/$f")" || fail "missing from libtxb-dev: $f"
    done

    "$@" "$work/tools/usr/bin/UNBRIEF" "$examples/briefing.txb" "$work/b.txt"
    cmp "$work/b.txt" "$examples/briefing.txt"
    "$@" "$work/tools/usr/bin/ENBRIEF" "$work/b.txt" "$work/b.txb"
    cmp "$work/b.txb" "$examples/briefing.txb"
    "$@" "$work/tools/usr/bin/txbhog" list "$examples/mission.hog" >/dev/null
    ;;
zip)
    cpack -G ZIP -B "$work/out" >/dev/null
    zip=$work/out/txbtools-$version-win64.zip
    test -f "$zip" || fail "expected txbtools-$version-win64.zip"
    listing=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | grep -v '/$' | sort | tr '\n' ' ')
    echo "$listing"
    expected="ENBRIEF.exe LICENSE README.txt UNBRIEF.exe "
    [ "$(cat package-page.txt)" = without-page ] || expected="${expected}txb.html "
    expected="${expected}txbhog.exe "
    test "$listing" = "$expected" ||
        fail "the ZIP should hold: $expected"
    unzip -q "$zip" -d "$work/zip"
    readme=$(find "$work/zip" -name README.txt)
    test "$(grep -c "$(printf '\r')\$" "$readme")" = "$(wc -l <"$readme")" ||
        fail "README.txt should end every line with CR LF"
    grep -q "^Version $version\." "$readme" || fail "README.txt should name version $version"
    for exe in $(find "$work/zip" -name '*.exe'); do
        if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug'; then
            fail "$exe is not stripped"
        fi
    done
    ;;
esac
echo "package ok"
