#!/usr/bin/env bash
# A large file sent from a drive that is slow to read: the sender's rate and the longest
# stall of its event loop, with the file dropped from memory before every run, so each
# piece of the body has to come from the drive. READ_MBPS throttles reads from the
# file's block device for this benchmark's processes (cgroup v1 blkio); 0 leaves the
# drive at its own speed. BEFORE_BUILD names another build whose sender takes turns with
# this one. LK_BENCH_PLAIN_BODIES=1 sends through the process instead of sendfile.
# Needs root (namespace, cgroup) and python3.
#   bench/cold_send.sh [BUILD_DIR]      MIB=128 RUNS=3 READ_MBPS=40 BEFORE_BUILD=
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/default}" && pwd)
bench_bin=$build/bench/bench_transfer
[ -x "$bench_bin" ] || { echo "build bench_transfer first ($bench_bin)"; exit 1; }
before_bin=""
[ -n "${BEFORE_BUILD:-}" ] && before_bin=$(cd "$BEFORE_BUILD" && pwd)/bench/bench_transfer
MIB=${MIB:-128}; RUNS=${RUNS:-3}; READ_MBPS=${READ_MBPS:-40}

if [ -z "${LK_BENCH_IN_NETNS:-}" ]; then
  source "$here/netns_link.sh"
  ns=lkcold$$
  group=""
  cleanup_outer() {
    ip netns del "$ns" 2>/dev/null || true
    if [ -n "$group" ]; then
      echo $$ > /sys/fs/cgroup/blkio/cgroup.procs
      rmdir "$group" 2>/dev/null || true
    fi
  }
  trap cleanup_outer EXIT
  loopback_namespace "$ns" 198.18.82.1/24
  if [ "$READ_MBPS" != 0 ]; then
    [ -d /sys/fs/cgroup/blkio ] || { echo "no cgroup v1 blkio here: run with READ_MBPS=0" >&2; exit 1; }
    group=/sys/fs/cgroup/blkio/lkcold$$
    mkdir "$group"
    device=$(findmnt -no MAJ:MIN -T /var/tmp | head -1 | tr -d ' ')
    echo "$device $((READ_MBPS * 1024 * 1024))" > "$group/blkio.throttle.read_bps_device"
    echo $$ > "$group/cgroup.procs" # and with it everything started from here on
  fi
  LK_BENCH_IN_NETNS=1 ip netns exec "$ns" "$0" "$@"
  exit $?
fi

work=$(mktemp -d /var/tmp/lkcold.XXXXXX)
recv_pid=""
cleanup() {
  [ -n "$recv_pid" ] && kill "$recv_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/recv"
dd if=/dev/urandom of="$work/big.bin" bs=1M count="$MIB" status=none
drop_from_memory() {
  python3 -c 'import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY); os.fdatasync(fd); os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)' "$1"
}

"$bench_bin" receive "$work/recv" 0 >/dev/null 2>"$work/recv.log" &
recv_pid=$!
for _ in $(seq 1 100); do grep -q READY "$work/recv.log" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's/^READY \([0-9]*\)$/\1/p' "$work/recv.log")

run() { # binary → "MB/s stall-ms"
  drop_from_memory "$work/big.bin"
  "$1" send "$port" "$work/big.bin" | sed -n 's/.*MBps=\([0-9.]*\).*max_stall_ms=\([0-9]*\).*/\1 \2/p'
  rm -rf "${work:?}/recv/"*
}
declare -a now before
for _ in $(seq 1 "$RUNS"); do
  now+=("$(run "$bench_bin" | tr ' ' '/')")
  [ -n "$before_bin" ] && before+=("$(run "$before_bin" | tr ' ' '/')")
done
echo "${MIB} MiB, reads at ${READ_MBPS} MiB/s (0: the drive's own speed); per run MB/s/longest stall ms:"
echo "this build:   ${now[*]}"
[ -n "$before_bin" ] && echo "BEFORE_BUILD: ${before[*]}"
true
