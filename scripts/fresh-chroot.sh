# SPDX-License-Identifier: MIT
# Fresh minimal Debian chroots for scripts/fresh-machine.sh and scripts/fresh-package.sh, which
# source this file. The base system is cached as a tarball, and downloaded packages in a folder
# beside it: ${PENDRIX_FRESH_CACHE:-~/.cache/pendrix-fresh}.

# Checks the release argument, runs the calling script again as root when it is not, keeping the
# variables named in $fresh_env, and sets release, repo, mirror, cache and tarball.
fresh_start() {
    release=${1:-}
    case $release in
        bookworm|trixie) ;;
        *) echo "Usage: $0 bookworm|trixie" >&2; exit 2 ;;
    esac
    if [ "$(id -u)" -ne 0 ]; then
        exec sudo --preserve-env="PENDRIX_FRESH_CACHE,DEBIAN_MIRROR${fresh_env:+,$fresh_env}" "$0" "$@"
    fi
    repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
    mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
    cache=${PENDRIX_FRESH_CACHE:-$HOME/.cache/pendrix-fresh}
    tarball=$cache/$release-minbase.tgz
    mkdir -p "$cache/$release-apt"
    roots=()
    mounted=()
    trap fresh_cleanup EXIT
}

# Installs what is missing of the host's tools, given as command:package.
fresh_host_tools() {
    local missing=() tool
    for tool in "$@"; do
        command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
}

# Downloads the release's base system into the cache once.
fresh_base_system() {
    [ -f "$tarball" ] && return 0
    echo "$(basename "$0" .sh): downloading the $release base system"
    debootstrap --variant=minbase --make-tarball="$tarball.part" "$release" "$tarball.root" "$mirror"
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$tarball.root"
}

mnt() { mount "$@"; mounted+=("${@: -1}"); }

# Unpacks a fresh base system into a new chroot named after $1 and sets $root to it.
new_root() {
    root=$(mktemp -d "$cache/$release-$1.XXXXXX")
    roots+=("$root")
    debootstrap --variant=minbase --unpack-tarball="$tarball" "$release" "$root" "$mirror" >/dev/null
    # mktemp's 0700 would keep a normal user out of the whole chroot.
    chmod 755 "$root"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # No services start inside the chroot.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    mnt -t proc proc "$root/proc"
    mnt -t sysfs sys "$root/sys"
    mnt --bind /dev "$root/dev"
    mnt --bind /dev/pts "$root/dev/pts"
    mnt -t tmpfs shm "$root/dev/shm"
    mnt --bind "$cache/$release-apt" "$root/var/cache/apt/archives"
}

# Runs a command as root inside the chroot $1, with a clean environment.
inside() {
    chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "$2"
}

# Ends what runs in the chroot $1 and unmounts it; removes it too unless $2 is "keep".
drop_root() {
    local root=$1 i p
    # Anything still running inside the chroot would hold its mounts.
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        case ${mounted[i]} in
            "$root"/*) umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; unset 'mounted[i]' ;;
        esac
    done
    mounted=("${mounted[@]}")
    if [ "${2:-}" = keep ]; then
        echo "$(basename "$0" .sh): chroot kept in $root"
    elif ! findmnt -rn -o TARGET | grep -q "^$root/"; then
        rm -rf --one-file-system "$root"
    fi
}

# At exit: the calling script's own fresh_cleanup_more first (helpers it started), then every chroot.
fresh_cleanup() {
    set +e
    declare -F fresh_cleanup_more >/dev/null && fresh_cleanup_more
    local root
    for root in "${roots[@]}"; do
        [ -d "$root" ] && drop_root "$root" "${fresh_keep:-}"
    done
}
