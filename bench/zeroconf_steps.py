#!/usr/bin/python3
"""The discovery benchmark's three steps with python3-zeroconf on both sides, as the
reference measured in the same run (see bench/discovery.sh).

  zeroconf_steps.py measure <our ip> <peer namespace> <peer ip> [tries]
  zeroconf_steps.py peer <ip>    reads "register <id> <name>", "unregister", "quit"
"""
import queue
import socket
import statistics
import subprocess
import sys
import time

import zeroconf as z

TYPE = "_larkspire._tcp.local."


def peer(ip):
    zc = z.Zeroconf(interfaces=[ip])
    info = None
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "register":
            info = z.ServiceInfo(TYPE, " ".join(words[2:]) + "." + TYPE, addresses=[socket.inet_aton(ip)],
                                 port=4242, properties={"id": words[1]}, server="zc-bench.local.")
            zc.register_service(info)
            print("registered", flush=True)
        elif words[0] == "unregister" and info is not None:
            zc.unregister_service(info)
            info = None
            print("unregistered", flush=True)
        elif words[0] == "quit":
            break
    zc.close()


class Watcher:
    """A browser that resolves what it finds, recording when each name is listed or gone."""

    def __init__(self, ip):
        self.zc = z.Zeroconf(interfaces=[ip])
        self.changes = queue.Queue()
        self.browser = z.ServiceBrowser(self.zc, TYPE, handlers=[self._handler])

    def _handler(self, zeroconf, service_type, name, state_change):
        self.changes.put((state_change, name))

    def wait(self, name, state, timeout=5.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                change, found = self.changes.get(timeout=0.01)
            except queue.Empty:
                continue
            if found != name or change != state:
                continue
            if state == z.ServiceStateChange.Added:
                info = self.zc.get_service_info(TYPE, name, timeout=3000)
                if info is None or not info.parsed_addresses():
                    return False
            return True
        return False

    def close(self):
        self.browser.cancel()
        self.zc.close()


def summary(samples):
    if not samples:
        return "no samples"
    return "median %d ms (min %d, max %d, n=%d)" % (statistics.median(samples), min(samples), max(samples), len(samples))


def measure(ip, peer_ns, peer_ip, tries):
    child = subprocess.Popen(["ip", "netns", "exec", peer_ns, sys.executable, __file__, "peer", peer_ip],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line, expect):
        child.stdin.write(line + "\n")
        child.stdin.flush()
        while child.stdout.readline().strip() != expect:
            pass

    while child.stdout.readline().strip() != "ready":
        pass
    added, removed = z.ServiceStateChange.Added, z.ServiceStateChange.Removed

    new_browser = []
    send("register zc-peer Zc Bench", "registered")
    for _ in range(tries):
        time.sleep(1.2)
        start = time.monotonic()
        w = Watcher(ip)
        if w.wait("Zc Bench." + TYPE, added):
            new_browser.append((time.monotonic() - start) * 1000)
        w.close()
    send("unregister", "unregistered")
    time.sleep(1.5)

    new_advertiser, goodbye = [], []
    w = Watcher(ip)
    for i in range(tries):
        name = "Zc Bench %d.%s" % (i, TYPE)
        time.sleep(1.2)
        start = time.monotonic()
        child.stdin.write("register zc-%d Zc Bench %d\n" % (i, i))
        child.stdin.flush()
        if w.wait(name, added):
            new_advertiser.append((time.monotonic() - start) * 1000)
        while child.stdout.readline().strip() != "registered":
            pass
        time.sleep(1.2)
        start = time.monotonic()
        child.stdin.write("unregister\n")
        child.stdin.flush()
        if w.wait(name, removed):
            goodbye.append((time.monotonic() - start) * 1000)
        while child.stdout.readline().strip() != "unregistered":
            pass
    w.close()
    child.stdin.write("quit\n")
    child.stdin.flush()
    child.wait(timeout=10)

    print("zeroconf 1 running peer listed by a new browser      : " + summary(new_browser))
    print("zeroconf 2 new advertiser listed by a running browser: " + summary(new_advertiser))
    print("zeroconf 3 stopped peer gone after its goodbye       : " + summary(goodbye))


if __name__ == "__main__":
    if sys.argv[1] == "peer":
        peer(sys.argv[2])
    else:
        measure(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]) if len(sys.argv) > 5 else 10)
