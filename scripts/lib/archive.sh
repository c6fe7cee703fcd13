# A ready Qt kept as an archive, for scripts/web-build.sh and scripts/windows-build.sh: named
# qt-<Debian version of the Qt it was built from>-<kind>.tar.xz, holding one folder, with its line
# in the SHA256SUMS beside it. Sourced; the caller sets archive_tag (what its messages begin with)
# and defines step.

archive_fail() {
    echo "$archive_tag: $*" >&2
    exit 1
}

archive_version() { # archive_version FILE KIND: the Qt version the name gives, or fails
    local name
    name=$(basename "$1")
    case $name in
        qt-*-"$2".tar.xz) name=${name#qt-}; echo "${name%-"$2".tar.xz}" ;;
        *) return 1 ;;
    esac
}

# A Debian version without its epoch and its Debian revision: 6.8.2+dfsg-9+deb13u2 is 6.8.2+dfsg.
upstream_version() {
    local v=${1#*:}
    [[ $v != *-* ]] || v=${v%-*}
    echo "$v"
}

# Whether a Qt built from Debian's qt6-base BUILT serves a host Qt of version HOST. A point release
# or security update changes only the Debian revision, which keeps the moc, uic and rcc output and
# the host tools' version the build checks; a new upstream version does not.
qt_fits() { # qt_fits BUILT HOST
    [ -n "$2" ] && { [ "$1" = "$2" ] || [ "$(upstream_version "$1")" = "$(upstream_version "$2")" ]; }
}

# Says in one line when a Qt of another Debian revision is taken; refuses one of another upstream.
archive_check_version() { # archive_check_version FILE BUILT HOST
    qt_fits "$2" "$3" \
        || archive_fail "refusing $1: it holds Qt $2, this build's host Qt is ${3:-(none)}"
    [ "$2" = "$3" ] \
        || echo "$archive_tag: taking Qt $2 for the host's Qt $3: only the Debian revision differs" >&2
}

archive_check_sum() { # archive_check_sum FILE: against its line in the SHA256SUMS beside it
    local sums name want got
    sums=$(dirname "$1")/SHA256SUMS
    name=$(basename "$1")
    want=$(awk -v n="$name" '$2 == n || $2 == "*" n { print $1 }' "$sums" 2>/dev/null || true)
    [ -n "$want" ] || archive_fail "no checksum for $name in $sums"
    step "checking $1"
    got=$(sha256sum "$1" | cut -d' ' -f1)
    [ "$got" = "$want" ] || archive_fail "$1 does not match its checksum in $sums"
}

# Unpacks beside the destination and moves the one folder into place, so that a cut-off
# unpacking never leaves a Qt that looks ready.
archive_unpack() { # archive_unpack FILE FOLDER DESTINATION
    local tmp
    tmp=$(mktemp -d "$(dirname "$3")/unpack.XXXXXX")
    tar -xJf "$1" -C "$tmp" --no-same-owner
    [ -f "$tmp/$2/.pendrix-ready" ] || { rm -rf "$tmp"; archive_fail "$1 does not hold a ready $2 folder"; }
    rm -rf "$3"
    mv "$tmp/$2" "$3"
    rm -rf "$tmp"
}

# Writes PARENT/FOLDER as OUT, in a fixed order with neutral owners and the date of its ready
# mark, and puts its line in the SHA256SUMS beside it.
archive_write() { # archive_write PARENT FOLDER OUT
    local dir name sums
    dir=$(cd "$(dirname "$3")" && pwd)
    name=$(basename "$3")
    step "writing $dir/$name"
    tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$(stat -c %Y "$1/$2/.pendrix-ready")" \
        -C "$1" -cf - "$2" | xz -T2 -9 >"$dir/$name.new"
    mv "$dir/$name.new" "$dir/$name"
    sums=$dir/SHA256SUMS
    { [ -f "$sums" ] && awk -v n="$name" '$2 != n && $2 != "*" n' "$sums"
      (cd "$dir" && sha256sum "$name"); } >"$sums.new"
    mv "$sums.new" "$sums"
    step "wrote $dir/$name ($(du -h "$dir/$name" | cut -f1)) and its line in $sums"
}
