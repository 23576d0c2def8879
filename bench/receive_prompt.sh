#!/bin/sh
# Times the receive prompt for an offer of 10,000 files and reads the memory it keeps, with the
# Qt Quick test runner and its fixture (no network, no display). Needs a build of
# larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build/default}
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_FORCE_STDERR_LOGGING=1 \
  "$build/tests/qml/larkspire_qml_tests" -input "$here/receive_prompt/tst_large_offer.qml" 2>&1 |
  sed -n 's/.*qml: //p'
