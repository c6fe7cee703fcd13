#!/usr/bin/env bash
# Validates the metainfo as software centres read it, under appstream 0.16 (Debian 12) and 1.0
# (Debian 13). Two findings are accepted, and no other error, warning or info:
# - 1.0 warns url-homepage-missing: the project has no homepage yet;
# - 0.16 does not know the <developer> element that 1.0 asks for.
out=$(appstreamcli validate --no-net "$1" 2>&1)
rc=$?
echo "$out"
others=$(grep -E '^[EWI]: ' <<<"$out" \
    | grep -vE '^W: [^ ]+ url-homepage-missing$' | grep -vE '^I: [^ ]+ unknown-tag developer$')
[ -z "$others" ] || exit 1
# The game stakes virtual money on chance: an empty rating would say there is nothing to declare.
grep -q '<content_attribute id="money-gambling">moderate</content_attribute>' "$1" || { echo "money-gambling not declared"; exit 1; }
[ "$rc" -eq 0 ] || grep -qE '^W: [^ ]+ url-homepage-missing$' <<<"$out"
