#!/usr/bin/env bash
# Builds the Windows game with its offscreen unit tests and checks it under Wine in Xvfb:
# the unit tests as Windows programs through CTest, then Pendrix.exe in real windows driven with
# xdotool from the host (tests/windows/tst_wine.cpp).
# Usage: scripts/windows-check.sh [--no-build] [TEST [FUNCTION ...]]
#   --no-build  check what the last run built in build-windows/ and build/
#   TEST        only this test: tst_wine, or a unit test such as tst_windowsrecord or tst_keys
#   FUNCTION    only these of its functions, or function:row, as QtTest takes them
# The first run makes the Windows Qt, which takes up to two hours, unless PENDRIX_WINDOWS_QT_ARCHIVE
# names a ready archive of it: see windows-build.sh.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. scripts/wine.sh
started=$(date +%s)
step() { echo "== windows-check: $* ($(($(date +%s) - started)) s)"; }

build=1
if [ "${1:-}" = --no-build ]; then
    build=0
    shift
    if [ ! -f build-windows/zip/Pendrix.exe ] || [ ! -x build/tests/tst_wine ]; then
        echo "windows-check: --no-build, but nothing was built; run scripts/windows-check.sh once" >&2
        exit 2
    fi
fi
only=${1:-}
[ $# -eq 0 ] || shift
# The functions, one a line, for tests/windows/wine-test.sh to hand the unit test CTest runs.
functions=$(mktemp)
trap 'rm -f "$functions"' EXIT
[ $# -eq 0 ] || printf '%s\n' "$@" >"$functions"
export PENDRIX_WINE_TEST_FUNCTIONS=$functions

scripts/deps.sh test
wine_install

if [ "$build" -eq 1 ]; then
    scripts/windows-build.sh --tests

    step "building the host's driver of the Windows game"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
    nice -n 10 cmake --build build --parallel 2 --target tst_wine
fi

# A prefix of the check's own.
wine_fresh_prefix "$repo/build-windows/wineprefix"
export PENDRIX_WINDOWS_EXE=$repo/build-windows/zip/Pendrix.exe
export PENDRIX_WINDOWS_HOLDER=$repo/build-windows/hold_record.exe

inner() {
    local only=$1 failed=0
    shift
    step "making the Wine prefix"
    wine wineboot --init >/dev/null 2>&1 || return 1
    # One Wine server for the whole check, rather than one started for each program.
    wineserver -p
    if [ "$only" != tst_wine ]; then
        step "unit tests as Windows programs"
        ctest --test-dir build-windows --output-on-failure ${only:+--verbose --no-tests=error -R "^$only\$"} || failed=1
    fi
    if [ -z "$only" ] || [ "$only" = tst_wine ]; then
        step "Pendrix.exe in real windows"
        QT_QPA_PLATFORM=xcb build/tests/tst_wine "$@" || failed=1
    fi
    return $failed
}
export -f inner step
export started
status=0
tests/with-xvfb.sh bash -c 'inner "$@"' inner "$only" "$@" || status=$?
wineserver -k 2>/dev/null || true
step "done, status $status"
exit $status
