#!/bin/sh
# Times the receive prompt for an offer of 10,000 files (or FILES) from its arrival to the
# screen and the slowest step of scrolling its list, and reads the memory it keeps, with the
# Qt Quick test runner and its fixture (no network, no display). Needs a build of
# larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/receive_prompt.sh [FILES]
set -eu
exec "$(dirname "$0")/qml_bench.sh" receive_prompt/tst_large_offer.qml files 10000 "${1:-10000}"
