#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) in the folder given, by default
# build/fuzz, and runs every target for a fixed number of runs (FUZZ_RUNS, default 20000;
# a twentieth of that for the packet sequences) from an empty corpus plus the seeds in
# tests/fuzz/corpus/<target>/. Nothing is written into the source tree.
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${2:-$src/build/fuzz}
runs=${FUZZ_RUNS:-20000}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DLK_FUZZ_ONLY=ON >/dev/null
cmake --build "$build"
status=0
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=$(basename "$bin")
  n=$runs
  # A sequence of packets runs the whole engine through simulated minutes, a few
  # hundred times the work of one parse: fewer runs keep the test's time in line.
  [ "$name" = fuzz_mdns_sequence ] && n=$(( (runs + 19) / 20 ))
  work=$(mktemp -d)
  seeds="$src/tests/fuzz/corpus/$name"
  [ -d "$seeds" ] || seeds=""
  echo "== $name: $n runs"
  if ! "$bin" -runs="$n" -seed=1 -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" "$work" $seeds 2>"$work/log"; then
    tail -n 40 "$work/log"
    status=1
  else
    tail -n 1 "$work/log"
  fi
  rm -rf "$work"
done
exit $status
