#!/usr/bin/env bash
# Runs ./test.sh several times in a row while stress-ng keeps both cores busy, and prints
# pass or fail for each run. Tests that wait on fixed sleeps or short deadlines fail here.
# Usage: scripts/stress-test.sh [runs]   (default 5)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
if ! command -v stress-ng >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends stress-ng
fi
stress-ng --cpu 2 --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null' EXIT
mkdir -p build
failed=0
for ((i = 1; i <= runs; i++)); do
    start=$SECONDS
    if ./test.sh >"build/stress-$i.log" 2>&1; then
        result=pass
    else
        result=FAIL
        failed=$((failed + 1))
    fi
    echo "run $i of $runs: $result in $((SECONDS - start)) s, $(grep -E 'tests passed' "build/stress-$i.log" | tail -n 1) (log: build/stress-$i.log)"
done
echo "$((runs - failed)) of $runs runs passed under stress-ng --cpu 2"
[ "$failed" -eq 0 ]
