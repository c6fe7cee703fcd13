#!/usr/bin/env bash
# Validates the metainfo as software centres read it. One finding is accepted: appstream 1.0
# warns url-homepage-missing, and the project has no homepage yet. Any other warning or error fails.
out=$(appstreamcli validate --no-net "$1" 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 0 ] && exit 0
others=$(grep -E '^[EW]: ' <<<"$out" | grep -vE '^W: [^ ]+ url-homepage-missing$')
[ -z "$others" ] && grep -qE '^W: [^ ]+ url-homepage-missing$' <<<"$out"
