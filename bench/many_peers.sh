#!/usr/bin/env bash
# Many peers on one link: COUNT services advertised by one process in one namespace,
# listed by a new browser in another, with the advertising process's CPU time during
# each browse. Needs root; builds nothing (build the default preset first).
# Usage: bench/many_peers.sh [count] [tries]
set -euo pipefail
cd "$(dirname "$0")/.."
count="${1:-200}"
tries="${2:-5}"
bin="build/default/bench/bench_discovery"
[ -x "$bin" ] || { echo "build first: cmake --build --preset default --target bench_discovery" >&2; exit 1; }

source bench/netns_link.sh
link_pair lkm 198.18.78

echo "$count peers on one link, $tries new browsers; goal: all listed within 2000 ms"
rc=0
ip netns exec "$nsA" env LARKSPIRE_INTERFACES="$ifA" "$bin" many "$nsB" "$ifA" "$ifB" "$count" "$tries" || rc=$?
if /usr/bin/python3 -c 'import zeroconf' 2>/dev/null; then
  echo "the same with python3-zeroconf advertising"
  ip netns exec "$nsA" env LARKSPIRE_INTERFACES="$ifA" "$bin" many "$nsB" "$ifA" "$ifB" "$count" "$tries" zeroconf 198.18.78.2 || rc=$?
fi
exit "$rc"
