#!/usr/bin/env bash
# Cheap attacks from one host of the LAN against `duzi receive --accept-all`, each on a
# fresh receiver: the receiver in a network namespace of its own (ulimit -n 1024, HOME in a
# temporary folder, discovery on its veth only), the attacker (bench/attacks.py, plain
# sockets) and the normal offers in another, joined by a veth pair. For every attack it
# prints the receiver's peak memory (VmHWM, reset when the attack starts), its CPU seconds
# over the attack, the delay a normal one-file offer sees while the attack runs (one offer
# every half second, given up after 5 s) and once it has ended, and what the attacker saw.
# The last column says whether the receiver's output held a raw ESC byte.
# Needs root; builds nothing (build the default preset's duzi first). About 5 minutes.
# Usage: bench/attacks.sh [attack...]    (default: all, in the table's order)
set -euo pipefail
cd "$(dirname "$0")/.."
duzi="$PWD/build/default/src/cli/duzi"
attacker="$PWD/bench/attacks.py"
[ -x "$duzi" ] || { echo "build first: cmake --build --preset default --target duzi" >&2; exit 1; }

# name seconds [argument]; the argument "@inbox" becomes the receiver's save folder.
all=(
  "none 10"
  "pipeline 20"
  "tc-flood 20 @local"
  "unicast-flood 20 @local"
  "held-heads 25"
  "trickle 40"
  "stalled-upload 40 @inbox"
  "big-offer 30 120000"
  "escapes 5"
)
chosen=("$@")

tag="$$"
nsR="lkatk${tag}r"; nsA="lkatk${tag}a"; ifR="lkatk${tag}r"; ifA="lkatk${tag}a"
addrR=198.19.41.1; addrA=198.19.41.2
# The normal offers come from a second address of the attacker's namespace: another host
# of the same LAN, as a real sender would be (the receiver limits each address on its own).
addrN=198.19.41.3
work="$(mktemp -d /tmp/lk-attacks.XXXXXX)"
receiver=""
stop_receiver() {
  [ -n "$receiver" ] || return 0
  kill -INT "$receiver" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$receiver" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$receiver" 2>/dev/null || true
  wait "$receiver" 2>/dev/null || true
  receiver=""
}
cleanup() {
  stop_receiver
  ip netns del "$nsR" 2>/dev/null || true
  ip netns del "$nsA" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source bench/netns_link.sh
link_namespaces "$nsR" "$ifR" "$addrR/24" "$nsA" "$ifA" "$addrA/24"
ip -n "$nsA" addr add "$addrN/24" dev "$ifA"

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
hwm_kib() { sed -n 's/^VmHWM:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$1/status" 2>/dev/null || echo 0; }

start_receiver() { # folder for this run
  local run=$1
  mkdir -p "$run/home" "$run/inbox"
  ip netns exec "$nsR" env -i PATH="$PATH" HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" \
    XDG_DATA_HOME="$run/home/.local/share" LARKSPIRE_INTERFACES="$ifR" \
    bash -c 'ulimit -n 1024 && exec "$0" "$@"' "$duzi" receive --accept-all --port 0 --dir "$run/inbox" \
    > "$run/receive.log" 2>&1 &
  receiver=$!
  for _ in $(seq 100); do grep -q " on port " "$run/receive.log" && break; sleep 0.1; done
  port=$(sed -n 's/.* on port \([0-9]*\),.*/\1/p' "$run/receive.log")
  [ -n "$port" ] || { cat "$run/receive.log" >&2; exit 1; }
  sleep 2 # let the announcement's probing and first answers pass
}

# "median max failed/count" of a probe file, in ms.
probe_figures() {
  awk '/^[0-9.]+$/ { v[++n] = $1; next } { ++bad } END {
         total = n + bad
         if (n == 0) { printf "- - %d/%d", bad, total; exit }
         for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
         printf "%.0f %.0f %d/%d", v[int((n + 1) / 2)], v[n], bad, total }' "$1"
}

printf '%-15s %4s %8s %7s %9s %9s %7s %9s %4s  %s\n' attack s "peak MiB" "CPU s" "median ms" "max ms" failed "after ms" ESC note
in_attacker() { ip netns exec "$nsA" bash -c 'ulimit -n 4096 && exec "$0" "$@"' "$@"; }
for row in "${all[@]}"; do
  read -r name seconds argument <<< "$row"
  if [ ${#chosen[@]} -gt 0 ] && [[ " ${chosen[*]} " != *" $name "* ]]; then continue; fi
  run="$work/$name"
  mkdir -p "$run"
  start_receiver "$run"
  case "${argument:-}" in
    @inbox) argument="$run/inbox" ;;
    @local) argument="$addrA" ;;
  esac
  echo 5 > "/proc/$receiver/clear_refs" 2>/dev/null || true # VmHWM from here on
  before=$(cpu_ticks "$receiver")
  in_attacker python3 "$attacker" probe "$addrR" "$port" "$seconds" "$run/probe.txt" "$addrN" &
  prober=$!
  if [ "$name" = none ]; then
    note="no attack"
    sleep "$seconds"
  else
    note=$( { in_attacker timeout -s KILL $((seconds + 30)) python3 "$attacker" "$name" "$addrR" "$port" "$seconds" \
                ${argument:+"$argument"} 2>&1 || echo "note: the attacker was stopped"; } | sed -n 's/^note: //p' | tail -1)
  fi
  wait "$prober" || true
  after=$(cpu_ticks "$receiver")
  peak=$(hwm_kib "$receiver")
  # A normal offer once the attack is over (its sockets closed), from the attacker's own
  # address: has the receiver recovered, for that address too?
  in_attacker python3 "$attacker" probe "$addrR" "$port" 0.1 "$run/after.txt" || true
  recovered=$(probe_figures "$run/after.txt" | awk '{ print $3 == "0/1" ? $1 : "failed" }')
  alive=yes; kill -0 "$receiver" 2>/dev/null || alive=no
  stop_receiver
  esc=no; grep -q $'\x1b' "$run/receive.log" && esc=yes
  [ "$alive" = yes ] || note="RECEIVER DIED; $note"
  read -r median max failed <<< "$(probe_figures "$run/probe.txt")"
  printf '%-15s %4s %8.1f %7.2f %9s %9s %7s %9s %4s  %s\n' "$name" "$seconds" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" \
    "$(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { print t / hz }')" "$median" "$max" "$failed" "$recovered" "$esc" "$note"
done
echo "offer delays: one small offer every 0.5 s from another address of the attacker's namespace, answered (200) within 5 s or failed;"
echo "peak MiB: the receiver's VmHWM since the attack began; CPU s: its user + system time over the attack"
