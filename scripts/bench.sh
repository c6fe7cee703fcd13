#!/usr/bin/env bash
# Builds the game and prints its pacing figures, measured in a real window under Xvfb.
# Usage: scripts/bench.sh [runs per WaitTime]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target pendrix_bench_pacing -j"$(nproc)" >/dev/null
QT_QPA_PLATFORM=xcb tests/with-xvfb.sh build/pendrix_bench_pacing "${1:-3}"
