#!/usr/bin/python3
"""A second source of many peers for bench/many_peers.sh: python3-zeroconf advertising
COUNT services from one process, driven like bench_discovery's peer.

  zeroconf_many.py <ip>    reads "advertise-many <count>", "cpu", "quit"
"""
import asyncio
import socket
import sys
import time

import zeroconf as z
from zeroconf.asyncio import AsyncZeroconf

TYPE = "_larkspire._tcp.local."


async def main(ip):
    aiozc = AsyncZeroconf(interfaces=[ip])
    loop = asyncio.get_running_loop()
    print("ready", flush=True)
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        words = line.split()
        if not line or words[:1] == ["quit"]:
            break
        if words[:1] == ["cpu"]:
            print("cpu", int(time.process_time() * 1000), flush=True)
        elif words[:1] == ["advertise-many"] and len(words) == 2:
            infos = [z.ServiceInfo(TYPE, "ZC Peer %d.%s" % (i, TYPE), addresses=[socket.inet_aton(ip)], port=4242,
                                   properties={"id": "bench-many-%d" % i, "displayName": "ZC Peer %d" % i,
                                               "kind": "desktop", "platform": "linux", "version": "2"},
                                   server="zc-many.local.")
                     for i in range(int(words[1]))]
            # Registered together: each probes and announces on its own schedule.
            pending = await asyncio.gather(*[aiozc.async_register_service(info) for info in infos])
            await asyncio.gather(*pending)
            print("announced", flush=True)
    await aiozc.async_close()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
