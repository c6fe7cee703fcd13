#!/usr/bin/env bash
# Fuzzes the record file's reader, writer and integer rule with libFuzzer.
# Usage: scripts/fuzz.sh [seconds]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh test
cmake -S . -B build-fuzz -DPENDRIX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_profile -j"$(nproc)"
mkdir -p build-fuzz/corpus
build-fuzz/tests/fuzz/fuzz_profile -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    build-fuzz/corpus tests/fuzz/seeds
