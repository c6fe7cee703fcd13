#!/usr/bin/env bash
# Instructions each program executes up to its first paint, counted by callgrind: exact and
# independent of the machine's load. The first paint is the first call of QBackingStore::flush,
# which Qt makes once the window is exposed and painted; callgrind dumps its counts on entry
# and the program is then stopped, so the program itself needs no hook.
# Usage: bench/instructions.sh <name>=<program>...   (the first one is compared with the others)
set -euo pipefail
declare -a names counts
for arg; do
    name=${arg%%=*} program=${arg#*=}
    dir=$(mktemp -d)
    cp "$program" "$dir/program"
    (cd "$dir" && exec valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
        --dump-before='QBackingStore::flush*' ./program >/dev/null 2>"$dir/valgrind.log") &
    pid=$!
    for _ in $(seq 1200); do
        grep -qs '^totals:' "$dir/callgrind.out.1" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.25
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    count=$(awk '/^totals:/ { print $2 }' "$dir/callgrind.out.1" 2>/dev/null || true)
    if [ -z "$count" ]; then
        echo "instructions: $name reached no first paint under callgrind; its log:" >&2
        cat "$dir/valgrind.log" >&2
        exit 1
    fi
    rm -rf "$dir"
    names+=("$name") counts+=("$count")
done
printf "Instructions to the first paint (callgrind)\n%-24s %16s %16s\n" program instructions "${names[0]} / this"
for i in "${!names[@]}"; do
    awk -v n="${names[$i]}" -v c="${counts[$i]}" -v g="${counts[0]}" \
        'BEGIN { printf "%-24s %16.0f %16.2f\n", n, c, g / c }'
done
