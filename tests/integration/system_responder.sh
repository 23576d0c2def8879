#!/usr/bin/env bash
# Runs the system's multicast DNS responder (avahi-daemon, as on most Linux desktops)
# inside network namespace NS, limited to IFACE, with a system bus of its own in DIR, so
# nothing of the machine's own bus or responder is touched. Prints "ready" once it
# serves, then runs until stdin closes.
#   system_responder.sh NS IFACE DIR
# Its clients reach it with DBUS_SYSTEM_BUS_ADDRESS=unix:path=DIR/bus.
set -eu
ns=$1; iface=$2; dir=$3
chmod 755 "$dir"   # the responder drops to its own user and must still reach the bus
cat > "$dir/responder.conf" <<CONF
[server]
host-name=lk-system-$$
use-ipv4=yes
use-ipv6=no
allow-interfaces=$iface
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
CONF
ip netns exec "$ns" dbus-daemon --system --address="unix:path=$dir/bus" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
bus=$!
responder=""
stop() {
  # Either may have ended already; the other must still go.
  if [ -n "$responder" ]; then kill "$responder" 2>/dev/null || true; fi
  kill "$bus" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 50); do [ -S "$dir/bus" ] && break; sleep 0.1; done
# `ip netns exec` gives the command a mount namespace of its own: its pid folder and an
# empty service folder are mounted there only.
ip netns exec "$ns" sh -c "mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon \
  && mount -t tmpfs tmpfs /etc/avahi/services \
  && DBUS_SYSTEM_BUS_ADDRESS=unix:path=$dir/bus exec avahi-daemon --no-chroot --no-rlimits -f $dir/responder.conf" \
  >"$dir/responder.log" 2>&1 &
responder=$!
for _ in $(seq 100); do grep -q "Server startup complete" "$dir/responder.log" && break; sleep 0.1; done
if ! grep -q "Server startup complete" "$dir/responder.log"; then
  cat "$dir/responder.log" >&2
  exit 1
fi
echo ready
cat >/dev/null
