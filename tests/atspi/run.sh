#!/usr/bin/env bash
# Starts the game with Qt's AT-SPI bridge on a private session bus and reads it as a screen
# reader would. Run on a display: tests/with-xvfb.sh tests/atspi/run.sh <game>
set -u
game=${1:?usage: run.sh <game executable>}
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$game" "$dir/Pendrix"
exec dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$1/Pendrix" &
    game=$!
    # The Debian interpreter, where python3-pyatspi installs its module.
    /usr/bin/python3 "$2/read_tree.py"
    status=$?
    kill $game $launcher 2>/dev/null
    wait 2>/dev/null
    exit $status
' run "$dir" "$here"
