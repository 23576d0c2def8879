#!/usr/bin/env bash
# The sender's event-loop stall with the send page's progress path attached, during one big
# send (default 2 GiB) over loopback, inside a network namespace of its own. Prints the
# sender's line (max_stall_ms, progress_updates, MBps) and the receiver's. Needs root (for
# the namespace) and a build of bench_transfer.
#   bench/send_progress.sh [BUILD_DIR]        BIG_MIB=2048 RUNS=3 NETNS_PREFIX=lksend
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
bench_bin=$(cd "$build" && pwd)/bench/bench_transfer
[ -x "$bench_bin" ] || { echo "build bench_transfer first ($bench_bin)"; exit 1; }

if [ -z "${LK_BENCH_IN_NETNS:-}" ]; then
  ns=${NETNS_PREFIX:-lksend}$$
  ip netns add "$ns"
  trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
  ip -n "$ns" link set lo up
  ip netns exec "$ns" env LK_BENCH_IN_NETNS=1 "$0" "$@"
  exit $?
fi

BIG_MIB=${BIG_MIB:-2048}
RUNS=${RUNS:-3}
work=$(mktemp -d /var/tmp/lksend.XXXXXX)
recv_pid=""
cleanup() {
  [ -n "$recv_pid" ] && kill "$recv_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
head -c "$((BIG_MIB * 1024 * 1024))" /dev/urandom >"$work/big.bin"

mkdir -p "$work/recv"
"$bench_bin" receive "$work/recv" 0 >/dev/null 2>"$work/recv.log" &
recv_pid=$!
for _ in $(seq 1 100); do grep -q READY "$work/recv.log" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/^READY \([0-9]*\)$/\1/p' "$work/recv.log")
for run in $(seq 1 "$RUNS"); do
  sync
  "$bench_bin" send "$port" "$work/big.bin"
  rm -rf "$work/recv/Larkspire Duzi"
done
kill -TERM "$recv_pid"; wait "$recv_pid" 2>/dev/null || true; recv_pid=""
grep RECEIVER "$work/recv.log"
