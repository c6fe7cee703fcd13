#!/usr/bin/env bash
# Builds the browser game (scripts/web-build.sh) and plays it in Debian's Chromium, Firefox ESR and
# WebKitGTK, and in Chromium as a phone held upright and sideways (tests/web/check.py): the first
# screen against the desktop's, the board at fractional device pixel ratios, a round, clicks during
# the swaps, keys, the record across reloads and tabs and at a game clear, refused storage and a
# full quota, the shuffle's pace, the swaps while timers are held back after input, the swaps drawn
# at every speed, a tap, the page started without the network, a new version taking over, the
# manifest and its icons, and the request to keep the page's storage. Ends with "web-check:
# chromium N passed, M failed, K skipped; firefox …", one count for each profile.
# Usage: scripts/web-check.sh [--no-build] [--engine PROFILE[,PROFILE…]] [test ...]
# Without --engine, Chromium's profiles and the other engines run side by side, each group's lines
# printed together once it ends.
#        (root or sudo for apt-get and the build's chroot)
#   --no-build  play the page already in build-web/, as the last scripts/web-build.sh left it
#   --engine    only these profiles: chromium, firefox, webkit, phone, phone-sideways
#   test ...    only these functions of tests/web/check.py, by name
set -euo pipefail

step() { echo "== web-check: $* ($(($(date +%s) - started)) s)"; }

# Everything is in one function, so that bash has read the whole script before it runs any of it.
main() {
    local repo build=1
    repo=$(cd "$(dirname "$0")/.." && pwd)
    cd "$repo"
    started=$(date +%s)
    if [ "${1:-}" = --no-build ]; then
        build=0
        shift
        if [ ! -f build-web/index.html ] || [ ! -f build-web/Pendrix.wasm ]; then
            echo "web-check: --no-build, but build-web/ holds no page; run scripts/web-build.sh" >&2
            exit 2
        fi
    fi

    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    missing=()
    # Firefox is driven through its own WebDriver BiDi, WebKit through WebKitWebDriver under Xvfb.
    for p in chromium python3-websocket firefox-esr webkit2gtk-driver xvfb; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        step "installing ${missing[*]}"
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
            install -y -qq --no-install-recommends "${missing[@]}"
    fi

    if [ "$build" -eq 1 ]; then
        scripts/web-build.sh
    else
        step "not building: the page in build-web/ as it is"
    fi

    # The desktop's first screen, the places of its controls and the shuffle's timing by the
    # game's rules, from the desktop build of the same sources.
    step "the desktop's first screen"
    scripts/deps.sh test
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
    cmake --build build -j2 --target web_reference >/dev/null
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    QT_QPA_PLATFORM=offscreen build/tests/web_reference "$work/first-screen.ppm" >"$work/places.json" 2>/dev/null

    if [ "${1:-}" = --engine ]; then
        groups=("${2:?--engine needs a list of profiles}")
        shift 2
    else
        # Most of a check's time is the game's own pauses, so two browsers share the machine well:
        # Chromium's three profiles beside Firefox and WebKit.
        groups=(chromium,phone,phone-sideways firefox,webkit)
    fi
    step "playing build-web in the browsers (${groups[*]})"
    local group status=0 pids=() logs=()
    for group in "${groups[@]}"; do
        logs+=("$work/check-${group//,/-}.log")
        # Debian's python3, where python3-websocket is.
        if [ ${#groups[@]} -eq 1 ]; then
            /usr/bin/python3 tests/web/check.py --engine "$group" build-web "$work/first-screen.ppm" \
                "$work/places.json" "$@" || status=1
        else
            /usr/bin/python3 -u tests/web/check.py --engine "$group" build-web "$work/first-screen.ppm" \
                "$work/places.json" "$@" >"${logs[-1]}" 2>&1 &
            pids+=($!)
        fi
    done
    [ ${#pids[@]} -eq 0 ] && exit "$status"
    local i summary=()
    for i in "${!pids[@]}"; do
        wait "${pids[i]}" || status=1
        # Each group's lines together, and one summary for all.
        grep -v '^web-check: ' "${logs[i]}" || true
        summary+=("$(sed -n 's/^web-check: //p' "${logs[i]}")")
        [ -n "${summary[-1]}" ] || summary[-1]="${groups[i]}: no count, the check ended early"
    done
    local joined
    joined=$(printf '%s; ' "${summary[@]}")
    echo "web-check: ${joined%; }"
    exit "$status"
}

main "$@"
