#!/usr/bin/env bash
# Builds the game and prints its figures, measured in real windows under Xvfb:
# start-up, memory and idle CPU against a bare Qt 6 window, then the shuffle pacing.
# Usage: scripts/bench.sh [start-ups] [shuffle runs per WaitTime]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >/dev/null
cmake --build build --target Pendrix pendrix_bare_window pendrix_bench_figures pendrix_bench_pacing \
    -j"$(nproc)" >/dev/null
mkdir -p build/xdg-runtime && chmod 700 build/xdg-runtime
export XDG_RUNTIME_DIR=$PWD/build/xdg-runtime QT_QPA_PLATFORM=xcb
tests/with-xvfb.sh build/pendrix_bench_figures build/Pendrix build/pendrix_bare_window "${1:-7}"
echo
tests/with-xvfb.sh build/pendrix_bench_pacing "${2:-3}"
