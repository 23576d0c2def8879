#!/usr/bin/env bash
# Idle memory of the desktop application: starts larkspire-duzi under Xvfb (default
# renderer) in a network namespace of its own, waits until it is idle, and prints its
# totals from /proc/PID/smaps_rollup and a breakdown of its resident memory by what is
# mapped (heap and other anonymous memory, Qt libraries, other libraries, fonts, the
# executable, everything else), largest files first. Needs root (for the namespace),
# xvfb-run and dbus-run-session; builds nothing.
# Usage: bench/idle_memory.sh [BUILD_DIR]      IDLE_SECONDS=10 TOP=25 RUNS=1
# (QT_QUICK_BACKEND=software, if set, is passed on, to compare with the software renderer)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/default}" && pwd)
app="$build/src/app/larkspire-duzi"
[ -x "$app" ] || { echo "build larkspire-duzi first ($app)" >&2; exit 1; }
idle=${IDLE_SECONDS:-10}; top=${TOP:-25}; runs=${RUNS:-1}

ns="lkidle$$"
work=$(mktemp -d /tmp/lk-idle.XXXXXX)
runner=""
cleanup() {
  if [ -s "$work/pid" ]; then kill -TERM "$(cat "$work/pid")" 2>/dev/null || true; fi
  if [ -n "$runner" ]; then
    for _ in $(seq 50); do kill -0 "$runner" 2>/dev/null || break; sleep 0.1; done
    kill -TERM "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
  fi
  # xvfb-run leaves its X server behind when it is ended early: end ours by the PID it wrote.
  if [ -s "$work/xvfb.pid" ]; then kill -TERM "$(cat "$work/xvfb.pid")" 2>/dev/null || true; fi
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/netns_link.sh"
loopback_namespace "$ns" 198.19.44.1/24

measure() {
  local pid=$1
  echo "== totals (/proc/$pid/smaps_rollup, kB)"
  grep -E '^(Rss|Pss|Pss_Anon|Pss_File|Pss_Shmem|Shared_Clean|Private_Clean|Private_Dirty|Anonymous):' \
    "/proc/$pid/smaps_rollup" | awk '{printf "  %-15s %8d kB  %6.1f MiB\n", $1, $2, $2 / 1024}'
  echo "== resident memory by group (from /proc/$pid/smaps)"
  awk -v top="$top" -v out="$work/files" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; for (i = 7; i <= NF; ++i) name = name " " $i; next }
    /^Rss:/ { rss[name] += $2 }
    END {
      for (n in rss) {
        g = "other files"
        if (n == "[heap]") g = "heap"
        else if (n == "[anonymous]" || n ~ /^\[anon/) g = "anonymous"
        else if (n ~ /^\[(stack|vdso|vvar|vsyscall)/) g = "stack and kernel"
        else if (n ~ /libQt6/) g = "Qt libraries"
        else if (n ~ /\/qml\/|\.qmlc$|qmlcache/) g = "QML plugins and caches"
        else if (n ~ /\/plugins\//) g = "Qt plugins"
        else if (n ~ /\.(ttf|otf|ttc|pcf|pfb)(\.gz)?$|\/fonts\//) g = "fonts"
        else if (n ~ /larkspire-duzi/) g = "executable"
        else if (n ~ /\.so(\.|$)/) g = "other libraries"
        else if (n ~ /^\/(memfd|dev|SYSV)/) g = "shared memory"
        group[g] += rss[n]
        printf "%8d %s\n", rss[n], n > out
      }
      for (g in group) printf "  %-24s %8d kB  %6.1f MiB\n", g, group[g], group[g] / 1024
    }' "/proc/$pid/smaps" | sort -t'|' -k1.28,1.36 -nr
  echo "== largest mappings by resident kB"
  sort -nr "$work/files" | head -n "$top" | sed 's/^/  /'
}

for run in $(seq "$runs"); do
  rm -rf "$work/home" "$work/pid" "$work/xvfb.pid"
  mkdir -p "$work/home/.config" "$work/home/.local/share"
  ip netns exec "$ns" env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=xcb \
    LARKSPIRE_INTERFACES=lo ${QT_QUICK_BACKEND:+QT_QUICK_BACKEND=$QT_QUICK_BACKEND} \
    xvfb-run -a -s "-screen 0 800x900x24" \
      sh -c 'echo $PPID > "$1/xvfb-run.pid"; pgrep -n -P "$PPID" Xvfb > "$1/xvfb.pid" || true;
             exec dbus-run-session -- sh -c "echo \$\$ > \"$1/pid\"; exec \"$2\""' sh "$work" "$app" \
      > "$work/app.log" 2>&1 &
  runner=$!
  for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.1; done
  pid=$(cat "$work/pid")
  echo "run $run: larkspire-duzi PID $pid, idle for ${idle} s"
  sleep "$idle"
  kill -0 "$pid" 2>/dev/null || { echo "the application ended early:"; cat "$work/app.log"; exit 1; }
  measure "$pid"
  kill -TERM "$pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  wait "$runner" 2>/dev/null || true
  runner=""
  if [ -s "$work/xvfb.pid" ]; then kill -TERM "$(cat "$work/xvfb.pid")" 2>/dev/null || true; fi
done
