# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Wine for scripts/windows-check.sh and scripts/windows-bench.sh, which source this file.

# Installs Debian's Wine where it is missing (apt-get, as root or through sudo).
wine_install() {
    local missing=() p sudo=()
    for p in wine wine64; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq --no-install-recommends "${missing[@]}"
}

# Exports a quiet Wine on a prefix at $1, made afresh by the next wineboot so that no setting of
# an earlier run (a screen density, a window position) carries over.
wine_fresh_prefix() {
    export WINEPREFIX=$1
    export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
    export XDG_RUNTIME_DIR
    XDG_RUNTIME_DIR=$(dirname "$1")/xdg-runtime
    rm -rf "$WINEPREFIX"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}
