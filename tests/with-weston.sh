#!/usr/bin/env bash
# Runs a command as a client of a private headless weston, with weston's protocol log written
# to $WESTON_PROTO_LOG, then tears weston down. Needs no X server.
set -u
runtime=$(mktemp -d)  # 0700, as a Wayland runtime directory must be
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
export WAYLAND_DISPLAY=pendrix-test
export WESTON_PROTO_LOG=$runtime/proto.log
weston= debug=
cleanup()
{
    [ -n "$debug" ] && kill "$debug" 2>/dev/null
    [ -n "$weston" ] && kill "$weston" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail()
{
    echo "with-weston: $1" >&2
    [ -f "$runtime/weston.log" ] && tail -n 20 "$runtime/weston.log" >&2
    exit 1
}

# --debug offers the protocol log; --idle-time=0 keeps the output from blanking mid-test.
weston --backend=headless-backend.so --debug --idle-time=0 --socket="$WAYLAND_DISPLAY" \
    --log="$runtime/weston.log" >/dev/null 2>&1 &
weston=$!
# Desktop compositors run ahead of their clients; where allowed (root), so does this one, so
# that a busy machine delays the game rather than the compositor's record of when frames came.
renice -n -10 -p "$weston" >/dev/null 2>&1 || true
for _ in $(seq 300); do
    [ -S "$runtime/$WAYLAND_DISPLAY" ] && break
    kill -0 "$weston" 2>/dev/null || fail "weston exited at start"
    sleep 0.1
done
[ -S "$runtime/$WAYLAND_DISPLAY" ] || fail "weston did not open its socket within 30 s"

weston-debug proto >"$WESTON_PROTO_LOG" 2>/dev/null &
debug=$!
# The log is live once a client's requests show up in it; a second weston-debug is such a client.
for _ in $(seq 300); do
    weston-debug -l >/dev/null 2>&1
    grep -q ' rq ' "$WESTON_PROTO_LOG" 2>/dev/null && break
    sleep 0.1
done
grep -q ' rq ' "$WESTON_PROTO_LOG" || fail "the protocol log stayed empty for 30 s"

# A client that hangs must not hold the test run; QtTest gets time to print its stacks.
timeout -k 30 240 "$@"
