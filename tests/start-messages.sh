#!/usr/bin/env bash
# What the game prints when it starts. Without a display it can use (none, one that is not there,
# one that never answers, refuses the client or lacks the screen asked for) it says so in one line
# and exits 1; when the platform list, or Qt's -platform and -display arguments, lead to a display
# that answers, or to none needed, it says nothing. Usage: start-messages.sh PENDRIX
# The games' commands are quoted here and expanded later, inside the display's wrapper.
# shellcheck disable=SC2016
set -u
game=$1
here=$(cd "$(dirname "$0")" && pwd)
failed=0

check() # name, expected exit code, expected text (a pattern; "" for none), then the output and exit code
{
    local name=$1 want_rc=$2 want=$3 out=$4 rc=$5
    if [ "$rc" -ne "$want_rc" ]; then
        echo "FAIL $name: exit code $rc, expected $want_rc"; failed=1
        [ -n "$out" ] && echo "$out"
    elif [ -z "$want" ] && [ -n "$out" ]; then
        echo "FAIL $name: printed something:"; echo "$out"; failed=1
    elif [ -n "$want" ] && { [ "$(printf '%s\n' "$out" | wc -l)" -ne 1 ] || [[ $out != *$want* ]]; }; then
        echo "FAIL $name: expected one line with \"$want\", got:"; echo "$out"; failed=1
    else
        echo "PASS $name${out:+: $out}"
    fi
}

# Starts the game with a command, which bash runs inside the wrapper (with-xvfb.sh, with-weston.sh
# or none) with $game set, from an environment naming no display or platform. A game expected to
# fail must end by itself; one expected to start runs until it is ended, and all it printed
# meanwhile is kept.
play() # name, expected problem (a pattern; "" when it starts), wrapper ("" for none), command
{
    local name=$1 want=$2 wrapper=$3 command=$4 log=$runtime/$RANDOM.log rc
    local -a wrap=()
    [ -n "$wrapper" ] && wrap=("$here/$wrapper")
    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u QT_QPA_PLATFORM "${wrap[@]}" bash -c '
        command=$1 log=$2 starts=$3
        if [ "$starts" = no ]; then
            eval "timeout 30 $command" >"$log" 2>&1
            exit
        fi
        # Running is not enough: a game waiting on a display that never answers runs too.
        shown() {
            if [ -n "${WESTON_PROTO_LOG:-}" ]; then
                grep -q "set_title(\"Pendrix" "$WESTON_PROTO_LOG"
            elif [ -n "${DISPLAY:-}" ]; then
                xdotool search --all --onlyvisible --pid "$game_pid" --name "^Pendrix" >/dev/null
            fi # offscreen there is nothing to see
        }
        eval "exec $command" >"$log" 2>&1 & game_pid=$!
        for _ in $(seq 300); do
            kill -0 "$game_pid" 2>/dev/null && ! shown || break
            sleep 0.1
        done
        # Then long enough to play the start of the first bet phase.
        sleep 3
        if ! kill -0 "$game_pid" 2>/dev/null; then
            wait "$game_pid"
            exit
        fi
        shown || echo "(no window came)" >>"$log"
        kill "$game_pid"
        wait "$game_pid"
        exit 0' play "$command" "$log" "$([ -z "$want" ] && echo yes || echo no)"
    rc=$?
    check "$name" "$([ -z "$want" ] && echo 0 || echo 1)" "${want:+no display found ($want).}" "$(cat "$log")" "$rc"
}

runtime=$(mktemp -d)
chmod 700 "$runtime"
claimed=() servers=()
trap 'kill "${servers[@]}" 2>/dev/null; wait 2>/dev/null; rm -f "${claimed[@]}"; rm -rf "$runtime"' EXIT

# An X display number of the test's own, in the named variable: its lock file keeps an X server
# from starting there.
claim_display()
{
    local n=77
    until [ ! -e "/tmp/.X11-unix/X$n" ] && (set -C; printf '%10d\n' $$ >"/tmp/.X$n-lock") 2>/dev/null; do
        n=$((n + 1))
    done
    claimed+=("/tmp/.X$n-lock")
    printf -v "$1" %s "$n"
}

# A socket at this path that accepts every connection and never says a word.
silent_socket()
{
    python3 -c '
import os, socket, sys
server = socket.socket(socket.AF_UNIX)
server.bind(sys.argv[1])
server.listen(16)
held = []
while True:
    held.append(server.accept())' "$1" &
    servers+=($!)
    claimed+=("$1")
    for _ in $(seq 100); do [ -S "$1" ] && return; sleep 0.1; done
    echo "start-messages: the silent socket $1 did not open" >&2
}

# An X display on "another machine" (TCP on this one) that accepts every connection and never
# says a word: the one kind asked in a child process, whose connection itself could hang.
silent_tcp()
{
    python3 -c '
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(16)
print(flush=True)
held = []
while True:
    held.append(server.accept())' "$1" >"$runtime/tcp-ready" &
    servers+=($!)
    for _ in $(seq 100); do [ -s "$runtime/tcp-ready" ] && return; sleep 0.1; done
    echo "start-messages: the silent TCP display on port $1 did not open" >&2
}

# An X server that admits only holders of its cookie, which the game is not given.
refusing_server()
{
    local cookie=$runtime/cookie fifo=$runtime/displayfd
    # One MIT-MAGIC-COOKIE-1 for any address and display, as an Xauthority file holds it.
    { printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10'; head -c 16 /dev/urandom; } >"$cookie"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -auth "$cookie" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    servers+=($!)
    read -r -t 30 refusing <"$fifo" || echo "start-messages: the refusing Xvfb did not start" >&2
}

claim_display missing
claim_display silent
# Where X servers put their sockets, made as they make it.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
silent_socket "/tmp/.X11-unix/X$silent"
silent_socket "$runtime/silent-0"
silent_tcp $((6000 + silent))
refusing=
refusing_server
export game runtime missing silent refusing

play "no display at all" "neither DISPLAY nor WAYLAND_DISPLAY is set" "" \
    '"$game"'
play "an X display that is not there" "DISPLAY :$missing does not answer" "" \
    'env DISPLAY=:$missing "$game"'
play "a Wayland display that is not there" "WAYLAND_DISPLAY wayland-9 does not answer" "" \
    'env XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-9 "$game"'
play "neither is there" "DISPLAY :$missing does not answer, WAYLAND_DISPLAY wayland-9 does not answer" "" \
    'env DISPLAY=:$missing XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-9 "$game"'
play "an X display that accepts and never answers" "DISPLAY :$silent does not answer" "" \
    'env DISPLAY=:$silent "$game"'
play "an X display of another machine that accepts and never answers" "DISPLAY 127.0.0.1:$silent does not answer" "" \
    'env DISPLAY=127.0.0.1:$silent "$game"'
play "a Wayland display that accepts and never answers" "WAYLAND_DISPLAY silent-0 does not answer" "" \
    'env XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=silent-0 "$game"'
play "an X server that refuses the client" \
    "DISPLAY :$refusing refused the connection: Authorization required, but no authorization protocol specified" "" \
    'env XAUTHORITY="$runtime/none" DISPLAY=:$refusing "$game"'
play "a screen the X display does not have" "DISPLAY :*.1 has no screen 1" with-xvfb.sh \
    'env DISPLAY="$DISPLAY.1" "$game"'
# Each display of a list is named in the list's order; the argument is read before the variable.
play "a list none of whose displays answers" \
    "WAYLAND_DISPLAY silent-0 does not answer, -display :$silent does not answer" "" \
    'env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=silent-0 DISPLAY=:$missing \
        "$game" -platform "wayland;xcb" -display :$silent'

play "an X11 display that answers" "" with-xvfb.sh \
    '"$game"'
play "a Wayland display alone" "" with-weston.sh \
    '"$game"'
play "wayland;xcb where only X11 answers" "" with-xvfb.sh \
    'env QT_QPA_PLATFORM="wayland;xcb" XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=silent-0 "$game"'
play "xcb;wayland where only Wayland answers" "" with-weston.sh \
    'env QT_QPA_PLATFORM="xcb;wayland" DISPLAY=:$missing "$game"'
play "-platform and -display, with neither variable naming a display that answers" "" with-xvfb.sh \
    'env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=silent-0 XDG_RUNTIME_DIR="$runtime" \
        "$game" -platform "wayland;xcb" -display "$DISPLAY"'
play "-platform offscreen with no display at all" "" "" \
    '"$game" -platform offscreen'
exit $failed
