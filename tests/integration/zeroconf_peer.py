#!/usr/bin/python3
"""A peer built on python3-zeroconf, for interoperability tests and the benchmark.

  zeroconf_peer.py browse <ip> <seconds>             prints "resolved <json>" / "removed <json>"
  zeroconf_peer.py register <ip> <name> <port> <id>  registers, prints "registered",
                                                     unregisters when stdin has a line or closes
"""
import json
import queue
import socket
import sys
import time

import zeroconf as z

TYPE = "_larkspire._tcp.local."


def browse(ip, seconds):
    zc = z.Zeroconf(interfaces=[ip])
    changes = queue.Queue()

    def handler(zeroconf, service_type, name, state_change):
        changes.put((state_change, name))

    z.ServiceBrowser(zc, TYPE, handlers=[handler])
    print("ready", flush=True)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            change, name = changes.get(timeout=0.05)
        except queue.Empty:
            continue
        if change == z.ServiceStateChange.Removed:
            print("removed " + json.dumps({"name": name}), flush=True)
            continue
        if change != z.ServiceStateChange.Added:
            continue
        info = zc.get_service_info(TYPE, name, timeout=3000)
        if info is None:
            print("unresolved " + json.dumps({"name": name}), flush=True)
            continue
        print("resolved " + json.dumps({
            "name": name,
            "addresses": info.parsed_addresses(),
            "port": info.port,
            "txt": (info.text or b"").hex(),
        }), flush=True)
    zc.close()


def register(ip, name, port, ident):
    zc = z.Zeroconf(interfaces=[ip])
    info = z.ServiceInfo(TYPE, name + "." + TYPE, addresses=[socket.inet_aton(ip)], port=port,
                         properties={"id": ident}, server="zc-peer.local.")
    zc.register_service(info)
    print("registered", flush=True)
    sys.stdin.readline()
    zc.unregister_service(info)
    zc.close()
    print("unregistered", flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "browse":
        browse(sys.argv[2], float(sys.argv[3]))
    elif sys.argv[1] == "register":
        register(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
