#!/usr/bin/env bash
# Runs ./scripts/demo as a newcomer without a display would: it must say so, scan the five simulated device
# servers inside the private test network, list them, say how to see the window, and leave nothing running.
#   demo_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    VARO_SKIP_BUILD=1 VARO_BUILD_DIR="$build_dir" VARO_DEMO_PIDNS_FILE="$work/pidns" \
    "$source_dir/scripts/demo" >"$work/out" 2>"$work/messages" || {
    echo "FAIL: the demo ended with an error"; cat "$work/messages" "$work/out"; exit 1; }

fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/out"; echo "--- messages:"; cat "$work/messages"; exit 1; }

grep -q "there is no display here" "$work/messages" || fail "the demo did not say that there is no display"
for device in "198.18.0.10 Line 1/Press" "198.18.0.11 Line 1/Welder" "198.18.0.12 Store/Scale" \
              "198.18.0.13 Office/Printer" "198.18.0.14 Yard/Gate"; do
    ip=${device%% *}
    names=${device#* }
    grep -qE "^ +${ip//./\\.} +${names} +[0-9.]+$" "$work/out" || fail "the scan did not list $device"
done
[ "$(grep -cE '^ +198\.18\.' "$work/out")" -eq 5 ] || fail "the scan listed other devices"
grep -q "ssh -X" "$work/out" || fail "the demo did not say how to see the window"
[ "$(grep -c '^  ST,GS,+001\.25kg$' "$work/out")" -ge 2 ] || fail "varo term did not show the scale's readings"

[ -s "$work/pidns" ] || fail "the demo did not name its simulators' process namespace"
namespace=$(cat "$work/pidns")
for process in /proc/[0-9]*; do
    if [ "$(readlink "$process/ns/pid" 2>/dev/null)" = "$namespace" ]; then
        echo "FAIL: process ${process#/proc/} of the demo is still running after it"; exit 1
    fi
done
echo "PASS: no display said, five devices listed, the scale's readings shown, how to see the window told; nothing left running"
