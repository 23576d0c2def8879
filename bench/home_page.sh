#!/bin/sh
# Frame times of the home page's device list with 200 devices (or COUNT): steady scrolling,
# a fling, page jumps and a list update, with the Qt Quick test runner and its fixture
# (no network). Runs under Xvfb with the default renderer when xvfb-run is there,
# offscreen with the software renderer otherwise (or with OFFSCREEN=1).
# Needs a build of larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/home_page.sh [COUNT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build/default}
count=${1:-200}
work=$(mktemp -d /tmp/lk-home-page.XXXXXX)
trap 'rm -rf "$work"' EXIT
sed "s/readonly property int devices: 200/readonly property int devices: $count/" \
  "$here/home_page/tst_many_devices.qml" > "$work/tst_many_devices.qml"
runner="$build/tests/qml/larkspire_qml_tests"
if [ -z "${OFFSCREEN:-}" ] && command -v xvfb-run >/dev/null; then
  echo "Xvfb, default renderer"
  QT_QPA_PLATFORM=xcb QT_FORCE_STDERR_LOGGING=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/larkspire-bench-bus \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$runner" -input "$work/tst_many_devices.qml" 2>&1 | sed -n 's/.*qml: //p'
else
  echo "offscreen, software renderer"
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_FORCE_STDERR_LOGGING=1 \
    "$runner" -input "$work/tst_many_devices.qml" 2>&1 | sed -n 's/.*qml: //p'
fi
