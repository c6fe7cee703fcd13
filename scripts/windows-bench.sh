#!/usr/bin/env bash
# The shuffle pacing (bench/pacing.cpp) on Linux and then as a Windows program under Wine, on the
# same Xvfb display with openbox, so the two tables compare line by line.
# Usage: scripts/windows-bench.sh [shuffle runs per WaitTime]
#   (the Windows Qt comes as for scripts/windows-build.sh, PENDRIX_WINDOWS_QT_ARCHIVE included)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
runs=${1:-3}

scripts/deps.sh test
missing=()
for p in wine wine64; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq --no-install-recommends "${missing[@]}"
fi

scripts/windows-build.sh --bench >/dev/null
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
nice -n 10 cmake --build build --parallel 2 --target pendrix_bench_pacing >/dev/null

export WINEPREFIX=$repo/build-windows/wineprefix-bench
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export XDG_RUNTIME_DIR=$repo/build-windows/xdg-runtime
rm -rf "$WINEPREFIX"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

inner() {
    set -o pipefail
    wine wineboot --init >/dev/null 2>&1 || return 1
    wineserver -p
    echo "== Linux"
    QT_QPA_PLATFORM=xcb build/pendrix_bench_pacing "$runs" || return 1
    echo
    echo "== Windows, under $(wine --version)"
    # Wine hands QT_ variables to Windows programs only as WINEQT_ ones, so no host setting leaks in.
    wine build-windows/pendrix_bench_pacing.exe "$runs" </dev/null | tr -d '\r'
}
export -f inner
export runs
status=0
tests/with-xvfb.sh dbus-run-session -- bash -c inner || status=$?
wineserver -k 2>/dev/null || true
exit $status
