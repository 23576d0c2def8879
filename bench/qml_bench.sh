#!/bin/sh
# Runs one of the Qt Quick bench files with the test runner and its fixture (no network),
# its size property set, and prints what it logs. Offscreen with the software renderer,
# or under Xvfb with the default renderer when XVFB=1 and xvfb-run is there.
# Needs a build of larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/qml_bench.sh FILE PROPERTY DEFAULT VALUE
#   (FILE under bench/, declaring "readonly property int PROPERTY: DEFAULT")
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build/default}
file=$1; property=$2; default=$3; value=$4
work=$(mktemp -d /tmp/lk-qml-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
input="$work/$(basename "$file")"
sed "s/readonly property int $property: $default/readonly property int $property: $value/" "$here/$file" > "$input"
runner="$build/tests/qml/larkspire_qml_tests"
if [ -n "${XVFB:-}" ] && command -v xvfb-run >/dev/null; then
  echo "Xvfb, default renderer"
  QT_QPA_PLATFORM=xcb QT_FORCE_STDERR_LOGGING=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/larkspire-bench-bus \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$runner" -input "$input" 2>&1 | sed -n 's/.*qml: //p'
else
  [ -n "${XVFB:-}" ] && echo "offscreen, software renderer"
  QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_FORCE_STDERR_LOGGING=1 \
    "$runner" -input "$input" 2>&1 | sed -n 's/.*qml: //p'
fi
