#!/bin/sh
# Times the receive prompt for an offer of 10,000 files (or FILES) from its arrival to the
# screen and the slowest step of scrolling its list, and reads the memory it keeps, with the
# Qt Quick test runner and its fixture (no network, no display). Needs a build of
# larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/receive_prompt.sh [FILES]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build/default}
files=${1:-10000}
work=$(mktemp -d /tmp/lk-receive-prompt.XXXXXX)
trap 'rm -rf "$work"' EXIT
sed "s/readonly property int files: 10000/readonly property int files: $files/" \
  "$here/receive_prompt/tst_large_offer.qml" > "$work/tst_large_offer.qml"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_FORCE_STDERR_LOGGING=1 \
  "$build/tests/qml/larkspire_qml_tests" -input "$work/tst_large_offer.qml" 2>&1 |
  sed -n 's/.*qml: //p'
