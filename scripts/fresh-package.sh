#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tries the Debian package as a player on a fresh minimal Debian would meet it. In one fresh
# chroot it clones this repository's committed HEAD and runs scripts/package-deb.sh, then
# lintian. In a second fresh chroot it installs the package with apt-get, checks that no
# compiler and no -dev package came with it, starts the game from its desktop entry's Exec as a
# normal user on a private Xvfb with openbox (run on this machine), plays one round with
# xdotool, closes the window, finds the record in that user's data folder, and purges the
# package, checking that none of its files stays.
# Needs root (it re-runs itself with sudo) and network access to the Debian archive.
# Shares its cache with scripts/fresh-machine.sh: ${PENDRIX_FRESH_CACHE:-~/.cache/pendrix-fresh}.
# Logs, the package, screenshots and a summary go to <cache>/<release>-package/; the package is
# also kept as <cache>/<release>-<package file>. PENDRIX_FRESH_DEB=<file> skips the build chroot
# and lintian and tries that package instead.
# Usage: scripts/fresh-package.sh bookworm|trixie
set -euo pipefail

fresh_env=PENDRIX_FRESH_DEB
. "$(dirname "$0")/fresh-chroot.sh"
fresh_start "$@"
given_deb=${PENDRIX_FRESH_DEB:+$(realpath "$PENDRIX_FRESH_DEB")}
out=$cache/$release-package
rm -rf "$out"
mkdir -p "$out"

fresh_host_tools debootstrap:debootstrap Xvfb:xvfb openbox:openbox xdotool:xdotool wmctrl:wmctrl xprop:x11-utils python3:python3

helpers=()
fresh_cleanup_more() {
    for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
}
say() { echo "fresh-package: $*"; }
now() { date +%s; }

fresh_base_system
apt_get="apt-get -o DPkg::Lock::Timeout=600"

# 1. Build the package in one fresh chroot.
t0=$(now)
lintian_rc=0
lintian_version=skipped
if [ -n "$given_deb" ]; then
    head="none: $given_deb given"
    deb=$(basename "$given_deb")
    cp "$given_deb" "$out/"
    : >"$out/lintian.txt"
else
    new_root build
    build=$root
    git clone --quiet --no-hardlinks "$repo" "$build/root/pendrix"
    head=$(git -C "$build/root/pendrix" log -1 --format='%h %s')
    say "$release ($(cat "$build/etc/debian_version")), commit $head: building the package"
    inside "$build" "cd /root/pendrix && scripts/package-deb.sh" >"$out/build.log" 2>&1 \
        || { tail -n 30 "$out/build.log"; say "the package did not build"; exit 1; }
    deb_path=$(tail -n 1 "$out/build.log")
    deb=$(basename "$deb_path")
    cp "$build/root/pendrix/$deb_path" "$out/"
    say "lintian"
    inside "$build" "$apt_get install -y -qq --no-install-recommends lintian >/dev/null" >/dev/null 2>&1
    inside "$build" "cd /root/pendrix && lintian -I --pedantic $deb_path" >"$out/lintian.txt" 2>&1 || lintian_rc=$?
    lintian_version=$(inside "$build" "dpkg-query -W -f='\${Version}' lintian")
    drop_root "$build"
    cp "$out/$deb" "$cache/$release-$deb"
fi
t1=$(now)

# 2. Install it in another fresh chroot.
new_root play
play=$root
say "installing $deb in a fresh $release"
inside "$play" "dpkg-query -W -f='\${Package}\n' | sort" >"$out/packages-before.txt"
cp "$out/$deb" "$play/tmp/"
inside "$play" "$apt_get update -qq && $apt_get install -s --no-install-recommends /tmp/$deb" >"$out/install-without-recommends.log" 2>&1
inside "$play" "$apt_get install -y /tmp/$deb" >"$out/install.log" 2>&1 \
    || { tail -n 30 "$out/install.log"; say "the package did not install"; exit 1; }
inside "$play" "dpkg-query -W -f='\${Package}\n' | sort" >"$out/packages-after.txt"
comm -13 "$out/packages-before.txt" "$out/packages-after.txt" >"$out/packages-brought.txt"
grep -E '^(gcc|g\+\+|cpp|clang|llvm|binutils|libgcc-[0-9]+-dev|make|cmake)([-0-9.]*|-.*)$|-dev$' \
    "$out/packages-brought.txt" >"$out/packages-unwanted.txt" || true
compiler=$(inside "$play" "command -v cc c++ gcc g++ clang 2>/dev/null" || true)
brought=$(wc -l <"$out/packages-brought.txt")
apt_space=$(grep -o 'After this operation, .* will be used' "$out/install.log" || echo '?')
brought_without=$(grep -c '^Inst ' "$out/install-without-recommends.log" || true)
# The sum of the packages' Installed-Size fields, in apt's megabytes.
installed_mb() {
    inside "$play" "apt-cache show --no-all-versions $(paste -sd' ' -) | awk '/^Installed-Size:/ { s += \$2 } END { printf \"%.0f MB\", s * 1024 / 1e6 }'"
}
size_with=$(grep -v '^pendrix$' "$out/packages-brought.txt" | installed_mb)
size_without=$(awk '/^Inst / && $2 != "pendrix" { print $2 }' "$out/install-without-recommends.log" | installed_mb)
installed_size=$(inside "$play" "dpkg-query -W -f='\${Installed-Size}' pendrix")
inside "$play" "dpkg -L pendrix" >"$out/package-files.txt"

# 3. Play one round as a normal user, started the way the desktop's menu starts it.
inside "$play" "useradd --create-home --shell /bin/bash player"
exec_line=$(sed -n 's/^Exec=//p' "$play/usr/share/applications/io.github.pendrix.Pendrix.desktop")
# What a terminal finds: Debian puts /usr/games on a normal user's login PATH.
on_path=$(chroot "$play" /usr/sbin/runuser -l player -c 'command -v pendrix' 2>/dev/null || echo 'not found')
mkdir -p "$out/fb"
# A display number nobody uses. Programs in other mount namespaces on this machine may run an X
# server with the same low number: they do not see our /tmp, but its abstract socket, which X
# clients try first, would take our game to their server.
number=
for n in $(shuf -i 100-999 -n 50); do
    if ! grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        number=$n
        break
    fi
done
[ -n "$number" ] || { say "no free display number"; exit 1; }
# -fbdir keeps the screen in an XWD file, from which the screenshots are taken.
Xvfb ":$number" -screen 0 800x600x24 -nolisten tcp -fbdir "$out/fb" >/dev/null 2>&1 &
helpers+=($!)
for _ in $(seq 300); do
    xprop -display ":$number" -root >/dev/null 2>&1 && break
    sleep 0.1
done
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
helpers+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
mkdir -p "$play/tmp/.X11-unix"
mnt --bind /tmp/.X11-unix "$play/tmp/.X11-unix"

# Prints a digest of the window's pixels and how many of them are the face-down cards' aqua;
# with a file name, also keeps the window as <out>/<name>.png.
look() {
    python3 - "$out/fb/Xvfb_screen0" "$area" "${1:+$out/$1.png}" <<'PY'
import hashlib, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
size, line, ncolors = header[0], header[12], header[19]
pixels = data[size + ncolors * 12:]
x, y, w, h = (int(v) for v in sys.argv[2].split(','))
# 32-bit pixels, blue first.
rows = [b''.join(pixels[r * line + px * 4: r * line + px * 4 + 3][::-1] for px in range(x, x + w))
        for r in range(y, y + h)]
aqua = sum(row[i:i + 3] == b'\x00\xff\xff' for row in rows for i in range(0, len(row), 3))
print(hashlib.md5(b''.join(rows)).hexdigest(), aqua)
if sys.argv[3]:
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    raw = b''.join(b'\0' + row for row in rows)
    open(sys.argv[3], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                                  + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY
}
aqua() { look | cut -d' ' -f2; }
# Waits until the window has looked the same for about a second and a half, 60 s at most.
settle() {
    local last= same=0 now
    for _ in $(seq 150); do
        now=$(look | cut -d' ' -f1)
        if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
        [ $same -ge 3 ] && return 0
        last=$now
        sleep 0.4
    done
    return 1
}

say "starting '$exec_line' as player"
t2=$(now)
chroot "$play" /usr/sbin/runuser -u player -- /usr/bin/env -i HOME=/home/player USER=player LOGNAME=player \
    LANG=C.UTF-8 DISPLAY=":$number" PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
    /bin/sh -c "cd && exec $exec_line" >"$out/game.log" 2>&1 &
game=$!
# A busy machine and a first start (fontconfig builds its caches) can take a while.
wid=$(timeout 180 xdotool search --sync --onlyvisible --name '^Pendrix' | head -n 1) || {
    cat "$out/game.log"
    xwininfo -root -tree | grep -v '(has no name)' | head -n 20
    ps -o pid,stat,etime,time,args --ppid "$game" || true
    say "no game window"
    exit 1
}
timeout 10 xdotool windowactivate --sync "$wid" 2>/dev/null || true
area=$(xwininfo -id "$wid" | awk -F: '/Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
                                     /Width/ { w = $2 } /Height/ { h = $2 } END { printf "%d,%d,%d,%d", x, y, w, h }')
settle
look 1-bet >/dev/null
bet_digest=$(look | cut -d' ' -f1)
xdotool key 1      # bet 1 coin
# The cards turn face down, wait 500 ms and swap for 90 frames; a key pressed meanwhile is
# dropped, so the pick waits until the board has stood still.
sleep 1
settle
look 2-pick >/dev/null
shuffled=$(aqua)
xdotool key 1      # pick the left card, which turns the cards face up
for _ in $(seq 50); do [ "$(aqua)" = 0 ] && break; sleep 0.2; done
look 3-result >/dev/null
# A hit offers a double-up once "Hit!" has shown; N declines it, and in the bet phase does nothing.
xdotool key n
sleep 3
settle
look 4-after >/dev/null
round_ok=0
[ "$shuffled" -gt 0 ] && [ "$(aqua)" = 0 ] && [ "$(look | cut -d' ' -f1)" != "$bet_digest" ] && round_ok=1
wmctrl -i -c "$wid"
game_rc=0
if timeout 30 tail --pid="$game" -f /dev/null; then
    wait "$game" || game_rc=$?
else
    game_rc=timeout
fi
t3=$(now)

# 4. The record in the player's data folder.
record=/home/player/.local/share/pendrix/Pendrix.ini
record_info=$(inside "$play" "stat -c '%U:%G %a' $record $(dirname $record) 2>/dev/null | paste -sd' '")
record_text=$(tr -d '\r' <"$play$record" 2>/dev/null | paste -sd' ' || echo missing)
beside=$(ls "$play/usr/games" | grep -v '^pendrix$' || true)

# 5. Purge, and look for anything of the package that stayed.
inside "$play" "$apt_get purge -y pendrix" >"$out/purge.log" 2>&1
leftovers=()
while read -r path; do
    [ "$path" = /. ] && continue
    [ -e "$play$path" ] || [ -L "$play$path" ] || continue
    # A folder another package also owns stays, rightly.
    [ -d "$play$path" ] && [ ! -L "$play$path" ] && inside "$play" "dpkg-query -S '$path'" >/dev/null 2>&1 && continue
    leftovers+=("$path")
done <"$out/package-files.txt"
status=$(inside "$play" "dpkg-query -W -f='\${db:Status-Abbrev}' pendrix 2>/dev/null" || echo 'unknown')
dpkg_info=$(ls "$play/var/lib/dpkg/info/" | grep '^pendrix\.' || true)
inside "$play" "$apt_get autoremove --purge -y" >"$out/autoremove.log" 2>&1
inside "$play" "dpkg-query -W -f='\${Package}\n' | sort" >"$out/packages-autoremoved.txt"
back_to_base=no
cmp -s "$out/packages-before.txt" "$out/packages-autoremoved.txt" && back_to_base=yes

ok=1
summary() {
    echo "fresh-package: $release (Debian $(cat "$play/etc/debian_version")), commit $head"
    echo "  package:        $deb, built in $((t1 - t0)) s; Installed-Size $installed_size KiB"
    echo "  depends:        $(dpkg-deb --field "$out/$deb" Depends)"
    echo "  lintian $lintian_version (exit $lintian_rc): $(grep -c '^E:' "$out/lintian.txt") errors, $(grep -c '^W:' "$out/lintian.txt") warnings"
    sed 's/^/                  /' "$out/lintian.txt"
    echo "  install:        $brought packages brought in; apt: $apt_space; $size_with besides pendrix"
    echo "                  $(paste -sd' ' "$out/packages-brought.txt")"
    echo "                  without recommended packages it would be $brought_without, $size_without besides pendrix (apt-get install -s --no-install-recommends)"
    echo "  compilers/-dev: $( [ -s "$out/packages-unwanted.txt" ] && paste -sd' ' "$out/packages-unwanted.txt" || echo none)$( [ -n "$compiler" ] && echo "; on PATH: $compiler")"
    echo "  command:        pendrix in player's login shell: $on_path"
    echo "  game:           Exec=$exec_line as player; one round played: $([ $round_ok = 1 ] && echo yes || echo NO); closed with exit $game_rc ($((t3 - t2)) s)"
    echo "  record:         $record ($record_info): $record_text"
    echo "  /usr/games:     $( [ -n "$beside" ] && echo "also holds $beside" || echo 'only pendrix')"
    echo "  purge:          status '$status'; files left: $( [ ${#leftovers[@]} -gt 0 ] && echo "${leftovers[*]}" || echo none)$( [ -n "$dpkg_info" ] && echo "; dpkg info: $dpkg_info")"
    echo "  autoremove:     back to the base system's package list: $back_to_base"
    echo "  logs:           $out"
}
[ "$lintian_rc" -eq 0 ] && ! grep -q '^E:' "$out/lintian.txt" || ok=0
[ -s "$out/packages-unwanted.txt" ] || [ -n "$compiler" ] && ok=0
[ $round_ok = 1 ] && [ "$game_rc" = 0 ] || ok=0
grep -qx 'Times=[0-9]*' <(tr -d '\r' <"$play$record" 2>/dev/null) || ok=0
[ -z "$beside" ] && [ ${#leftovers[@]} -eq 0 ] && [ -z "$dpkg_info" ] || ok=0
summary | tee "$out/summary.txt"
[ $ok = 1 ]
