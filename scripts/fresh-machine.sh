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

fresh_env=PENDRIX_FRESH_KEEP
. "$(dirname "$0")/fresh-chroot.sh"
fresh_start "$@"
[ "${PENDRIX_FRESH_KEEP:-0}" = 1 ] && fresh_keep=keep
fresh_host_tools debootstrap:debootstrap

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f s", b - a }'; }

t0=$(now)
fresh_base_system
new_root root
t1=$(now)

git clone --quiet --no-hardlinks "$repo" "$root/root/pendrix"
head=$(git -C "$root/root/pendrix" log -1 --format='%h %s')
echo "fresh-machine: $release, $(cat "$root/etc/debian_version"), commit $head"

# In the clone inside the chroot.
in_clone() { inside "$root" "cd /root/pendrix && $1"; }

log=$cache/$release-test.log
t2=$(now)
test_rc=0
in_clone ./test.sh 2>&1 | tee "$log" || test_rc=$?
t3=$(now)

run_log=$cache/$release-run.log
in_clone ./run.sh >"$run_log" 2>&1 || true
t4=$(now)
tail -n 3 "$run_log"
run_ok=0
# ./run.sh builds, then starts the game, which finds no display in the chroot.
grep -q 'no display found' "$run_log" && [ -x "$root/root/pendrix/build/Pendrix" ] && run_ok=1

qt=$(in_clone "dpkg-query -W -f='\${Version}' qt6-base-dev" || true)
echo
echo "fresh-machine: $release (Debian $(cat "$root/etc/debian_version"), Qt $qt), commit $head"
echo "  base system:  $(seconds "$t0" "$t1")"
echo "  ./test.sh:    $(seconds "$t2" "$t3"), $(grep -E 'tests passed' "$log" | tail -n 1 || echo 'no test summary')"
echo "  ./run.sh:     $(seconds "$t3" "$t4"), $([ $run_ok = 1 ] && echo 'built, and said "no display found"' || echo FAILED)"
echo "  logs:         $log, $run_log"
[ "$test_rc" -eq 0 ] && [ $run_ok = 1 ]
