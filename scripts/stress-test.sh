#!/usr/bin/env bash
# Runs ./test.sh several times in a row while stress-ng keeps both cores busy, and prints
# pass or fail for each run. Tests that wait on fixed sleeps or short deadlines fail here.
# Usage: [STRESS_CPUS=n] scripts/stress-test.sh [runs]   (default 5 runs, 2 busy workers)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
if ! command -v stress-ng >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends stress-ng
fi
cpus=${STRESS_CPUS:-2}
stress-ng --cpu "$cpus" --quiet &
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
    grep -E '^[[:space:]]*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted)\)' "build/stress-$i.log" || true
done
echo "$((runs - failed)) of $runs runs passed under stress-ng --cpu $cpus"
[ "$failed" -eq 0 ]
