#!/usr/bin/env bash
# Runs ./scripts/demo headless far enough to see the program start inside the private test network and
# scan the five simulated device servers; then checks that nothing of the demo is left running.
#   demo_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

VARO_SKIP_BUILD=1 VARO_BUILD_DIR="$build_dir" VARO_DEMO_PIDFILE="$work/pids" \
    VARO_AUTOMATE=manager-scan QT_QPA_PLATFORM=offscreen \
    "$source_dir/scripts/demo" >"$work/found" 2>"$work/messages" || {
    echo "FAIL: the demo ended with an error"; cat "$work/messages"; exit 1; }

expected="198.18.0.10 Line 1/Press
198.18.0.11 Line 1/Welder
198.18.0.12 Store/Scale
198.18.0.13 Office/Printer
198.18.0.14 Yard/Gate"
found=$(awk -F'\t' '{ print $2 " " $3 }' "$work/found" | sort)
if [ "$found" != "$expected" ]; then
    echo "FAIL: the scan found"; cat "$work/found"; echo "expected"; echo "$expected"; exit 1
fi

[ -s "$work/pids" ] || { echo "FAIL: the demo did not name its simulators"; exit 1; }
while read -r pid; do
    if kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: simulator $pid is still running after the demo"; exit 1
    fi
done <"$work/pids"
echo "PASS: five devices found; nothing left running"
