"""aiortc ICE peer for the interop tests, driven over stdin/stdout.

Lines out: "ufrag U", "pwd P", "cand FOUNDATION COMPONENT PROTOCOL PRIORITY IP PORT TYPE",
"gathered", then "connected" or "failed ...", then "recv DATA" for each datagram.
Lines in: the same ufrag/pwd/cand/gathered set for the remote side, then optional
"send DATA" lines. Every datagram received is echoed back prefixed with "echo:".
Usage: aiortc_ice_peer.py controlling|controlled [remote-lite]
"""
import asyncio
import sys

import aioice.ice

# The test namespace has only lo, which aioice does not gather on by itself.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import RTCIceCandidate, RTCIceGatherer, RTCIceParameters, RTCIceTransport  # noqa: E402


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


async def read_line(loop):
    line = await loop.run_in_executor(None, sys.stdin.readline)
    return line.rstrip("\n") if line else None


async def main():
    controlling = sys.argv[1] == "controlling"
    remote_lite = len(sys.argv) > 2 and sys.argv[2] == "remote-lite"
    loop = asyncio.get_running_loop()

    gatherer = RTCIceGatherer()
    await gatherer.gather()
    params = gatherer.getLocalParameters()
    out("ufrag " + params.usernameFragment)
    out("pwd " + params.password)
    for c in gatherer.getLocalCandidates():
        out(f"cand {c.foundation} {c.component} {c.protocol} {c.priority} {c.ip} {c.port} {c.type}")
    out("gathered")

    remote = {"cands": []}
    while True:
        line = await read_line(loop)
        if line is None:
            return
        key, _, rest = line.partition(" ")
        if key == "gathered":
            break
        if key == "cand":
            f, comp, proto, prio, ip, port, typ = rest.split(" ")
            remote["cands"].append(RTCIceCandidate(
                component=int(comp), foundation=f, ip=ip, port=int(port),
                priority=int(prio), protocol=proto, type=typ))
        else:
            remote[key] = rest

    transport = RTCIceTransport(gatherer)
    transport._connection.ice_controlling = controlling
    for c in remote["cands"]:
        await transport.addRemoteCandidate(c)
    await transport.addRemoteCandidate(None)
    try:
        await asyncio.wait_for(transport.start(RTCIceParameters(
            usernameFragment=remote["ufrag"], password=remote["pwd"], iceLite=remote_lite)), 20)
    except Exception as e:  # noqa: BLE001
        out(f"failed {type(e).__name__} {e}")
        return
    out("connected")
    conn = transport._connection

    async def echo():
        while True:
            data = await conn.recv()
            out("recv " + data.decode(errors="replace"))
            await conn.send(b"echo:" + data)

    async def commands():
        while True:
            line = await read_line(loop)
            if line is None:
                return
            key, _, rest = line.partition(" ")
            if key == "send":
                await conn.send(rest.encode())

    echo_task = asyncio.ensure_future(echo())
    await commands()
    echo_task.cancel()
    await transport.stop()


asyncio.run(main())
