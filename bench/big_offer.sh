#!/usr/bin/env bash
# An offer of many files (default 120,000) to `duzi receive --accept-all`, from its POST to
# its answer, several rounds on one receiver: the wall time (split into sending the body,
# the wait for the answer's first byte and reading the rest) and the receiver's CPU seconds
# per offer, read from /proc around each round. On a shared machine the CPU seconds are the
# steadier figure; the wall time of an idle machine is close to them. Receiver and client
# run in a network namespace of their own, on its loopback.
# Needs root; builds nothing (build the default preset's duzi first).
# Usage: bench/big_offer.sh [files] [rounds]     (default 120000 files, 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
files="${1:-120000}"; rounds="${2:-5}"
duzi="${DUZI:-$PWD/build/default/src/cli/duzi}" # DUZI: another build to compare
[ -x "$duzi" ] || { echo "build first: cmake --build --preset default --target duzi" >&2; exit 1; }

ns="lkoffer$$"
work="$(mktemp -d /tmp/lk-big-offer.XXXXXX)"
receiver=""
cleanup() {
  if [ -n "$receiver" ]; then
    kill -INT "$receiver" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$receiver" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$receiver" 2>/dev/null || true
    wait "$receiver" 2>/dev/null || true
  fi
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/netns_link.sh"
loopback_namespace "$ns" 198.19.43.1/24

mkdir -p "$work/home" "$work/inbox"
ip netns exec "$ns" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LARKSPIRE_INTERFACES=lo \
  "$duzi" receive --accept-all --port 0 --dir "$work/inbox" > "$work/receive.log" 2>&1 &
receiver=$!
for _ in $(seq 100); do grep -q " on port " "$work/receive.log" && break; sleep 0.1; done
port=$(sed -n 's/.* on port \([0-9]*\),.*/\1/p' "$work/receive.log")
[ -n "$port" ] || { cat "$work/receive.log" >&2; exit 1; }
sleep 1

hz=$(getconf CLK_TCK)
echo "receiver resident before any offer: $(sed -n 's/^VmRSS:[[:space:]]*//p' "/proc/$receiver/status")"
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
echo "offer of $files files to duzi receive --accept-all, $rounds rounds (goal: answered well under 1 s)"
for round in $(seq "$rounds"); do
  before=$(ticks "$receiver")
  note=$(ip netns exec "$ns" python3 bench/attacks.py big-offer 198.19.43.1 "$port" 120 "$files" | sed -n 's/^note: //p')
  sleep 0.5 # the session's cancel, and anything the answer left to do
  after=$(ticks "$receiver")
  cpu=$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "%.2f", t / hz }')
  echo "$cpu" >> "$work/cpu.txt"
  echo "round $round: receiver CPU $cpu s, resident $(sed -n 's/^VmRSS:[[:space:]]*//p' "/proc/$receiver/status") after; $note"
done
sort -g "$work/cpu.txt" | awk '{ v[NR] = $1 } END { printf "receiver CPU seconds per offer: best %.2f, median %.2f\n", v[1], v[int((NR + 1) / 2)] }'
echo "receiver peak memory (VmHWM): $(sed -n 's/^VmHWM:[[:space:]]*//p' "/proc/$receiver/status")"
