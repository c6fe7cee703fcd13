#!/usr/bin/env bash
# Cross-builds the core library and the offscreen unit tests for arm64 and runs them under
# qemu-user. Everything happens in a Debian bookworm amd64 chroot that this script makes once and
# keeps (build-arm64/chroot), with arm64 added as a foreign architecture there: installing the arm64
# Qt on the host itself would replace the host's own Qt.
# Usage: scripts/arm64-check.sh [test ...]    (needs root; the first run takes a long while)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"

# The offscreen unit tests; tst_recordfile is left out: it starts the game as a child process,
# which qemu-user does not follow into another arm64 program.
if [ $# -gt 0 ]; then tests=("$@"); else
    tests=(tst_wideuses tst_extended tst_status tst_board tst_shuffle tst_roundflow tst_hidpi tst_soak tst_keys tst_accessibility)
fi
root=${PENDRIX_ARM64_CHROOT:-$repo/build-arm64/chroot}
started=$(date +%s)

# The Debian mirror the host already uses, unless one is given.
mirror=${PENDRIX_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' \
    | awk '$2 == "bookworm" { print $1; exit }')}
[ -n "$mirror" ] || { echo "arm64-check: no bookworm mirror in the host's apt sources; set PENDRIX_DEBIAN_MIRROR" >&2; exit 1; }

# What the chroot holds; a change here makes the script set it up again.
chroot_packages="cmake make g++ g++-aarch64-linux-gnu qemu-user-static pkg-config libboost-dev libxcb1-dev"
chroot_packages+=" qt6-base-dev qt6-base-private-dev libxkbcommon-dev qt6-base-dev:arm64 qt6-base-private-dev:arm64 libxcb1-dev:arm64 fonts-ipafont-gothic"
stamp="$root/.pendrix-ready"

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
}
trap cleanup EXIT

bind() { # bind SOURCE TARGET-IN-CHROOT
    mkdir -p "$root$2"
    mount --bind "$1" "$root$2"
    mounted+=("$root$2")
}

step() { echo "== arm64-check: $* ($(($(date +%s) - started)) s)"; }

# Mounts left by a run that was killed outright: the chroot's /dev is the host's own.
awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts | sort -r | while read -r m; do
    umount -l "$m"
done

if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$chroot_packages" ]; then
    if [ ! -x "$root/usr/bin/apt-get" ]; then
        command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap
        step "debootstrap bookworm amd64 into $root from $mirror"
        rm -rf "$root"
        mkdir -p "$root"
        debootstrap --variant=minbase --arch=amd64 bookworm "$root" "$mirror"
    fi
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc" && mounted+=("$root/proc")
    bind /dev /dev
    step "installing the cross tool-chain and the arm64 Qt in the chroot"
    chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive /bin/bash -euc "
        dpkg --add-architecture arm64
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends $chroot_packages
    "
    echo "$chroot_packages" >"$stamp"
    cleanup
    mounted=()
fi

cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
bind /sys /sys
bind /dev /dev
bind "$repo" /src

# Debian's multiarch layout: the arm64 libraries and CMake packages sit under
# /usr/lib/aarch64-linux-gnu; moc, uic and rcc come from the amd64 Qt (QT_HOST_PATH).
mkdir -p "$repo/build-arm64/build"
cat >"$repo/build-arm64/aarch64.cmake" <<'EOF'
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
EOF

step "configuring and building for arm64"
chroot "$root" /bin/bash -euc "
    cd /src
    cmake -S . -B build-arm64/build -DCMAKE_TOOLCHAIN_FILE=/src/build-arm64/aarch64.cmake \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >build-arm64/configure.log \
        || { tail -40 build-arm64/configure.log; exit 1; }
    cmake --build build-arm64/build -j2 --target pendrix_core ${tests[*]}
"

# tst_extended holds the arm64 results against digests of x86-64's; with x86-64's results beside
# them, a digest that differs names the first input that differs.
reference=/src/build-arm64/x86-64-results
if [[ " ${tests[*]} " == *" tst_extended "* ]]; then
    step "building and running tst_extended for x86-64, for its results"
    chroot "$root" /usr/bin/env QT_QPA_PLATFORM=offscreen /bin/bash -euc "
        cd /src
        cmake -S . -B build-arm64/host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDRIX_TESTS=ON >build-arm64/host-configure.log \
            || { tail -40 build-arm64/host-configure.log; exit 1; }
        cmake --build build-arm64/host -j2 --target tst_extended
        rm -rf $reference && mkdir -p $reference
        PENDRIX_EXTENDED_RESULTS=$reference build-arm64/host/tests/tst_extended \
            percentagesAgreeForEveryPair circlePointsAgreeOverTheSweep >build-arm64/host-results.log \
            || { cat build-arm64/host-results.log; exit 1; }
    "
fi

step "running the tests under qemu-aarch64"
chroot "$root" /usr/bin/env QT_QPA_PLATFORM=offscreen PENDRIX_EXTENDED_REFERENCE=$reference /bin/bash -euc "
    cd /src/build-arm64/build
    status=0
    ctest -R '^($(IFS='|'; echo "${tests[*]}"))\$' --output-on-failure --timeout 1800 || status=\$?
    grep -E 'QINFO.*(arithmetic|digest)' Testing/Temporary/LastTest.log || true
    exit \$status
"
step "done"
