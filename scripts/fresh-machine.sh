#!/usr/bin/env bash
# Tries the README's two commands as a new user would, on a fresh minimal Debian: debootstraps
# the release into a chroot, clones this repository's committed HEAD into it, runs ./test.sh
# there, then ./run.sh, which must build and stop at "no display found". Prints the timings.
# Needs root (it re-runs itself with sudo) and network access to the Debian archive.
# The base system is cached as a tarball, and downloaded packages in a folder beside it:
# ${PENDRIX_FRESH_CACHE:-~/.cache/pendrix-fresh}. The chroot is removed afterwards unless
# PENDRIX_FRESH_KEEP=1.
# Usage: scripts/fresh-machine.sh bookworm|trixie
set -euo pipefail

release=${1:-}
case $release in
    bookworm|trixie) ;;
    *) echo "Usage: $0 bookworm|trixie" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=PENDRIX_FRESH_CACHE,PENDRIX_FRESH_KEEP,DEBIAN_MIRROR "$0" "$@"
fi

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
cache=${PENDRIX_FRESH_CACHE:-$HOME/.cache/pendrix-fresh}
tarball=$cache/$release-minbase.tgz
mkdir -p "$cache/$release-apt"

command -v debootstrap >/dev/null || {
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends debootstrap
}

root=$(mktemp -d "$cache/$release-root.XXXXXX")
mounted=()
cleanup() {
    set +e
    # Anything still running inside the chroot would hold its mounts.
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"
    done
    if [ "${PENDRIX_FRESH_KEEP:-0}" = 1 ]; then
        echo "fresh-machine: chroot kept in $root"
    elif ! findmnt -rn -o TARGET | grep -q "^$root/"; then
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
mnt() { mount "$@"; mounted+=("${@: -1}"); }

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f s", b - a }'; }

t0=$(now)
if [ ! -f "$tarball" ]; then
    echo "fresh-machine: downloading the $release base system"
    debootstrap --variant=minbase --make-tarball="$tarball.part" "$release" "$root.tarball" "$mirror"
    mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$root.tarball"
fi
debootstrap --variant=minbase --unpack-tarball="$tarball" "$release" "$root" "$mirror" >/dev/null
t1=$(now)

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

git clone --quiet --no-hardlinks "$repo" "$root/root/pendrix"
head=$(git -C "$root/root/pendrix" log -1 --format='%h %s')
echo "fresh-machine: $release, $(cat "$root/etc/debian_version"), commit $head"

inside() {
    chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd /root/pendrix && $1"
}

log=$cache/$release-test.log
t2=$(now)
test_rc=0
inside ./test.sh 2>&1 | tee "$log" || test_rc=$?
t3=$(now)

run_log=$cache/$release-run.log
inside ./run.sh >"$run_log" 2>&1 || true
t4=$(now)
tail -n 3 "$run_log"
run_ok=0
# ./run.sh builds, then starts the game, which finds no display in the chroot.
grep -q 'no display found' "$run_log" && [ -x "$root/root/pendrix/build/Pendrix" ] && run_ok=1

qt=$(inside "dpkg-query -W -f='\${Version}' qt6-base-dev" || true)
echo
echo "fresh-machine: $release (Debian $(cat "$root/etc/debian_version"), Qt $qt), commit $head"
echo "  base system:  $(seconds "$t0" "$t1")"
echo "  ./test.sh:    $(seconds "$t2" "$t3"), $(grep -E 'tests passed' "$log" | tail -n 1 || echo 'no test summary')"
echo "  ./run.sh:     $(seconds "$t3" "$t4"), $([ $run_ok = 1 ] && echo 'built, and said "no display found"' || echo FAILED)"
echo "  logs:         $log, $run_log"
[ "$test_rc" -eq 0 ] && [ $run_ok = 1 ]
