#!/usr/bin/env bash
# Builds the browser game: Pendrix.wasm and its page, made with Debian 13's emscripten against a
# static Qt for WebAssembly built once from Debian's own source of Debian 13's Qt and cached.
# Everything is built in a Debian 13 (trixie) chroot that this script makes and keeps: Debian 12's
# emscripten is too old for Qt 6.
# Leaves build-web/ (index.html, input.js, Pendrix.js, Pendrix.wasm, qtloader.js, the service worker
# sw.js with offline.js, the manifest and its icons, the README for hosts and the licences) and
# dist/Pendrix-<version>-web.zip.
# Usage: scripts/web-build.sh [--qt-only] [--has-qt] [--qt-archive FILE] [--qt-archive-out FILE]
#   --qt-only             make (or check) the chroot and the cached web Qt and stop
#   --has-qt              only say, by the exit status, whether the cached web Qt is there
#   --qt-archive FILE     a ready web Qt, qt-<version>-wasm-static.tar.xz with SHA256SUMS beside it
#                         (or PENDRIX_WEB_QT_ARCHIVE=FILE): when the cache lacks the web Qt and the
#                         chroot's qt6-base-dev is <version>, it is checked and unpacked instead of built
#   --qt-archive-out FILE write the cached web Qt as such an archive, add its line to the SHA256SUMS
#                         beside it, and stop (the Qt is made first if need be)
# Needs root (or sudo) for apt-get and the chroot. The first run takes about 90 minutes on two cores,
# or about 10 minutes with an archive of the web Qt.
set -euo pipefail

# Everything is in one function, so that bash has read the whole script before it runs any of it.
main() {
    local repo qt_only=0 has_qt=0 usage
    repo=$(cd "$(dirname "$0")/.." && pwd)
    . "$repo/scripts/lib/archive.sh"
    archive_tag=web-build
    usage="usage: $0 [--qt-only] [--has-qt] [--qt-archive FILE] [--qt-archive-out FILE]"
    archive=${PENDRIX_WEB_QT_ARCHIVE:-} archive_out=
    while [ $# -gt 0 ]; do
        case $1 in
            --qt-only) qt_only=1 ;;
            --has-qt) has_qt=1 ;;
            --qt-archive|--qt-archive-out)
                [ $# -ge 2 ] && [ -n "$2" ] || { echo "$usage" >&2; exit 2; }
                if [ "$1" = --qt-archive ]; then archive=$2; else archive_out=$2; fi
                shift ;;
            *) echo "$usage" >&2; exit 2 ;;
        esac
        shift
    done
    [ -z "$archive" ] || archive=$(realpath -ms -- "$archive")
    [ -z "$archive_out" ] || archive_out=$(realpath -ms -- "$archive_out")

    cache=${PENDRIX_WEB_CACHE:-$HOME/.cache/pendrix-web}
    root=$cache/trixie
    # Inside the chroot.
    qt_prefix=/opt/qt-wasm
    ready=$root$qt_prefix/.pendrix-ready
    if [ "$has_qt" -eq 1 ]; then
        [ -f "$ready" ] && [ -x "$root/usr/bin/emcc" ]
        exit
    fi

    if [ "$(id -u)" -ne 0 ]; then
        exec sudo --preserve-env=PENDRIX_WEB_CACHE,PENDRIX_DEBIAN_MIRROR,PENDRIX_WEB_QT_ARCHIVE "$0" "$@"
    fi

    started=$(date +%s)
    # A wrong archive is refused before anything is installed, where its name says so.
    [ -z "$archive" ] || [ -f "$archive" ] || { echo "web-build: no web Qt archive at $archive" >&2; exit 1; }
    [ -z "$archive" ] || archive_version "$archive" wasm-static >/dev/null \
        || { echo "web-build: $archive is not named qt-<version>-wasm-static.tar.xz" >&2; exit 1; }
    mkdir -p "$cache"
    make_chroot
    mount_chroot "$repo"
    if [ -f "$ready" ]; then
        step "using the cached web Qt in $root$qt_prefix"
    elif [ -n "$archive" ]; then
        unpack_qt
    else
        build_qt
    fi
    if [ -n "$archive_out" ]; then
        write_archive
        exit 0
    fi
    [ "$qt_only" -eq 1 ] && exit 0
    build_game "$repo"
}

step() { echo "== web-build: $* ($(($(date +%s) - started)) s)"; }

# What the chroot holds; a change here makes the script install again.
chroot_packages="emscripten binaryen cmake ninja-build dpkg-dev python3 python3-fonttools
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libboost-dev fonts-noto-cjk zip gzip"

make_chroot() {
    local stamp=$root/.pendrix-packages want
    want=$(echo $chroot_packages)
    [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && return 0
    if [ ! -x "$root/usr/bin/apt-get" ]; then
        local mirror=${PENDRIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
        command -v debootstrap >/dev/null \
            || apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends debootstrap
        step "debootstrap trixie into $root from $mirror"
        rm -rf "$root"
        mkdir -p "$root"
        debootstrap --variant=minbase trixie "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 \
            || { tail -20 "$cache/debootstrap.log" >&2; exit 1; }
    fi
    # apt-get source needs the source entries beside the binary ones.
    if ! grep -qs '^deb-src ' "$root/etc/apt/sources.list"; then
        sed -n 's/^deb /deb-src /p' "$root/etc/apt/sources.list" >>"$root/etc/apt/sources.list"
    fi
    mount_chroot ""
    step "installing emscripten, the host Qt and the build tools in the chroot"
    chroot "$root" /usr/bin/env DEBIAN_FRONTEND=noninteractive /bin/bash -euc "
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends $want
    " >"$cache/chroot-install.log" 2>&1 || { tail -30 "$cache/chroot-install.log" >&2; exit 1; }
    echo "$want" >"$stamp"
}

mounted=()
unmount_chroot() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
}
trap unmount_chroot EXIT

mount_chroot() { # mount_chroot [REPO]: /proc, /sys, /dev, and the repository as /src
    [ ${#mounted[@]} -eq 0 ] || unmount_chroot
    # Mounts left by a run that was killed outright.
    awk -v r="$root/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts | sort -r | while read -r m; do
        umount -l "$m"
    done
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc" && mounted+=("$root/proc")
    mount --bind /sys "$root/sys" && mounted+=("$root/sys")
    mount --bind /dev "$root/dev" && mounted+=("$root/dev")
    if [ -n "$1" ]; then
        mkdir -p "$root/src"
        mount --bind "$1" "$root/src" && mounted+=("$root/src")
    fi
}

in_chroot() { # in_chroot SCRIPT: runs SCRIPT with bash in the chroot, emscripten set up
    chroot "$root" /usr/bin/env EMSDK=/usr/share/emscripten LC_ALL=C.UTF-8 HOME=/root /bin/bash -euc "$1"
}

fetch_qt_source() { # fetch_qt_source LOG: Debian's source of qt6-base in the chroot's /build/qt-src
    step "fetching Debian's source of qt6-base (log: $1)"
    in_chroot '
        rm -rf /build/qt-src /build/dl /build/qt-build
        mkdir -p /build/dl && cd /build/dl
        apt-get source --download-only qt6-base
        dpkg-source -x ./*.dsc /build/qt-src
        rm -rf /build/dl
    ' >"$1" 2>&1 || { tail -30 "$1" >&2; exit 1; }
}

build_qt() {
    local log=$cache/qt-build.log
    fetch_qt_source "$log"

    # The game brings its own font, which has every glyph it shows; Qt's DejaVu fonts would only
    # make the page bigger.
    local cm=$root/build/qt-src/src/plugins/platforms/wasm/CMakeLists.txt
    if grep -q 'DejaVuSans.ttf' "$cm"; then
        sed -i '/3rdparty\/wasm\/\(Vera\|DejaVuSans\|DejaVuSansMono\)\.ttf/d' "$cm"
        ! grep -q 'DejaVuSans' "$cm" || { echo "web-build: could not leave the DejaVu fonts out of $cm" >&2; exit 1; }
    fi

    step "configuring the static web Qt"
    in_chroot "
        mkdir -p /build/qt-build && cd /build/qt-build
        /build/qt-src/configure -prefix $qt_prefix -release -static -optimize-size \
            -platform wasm-emscripten -qt-host-path /usr \
            -device-option QT_EMSCRIPTEN_ASYNCIFY=1 \
            -nomake examples -nomake tests \
            -no-dbus -no-feature-sql -no-feature-network -no-feature-testlib \
            -no-feature-printsupport -no-feature-concurrent -no-feature-xml \
            -no-feature-jpeg -no-feature-gif -no-feature-ico \
            -no-feature-textmarkdownreader -no-feature-textmarkdownwriter -no-feature-textodfwriter \
            -- -G Ninja -DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    " >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
    step "building the static web Qt (70 to 90 minutes on two cores)"
    in_chroot 'nice -n 10 cmake --build /build/qt-build --parallel 2' >>"$log" 2>&1 \
        || { tail -40 "$log" >&2; exit 1; }
    in_chroot "rm -rf $qt_prefix && cmake --install /build/qt-build && rm -rf /build/qt-build" >>"$log" 2>&1 \
        || { tail -40 "$log" >&2; exit 1; }
    chroot_qt_version >"$root$qt_prefix/.pendrix-version"
    touch "$ready"
    step "web Qt installed in $root$qt_prefix ($(du -sh "$root$qt_prefix" | cut -f1))"
}

# The web Qt is built with the chroot's host Qt, and is keyed by that Qt's Debian version; one
# that differs from it only in the Debian revision serves too.
chroot_qt_version() {
    chroot "$root" dpkg-query -W -f='${Version}' qt6-base-dev
}

unpack_qt() {
    local built have
    built=$(archive_version "$archive" wasm-static)
    have=$(chroot_qt_version)
    archive_check_version "$archive" "$built" "$have"
    archive_check_sum "$archive"
    step "unpacking the web Qt $built from $archive"
    archive_unpack "$archive" qt-wasm "$root$qt_prefix"
    echo "$built" >"$root$qt_prefix/.pendrix-version"
}

# Writes the cached web Qt under the name of the version it was built from.
write_archive() {
    local name
    name=qt-$(cat "$root$qt_prefix/.pendrix-version" 2>/dev/null || chroot_qt_version)-wasm-static.tar.xz
    [ "$(basename "$archive_out")" = "$name" ] || archive_fail "the archive of this Qt must be named $name"
    archive_write "$root/opt" qt-wasm "$archive_out"
}

build_game() {
    local repo=$1 version out=$repo/build-web
    version=$(sed -n 's/^project(Pendrix VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")

    # Debian's Boost headers sit in /usr/include, which emscripten's sysroot does not search; a
    # folder holding only a link to them lends the game the header-only parts it uses.
    step "making the page's font"
    in_chroot '
        mkdir -p /build/boost-include /src/build-wasm
        ln -sfn /usr/include/boost /build/boost-include/boost
        cd /src/build-wasm
        python3 - <<"PY"
import glob
from fontTools.ttLib import TTCollection
# Every character the game can show: printable ASCII, and whatever else its sources and forms
# hold (the Japanese of the title and the error box, the circle and the cross).
text = {chr(c) for c in range(0x20, 0x7F)}
for name in glob.glob("/src/src/**/*.[ch]*", recursive=True) + glob.glob("/src/res/*.ui"):
    text |= {c for c in open(name, encoding="utf-8").read() if ord(c) >= 0xA0}
open("font-text.txt", "w", encoding="utf-8").write("".join(sorted(text)))
faces = TTCollection("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", lazy=True).fonts
number = [f["name"].getDebugName(1) for f in faces].index("Noto Sans Mono CJK JP")
open("font-number.txt", "w").write(str(number))
PY
        python3 -m fontTools.subset /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc --font-number=$(cat font-number.txt) \
            --text-file=font-text.txt --output-file=PendrixMono.new.otf --name-IDs="*" --notdef-outline
        # An unchanged face keeps its date, so that the game is not linked again for it.
        if cmp -s PendrixMono.new.otf PendrixMono.otf; then rm PendrixMono.new.otf; else mv PendrixMono.new.otf PendrixMono.otf; fi
        # The licence goes beside the face: the SIL Open Font License, as Debian gives it.
        { echo "PendrixMono.otf is Noto Sans Mono CJK JP, cut down to the characters Pendrix shows."
          echo "Copyright 2014-2021 Adobe (http://www.adobe.com/)."
          echo
          awk "prev == \"\" && \$0 == \"License: SIL-1.1\" { on = 1; next }
               on && /^ / { print; next } on { exit } { prev = \$0 }" /usr/share/doc/fonts-noto-cjk/copyright \
              | sed "s/^ //; s/^\.$//"
        } >LICENSE-font.txt
    ' || exit 1

    # The error box's icon comes from the Qt source (CMakeLists.txt says why).
    [ -f "$root/build/qt-src/src/widgets/styles/images/critical-16.png" ] || fetch_qt_source "$cache/qt-source.log"

    step "building Pendrix.wasm"
    in_chroot "
        cd /src
        $qt_prefix/bin/qt-cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
            -DQT_SKIP_AUTO_PLUGIN_INCLUSION=OFF -DPENDRIX_TESTS=OFF \
            -DBoost_INCLUDE_DIR=/build/boost-include -DPENDRIX_WEB_FONT=/src/build-wasm/PendrixMono.otf \
            -DPENDRIX_WEB_QT_SOURCE=/build/qt-src \
            >build-wasm/configure.log 2>&1 || { tail -40 build-wasm/configure.log; exit 1; }
        nice -n 10 cmake --build build-wasm --parallel 2 --target Pendrix
    " || exit 1

    rm -rf "$out" && mkdir -p "$out"
    cp "$repo/res/web/index.html" "$repo/res/web/input.js" "$repo/build-wasm/Pendrix.js" "$repo/build-wasm/Pendrix.wasm" \
        "$repo/build-wasm/qtloader.js" "$repo/build-wasm/LICENSE-font.txt" "$out/"
    cp "$repo/LICENSE" "$out/LICENSE.txt"
    # What makes it an app that plays without the network: its manifest and icons, and the service
    # worker, which is given every other file with its checksum, so that each build is a version.
    cp "$repo/res/web/offline.js" "$repo/res/web/manifest.webmanifest" "$repo/res/web/"*.png \
        "$repo/res/web/README.txt" "$out/"
    in_chroot "python3 /src/tools/stamp_service_worker.py /src/res/web/sw.js /src/build-web" >/dev/null || exit 1
    local zip=$repo/dist/Pendrix-$version-web.zip
    mkdir -p "$repo/dist" && rm -f "$zip"
    in_chroot "cd /src/build-web && zip -q -X /src/dist/$(basename "$zip") *" || exit 1
    step "made $out and $zip; sizes in bytes (raw, gzip -9):"
    local f total_raw=0 total_gz=0 raw gz
    for f in "$out"/*; do
        raw=$(stat -c %s "$f")
        gz=$(gzip -9 -c "$f" | wc -c)
        total_raw=$((total_raw + raw)) total_gz=$((total_gz + gz))
        printf '   %-22s %9d %9d\n' "$(basename "$f")" "$raw" "$gz"
    done
    printf '   %-22s %9d %9d\n' total "$total_raw" "$total_gz"
}

main "$@"; exit

