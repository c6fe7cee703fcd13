#!/usr/bin/env bash
# Builds the browser game (scripts/web-build.sh) and plays it in Debian's headless Chromium,
# driven through the DevTools protocol (tests/web/check.py): the first screen against the
# desktop's, the board at fractional device pixel ratios, a round, clicks during the swaps, keys,
# the record across reloads and tabs and at a game clear, refused storage and a full quota, the
# shuffle's pace, the swaps while timers are held back after input, the swaps drawn at every speed,
# a tap, the page started without the network, a new version taking over, the manifest and its
# icons, and the request to keep the page's storage. Ends with "web-check: N passed, M failed".
# Usage: scripts/web-check.sh [test ...]    (root or sudo for apt-get and the build's chroot)
set -euo pipefail

step() { echo "== web-check: $* ($(($(date +%s) - started)) s)"; }

# Everything is in one function, so that bash has read the whole script before it runs any of it.
main() {
    local repo
    repo=$(cd "$(dirname "$0")/.." && pwd)
    cd "$repo"
    started=$(date +%s)

    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    missing=()
    for p in chromium python3-websocket; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        step "installing ${missing[*]}"
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
            install -y -qq --no-install-recommends "${missing[@]}"
    fi

    scripts/web-build.sh

    # The desktop's first screen and the places of its controls, from the desktop build.
    step "the desktop's first screen"
    scripts/deps.sh test
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
    cmake --build build -j2 --target web_reference >/dev/null
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    QT_QPA_PLATFORM=offscreen build/tests/web_reference "$work/first-screen.ppm" >"$work/places.json" 2>/dev/null

    step "playing build-web in headless Chromium"
    # Debian's python3, where python3-websocket is.
    /usr/bin/python3 tests/web/check.py build-web "$work/first-screen.ppm" "$work/places.json" "$@"
}

main "$@"
