#!/usr/bin/python3
"""The scripted Chromium video peer (tests/interop/engine/video/chromium_video_peer.py) for the
shaped-link benchmark, one page on each side of the link:
- {"op": "av_send"}: a 640x480 canvas at 30 fps whose counter row is the wall-clock ms of the
  drawing (mod 2^32), and a 1 kHz tone burst of 40 ms every second from WebAudio, sent H.264
  -> {"event": "offer", "sdp"}; then {"op": "remote_answer"} as usual;
- {"op": "av_receive", "sdp"}: answers, shows the video and listens to the audio
  -> {"event": "answer", "sdp"};
- {"op": "av_report"} -> {"event": "av", "shown": [[counter, ms]...], "onsets": [ms...],
  "bursts": [ms...]}: frames shown (counter and wall ms), tone onsets heard and bursts sent."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "interop", "engine", "video"))
import chromium_video_peer  # noqa: E402
chromium_peer = chromium_video_peer.chromium_peer

FUNCTIONS = r"""
const av = {shown: [], onsets: [], bursts: []};
// Wall-clock ms of an AudioContext time.
function wallOf(actx, t) {
  const ts = actx.getOutputTimestamp();
  return performance.timeOrigin + ts.performanceTime + (t - ts.contextTime) * 1000;
}
async function avSend() {
  makePc();
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 480;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d');
  const draw = () => drawCounter(ctx, Math.floor(performance.timeOrigin + performance.now()) >>> 0, 640, 480);
  draw();
  setInterval(draw, 33);
  const video = canvas.captureStream(30).getVideoTracks()[0];
  const actx = new AudioContext({sampleRate: 48000});
  const osc = actx.createOscillator();
  osc.frequency.value = 1000;
  const gain = actx.createGain();
  gain.gain.value = 0;
  const dest = actx.createMediaStreamDestination();
  osc.connect(gain).connect(dest);
  osc.start();
  // A burst each second, scheduled a second ahead.
  let next = Math.ceil(actx.currentTime) + 1;
  setInterval(() => {
    while (next < actx.currentTime + 1) {
      gain.gain.setValueAtTime(0.3, next);
      gain.gain.setValueAtTime(0, next + 0.04);
      av.bursts.push(wallOf(actx, next));
      next += 1;
    }
  }, 200);
  const stream = new MediaStream([video, dest.stream.getAudioTracks()[0]]);
  pc.addTransceiver(dest.stream.getAudioTracks()[0], {direction: 'sendonly', streams: [stream]});
  const t = pc.addTransceiver(video, {direction: 'sendonly', streams: [stream]});
  preferH264(t);
  await pc.setLocalDescription(await pc.createOffer());
  await gathered();
  post({event: 'offer', sdp: pc.localDescription.sdp});
}
async function avReceive(sdp) {
  makePc();
  pc.ontrack = (e) => {
    const stream = e.streams[0] || new MediaStream([e.track]);
    if (e.track.kind === 'video') {
      show(stream, (n, ms) => av.shown.push([n, ms]));
      return;
    }
    // Remote audio flows into WebAudio only while an element plays it too.
    const el = document.createElement('audio');
    el.muted = true;
    el.srcObject = new MediaStream([e.track]);
    el.play().catch(() => {});
    const actx = new AudioContext({sampleRate: 48000});
    const src = actx.createMediaStreamSource(new MediaStream([e.track]));
    const node = actx.createScriptProcessor(256, 1, 1);
    let quiet = 0;
    node.onaudioprocess = (ev) => {
      const x = ev.inputBuffer.getChannelData(0);
      for (let i = 0; i < x.length; ++i) {
        if (Math.abs(x[i]) > 0.1) {
          if (quiet > 9600) av.onsets.push(wallOf(actx, ev.playbackTime + i / actx.sampleRate));
          quiet = 0;
        } else {
          ++quiet;
        }
      }
    };
    src.connect(node).connect(actx.destination);
  };
  await pc.setRemoteDescription({type: 'offer', sdp});
  await pc.setLocalDescription(await pc.createAnswer());
  await gathered();
  post({event: 'answer', sdp: pc.localDescription.sdp});
}
"""

page = chromium_peer.PAGE
page = chromium_video_peer.patch(page, "function gathered() {", FUNCTIONS + "function gathered() {")
page = chromium_video_peer.patch(page, "  } else if (cmd.op === 'stats') {",
                                 "  } else if (cmd.op === 'av_send') {\n    await avSend();\n"
                                 "  } else if (cmd.op === 'av_receive') {\n    await avReceive(cmd.sdp);\n"
                                 "  } else if (cmd.op === 'av_report') {\n"
                                 "    post(Object.assign({event: 'av'}, av));\n"
                                 "  } else if (cmd.op === 'stats') {")
chromium_peer.PAGE = page

if __name__ == "__main__":
    chromium_peer.main()
