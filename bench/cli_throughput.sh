#!/usr/bin/env bash
# `duzi send` to `duzi receive` on loopback against the library's own throughput, same
# file, same run: bench_cli_library with send client and receive server in one process,
# and in two processes as duzi runs them. duzi send runs on a pseudo-terminal (script), so
# its progress bar is drawn. The three are run in turns, so all see the same load on a
# shared machine. Everything runs in a network namespace of its own, so discovery reaches
# nothing outside. Received files go to a tmpfs (INBOX_ROOT, default /dev/shm) so the
# disk's write-back does not decide the figures, and are deleted after each run.
# Needs root; builds nothing (build the default preset's duzi and bench_cli_library first).
# Usage: bench/cli_throughput.sh [MiB] [runs]     (default 2048 MiB, 5 runs)
set -euo pipefail
cd "$(dirname "$0")/.."
mib="${1:-2048}"; runs="${2:-5}"
duzi="$PWD/build/default/src/cli/duzi"; lib="$PWD/build/default/bench/bench_cli_library"
for bin in "$duzi" "$lib"; do [ -x "$bin" ] || { echo "build first: $bin" >&2; exit 1; }; done

ns="lkclib$$"
work="$(mktemp -d /tmp/lk-cli-bench.XXXXXX)"
inbox="$(mktemp -d "${INBOX_ROOT:-/dev/shm}/lk-cli-inbox.XXXXXX")"
receiver=""; libreceiver=""
cleanup() {
  [ -n "$receiver" ] && kill -INT "$receiver" 2>/dev/null && wait "$receiver" 2>/dev/null || true
  [ -n "$libreceiver" ] && kill "$libreceiver" 2>/dev/null && wait "$libreceiver" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work" "$inbox"
}
trap cleanup EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up multicast on
ip -n "$ns" addr add 198.18.79.1/24 dev lo
ip -n "$ns" route add 224.0.0.0/4 dev lo

file="$work/payload.bin"
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$file"
bytes=$(stat -c %s "$file")
echo "file: $bytes bytes from /dev/urandom; $runs runs each, in turns; loopback in namespace $ns; received into $inbox"

ip netns exec "$ns" "$lib" receive "$inbox/lib2" > "$work/libreceive.log" 2>&1 &
libreceiver=$!
export XDG_CONFIG_HOME="$work/config" LARKSPIRE_INTERFACES=lo
ip netns exec "$ns" "$duzi" receive --accept-all --dir "$inbox/cli" --port 0 > "$work/receive.log" 2>&1 &
receiver=$!
for _ in $(seq 100); do grep -q "on port" "$work/receive.log" && break; sleep 0.1; done
port=$(sed -n 's/.* on port \([0-9]*\),.*/\1/p' "$work/receive.log")
[ -n "$port" ] || { cat "$work/receive.log"; exit 1; }
libport=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/libreceive.log")
[ -n "$libport" ] || { cat "$work/libreceive.log"; exit 1; }
lib_one() { ip netns exec "$ns" "$lib" both "$file" "$inbox/lib1" | sed "s/^/run $run, /" | tee -a "$work/lib1.txt"; }
# CPU seconds that a run costs sender and receiver together: far steadier than wall time
# on a shared machine, and what duzi could add on top of the library shows up here.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
cpu_run() { # receiver pid, figures file, command...
  local pid=$1 into=$2 before after TIMEFORMAT='%U %S'; shift 2
  before=$(ticks "$pid")
  { time "$@" > "$work/out.txt"; } 2> "$work/time.txt"
  after=$(ticks "$pid")
  tail -1 "$work/time.txt" | awk -v r=$((after - before)) -v hz="$hz" '{ printf "%.3f\n", $1 + $2 + r / hz }' >> "$into"
}
lib_two() {
  cpu_run "$libreceiver" "$work/cpu_lib2.txt" ip netns exec "$ns" "$lib" send "$file" "$libport"
  sed "s/^/run $run, /" "$work/out.txt" | tee -a "$work/lib2.txt"
  rm -f "$inbox/lib2/"*
}
cli() {
  # "sent 1 file (2.0 GB) to ... in 1.43 s": duzi's own time from send() to its end.
  cpu_run "$receiver" "$work/cpu_cli.txt" ip netns exec "$ns" script -q -e -c "$duzi send --to 127.0.0.1:$port $file" /dev/null
  mv "$work/out.txt" "$work/send.log"
  seconds=$(tr '\r' '\n' < "$work/send.log" | sed -n 's/^.*sent 1 file .* in \([0-9.]*\) s.*$/\1/p' | tail -1)
  bars=$(tr '\r' '\n' < "$work/send.log" | grep -c "ETA" || true)
  awk -v r="$run" -v b="$bytes" -v s="$seconds" -v n="$bars" \
    'BEGIN { printf "run %d, duzi send to duzi receive: %.0f bytes in %.3f s = %.3f GB/s (progress bar drawn %d times)\n", r, b, s, b / s / 1e9, n }' \
    | tee -a "$work/cli.txt"
  rm -f "$inbox/cli/"*
}
rates() { sed -n 's/.*= \([0-9.]*\) GB\/s.*/\1/p' "$1"; } # GB/s of every run in a figures file
rate() { rates "$1" | tail -1; }
# The load of a shared machine comes and goes in stretches longer than a run, so each
# duzi run is compared with the two-process library run right beside it, and the order
# of the two flips every run.
for run in $(seq "$runs"); do
  lib_one
  if [ $((run % 2)) -eq 1 ]; then lib_two; cli; else cli; lib_two; fi
  awk -v c="$(rate "$work/cli.txt")" -v l="$(rate "$work/lib2.txt")" 'BEGIN { printf "%.3f\n", c / l }' >> "$work/pairs.txt"
  echo "run $run, duzi / library (two processes) in this run: $(tail -1 "$work/pairs.txt"); CPU seconds, sender and receiver: library $(tail -1 "$work/cpu_lib2.txt"), duzi $(tail -1 "$work/cpu_cli.txt")"
done

middle() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; } # of numbers on stdin
mid() { middle < "$1"; }
best() { rates "$1" | sort -g | tail -1; }
median() { rates "$1" | middle; }
for kind in lib1 lib2 cli; do
  printf '%-4s best %.3f GB/s, median %.3f GB/s\n' "$kind" "$(best "$work/$kind.txt")" "$(median "$work/$kind.txt")"
done
# Load only ever slows a run down, so the fastest run of each is the least disturbed one.
awk -v l="$(best "$work/lib2.txt")" -v c="$(best "$work/cli.txt")" \
  'BEGIN { printf "duzi / library (two processes), fastest runs: %.2f (goal: 0.90 or better)\n", c / l }'
echo "duzi / library (two processes), median of the per-run ratios: $(mid "$work/pairs.txt") (goal: 0.90 or better)"
awk -v l="$(mid "$work/cpu_lib2.txt")" -v c="$(mid "$work/cpu_cli.txt")" \
  'BEGIN { printf "CPU seconds per run, sender and receiver, medians: library %.3f, duzi %.3f, duzi / library %.2f\n", l, c, c / l }'
awk -v l1="$(median "$work/lib1.txt")" -v l2="$(median "$work/lib2.txt")" -v c="$(median "$work/cli.txt")" \
  'BEGIN { printf "duzi / library, medians: %.2f against one process, %.2f against two processes (goal: 0.90 or better)\n", c / l1, c / l2 }'
