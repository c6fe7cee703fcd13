#!/usr/bin/env bash
# Builds the game and prints its figures, measured in real windows under Xvfb inside a D-Bus
# session, as on a desktop: start-up against two yardsticks (a bare Qt 6 window, and the same
# with a label and buttons, which load the fonts as any window with text does), instructions to
# the first paint, the shuffle pacing, then the cost of saving the record, and of reading and
# saving one of 25 and 100 MiB of short lines.
# Usage: scripts/bench.sh [start-up rounds, at least 25] [shuffle runs per WaitTime]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-25}
[ "$rounds" -ge 25 ] || { echo "bench: at least 25 rounds, or the medians mean little" >&2; exit 2; }
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
cmake --build build --target Pendrix pendrix_bare_window pendrix_text_window pendrix_bench_figures \
    pendrix_bench_pacing pendrix_bench_save -j"$(nproc)" >/dev/null
mkdir -p build/xdg-runtime && chmod 700 build/xdg-runtime
export XDG_RUNTIME_DIR=$PWD/build/xdg-runtime QT_QPA_PLATFORM=xcb
session=(tests/with-xvfb.sh dbus-run-session --)
"${session[@]}" build/pendrix_bench_figures build/Pendrix build/pendrix_bare_window build/pendrix_text_window \
    "$rounds"
echo
"${session[@]}" bench/instructions.sh Pendrix=build/Pendrix "bare window=build/pendrix_bare_window" \
    "bare + label + buttons=build/pendrix_text_window"
echo
"${session[@]}" build/pendrix_bench_pacing "${2:-3}"
echo
# The record lives beside the game, so its save is measured on the build folder's disk.
build/pendrix_bench_save 300 build
