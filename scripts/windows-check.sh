#!/usr/bin/env bash
# Builds the Windows game with its offscreen unit tests and checks it under Wine in Xvfb:
# the unit tests as Windows programs through CTest, then Pendrix.exe in real windows driven with
# xdotool from the host (tests/windows/tst_wine.cpp).
# Usage: scripts/windows-check.sh    (the first run makes the Windows Qt, which takes up to two
#        hours, unless PENDRIX_WINDOWS_QT_ARCHIVE names a ready archive of it: see windows-build.sh)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. scripts/wine.sh
started=$(date +%s)
step() { echo "== windows-check: $* ($(($(date +%s) - started)) s)"; }

scripts/deps.sh test
wine_install

scripts/windows-build.sh --tests

step "building the host's driver of the Windows game"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
nice -n 10 cmake --build build --parallel 2 --target tst_wine

# A prefix of the check's own.
wine_fresh_prefix "$repo/build-windows/wineprefix"
export PENDRIX_WINDOWS_EXE=$repo/build-windows/zip/Pendrix.exe
export PENDRIX_WINDOWS_HOLDER=$repo/build-windows/hold_record.exe

inner() {
    local failed=0
    step "making the Wine prefix"
    wine wineboot --init >/dev/null 2>&1 || return 1
    # One Wine server for the whole check, rather than one started for each program.
    wineserver -p
    step "unit tests as Windows programs"
    ctest --test-dir build-windows --output-on-failure || failed=1
    step "Pendrix.exe in real windows"
    QT_QPA_PLATFORM=xcb build/tests/tst_wine || failed=1
    return $failed
}
export -f inner step
export started
status=0
tests/with-xvfb.sh bash -c inner || status=$?
wineserver -k 2>/dev/null || true
step "done, status $status"
exit $status
