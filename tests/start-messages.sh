#!/usr/bin/env bash
# What the game prints when it starts. Without a display, or with one that does not answer, it
# says so in one line and exits 1; on a display that answers, X11 or Wayland alone, it says
# nothing. Usage: start-messages.sh PENDRIX
set -u
game=$1
here=$(cd "$(dirname "$0")" && pwd)
failed=0

check() # name, expected exit code, expected text ("" for none), then the output and exit code
{
    local name=$1 want_rc=$2 want=$3 out=$4 rc=$5
    if [ "$rc" -ne "$want_rc" ]; then
        echo "FAIL $name: exit code $rc, expected $want_rc"; failed=1
    elif [ -z "$want" ] && [ -n "$out" ]; then
        echo "FAIL $name: printed something:"; echo "$out"; failed=1
    elif [ -n "$want" ] && { [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || [[ $out != *"$want"* ]]; }; then
        echo "FAIL $name: expected one line with \"$want\", got:"; echo "$out"; failed=1
    else
        echo "PASS $name${out:+: $out}"
    fi
}

no_display() # name, expected line, then the environment to start the game in
{
    local name=$1 want=$2; shift 2
    local out rc
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 30 "$game" 2>&1)
    rc=$?
    check "$name" 1 "$want" "$out" "$rc"
}

# An X display number with no server behind it, and a runtime folder with no Wayland socket.
number=77
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT

no_display "no display at all" "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
no_display "an X display that does not answer" \
    "no display found (DISPLAY :$number does not answer)." DISPLAY=:$number
no_display "a Wayland display that does not answer" \
    "no display found (WAYLAND_DISPLAY wayland-9 does not answer)." XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-9
no_display "neither answers" \
    "no display found (DISPLAY :$number does not answer, WAYLAND_DISPLAY wayland-9 does not answer)." \
    DISPLAY=:$number XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-9

# A display that answers: the game runs until it is ended, and what it printed meanwhile is kept.
quiet_start() # name, wrapper script, extra env
{
    local name=$1 wrapper=$2; shift 2
    local log=$runtime/$RANDOM.log
    "$here/$wrapper" bash -c '
        log=$1; shift
        env -u QT_QPA_PLATFORM "$@" >"$log" 2>&1 & game=$!
        # Long enough to open its window and play the start of the first bet phase.
        sleep 4
        kill -0 "$game" 2>/dev/null && { kill "$game"; wait "$game"; exit 0; }
        wait "$game"' quiet "$log" "$@" "$game"
    local rc=$?
    check "$name" 0 "" "$(cat "$log")" "$rc"
}
quiet_start "an X11 display that answers" with-xvfb.sh
quiet_start "a Wayland display alone" with-weston.sh -u DISPLAY
exit $failed
