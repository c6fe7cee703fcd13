#!/usr/bin/env bash
# Installs the built game into a fresh prefix, then plays it end to end under Xvfb and openbox.
# Usage: tests/e2e/run.sh <build dir> <e2e test binary>
set -euo pipefail
build=$1
binary=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
export PENDRIX_INSTALLED="$prefix/bin/pendrix"
PENDRIX_FAKETIME_LIB=$(find /usr/lib -name libfaketime.so.1 -print -quit)
export PENDRIX_FAKETIME_LIB
[ -n "$PENDRIX_FAKETIME_LIB" ] || { echo "e2e: libfaketime is missing" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
exec "$(dirname "$0")/../with-xvfb.sh" "$binary" "${@:3}"
