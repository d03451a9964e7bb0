#!/usr/bin/env bash
# Checks the menu entry with desktop-file-validate and the AppStream metadata with appstreamcli (pedantic
# hints included, without fetching the screenshots), and that every screenshot it names is a picture here.
#   desktop_integration_check.sh DESKTOP_FILE METAINFO.xml... SCREENSHOT.png...
set -euo pipefail
desktop=$1
shift
failed=0
out=$(desktop-file-validate "$desktop" 2>&1) || failed=1
[ -n "$out" ] && { echo "$desktop: $out"; failed=1; }
while [ $# -gt 0 ] && [[ $1 == *.xml ]]; do
    out=$(appstreamcli validate --pedantic --no-net --no-color "$1" 2>&1) || failed=1
    if grep -qE '^[EWIP]: ' <<<"$out"; then
        echo "$1:"
        echo "$out"
        failed=1
    fi
    shift
done
for picture in "$@"; do
    if ! file -b --mime-type "$picture" | grep -qx image/png; then
        echo "the metadata names $picture, which is not a PNG picture"
        failed=1
    fi
done
exit $failed
