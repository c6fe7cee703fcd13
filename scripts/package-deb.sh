#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package dist/pendrix_<version>_<arch>.deb: the game built to keep each
# player's record in their data folder, installed in /usr/games, with Debian's hardening flags.
# Installs what building needs: scripts/deps.sh run, and dpkg-dev and file, with which CPack
# finds the libraries the game links to (dpkg-shlibdeps).
# Usage: scripts/package-deb.sh [build dir, default build-deb]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}

scripts/deps.sh run
if ! command -v dpkg-shlibdeps >/dev/null || ! command -v file >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends dpkg-dev file
fi

# The compiler and linker flags Debian builds its own packages with (fortify, stack protector, RELRO).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DPENDRIX_TESTS=OFF -DPENDRIX_RECORD_IN_DATA_FOLDER=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p dist
(cd "$build" && cpack -G DEB >/dev/null)
version=$(sed -n 's/^project(Pendrix VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
deb=dist/pendrix_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "package-deb: $deb was not made" >&2; exit 1; }
dpkg-deb --field "$deb" Package Version Installed-Size Depends
echo "$deb"
