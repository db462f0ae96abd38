"""Scripted signalling server for tests: plays a JSON scenario over WebSocket and reports what it got.

Usage: signal_server.py SCENARIO.json [CERT KEY]
Prints "PORT <n>" when listening, "RECV <json>" for every text the client sends, "STEP <i>" when a step
is done, "DONE" when the scenario has run out and "CLOSED <code>" when the client goes away.

A scenario is an object:
  "refuse_status": n      answer the upgrade with this HTTP status instead of accepting it
  "subprotocols": [...]    what the server accepts (default ["janus-protocol"])
  "auto": {kind: reply}    a reply sent whenever a message with "janus" == kind arrives outside the steps
  "steps": [step, ...]     played in order; a step has any of:
      "expect": {...}      wait for a message whose members include these (nested objects partially)
      "send": [msg, ...]   then send these; a string value "$name" becomes the received message's member
                           "name" (looked up at the top level, then in "body"); "$answer" becomes an
                           answer mirrored from the received offer (directions reversed, setup
                           passive, no SSRCs)
      "delay_ms": n        wait before sending
      "close": [code, reason]   close the connection
      "drop": true         drop the TCP connection without a closing handshake
"""
import asyncio
import http
import json
import ssl
import sys

import websockets


def matches(pattern, message):
    if isinstance(pattern, dict):
        if not isinstance(message, dict):
            return False
        return all(k in message and matches(v, message[k]) for k, v in pattern.items())
    return pattern == message


def mirrored_answer(offer):
    lines = []
    for line in offer.splitlines():
        if line.startswith(("a=ssrc", "a=msid:")):
            continue
        line = {"a=sendonly": "a=recvonly", "a=recvonly": "a=sendonly"}.get(line, line)
        if line == "a=setup:actpass":
            line = "a=setup:passive"
        lines.append(line)
    return "\r\n".join(lines) + "\r\n"


def fill(template, received):
    if isinstance(template, dict):
        return {k: fill(v, received) for k, v in template.items()}
    if isinstance(template, list):
        return [fill(v, received) for v in template]
    if template == "$answer" and isinstance(received, dict):
        sdp = received.get("jsep", {}).get("sdp", "")
        if sdp:
            return mirrored_answer(sdp)
    if isinstance(template, str) and template.startswith("$") and received is not None:
        name = template[1:]
        if name in received:
            return received[name]
        body = received.get("body")
        if isinstance(body, dict) and name in body:
            return body[name]
    return template


def report(line):
    print(line, flush=True)


async def main():
    scenario = json.load(open(sys.argv[1]))
    tls = None
    if len(sys.argv) > 3:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[2], sys.argv[3])

    async def process_request(path, headers):
        status = scenario.get("refuse_status")
        if status:
            return http.HTTPStatus(status), [], b"refused\n"
        return None

    async def handler(ws, path):
        auto = scenario.get("auto", {})
        pending = []

        async def next_message():
            while True:
                if pending:
                    return pending.pop(0)
                text = await ws.recv()
                report("RECV " + text)
                try:
                    message = json.loads(text)
                except ValueError:
                    continue
                kind = message.get("janus") if isinstance(message, dict) else None
                if kind in auto:
                    await ws.send(json.dumps(fill(auto[kind], message)))
                    continue
                return message

        try:
            for index, step in enumerate(scenario.get("steps", [])):
                received = None
                if "expect" in step:
                    while True:
                        received = await next_message()
                        if matches(step["expect"], received):
                            break
                if "delay_ms" in step:
                    await asyncio.sleep(step["delay_ms"] / 1000.0)
                for message in step.get("send", []):
                    await ws.send(json.dumps(fill(message, received)))
                if "close" in step:
                    await ws.close(step["close"][0], step["close"][1])
                if step.get("drop"):
                    ws.transport.abort()
                report(f"STEP {index}")
            report("DONE")
            while True:
                await next_message()
        except websockets.ConnectionClosed as closed:
            report(f"CLOSED {closed.code}")

    server = await websockets.serve(handler, "127.0.0.1", 0, ssl=tls,
                                    subprotocols=scenario.get("subprotocols", ["janus-protocol"]),
                                    process_request=process_request, ping_interval=None)
    report(f"PORT {server.sockets[0].getsockname()[1]}")
    await asyncio.Future()


asyncio.run(main())
