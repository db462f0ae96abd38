"""WebSocket server for the client tests. Prints "PORT <n>" when listening.

Paths: /echo echoes text ("send-binary" is answered by a binary frame, then the text "after-binary"),
/refuse answers the upgrade with HTTP 403, /close closes at once with 4001 "bye".
"""
import asyncio
import http
import ssl
import sys

import websockets


async def handler(ws, path):
    if path.startswith("/close"):
        await ws.close(4001, "bye")
        return
    async for message in ws:
        if message == "send-binary":
            await ws.send(b"\x00\x01")
            await ws.send("after-binary")
        else:
            await ws.send(message)


async def process_request(path, headers):
    if path.startswith("/refuse"):
        return http.HTTPStatus.FORBIDDEN, [], b"refused\n"
    if path.startswith("/protocols"):
        return http.HTTPStatus.OK, [], headers.get("Sec-WebSocket-Protocol", "").encode() + b"\n"
    return None


async def main():
    tls = None
    if len(sys.argv) > 2:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[1], sys.argv[2])
    server = await websockets.serve(handler, "127.0.0.1", 0, ssl=tls, subprotocols=["janus-protocol"],
                                    process_request=process_request)
    port = server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)
    await asyncio.Future()


asyncio.run(main())
