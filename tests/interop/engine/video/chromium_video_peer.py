#!/usr/bin/python3
"""The scripted Chromium peer (tests/support/chromium_peer.py) for video:
- "answer" with "media": ["video"] also sends the fake camera on the offered video section;
- "stats" reports more of the inbound and outbound video RTP streams (freezes, NACK, PLI, RTX);
- every received video track is shown in a video element; with {"op": "watch_counter"} each shown
  frame's counter (a row of 32 black or white 16x16 blocks at the top, most significant bit
  first) is reported as {"event": "shown", "counter", "ms"} (wall clock, ms);
- {"op": "c2c_video", "seconds", "width", "height"}: the same measure between two connections in
  the page, H.264, from a canvas that draws the synthetic camera's picture with its counter row
  -> {"event": "c2c", "ms": [...]}."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import chromium_peer  # noqa: E402

FUNCTIONS = r"""
let watchCounter = false;
// Reads the counter row of every frame the element shows; cb(counter, wall-clock ms).
function readCounters(video, cb) {
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d', {willReadFrequently: true});
  const step = (now, meta) => {
    if (video.videoWidth >= 512) {
      canvas.width = 512;
      canvas.height = 16;
      ctx.drawImage(video, 0, 0, 512, 16, 0, 0, 512, 16);
      const px = ctx.getImageData(0, 0, 512, 16).data;
      let n = 0;
      for (let bit = 0; bit < 32; ++bit) n = n * 2 + (px[(8 * 512 + bit * 16 + 8) * 4] > 128 ? 1 : 0);
      cb(n, performance.timeOrigin + (meta.presentationTime || now));
    }
    video.requestVideoFrameCallback(step);
  };
  video.requestVideoFrameCallback(step);
}
function show(stream, cb) {
  const v = document.createElement('video');
  v.muted = true;
  v.autoplay = true;
  v.playsInline = true;
  v.srcObject = stream;
  document.body.appendChild(v);
  v.play().catch((err) => post({event: 'error', where: 'play', message: String(err)}));
  readCounters(v, cb);
}
// The synthetic camera's picture (platform/media/synthetic_camera.cc): diagonal bands moving 4
// pixels a frame, a bouncing square, moving chroma, and the counter row on top; BT.601 to RGB.
let pattern = null;
function drawCounter(ctx, n, w, h) {
  if (!pattern || pattern.width !== w || pattern.height !== h) pattern = ctx.createImageData(w, h);
  const px = pattern.data;
  const side = Math.floor(h / 4), spanX = w - side, spanY = h - side - 32;
  const bx = (n * 7) % (2 * spanX), by = (n * 5) % (2 * spanY);
  const sx = bx < spanX ? bx : 2 * spanX - bx;
  const sy = 32 + (by < spanY ? by : 2 * spanY - by);
  for (let row = 0; row < h; ++row) {
    const v = 128 + (((row >> 1) + n) & 63) - 32 - 128;
    const inRow = row >= sy && row < sy + side;
    const counterRow = row < 16;
    let o = row * w * 4;
    for (let col = 0; col < w; ++col, o += 4) {
      let y, u = (((col >> 1) + n) & 63) - 32, vv = v;
      if (counterRow && col < 512) {
        y = ((n >>> (31 - (col >> 4))) & 1) ? 235 : 16;
        u = 0;
        vv = 0;
      } else if (inRow && col >= sx && col < sx + side) {
        y = 235;
      } else {
        y = (((col + row + 4 * n) & 255) >> 1) + 64;
      }
      const c = 1.164 * (y - 16);
      px[o] = c + 1.596 * vv;
      px[o + 1] = c - 0.392 * u - 0.813 * vv;
      px[o + 2] = c + 2.017 * u;
      px[o + 3] = 255;
    }
  }
  ctx.putImageData(pattern, 0, 0);
}
function preferH264(t) {
  const codecs = RTCRtpReceiver.getCapabilities('video').codecs;
  const h264 = codecs.filter((c) => c.mimeType === 'video/H264' &&
                                    /packetization-mode=1/.test(c.sdpFmtpLine || ''));
  t.setCodecPreferences(h264.concat(codecs.filter((c) => !h264.includes(c))));
}
async function c2cVideo(seconds, w, h) {
  const a = new RTCPeerConnection(), b = new RTCPeerConnection();
  a.onicecandidate = (e) => e.candidate && b.addIceCandidate(e.candidate);
  b.onicecandidate = (e) => e.candidate && a.addIceCandidate(e.candidate);
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  document.body.appendChild(canvas);  // a detached canvas may never be captured
  const ctx = canvas.getContext('2d');
  drawCounter(ctx, 0, w, h);
  const stream = canvas.captureStream(30);
  const t = a.addTransceiver(stream.getVideoTracks()[0], {direction: 'sendonly', streams: [stream]});
  preferH264(t);
  const drawn = new Map();
  const shown = [];
  b.ontrack = (e) => show(e.streams[0] || new MediaStream([e.track]),
                          (n, ms) => { if (drawn.has(n)) shown.push(ms - drawn.get(n)); drawn.delete(n); });
  await a.setLocalDescription(await a.createOffer());
  await b.setRemoteDescription(a.localDescription);
  await b.setLocalDescription(await b.createAnswer());
  await a.setRemoteDescription(b.localDescription);
  // The full picture, as our engine sends it: no downscaling while the estimate ramps up.
  const params = t.sender.getParameters();
  params.degradationPreference = 'maintain-resolution';
  await t.sender.setParameters(params);
  await new Promise((r) => setTimeout(r, 1500));
  const frames = seconds * 30;
  for (let n = 1; n <= frames; ++n) {
    drawCounter(ctx, n, w, h);
    drawn.set(n, performance.timeOrigin + performance.now());
    await new Promise((r) => setTimeout(r, 33));
  }
  await new Promise((r) => setTimeout(r, 500));
  a.close(); b.close();
  post({event: 'c2c', ms: shown});
}
"""

STATS = """
      if (r.type === 'inbound-rtp' && r.kind === 'video') {
        Object.assign(out.inboundVideo, {framesReceived: r.framesReceived || 0,
            totalFreezesDuration: r.totalFreezesDuration || 0, keyFramesDecoded: r.keyFramesDecoded || 0,
            packetsReceived: r.packetsReceived || 0,
            retransmittedPacketsReceived: r.retransmittedPacketsReceived || 0, firCount: r.firCount || 0});
      }
      if (r.type === 'outbound-rtp' && r.kind === 'video') {
        Object.assign(out.outboundVideo, {pliCount: r.pliCount || 0, firCount: r.firCount || 0,
            retransmittedPacketsSent: r.retransmittedPacketsSent || 0, packetsSent: r.packetsSent || 0});
      }"""

ANSWER_MEDIA = """    await pc.setRemoteDescription({type: 'offer', sdp: cmd.sdp});
    if ((cmd.media || []).length) {
      const stream = await navigator.mediaDevices.getUserMedia({video: true});
      for (const t of pc.getTransceivers()) {
        const track = stream.getTracks().find((x) => x.kind === t.receiver.track.kind);
        if (!track || !cmd.media.includes(track.kind)) continue;
        await t.sender.replaceTrack(track);
        t.sender.setStreams(stream);
        t.direction = 'sendrecv';
      }
    }
"""


def patch(page, old, new):
    if old not in page:
        raise SystemExit("chromium_video_peer: the page changed; cannot find " + repr(old[:40]))
    return page.replace(old, new, 1)


page = chromium_peer.PAGE
page = patch(page, "function gathered() {", FUNCTIONS + "function gathered() {")
page = patch(page, "  pc.ondatachannel = (e) => watch(e.channel);",
             "  pc.ondatachannel = (e) => watch(e.channel);\n"
             "  pc.ontrack = (e) => { if (e.track.kind === 'video') show(e.streams[0] || new MediaStream([e.track]),"
             " (n, ms) => { if (watchCounter) post({event: 'shown', counter: n, ms}); }); };")
page = patch(page, "    await pc.setRemoteDescription({type: 'offer', sdp: cmd.sdp});\n", ANSWER_MEDIA)
page = patch(page, "    });\n    post(out);", STATS + "\n    });\n    post(out);")
page = patch(page, "  } else if (cmd.op === 'stats') {",
             "  } else if (cmd.op === 'watch_counter') {\n    watchCounter = true;\n"
             "  } else if (cmd.op === 'c2c_video') {\n"
             "    await c2cVideo(cmd.seconds || 5, cmd.width || 1280, cmd.height || 720);\n"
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
