#!/usr/bin/env bash
# Builds Pendrix and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=OFF >/dev/null
cmake --build build --target Pendrix -j"$(nproc)"
exec build/Pendrix
