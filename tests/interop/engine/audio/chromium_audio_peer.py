#!/usr/bin/python3
"""The scripted Chromium peer (tests/support/chromium_peer.py) with audio: received tracks are
played (autoplay allowed), and "stats" also reports the inbound and outbound audio RTP streams.
Received audio is watched for tone bursts: each onset is reported as {"event": "onset", "ms"} (wall
clock). {"op": "c2c_latency", "bursts"} measures burst latency between two connections inside the
page -> {"event": "c2c", "ms": [...]}."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import chromium_peer  # noqa: E402

FUNCTIONS = r"""
// Calls back with the wall-clock time of every tone onset after at least 300 ms of quiet.
function watchOnsets(stream, cb) {
  const ctx = new AudioContext();
  ctx.resume();
  const an = ctx.createAnalyser();
  an.fftSize = 256;
  ctx.createMediaStreamSource(stream).connect(an);
  const buf = new Float32Array(an.fftSize);
  let quietSince = performance.now();
  let loud = false;
  setInterval(() => {
    an.getFloatTimeDomainData(buf);
    let e = 0;
    for (const v of buf) e += v * v;
    const rms = Math.sqrt(e / buf.length);
    const now = performance.now();
    if (rms > 0.05 && !loud) {
      if (now - quietSince > 300) cb(performance.timeOrigin + now);
      loud = true;
    } else if (rms < 0.01 && loud) {
      loud = false;
      quietSince = now;
    }
  }, 2);
  window.keep = (window.keep || []).concat([ctx]);
}
function playAndWatch(e, cb) {
  const stream = e.streams[0] || new MediaStream([e.track]);
  const a = new Audio();
  a.srcObject = stream;
  a.play().catch((err) => post({event: 'error', where: 'play', message: String(err)}));
  window.keep = (window.keep || []).concat([a]);
  watchOnsets(stream, cb);
}
async function c2cLatency(bursts) {
  const a = new RTCPeerConnection(), b = new RTCPeerConnection();
  a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate);
  b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate);
  const ctx = new AudioContext();
  ctx.resume();
  const osc = ctx.createOscillator();
  osc.frequency.value = 440;
  const gain = ctx.createGain();
  gain.gain.value = 0;
  const dest = ctx.createMediaStreamDestination();
  osc.connect(gain).connect(dest);
  osc.start();
  a.addTrack(dest.stream.getAudioTracks()[0], dest.stream);
  const onsets = [];
  b.ontrack = (e) => playAndWatch(e, (ms) => onsets.push(ms));
  await a.setLocalDescription(await a.createOffer());
  await b.setRemoteDescription(a.localDescription);
  await b.setLocalDescription(await b.createAnswer());
  await a.setRemoteDescription(b.localDescription);
  await new Promise((r) => setTimeout(r, 2000));
  const starts = [];
  for (let i = 0; i < bursts; ++i) {
    starts.push(performance.timeOrigin + performance.now());
    gain.gain.setValueAtTime(0.5, ctx.currentTime);
    await new Promise((r) => setTimeout(r, 200));
    gain.gain.setValueAtTime(0, ctx.currentTime);
    await new Promise((r) => setTimeout(r, 800));
  }
  await new Promise((r) => setTimeout(r, 500));
  const ms = starts.map((t) => { const o = onsets.find((x) => x >= t && x < t + 800); return o ? o - t : null; });
  a.close(); b.close();
  post({event: 'c2c', ms});
}
"""

STATS = """
      if (r.type === 'inbound-rtp' && r.kind === 'audio') {
        out.inbound = {packetsReceived: r.packetsReceived, packetsLost: r.packetsLost,
                       totalAudioEnergy: r.totalAudioEnergy, audioLevel: r.audioLevel,
                       totalSamplesReceived: r.totalSamplesReceived, concealedSamples: r.concealedSamples,
                       concealmentEvents: r.concealmentEvents, jitter: r.jitter,
                       jitterBufferDelay: r.jitterBufferDelay, jitterBufferEmittedCount: r.jitterBufferEmittedCount};
      }
      if (r.type === 'outbound-rtp' && r.kind === 'audio') out.outbound = {packetsSent: r.packetsSent};"""


def patch(page, old, new):
    if old not in page:
        raise SystemExit("chromium_audio_peer: the page changed; cannot find " + repr(old[:40]))
    return page.replace(old, new, 1)


page = chromium_peer.PAGE
page = patch(page, "function gathered() {", FUNCTIONS + "function gathered() {")
page = patch(page, "  pc.ondatachannel = (e) => watch(e.channel);",
             "  pc.ondatachannel = (e) => watch(e.channel);\n"
             "  pc.ontrack = (e) => playAndWatch(e, (ms) => post({event: 'onset', ms}));")
page = patch(page, "      if (r.type === 'data-channel') out.channels += 1;",
             "      if (r.type === 'data-channel') out.channels += 1;" + STATS)
page = patch(page, "  } else if (cmd.op === 'stats') {",
             "  } else if (cmd.op === 'c2c_latency') {\n    await c2cLatency(cmd.bursts || 5);\n"
             "  } else if (cmd.op === 'stats') {")
chromium_peer.PAGE = page

_popen = chromium_peer.subprocess.Popen


def _popen_with_autoplay(args, *rest, **kw):
    if isinstance(args, list):
        args = args[:1] + ["--autoplay-policy=no-user-gesture-required"] + args[1:]
    return _popen(args, *rest, **kw)


chromium_peer.subprocess.Popen = _popen_with_autoplay

if __name__ == "__main__":
    chromium_peer.main()
