#!/usr/bin/python3
"""Writes the Chromium SDP fixtures of tests/fixtures/sdp (run once, inside a loopback-only namespace:
unshare -n sh -c 'ip link set lo up; exec ./make_chromium_fixtures.py OUTDIR')."""
import asyncio
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_peer import ChromiumPeer  # noqa: E402

FLEXFEC = "WebRTC-FlexFEC-03-Advertised/Enabled/WebRTC-FlexFEC-03/Enabled/"

SENDRECV = """(async () => {
  const s = await navigator.mediaDevices.getUserMedia({audio: true, video: true});
  const pc = new RTCPeerConnection();
  s.getTracks().forEach(t => pc.addTrack(t, s));
  pc.createDataChannel("MRTC_CLIENT_SIGNAL");
  return (await pc.createOffer()).sdp;
})()"""

SIMULCAST = """(async () => {
  const s = await navigator.mediaDevices.getUserMedia({audio: true, video: true});
  const pc = new RTCPeerConnection();
  pc.addTransceiver(s.getAudioTracks()[0], {streams: [s]});
  pc.addTransceiver(s.getVideoTracks()[0], {streams: [s], sendEncodings: [
    {rid: "h"}, {rid: "m", scaleResolutionDownBy: 2}, {rid: "l", scaleResolutionDownBy: 4}]});
  pc.createDataChannel("MRTC_CLIENT_MESSAGE");
  return (await pc.createOffer()).sdp;
})()"""

RECVONLY = """(async () => {
  const pc = new RTCPeerConnection();
  pc.addTransceiver("audio", {direction: "recvonly"});
  pc.addTransceiver("video", {direction: "recvonly"});
  pc.createDataChannel("MRTC_CLIENT_SIGNAL");
  return (await pc.createOffer()).sdp;
})()"""

ANSWER = """(async () => {
  const s = await navigator.mediaDevices.getUserMedia({audio: true, video: true});
  const a = new RTCPeerConnection(), b = new RTCPeerConnection();
  s.getTracks().forEach(t => a.addTrack(t, s));
  a.createDataChannel("x");
  await a.setLocalDescription();
  await b.setRemoteDescription(a.localDescription);
  s.getTracks().forEach(t => b.addTrack(t, s));
  await b.setLocalDescription();
  return b.localDescription.sdp;
})()"""


async def make(out, field_trials, items):
    async with ChromiumPeer(field_trials) as peer:
        for name, script in items:
            sdp = await peer.evaluate(script)
            with open(os.path.join(out, name), "w", newline="") as f:
                f.write(sdp)


async def main(out):
    await make(out, None, [("chromium_offer_av_data.sdp", SENDRECV),
                           ("chromium_offer_simulcast.sdp", SIMULCAST),
                           ("chromium_offer_recvonly.sdp", RECVONLY),
                           ("chromium_answer_av_data.sdp", ANSWER)])
    await make(out, FLEXFEC, [("chromium_offer_flexfec.sdp", SENDRECV)])


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1]))
