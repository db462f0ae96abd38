#!/usr/bin/python3
"""The scripted Chromium peer (tests/support/chromium_peer.py) with audio: received tracks are
played (autoplay allowed), and "stats" also reports the inbound and outbound audio RTP streams."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import chromium_peer  # noqa: E402

chromium_peer.PAGE = chromium_peer.PAGE.replace(
    "  pc.ondatachannel = (e) => watch(e.channel);",
    """  pc.ondatachannel = (e) => watch(e.channel);
  pc.ontrack = (e) => {
    const a = new Audio();
    a.srcObject = e.streams[0] || new MediaStream([e.track]);
    a.play().catch((err) => post({event: 'error', where: 'play', message: String(err)}));
    window.keep = (window.keep || []).concat([a]);
  };""").replace(
    "      if (r.type === 'data-channel') out.channels += 1;",
    """      if (r.type === 'data-channel') out.channels += 1;
      if (r.type === 'inbound-rtp' && r.kind === 'audio') {
        out.inbound = {packetsReceived: r.packetsReceived, packetsLost: r.packetsLost,
                       totalAudioEnergy: r.totalAudioEnergy, audioLevel: r.audioLevel,
                       totalSamplesReceived: r.totalSamplesReceived, concealedSamples: r.concealedSamples,
                       concealmentEvents: r.concealmentEvents, jitter: r.jitter,
                       jitterBufferDelay: r.jitterBufferDelay, jitterBufferEmittedCount: r.jitterBufferEmittedCount};
      }
      if (r.type === 'outbound-rtp' && r.kind === 'audio') out.outbound = {packetsSent: r.packetsSent};""")

_popen = chromium_peer.subprocess.Popen


def _popen_with_autoplay(args, *rest, **kw):
    if isinstance(args, list):
        args = args[:1] + ["--autoplay-policy=no-user-gesture-required"] + args[1:]
    return _popen(args, *rest, **kw)


chromium_peer.subprocess.Popen = _popen_with_autoplay

if __name__ == "__main__":
    chromium_peer.main()
