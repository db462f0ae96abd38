#!/usr/bin/python3
"""An aiortc peer for SDP interop tests. Reads one JSON request per stdin line, writes one JSON line:
{"ok": true, "value": ...} or {"ok": false, "error": "..."}. Requests:
  {"op": "publisher_offer"}            audio, video and a data channel; the offer is set as local
  {"op": "set_answer", "sdp": S}       S as remote answer of that connection; gives the signalling state
  {"op": "subscriber_offer"}           receive-only audio and video and a data channel; not set
  {"op": "answer_offer", "sdp": S}     S as remote offer of a new connection; gives its local answer
"""
import asyncio
import json
import sys

from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription


def new_pc():
    # No STUN server: nothing but loopback is ever contacted.
    return RTCPeerConnection(RTCConfiguration(iceServers=[]))


async def main():
    loop = asyncio.get_running_loop()
    pcs = {}
    print(json.dumps({"ok": True, "value": "ready"}), flush=True)
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        req = json.loads(line)
        try:
            op = req["op"]
            if op == "publisher_offer":
                pc = pcs["pub"] = new_pc()
                pc.addTransceiver("audio", direction="sendrecv")
                pc.addTransceiver("video", direction="sendrecv")
                pc.createDataChannel("MRTC_CLIENT_SIGNAL")
                await pc.setLocalDescription(await pc.createOffer())
                value = pc.localDescription.sdp
            elif op == "set_answer":
                pc = pcs["pub"]
                await pc.setRemoteDescription(RTCSessionDescription(req["sdp"], "answer"))
                value = pc.signalingState + " " + ",".join(
                    "%s:%s" % (t.mid, t.currentDirection) for t in pc.getTransceivers())
            elif op == "subscriber_offer":
                pc = new_pc()
                pc.addTransceiver("audio", direction="recvonly")
                pc.addTransceiver("video", direction="recvonly")
                pc.createDataChannel("MRTC_CLIENT_SIGNAL")
                value = (await pc.createOffer()).sdp
                await pc.close()
            elif op == "answer_offer":
                pc = pcs["sub"] = new_pc()
                await pc.setRemoteDescription(RTCSessionDescription(req["sdp"], "offer"))
                await pc.setLocalDescription(await pc.createAnswer())
                value = pc.localDescription.sdp
            else:
                raise ValueError("unknown op " + op)
            print(json.dumps({"ok": True, "value": value}), flush=True)
        except Exception as e:  # the test reads the reason
            print(json.dumps({"ok": False, "error": "%s: %s" % (type(e).__name__, e)}), flush=True)
    for pc in pcs.values():
        await pc.close()


if __name__ == "__main__":
    asyncio.run(main())
