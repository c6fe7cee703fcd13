#!/usr/bin/env bash
# Installs the Debian packages that building, playing or testing needs, and only those missing.
# Usage: scripts/deps.sh run|test
set -euo pipefail

packages=(g++ make cmake qt6-base-dev qt6-base-private-dev libboost-dev fonts-ipafont-gothic)
packages+=(pkg-config libxcb1-dev) # the game asks the X server whether it answers before Qt tries it
packages+=(fonts-noto-cjk python3-fonttools) # the built-in face is cut from Noto Sans Mono CJK JP
if [ "${1:-run}" = test ]; then
    packages+=(xvfb xdotool openbox x11-utils wmctrl faketime
               appstream desktop-file-utils clang libclang-rt-dev)
    packages+=(x11-xserver-utils) # xrdb sets the screen density in the scale test, xset the key repeat
    packages+=(x11-xkb-utils) # setxkbmap: keyboard layouts
    packages+=(dbus-daemon valgrind) # start-up benchmark: a desktop's session bus, instruction counts
    packages+=(weston qt6-wayland) # the game on a Wayland-only desktop
    packages+=(at-spi2-core python3-pyatspi dbus) # the game as a screen reader reads it
    packages+=(python3) # the docs checked against the tree
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
