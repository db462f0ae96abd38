#!/usr/bin/python3
"""aiortc's RTCPeerConnection as a peer for tests, driven by JSON lines on stdin (same commands and
events as chromium_peer.py: offer, answer, remote_answer, open, send; events ready, offer, answer,
remote_set, connection, open, message). Text is echoed as "echo:" + text, binary reversed."""
import asyncio
import base64
import json
import sys

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription

# Inside the test's network namespace loopback is the only interface.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


class Peer:
    def __init__(self):
        self.pc = None
        self.channels = {}

    def make_pc(self, media=()):
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        for kind in media:
            self.pc.addTransceiver(kind)

        @self.pc.on("connectionstatechange")
        def on_state():
            emit({"event": "connection", "state": self.pc.connectionState})

        @self.pc.on("datachannel")
        def on_channel(ch):
            self.watch(ch)

    def watch(self, ch):
        self.channels[ch.label] = ch

        def opened():
            emit({"event": "open", "label": ch.label, "ordered": ch.ordered,
                  "maxRetransmits": ch.maxRetransmits, "id": ch.id})

        if ch.readyState == "open":
            opened()
        else:
            ch.on("open", opened)

        @ch.on("message")
        def on_message(m):
            if isinstance(m, str):
                emit({"event": "message", "label": ch.label, "text": m})
                if not m.startswith("echo:"):
                    ch.send("echo:" + m)
            else:
                emit({"event": "message", "label": ch.label, "b64": base64.b64encode(m).decode()})
                ch.send(bytes(reversed(m)))

    def open(self, c):
        kw = {"ordered": c.get("ordered", True) is not False}
        if c.get("maxRetransmits") is not None:
            kw["maxRetransmits"] = c["maxRetransmits"]
        self.watch(self.pc.createDataChannel(c["label"], **kw))

    async def run(self, cmd):
        op = cmd["op"]
        if op == "offer":
            self.make_pc(cmd.get("media", []))
            for c in cmd.get("channels", []):
                self.open(c)
            await self.pc.setLocalDescription(await self.pc.createOffer())
            emit({"event": "offer", "sdp": self.pc.localDescription.sdp})
        elif op == "answer":
            self.make_pc()
            await self.pc.setRemoteDescription(RTCSessionDescription(cmd["sdp"], "offer"))
            await self.pc.setLocalDescription(await self.pc.createAnswer())
            emit({"event": "answer", "sdp": self.pc.localDescription.sdp})
        elif op == "remote_answer":
            await self.pc.setRemoteDescription(RTCSessionDescription(cmd["sdp"], "answer"))
            emit({"event": "remote_set"})
        elif op == "open":
            self.open(cmd)
        elif op == "send":
            ch = self.channels[cmd["label"]]
            ch.send(cmd["text"] if "text" in cmd else base64.b64decode(cmd["b64"]))


async def main():
    peer = Peer()
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    emit({"event": "ready"})
    while True:
        line = await reader.readline()
        if not line:
            break
        if line.strip():
            try:
                await peer.run(json.loads(line))
            except Exception as e:  # reported, the test decides
                emit({"event": "error", "message": repr(e)})
    if peer.pc:
        await peer.pc.close()


asyncio.run(main())
