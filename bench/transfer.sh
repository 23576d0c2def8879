#!/usr/bin/env bash
# Transfer benchmark: our SendClient → ReceiveServer beside curl → nginx, on loopback,
# inside a network namespace of its own so nothing (discovery included) reaches the real
# network. Prints every figure and the ratios. Needs root (for the namespace), nginx-light
# with its echo module, curl, and a build of bench_transfer (cmake --build --preset default).
# The large file also goes from `duzi send` to `duzi receive` (two processes, as users run
# them) when the build has duzi, in turns with the others; BEFORE_BUILD names another build
# whose duzi pair runs in the same turns, for a before-and-after in one run.
#   bench/transfer.sh [BUILD_DIR]        BIG_MIB=2048 SMALL_COUNT=2000 RUNS=3 BEFORE_BUILD=
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
bench_bin=$(cd "$build" && pwd)/bench/bench_transfer
[ -x "$bench_bin" ] || { echo "build bench_transfer first ($bench_bin)"; exit 1; }

if [ -z "${LK_BENCH_IN_NETNS:-}" ]; then
  ns=lkbench$$
  ip netns add "$ns"
  trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
  ip -n "$ns" link set lo up multicast on
  # duzi also advertises itself: its multicast stays on this namespace's loopback.
  ip -n "$ns" addr add 198.18.81.1/24 dev lo
  ip -n "$ns" route add 224.0.0.0/4 dev lo
  LK_BENCH_IN_NETNS=1 ip netns exec "$ns" env LK_BENCH_IN_NETNS=1 "$0" "$@"
  exit $?
fi

BIG_MIB=${BIG_MIB:-2048}
SMALL_COUNT=${SMALL_COUNT:-2000}
RUNS=${RUNS:-3}
work=$(mktemp -d /var/tmp/lkbench.XXXXXX)
chmod 755 "$work"   # nginx's worker runs as another user and must reach its body folder
nginx_pid=""; recv_pid=""; duzi_pids=()
duzi_now=$(cd "$build" && pwd)/src/cli/duzi
duzi_before=""
[ -n "${BEFORE_BUILD:-}" ] && duzi_before=$(cd "$BEFORE_BUILD" && pwd)/src/cli/duzi
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  [ -n "$recv_pid" ] && kill "$recv_pid" 2>/dev/null || true
  for pid in "${duzi_pids[@]}"; do kill -INT "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "preparing ${BIG_MIB} MiB file and ${SMALL_COUNT} files of 4 KiB in $work"
dd if=/dev/urandom of="$work/big.bin" bs=1M count="$BIG_MIB" status=none
mkdir -p "$work/small"
for i in $(seq 1 "$SMALL_COUNT"); do head -c 4096 /dev/urandom > "$work/small/f$i.bin"; done

# ---- nginx: one worker, bodies written to disk, echo answers "ok"
mkdir -p "$work/nginx/body" "$work/nginx/logs"
chmod 777 "$work/nginx/body"
cat > "$work/nginx/nginx.conf" <<CONF
load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  keepalive_requests 100000;
  client_body_temp_path $work/nginx/body;
  server {
    listen 127.0.0.1:18080;
    location /upload {
      client_body_in_file_only on;
      client_max_body_size 0;
      client_body_buffer_size 1m;
      echo_read_request_body;
      echo "ok";
    }
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 1 50); do curl -s -o /dev/null http://127.0.0.1:18080/ && break; sleep 0.1; done

now() { date +%s.%N; }
# CPU seconds a process has used so far (user + system), and those of the last timed command.
hz=$(getconf CLK_TCK)
cpu_of() { awk -v hz="$hz" '{printf "%.3f\n", ($14 + $15) / hz}' "/proc/$1/stat"; }
last_cpu() { awk '{printf "%.3f\n", $1 + $2}' "$work/time.txt"; }
# CPU seconds per GiB moved: (a command's CPU + a server's CPU delta) / GiB
per_gib() { awk -v c="$1" -v s0="$2" -v s1="$3" -v mib="$BIG_MIB" 'BEGIN{printf "%.2f", (c + s1 - s0) * 1024 / mib}'; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

curl_big() {
  local t0 t1 s0 s1 worker; worker=$(pgrep -P "$nginx_pid" | head -1); s0=$(cpu_of "$worker"); t0=$(now)
  /usr/bin/time -o "$work/time.txt" -f "%U %S" \
    curl -sf -o /dev/null -X POST -H 'Content-Type: application/octet-stream' -T "$work/big.bin" http://127.0.0.1:18080/upload
  t1=$(now); s1=$(cpu_of "$worker"); rm -f "$work"/nginx/body/*
  echo "$BIG_MIB $t0 $t1" | awk '{printf "%.1f ", $1*1048576/($3-$2)/1e6}'
  per_gib "$(last_cpu)" "$s0" "$s1"; echo
}
# The machine's own limit: the same amount written by dd into the receiver's folder.
dd_big() {
  local t0 t1; t0=$(now)
  /usr/bin/time -o "$work/time.txt" -f "%U %S" dd if=/dev/zero of="$work/recv/dd.bin" bs=1M count="$BIG_MIB" status=none
  t1=$(now); rm -f "$work/recv/dd.bin"
  echo "$BIG_MIB $t0 $t1" | awk '{printf "%.1f ", $1*1048576/($3-$2)/1e6}'
  per_gib "$(last_cpu)" 0 0; echo
}
curl_small() {
  local cfg="$work/curl.cfg" t0 t1
  : > "$cfg"
  for i in $(seq 1 "$SMALL_COUNT"); do
    printf 'url = "http://127.0.0.1:18080/upload?i=%d"\nupload-file = "%s"\noutput = "/dev/null"\n' "$i" "$work/small/f$i.bin" >> "$cfg"
  done
  t0=$(now)
  curl -sf -X POST -H 'Expect:' -H 'Content-Type: application/octet-stream' -K "$cfg"
  t1=$(now); rm -f "$work"/nginx/body/*
  echo "$SMALL_COUNT $t0 $t1" | awk '{printf "%.0f\n", $1/($3-$2)}'
}

# ---- ours: a receiver process, a sender process per run
stop_receiver() {
  kill -TERM "$recv_pid"; wait "$recv_pid" 2>/dev/null || true; recv_pid=""
  grep RECEIVER "$work/recv.log"
}
ours() { # files... → prints the sender line (its CPU seconds in $work/time.txt)
  /usr/bin/time -o "$work/time.txt" -f "%U %S" "$bench_bin" send "$recv_port" "$@"
  # A figure only counts when every file arrived whole where the receiver was told to put it.
  local got sent
  got=$(find "$work/recv/lib/Larkspire Duzi" -type f ! -name '.lk-*' -printf '%s\n' 2>/dev/null | awk '{ n++; b += $1 } END { print n + 0, b + 0 }')
  sent=$(stat -c %s "$@" | awk '{ n++; b += $1 } END { print n + 0, b + 0 }')
  [ "$got" = "$sent" ] || { echo "receiver saved $got (files bytes) of $sent in $work/recv" >&2; exit 1; }
  rm -rf "$work/recv/lib/Larkspire Duzi"
}

# ---- duzi: `duzi receive` started once per build, `duzi send` per run
declare -A duzi_port duzi_pid
start_duzi() { # name binary
  mkdir -p "$work/recv/$1" "$work/config-$1"
  XDG_CONFIG_HOME="$work/config-$1" LARKSPIRE_INTERFACES=lo \
    "$2" receive --accept-all --dir "$work/recv/$1" --port 0 > "$work/duzi-$1.log" 2>&1 &
  duzi_pid[$1]=$!; duzi_pids+=("$!")
  for _ in $(seq 1 100); do grep -q "on port" "$work/duzi-$1.log" && break; sleep 0.05; done
  duzi_port[$1]=$(sed -n 's/.* on port \([0-9]*\),.*/\1/p' "$work/duzi-$1.log")
  [ -n "${duzi_port[$1]}" ] || { cat "$work/duzi-$1.log" >&2; exit 1; }
  sleep 0.5 # idle from here on
  awk '/^VmRSS/ { print $2 }' "/proc/${duzi_pid[$1]}/status" > "$work/duzi-$1.idle"
}
duzi_big() { # name binary → "MB/s CPU-s-per-GiB"
  local t0 t1 r0 r1 got; r0=$(cpu_of "${duzi_pid[$1]}"); t0=$(now)
  XDG_CONFIG_HOME="$work/config-$1-send" LARKSPIRE_INTERFACES=lo /usr/bin/time -o "$work/time.txt" -f "%U %S" \
    "$2" send --to "127.0.0.1:${duzi_port[$1]}" "$work/big.bin" > "$work/duzi-send.log" 2>&1
  t1=$(now); r1=$(cpu_of "${duzi_pid[$1]}")
  # The receiver writes its last line after the sender has its answer: wait for the file.
  for _ in $(seq 1 100); do got=$(stat -c %s "$work/recv/$1/big.bin" 2>/dev/null || echo 0); [ "$got" = "$(stat -c %s "$work/big.bin")" ] && break; sleep 0.05; done
  [ "$got" = "$(stat -c %s "$work/big.bin")" ] || { echo "duzi ($1) saved $got bytes" >&2; cat "$work/duzi-send.log" >&2; exit 1; }
  rm -f "$work/recv/$1/"*
  echo "$BIG_MIB $t0 $t1" | awk '{printf "%.1f ", $1*1048576/($3-$2)/1e6}'
  per_gib "$(last_cpu)" "$r0" "$r1"; echo
}
duzi_memory() { # name → "idle MiB, peak MiB"
  awk -v idle="$(cat "$work/duzi-$1.idle")" '/^VmHWM/ { printf "idle %.1f MiB, peak %.1f MiB, peak above idle %.1f MiB", idle/1024, $2/1024, ($2-idle)/1024 }' "/proc/${duzi_pid[$1]}/status"
}
have_duzi=""; [ -x "$duzi_now" ] && have_duzi=1
rm -rf "$work/recv"; mkdir -p "$work/recv"
[ -n "$have_duzi" ] && start_duzi now "$duzi_now"
[ -n "$duzi_before" ] && start_duzi before "$duzi_before"

# The two peers take turns, and every timed run starts with the disk's write-back done,
# so neither pays for the other's dirty pages or for a slower stretch of the machine.
declare -a cb cs ob os db ccpu ocpu dcpu zb zcpu yb ycpu
start_receiver() {
  rm -rf "$work/recv/lib"; mkdir -p "$work/recv/lib"
  "$bench_bin" receive "$work/recv/lib" 18081 >/dev/null 2>"$work/recv.log" &
  recv_pid=$!
  for _ in $(seq 1 100); do grep -q READY "$work/recv.log" 2>/dev/null && break; sleep 0.05; done
  recv_port=$(sed -n 's/^READY \([0-9]*\)$/\1/p' "$work/recv.log")
}
start_receiver
for r in $(seq 1 "$RUNS"); do
  sync; read -r rate cpu < <(curl_big); cb+=("$rate"); ccpu+=("$cpu")
  if [ -n "$have_duzi" ]; then sync; read -r rate cpu < <(duzi_big now "$duzi_now"); zb+=("$rate"); zcpu+=("$cpu"); fi
  sync; r0=$(cpu_of "$recv_pid")
  ob+=("$(ours "$work/big.bin" | sed -n 's/.*MBps=\([0-9.]*\).*/\1/p')")
  ocpu+=("$(per_gib "$(last_cpu)" "$r0" "$(cpu_of "$recv_pid")")")
  sync; read -r rate cpu < <(dd_big); db+=("$rate"); dcpu+=("$cpu")
  if [ -n "$duzi_before" ]; then sync; read -r rate cpu < <(duzi_big before "$duzi_before"); yb+=("$rate"); ycpu+=("$cpu"); fi
done
big_stats=$(stop_receiver)
start_receiver
for r in $(seq 1 "$RUNS"); do
  sync; cs+=("$(curl_small)")
  sync; os+=("$(ours "$work"/small/f*.bin | sed -n 's/.*requests_per_s=\([0-9.]*\).*/\1/p')")
done
small_stats=$(stop_receiver)

mcb=$(printf '%s\n' "${cb[@]}" | median); mcs=$(printf '%s\n' "${cs[@]}" | median)
mob=$(printf '%s\n' "${ob[@]}" | median); mos=$(printf '%s\n' "${os[@]}" | median)
echo
echo "large file (${BIG_MIB} MiB), MB/s per run: curl→nginx ${cb[*]} | ours ${ob[*]} | dd ${db[*]}"
echo "large file, CPU s per GiB (client + server) per run: curl→nginx ${ccpu[*]} | ours ${ocpu[*]} | dd ${dcpu[*]}"
mdb=$(printf '%s\n' "${db[@]}" | median)
echo "small files (${SMALL_COUNT} × 4 KiB), requests/s per run: curl→nginx ${cs[*]} | ours ${os[*]}"
echo "median large: curl→nginx $mcb MB/s, ours $mob MB/s, ratio $(awk -v a="$mob" -v b="$mcb" 'BEGIN{printf "%.2f", a/b}') (goal ≥ 1.00)"
echo "median large against dd to the same folder: dd $mdb MB/s, ours/dd $(awk -v a="$mob" -v b="$mdb" 'BEGIN{printf "%.2f", a/b}')"
echo "median small: curl→nginx $mcs req/s, ours $mos req/s, ratio $(awk -v a="$mos" -v b="$mcs" 'BEGIN{printf "%.2f", a/b}') (goal ≥ 1.20)"
if [ -n "$have_duzi" ]; then
  mzb=$(printf '%s\n' "${zb[@]}" | median)
  echo "duzi send → duzi receive (${BIG_MIB} MiB), MB/s per run: ${zb[*]}; CPU s per GiB (sender + receiver): ${zcpu[*]}"
  echo "median duzi → duzi: $mzb MB/s; against curl→nginx $(awk -v a="$mzb" -v b="$mcb" 'BEGIN{printf "%.2f", a/b}') (goal ≥ 2.00), against dd $(awk -v a="$mzb" -v b="$mdb" 'BEGIN{printf "%.2f", a/b}') (goal ≥ 0.60)"
  echo "duzi receive memory: $(duzi_memory now) (goal ≤ 16 above idle)"
fi
if [ -n "$duzi_before" ]; then
  myb=$(printf '%s\n' "${yb[@]}" | median)
  echo "before (BEFORE_BUILD) duzi → duzi, MB/s per run: ${yb[*]}; CPU s per GiB: ${ycpu[*]}; median $myb MB/s"
  echo "before: duzi receive memory: $(duzi_memory before)"
  echo "CPU s per GiB, medians: before $(printf '%s\n' "${ycpu[@]}" | median), now $(printf '%s\n' "${zcpu[@]}" | median)"
fi
echo "receiver during large runs: $big_stats"
echo "receiver during small runs: $small_stats"
idle=$(echo "$big_stats" | sed -n 's/.*idle_rss_kib=\([0-9]*\).*/\1/p'); peak=$(echo "$big_stats" | sed -n 's/.*peak_rss_kib=\([0-9]*\).*/\1/p')
echo "receiver peak above idle (large): $(( (peak - idle) / 1024 )) MiB (goal ≤ 16); longest event-loop stall: $(echo "$big_stats" | sed -n 's/.*max_stall_ms=\([0-9]*\).*/\1/p') ms (goal ≤ 50)"
