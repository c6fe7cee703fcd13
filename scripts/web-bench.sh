#!/usr/bin/env bash
# Prints the time to a playable board of the browser build (bench/web_bench.py): from the
# navigation to the board drawn and a first key taken, in Chromium and Firefox, on a first visit,
# a repeat visit and a reload, with the page served plain and precompressed; median and range of
# five of each, with the load average. Measure on a quiet machine: the figures follow the load.
# Usage: scripts/web-bench.sh [--no-build] [--engine chromium,firefox] [--runs N] [--rate MBIT]
#   --no-build  measure the page already in build-web/, as the last scripts/web-build.sh left it
#   --rate      the server sends at most this many megabits a second (default: no limit)
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
if [ "${1:-}" = --no-build ]; then
    build=0
    shift
    [ -f build-web/index.html ] || { echo "web-bench: --no-build, but build-web/ holds no page" >&2; exit 2; }
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
missing=()
for p in chromium firefox-esr python3-websocket; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$build" -eq 0 ] || scripts/web-build.sh
# Debian's python3, where python3-websocket is.
exec /usr/bin/python3 bench/web_bench.py "$@" build-web
