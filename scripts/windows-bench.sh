#!/usr/bin/env bash
# The shuffle pacing (bench/pacing.cpp) on Linux and then as a Windows program under Wine, on the
# same Xvfb display with openbox, so the two tables compare line by line.
# Usage: scripts/windows-bench.sh [shuffle runs per WaitTime] [--trace | --trace-all]
#   --trace prints what happened inside each late pause (--trace-all: inside every pause)
#   (the Windows Qt comes as for scripts/windows-build.sh, PENDRIX_WINDOWS_QT_ARCHIVE included)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. scripts/wine.sh
runs=${1:-3}
trace=${2:-}
case $trace in
    ''|--trace|--trace-all) ;;
    *) echo "usage: $0 [shuffle runs per WaitTime] [--trace | --trace-all]" >&2; exit 2 ;;
esac

scripts/deps.sh test
wine_install

scripts/windows-build.sh --bench >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
nice -n 10 cmake --build build --parallel 2 --target pendrix_bench_pacing >/dev/null

wine_fresh_prefix "$repo/build-windows/wineprefix-bench"

inner() {
    set -o pipefail
    wine wineboot --init >/dev/null 2>&1 || return 1
    wineserver -p
    echo "== Linux"
    QT_QPA_PLATFORM=xcb build/pendrix_bench_pacing "$runs" ${trace:+"$trace"} || return 1
    echo
    echo "== Windows, under $(wine --version)"
    # Wine hands QT_ variables to Windows programs only as WINEQT_ ones, so no host setting leaks in.
    wine build-windows/pendrix_bench_pacing.exe "$runs" ${trace:+"$trace"} </dev/null | tr -d '\r'
}
export -f inner
export runs trace
status=0
tests/with-xvfb.sh dbus-run-session -- bash -c inner || status=$?
wineserver -k 2>/dev/null || true
exit $status
