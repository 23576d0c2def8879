#!/bin/sh
# Times the transfers page over a history of 10,000 records (or RECORDS): its creation and
# first frame, the slowest scroll step and the slowest progress update of a running record,
# with the Qt Quick test runner and its fixture (no network, no display). Needs a build of
# larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/transfers_page.sh [RECORDS]
set -eu
exec "$(dirname "$0")/qml_bench.sh" transfers_page/tst_many_transfers.qml records 10000 "${1:-10000}"
