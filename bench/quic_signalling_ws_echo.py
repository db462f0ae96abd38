#!/usr/bin/python3
"""WebSocket echo server on 127.0.0.1 for the signalling benchmark; prints its port."""
import asyncio

import websockets


async def echo(ws, *args):
    async for message in ws:
        await ws.send(message)


async def main():
    async with websockets.serve(echo, "127.0.0.1", 0, subprotocols=["janus-protocol"], max_size=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
