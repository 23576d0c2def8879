#!/usr/bin/env bash
# Discovery timings between two network namespaces joined by a veth pair: ours
# (bench_discovery) and python3-zeroconf's for the same three steps, in the same run.
# Needs root; builds nothing (build the default preset first). Usage: bench/discovery.sh [tries]
set -euo pipefail
cd "$(dirname "$0")/.."
tries="${1:-10}"
bin="build/default/bench/bench_discovery"
[ -x "$bin" ] || { echo "build first: cmake --build --preset default --target bench_discovery" >&2; exit 1; }

source bench/netns_link.sh
link_pair lkb 198.18.77

echo "discovery between two namespaces, $tries tries per step, tries > 1 s apart"
echo "goals: 1 <= 20 ms, 2 <= 900 ms, 3 <= 1050 ms (medians)"
ip netns exec "$nsA" env LARKSPIRE_INTERFACES="$ifA" "$bin" measure "$nsB" "$ifA" "$ifB" "$tries"
ip netns exec "$nsA" /usr/bin/python3 bench/zeroconf_steps.py measure 198.18.77.1 "$nsB" 198.18.77.2 "$tries"
