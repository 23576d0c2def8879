#!/bin/sh
# Times the transfers page over a history of 10,000 records (or RECORDS): its creation and
# first frame, the slowest scroll step and the slowest progress update of a running record,
# with the Qt Quick test runner and its fixture (no network, no display). Needs a build of
# larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/transfers_page.sh [RECORDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$here/../build/default}
records=${1:-10000}
work=$(mktemp -d /tmp/lk-transfers-page.XXXXXX)
trap 'rm -rf "$work"' EXIT
sed "s/readonly property int records: 10000/readonly property int records: $records/" \
  "$here/transfers_page/tst_many_transfers.qml" > "$work/tst_many_transfers.qml"
QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software QT_FORCE_STDERR_LOGGING=1 \
  "$build/tests/qml/larkspire_qml_tests" -input "$work/tst_many_transfers.qml" 2>&1 |
  sed -n 's/.*qml: //p'
