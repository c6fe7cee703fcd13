#!/usr/bin/env bash
# Builds the portable Windows game: one static Pendrix.exe, cross-compiled with Debian's MinGW-w64
# against a static Qt made once from Debian's own source of the host's Qt version and cached.
# Leaves build-windows/Pendrix.exe and dist/Pendrix-<version>-windows-x86_64.zip.
# Usage: scripts/windows-build.sh [--qt-only] [--tests] [--bench] [--has-qt] [--qt-archive FILE]
#                                 [--qt-archive-out FILE]
#   --qt-only             make (or check) the cached Windows Qt and stop
#   --tests               also build the offscreen unit tests and the pacing benchmark as Windows programs
#   --bench               also build the pacing benchmark as a Windows program
#   --has-qt              only say, by the exit status, whether the cached Windows Qt is there
#   --qt-archive FILE     a ready Windows Qt, qt-<version>-mingw-static.tar.xz with SHA256SUMS
#                         beside it (or PENDRIX_WINDOWS_QT_ARCHIVE=FILE): when the cache lacks the
#                         host's Qt version, it is checked and unpacked there instead of built
#   --qt-archive-out FILE write the cached Windows Qt as such an archive, add its line to the
#                         SHA256SUMS beside it, and stop (the Qt is made first if need be)
# Root (or sudo) is needed only for apt-get. Making the Windows Qt takes up to two hours on two
# cores (111 minutes on a busy shared machine); unpacking an archive of it takes under a minute.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: $0 [--qt-only] [--tests] [--bench] [--has-qt] [--qt-archive FILE] [--qt-archive-out FILE]"
qt_only=0 tests=OFF bench=0 has_qt=0 archive=${PENDRIX_WINDOWS_QT_ARCHIVE:-} archive_out=
while [ $# -gt 0 ]; do
    case $1 in
        --qt-only) qt_only=1 ;;
        --tests) tests=ON ;;
        --bench) bench=1 ;;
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
. "$repo/scripts/lib/archive.sh"
archive_tag=windows-build

# The Windows Qt is keyed by the Debian version of the host Qt it was built with: the host's moc,
# uic and rcc build for it. One that differs from the host's only in the Debian revision serves too.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
cache=${PENDRIX_WINDOWS_CACHE:-$HOME/.cache/pendrix-windows}
cached_prefix() { # the cached Qt for the host: of its own version, else the newest that fits
    local mark v
    [ -n "$qt_version" ] || return 0
    if [ -f "$cache/qt-$qt_version/.pendrix-ready" ]; then
        echo "$cache/qt-$qt_version"
        return
    fi
    for mark in "$cache"/qt-*/.pendrix-ready; do
        [ -f "$mark" ] || continue
        v=$(basename "$(dirname "$mark")")
        if qt_fits "${v#qt-}" "$qt_version"; then echo "${v#qt-}"; fi
    done | sort -V | tail -n 1 | sed "s|^|$cache/qt-|"
}
if [ "$has_qt" -eq 1 ]; then
    [ -n "$(cached_prefix)" ]
    exit
fi

# An archive names its Qt version, which must fit the host's.
check_archive() {
    [ -f "$archive" ] || archive_fail "no Windows Qt archive at $archive"
    archive_qt=$(archive_version "$archive" mingw-static) \
        || archive_fail "$archive is not named qt-<version>-mingw-static.tar.xz"
    archive_check_version "$archive" "$archive_qt" "$qt_version"
}
# Refuse a wrong archive before installing anything, where the host's Qt is known already.
[ -z "$archive" ] || [ -z "$qt_version" ] || check_archive

started=$(date +%s)
step() { echo "== windows-build: $* ($(($(date +%s) - started)) s)"; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt_install() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    step "installing ${missing[*]}"
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq --no-install-recommends "${missing[@]}"
}

"$repo/scripts/deps.sh" run
apt_install g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build zip xz-utils

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
prefix=$(cached_prefix)
if [ -z "$prefix" ] && [ -n "$archive" ]; then
    [ -n "${archive_qt:-}" ] || check_archive
    prefix=$cache/qt-$archive_qt
fi
: "${prefix:=$cache/qt-$qt_version}"
triple=x86_64-w64-mingw32

mkdir -p "$cache"
toolchain=$cache/mingw-toolchain.cmake
cat >"$toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
cmp -s "$toolchain.new" "$toolchain" 2>/dev/null && rm "$toolchain.new" || mv "$toolchain.new" "$toolchain"

build_qt() {
    local src=$cache/src-$qt_version build=$cache/build-$qt_version
    if [ ! -f "$src/.pendrix-patched" ]; then
        # apt-get source needs a deb-src entry; make one from the host's own deb822 sources.
        if ! apt-get indextargets 'Created-By: Sources' 2>/dev/null | grep -q .; then
            local f
            for f in /etc/apt/sources.list.d/*.sources; do
                [ -f "$f" ] && grep -q '^Types: deb$' "$f" || continue
                step "adding deb-src entries from $f"
                sed 's/^Types: deb$/Types: deb-src/' "$f" \
                    | "${sudo[@]}" tee "/etc/apt/sources.list.d/pendrix-src-$(basename "$f")" >/dev/null
            done
            "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
        fi
        step "fetching Debian's source of qt6-base $qt_version"
        rm -rf "$src" "$cache/dl"
        mkdir -p "$cache/dl"
        (cd "$cache/dl" && apt-get source --download-only "qt6-base=$qt_version" \
            && dpkg-source -x ./*.dsc "$src")
        rm -rf "$cache/dl"
        # Without Direct2D there is no DirectWrite font database to link; fall back to GDI's.
        local f=$src/src/plugins/platforms/windows/qwindowsintegration.cpp
        sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' "$f"
        [ "$(grep -c '^#if QT_CONFIG(directwrite3) && QT_CONFIG(direct2d)$' "$f")" -ge 2 ] \
            || { echo "windows-build: the DirectWrite guard no longer applies to $f" >&2; exit 1; }
        touch "$src/.pendrix-patched"
    fi

    step "configuring the static Windows Qt (log: $cache/qt-build.log)"
    rm -rf "$build" "$prefix"
    mkdir -p "$build"
    (cd "$build" && "$src/configure" -prefix "$prefix" -release -static \
        -xplatform win32-g++ -qt-host-path /usr \
        -nomake examples -nomake tests \
        -no-opengl -no-dbus -no-feature-vulkan -no-feature-direct2d -no-feature-tabletevent \
        -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-xml \
        -no-feature-concurrent -no-feature-style-windowsvista \
        -no-feature-jpeg -no-feature-gif -no-feature-ico \
        -qt-zlib -qt-pcre -qt-harfbuzz -qt-freetype -qt-libpng \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$cache/qt-build.log" 2>&1 \
        || { tail -40 "$cache/qt-build.log" >&2; exit 1; }
    step "building the static Windows Qt (up to two hours on two cores)"
    nice -n 10 cmake --build "$build" --parallel 2 >>"$cache/qt-build.log" 2>&1 \
        || { tail -40 "$cache/qt-build.log" >&2; exit 1; }
    cmake --install "$build" >>"$cache/qt-build.log" 2>&1 || { tail -40 "$cache/qt-build.log" >&2; exit 1; }
    rm -rf "$build"
    touch "$prefix/.pendrix-ready"
    step "Windows Qt installed in $prefix ($(du -sh "$prefix" | cut -f1))"
}

unpack_qt() {
    archive_check_sum "$archive"
    step "unpacking the Windows Qt $archive_qt from $archive"
    archive_unpack "$archive" "qt-$archive_qt" "$prefix"
}

# Writes the cached Qt under the name of the version it was built from.
write_archive() {
    local name
    name=$(basename "$prefix")-mingw-static.tar.xz
    [ "$(basename "$archive_out")" = "$name" ] || archive_fail "the archive of this Qt must be named $name"
    archive_write "$cache" "$(basename "$prefix")" "$archive_out"
}

if [ -f "$prefix/.pendrix-ready" ]; then
    step "using the cached Windows Qt in $prefix"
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

# Debian's Boost headers sit in /usr/include, which the cross build does not search; a folder
# holding only a link to them lends the game the header-only parts it uses.
mkdir -p "$cache/boost-include"
ln -sfn /usr/include/boost "$cache/boost-include/boost"

build=$repo/build-windows
step "building Pendrix.exe in $build"
cmake -S "$repo" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DPENDRIX_TESTS=$([ $bench -eq 1 ] && echo ON || echo $tests) \
    -DBoost_INCLUDE_DIR="$cache/boost-include" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$repo/tests/windows/wine-test.sh" >/dev/null
targets=()
[ "$bench" -eq 1 ] && [ "$tests" = OFF ] && targets=(--target Pendrix pendrix_bench_pacing)
nice -n 10 cmake --build "$build" --parallel 2 "${targets[@]}"

version=$(sed -n 's/^project(Pendrix VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
zip=$repo/dist/Pendrix-$version-windows-x86_64.zip
stage=$build/zip
rm -rf "$stage" && mkdir -p "$stage" "$repo/dist"
$triple-strip -o "$stage/Pendrix.exe" "$build/Pendrix.exe"
cp "$repo/LICENSE" "$stage/LICENSE"
# Notepad on older Windows shows a text file right only with CR LF line ends.
sed 's/$/\r/' "$repo/res/windows/README.txt" >"$stage/README.txt"
files=(Pendrix.exe LICENSE README.txt)
# The face compiled into Pendrix.exe comes with its licence, the SIL Open Font License.
if [ -f "$build/face/LICENSE-font.txt" ]; then
    sed 's/$/\r/' "$build/face/LICENSE-font.txt" >"$stage/LICENSE-font.txt"
    files+=(LICENSE-font.txt)
fi
rm -f "$zip"
(cd "$stage" && zip -q -X "$zip" "${files[@]}")
step "made $zip ($(du -k "$stage/Pendrix.exe" | cut -f1) KB Pendrix.exe)"
