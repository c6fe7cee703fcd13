#!/usr/bin/env bash
# Runs a Windows QtTest program under Wine, as CTest's emulator for the Windows build. QtTest's
# console output does not come through Wine, so its log goes to a file printed once it ends.
set -u
exe=$1
shift
: "${WINEPREFIX:=$HOME/.cache/pendrix-windows/wine}"
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=mscoree,mshtml=}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
log=$(mktemp --suffix=.txt)
trap 'rm -f "$log"' EXIT
# scripts/windows-check.sh may name the functions to run, one a line, in this file.
functions=()
[ ! -s "${PENDRIX_WINE_TEST_FUNCTIONS:-}" ] || mapfile -t functions <"$PENDRIX_WINE_TEST_FUNCTIONS"
wine "$exe" "$@" "${functions[@]}" -o "$log,txt" </dev/null
status=$?
cat "$log"
exit $status
