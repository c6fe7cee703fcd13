#!/usr/bin/env bash
# Plays random rounds on the virtual clock under AddressSanitizer, LeakSanitizer and UBSan.
# Usage: scripts/soak.sh [rounds]   (default 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-100000}
scripts/deps.sh test
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan --target tst_soak -j"$(nproc)"
mkdir -p build-asan/xdg-runtime && chmod 700 build-asan/xdg-runtime
export XDG_RUNTIME_DIR=$PWD/build-asan/xdg-runtime
export QT_QPA_PLATFORM=offscreen
export PENDRIX_SOAK_ROUNDS=$rounds
export QTEST_FUNCTION_TIMEOUT=86400000 # a long soak outlasts QtTest's 5-minute watchdog
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-asan/tests/tst_soak
echo "soak: $rounds rounds, no sanitizer error"
