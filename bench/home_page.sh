#!/bin/sh
# Frame times of the home page's device list with 200 devices (or COUNT): steady scrolling,
# a fling, page jumps and a list update, with the Qt Quick test runner and its fixture
# (no network). Runs under Xvfb with the default renderer when xvfb-run is there,
# offscreen with the software renderer otherwise (or with OFFSCREEN=1).
# Needs a build of larkspire_qml_tests: cmake --build --preset default --target larkspire_qml_tests
# Usage: bench/home_page.sh [COUNT]
set -eu
[ -n "${OFFSCREEN:-}" ] || export XVFB=1
exec "$(dirname "$0")/qml_bench.sh" home_page/tst_many_devices.qml devices 200 "${1:-200}"
