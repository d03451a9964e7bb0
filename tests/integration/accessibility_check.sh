#!/usr/bin/env bash
# The accessibility check: every window and dialog of the program, opened with content from simulated
# devices, walked as a screen reader sees it (accessibility_walk.py). Runs inside the private test network
# (the device manager scans), on a virtual X server, with a session bus of its own that carries the
# accessibility bus:
#   accessibility_check.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2

[ "${VARO_TEST_NETWORK:-}" = 1 ] || { echo "accessibility_check: run it inside scripts/with-test-network" >&2; exit 1; }
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "accessibility_check: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "accessibility_check: python3-pyatspi is missing (scripts/setup installs it)" >&2; exit 1; }

# shellcheck source=scripts/simulators
source "$source_dir/scripts/simulators"
start_simulator --first-ip 198.18.0.10 --devices 2 --owner "Line 1" --name Press
wait_for_simulators accessibility_check

book="$simulators_work/address_book.txt"
printf 'Press\t198.18.0.10\t\r\nWelder\t198.18.0.11\t\r\n' >"$book"

# The windows keep their settings (the last IP) in a home of their own, not in the user's.
export XDG_CONFIG_HOME="$simulators_work/config" XDG_DATA_HOME="$simulators_work/data"

# What works here: a session bus of its own (dbus-run-session) starts the accessibility bus and its registry
# when the first client asks for them, and the program joins it with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (set by
# the walker). /usr/bin/python3, not the first python3 on the PATH: pyatspi is a Debian package of that one.
unset QT_QPA_PLATFORM
xvfb-run --auto-servernum --server-args="-screen 0 1366x768x24" \
    dbus-run-session -- /usr/bin/python3 "$source_dir/tests/integration/accessibility_walk.py" \
    "$build/tools/varo-accessibility-windows" 198.18.0.10 "$book"
