#!/usr/bin/python3
"""Regenerates tests/fixtures/jsep/: descriptions written by headless Chromium and by aiortc.

Run inside a loopback-only namespace:  unshare -n sh -c 'ip link set lo up; exec python3 make_jsep_fixtures.py'
The string-mid fixture is Chromium's max-bundle offer with its mids renamed, as signalling servers do,
and its later sections in the bundle-only form of RFC 8829 5.2.1 (port 0, a=bundle-only)."""
import asyncio
import json
import os
import subprocess
import sys

import aioice.ice
from aiortc import RTCPeerConnection, RTCSessionDescription

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
OUT = os.path.join(ROOT, "tests", "fixtures", "jsep")


def write(name, sdp):
    with open(os.path.join(OUT, name), "w", newline="") as f:
        f.write(sdp)


def chromium(commands):
    p = subprocess.Popen(["/usr/bin/python3", os.path.join(ROOT, "tests", "support", "chromium_peer.py")],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    out = []
    for line in p.stdout:
        ev = json.loads(line)
        if ev["event"] == "ready" or ev["event"] in ("offer", "answer"):
            if ev["event"] != "ready":
                out.append(ev["sdp"])
            if not commands:
                break
            p.stdin.write(json.dumps(commands.pop(0)) + "\n")
            p.stdin.flush()
        elif ev["event"] == "error":
            sys.exit(ev)
    p.stdin.close()
    p.wait()
    return out


async def aiortc_pair():
    a, b = RTCPeerConnection(), RTCPeerConnection()
    a.addTransceiver("audio")
    a.addTransceiver("video")
    a.createDataChannel("chat")
    await a.setLocalDescription(await a.createOffer())
    await b.setRemoteDescription(RTCSessionDescription(a.localDescription.sdp, "offer"))
    await b.setLocalDescription(await b.createAnswer())
    offer, answer = a.localDescription.sdp, b.localDescription.sdp
    await a.close()
    await b.close()
    return offer, answer


def main():
    os.makedirs(OUT, exist_ok=True)
    max_bundle, = chromium([{"op": "offer", "media": ["audio", "video"], "bundlePolicy": "max-bundle",
                             "channels": [{"label": "MRTC_CLIENT_SIGNAL"}]}])
    write("chromium_offer_max_bundle.sdp", max_bundle)
    renamed = max_bundle
    for old, new in (("0", "audio"), ("1", "video"), ("2", "data")):
        renamed = renamed.replace("a=mid:%s\r\n" % old, "a=mid:%s\r\n" % new)
    renamed = renamed.replace("a=group:BUNDLE 0 1 2", "a=group:BUNDLE audio video data")
    for mid in ("video", "data"):
        renamed = renamed.replace("a=mid:%s\r\n" % mid, "a=mid:%s\r\na=bundle-only\r\n" % mid)
    renamed = renamed.replace("m=video 9 ", "m=video 0 ").replace("m=application 9 ", "m=application 0 ")
    write("string_mids_offer.sdp", renamed)
    offer, answer = asyncio.run(aiortc_pair())
    write("aiortc_offer_av_data.sdp", offer)
    write("aiortc_answer_av_data.sdp", answer)


if __name__ == "__main__":
    main()
