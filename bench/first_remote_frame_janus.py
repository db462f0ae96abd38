#!/usr/bin/python3
"""The anchor of bench_first_remote_frame: a stock Janus video room with headless Chromium as both
the publisher and the subscriber, on loopback.

Run inside a network namespace that has only lo (the bench does). Janus gathers no candidate on lo,
so a veth j0 holding 127.0.0.2 is added to the namespace for it. One page publishes the fake camera
(H.264, 640x480 at 30 fps) into the room, then joins again and again as a viewer, the way a Janus
client does: a session, a handle that joins as publisher to learn the feeds, a second handle that
subscribes to the feed, the answer with "start", and the remote video shown in a video element.
Each join reports its steps in ms from its start (the WebSocket being opened) to the first frame
the element presents. With "publisher_joins", a viewer waits in the room and a second publisher
joins: the steps run from the publisher's start to the viewer's first frame of it. Commands on
stdin, one JSON object a line; events on stdout:
  {"op": "run" | "publisher_joins", "joins": N} -> {"event": "join", "steps": {...}} per join,
                                                   then {"event": "done"}
Events also: "ready" (the publisher is sending), "error".
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import chromium_peer  # noqa: E402

ROOM = 1234

PAGE = r"""<!doctype html><html><body><script>
const post = (o) => fetch('/event', {method: 'POST', body: JSON.stringify(o)});
const JANUS = 'ws://127.0.0.1:%(port)d';
const ROOM = %(room)d;
const tx = () => Math.random().toString(36).slice(2);

// One Janus session over one WebSocket: requests by transaction, asynchronous plugin answers as
// the event that carries the same transaction.
class Session {
  constructor() { this.pending = new Map(); this.id = 0; this.onevent = null; }
  open() {
    return new Promise((resolve, reject) => {
      this.ws = new WebSocket(JANUS, 'janus-protocol');
      this.ws.onopen = () => resolve();
      this.ws.onerror = (e) => reject(new Error('websocket'));
      this.ws.onmessage = (m) => {
        const msg = JSON.parse(m.data);
        const p = this.pending.get(msg.transaction);
        if (!p && msg.janus === 'event' && this.onevent) this.onevent(msg);
        if (!p || msg.janus === 'ack') return;
        this.pending.delete(msg.transaction);
        if (msg.janus === 'error' || (msg.plugindata && msg.plugindata.data && msg.plugindata.data.error)) {
          p.reject(new Error(JSON.stringify(msg)));
        } else {
          p.resolve(msg);
        }
      };
    });
  }
  request(body) {
    const t = tx();
    body.transaction = t;
    if (this.id) body.session_id = this.id;
    return new Promise((resolve, reject) => {
      this.pending.set(t, {resolve, reject});
      this.ws.send(JSON.stringify(body));
    });
  }
  send(body) {  // no answer awaited (trickle)
    body.transaction = tx();
    body.session_id = this.id;
    this.ws.send(JSON.stringify(body));
  }
  async create() {
    this.id = (await this.request({janus: 'create'})).data.id;
    this.keepalive = setInterval(() => this.send({janus: 'keepalive'}), 20000);
  }
  async attach() {
    return (await this.request({janus: 'attach', plugin: 'janus.plugin.videoroom'})).data.id;
  }
  message(handle, body, jsep) {
    const m = {janus: 'message', handle_id: handle, body};
    if (jsep) m.jsep = jsep;
    return this.request(m);
  }
  trickle(handle, candidate) {
    this.send({janus: 'trickle', handle_id: handle,
               candidate: candidate ? candidate.toJSON() : {completed: true}});
  }
  close() {
    clearInterval(this.keepalive);
    try { this.send({janus: 'destroy'}); } catch (e) {}
    this.ws.close();
  }
}

function preferH264(t) {
  const codecs = RTCRtpSender.getCapabilities('video').codecs;
  const h264 = codecs.filter((c) => c.mimeType === 'video/H264' &&
                                    /packetization-mode=1/.test(c.sdpFmtpLine || '') &&
                                    /profile-level-id=42e01f/.test(c.sdpFmtpLine || ''));
  t.setCodecPreferences(h264.concat(codecs.filter((c) => !h264.includes(c))));
}

// A publisher of the fake camera; resolves once the answer is set (and, with `wait`, once it has
// sent 30 frames).
async function publish(display, wait) {
  const s = new Session();
  await s.open();
  await s.create();
  const h = await s.attach();
  await s.message(h, {request: 'join', ptype: 'publisher', room: ROOM, display});
  const stream = await navigator.mediaDevices.getUserMedia(
      {video: {width: 640, height: 480, frameRate: 30}});
  const pc = new RTCPeerConnection();
  pc.onicecandidate = (e) => s.trickle(h, e.candidate);
  const t = pc.addTransceiver(stream.getVideoTracks()[0], {direction: 'sendonly', streams: [stream]});
  preferH264(t);
  await pc.setLocalDescription(await pc.createOffer());
  const answer = await s.message(h, {request: 'configure', audio: false, video: true},
                                 {type: 'offer', sdp: pc.localDescription.sdp});
  await pc.setRemoteDescription(answer.jsep);
  if (wait) {
    await new Promise((resolve) => {
      const check = async () => {
        const report = await pc.getStats();
        let frames = 0;
        report.forEach((r) => { if (r.type === 'outbound-rtp' && r.kind === 'video') frames = r.framesEncoded || 0; });
        if (frames > 30) resolve(); else setTimeout(check, 100);
      };
      check();
    });
  }
  return {close: () => { s.close(); pc.close(); stream.getTracks().forEach((x) => x.stop()); }};
}

// Subscribes handle-to-be of session `s` to `feed`; resolves with the video element once it has
// presented a frame. `stamp` marks the steps.
async function subscribe(s, feed, stamp) {
  const b = await s.attach();
  const offer = await s.message(b, {request: 'join', ptype: 'subscriber', room: ROOM, streams: [{feed}]});
  stamp('offer received');
  const pc = new RTCPeerConnection();
  pc.onicecandidate = (e) => s.trickle(b, e.candidate);
  pc.oniceconnectionstatechange = () => {
    if (pc.iceConnectionState === 'connected' || pc.iceConnectionState === 'completed') stamp('ice connected');
  };
  pc.onconnectionstatechange = () => { if (pc.connectionState === 'connected') stamp('dtls connected'); };
  const shown = new Promise((resolve) => {
    pc.ontrack = (e) => {
      if (e.track.kind !== 'video') return;
      stamp('track');
      const v = document.createElement('video');
      v.muted = true;
      v.autoplay = true;
      v.playsInline = true;
      v.srcObject = new MediaStream([e.track]);
      document.body.appendChild(v);
      v.play().catch(() => {});
      v.requestVideoFrameCallback(() => { stamp('first frame drawn'); resolve(v); });
    };
  });
  await pc.setRemoteDescription(offer.jsep);
  await pc.setLocalDescription(await pc.createAnswer());
  s.message(b, {request: 'start', room: ROOM}, {type: 'answer', sdp: pc.localDescription.sdp});
  stamp('answer sent');
  const v = await shown;
  return {close: async () => {
    try { await s.message(b, {request: 'leave'}); } catch (e) {}
    pc.close();
    v.remove();
  }};
}

function stepClock() {
  const start = performance.now();
  const steps = {};
  return {steps, stamp: (name) => { if (!(name in steps)) steps[name] = performance.now() - start; }};
}

// One viewer join to the room where the publisher sends: the time of each step in ms from its start.
async function join() {
  const {steps, stamp} = stepClock();
  const s = new Session();
  await s.open();
  stamp('signalling open');
  await s.create();
  const a = await s.attach();
  const joined = await s.message(a, {request: 'join', ptype: 'publisher', room: ROOM, display: 'viewer'});
  const publishers = joined.plugindata.data.publishers || [];
  if (!publishers.length) throw new Error('no publisher in the room');
  stamp('room joined');
  const sub = await subscribe(s, publishers[0].id, stamp);
  await sub.close();
  s.close();
  return steps;
}

// A viewer waits in the room; a second publisher joins: the steps from the publisher's start.
async function publisherJoin() {
  const s = new Session();
  await s.open();
  await s.create();
  const a = await s.attach();
  await s.message(a, {request: 'join', ptype: 'publisher', room: ROOM, display: 'viewer'});
  const announced = new Promise((resolve) => {
    s.onevent = (msg) => {
      const d = msg.plugindata && msg.plugindata.data;
      if (d && d.publishers && d.publishers.length) resolve(d.publishers[0].id);
    };
  });
  const {steps, stamp} = stepClock();
  const pub = await publish('late', false);
  stamp('publisher configured');
  const feed = await announced;
  stamp('publisher announced');
  const sub = await subscribe(s, feed, stamp);
  await sub.close();
  s.close();
  pub.close();
  return steps;
}

(async () => {
  try { await publish('publisher', true); } catch (e) { post({event: 'error', where: 'publish', message: String(e)}); return; }
  post({event: 'ready'});
  while (true) {
    const cmd = await (await fetch('/cmd')).json();
    const run = cmd.op === 'run' ? join : cmd.op === 'publisher_joins' ? publisherJoin : null;
    if (!run) continue;
    for (let i = 0; i < (cmd.joins || 10); ++i) {
      try { post({event: 'join', steps: await run()}); }
      catch (e) { post({event: 'error', where: cmd.op, message: String(e)}); }
      await new Promise((r) => setTimeout(r, 300));
    }
    post({event: 'done'});
  }
})();
</script></body></html>"""

JANUS_CONFIG = """general: {
  configs_folder = "%(dir)s"
  plugins_folder = "/usr/lib/x86_64-linux-gnu/janus/plugins"
  transports_folder = "/usr/lib/x86_64-linux-gnu/janus/transports"
  events_folder = "%(dir)s/none"
  loggers_folder = "%(dir)s/none"
  debug_level = 2
}
media: {
  rtp_port_range = "40000-40999"
}
nat: {
  ice_enforce_list = "127.0.0.2"
}
plugins: {
  disable = "libjanus_audiobridge.so,libjanus_duktape.so,libjanus_echotest.so,libjanus_lua.so,libjanus_nosip.so,libjanus_recordplay.so,libjanus_sip.so,libjanus_streaming.so,libjanus_textroom.so,libjanus_videocall.so,libjanus_voicemail.so"
}
transports: {
  disable = "libjanus_http.so,libjanus_mqtt.so,libjanus_nanomsg.so,libjanus_pfunix.so,libjanus_rabbitmq.so"
}
"""

WEBSOCKETS_CONFIG = """general: {
  json = "plain"
  ws = true
  ws_port = %(port)d
  ws_ip = "127.0.0.1"
  wss = false
}
admin: {
  admin_ws = false
  admin_wss = false
}
"""

VIDEOROOM_CONFIG = """general: {
}
room-%(room)d: {
  description = "bench"
  publishers = 6
  bitrate = 2000000
  fir_freq = 10
  audiocodec = "opus"
  videocodec = "h264"
  h264_profile = "42e01f"
}
"""

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ip(*args):
    subprocess.run(["ip"] + list(args), check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def add_janus_address():
    ip("link", "add", "j0", "type", "veth", "peer", "name", "j1")
    with open("/proc/sys/net/ipv6/conf/j0/disable_ipv6", "w") as f:
        f.write("1")
    ip("addr", "add", "127.0.0.2/32", "dev", "j0")
    ip("link", "set", "j0", "up")
    ip("link", "set", "j1", "up")


def wait_port(port, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def main():
    add_janus_address()
    work = tempfile.mkdtemp(prefix="janus-bench-")
    port = free_port()
    values = {"dir": work, "port": port, "room": ROOM}
    for name, text in (("janus.jcfg", JANUS_CONFIG), ("janus.transport.websockets.jcfg", WEBSOCKETS_CONFIG),
                       ("janus.plugin.videoroom.jcfg", VIDEOROOM_CONFIG)):
        with open(os.path.join(work, name), "w") as f:
            f.write(text % values)
    janus = subprocess.Popen(["janus", "-C", os.path.join(work, "janus.jcfg"), "-F", work, "-o"],
                             stdout=open(os.path.join(work, "janus.log"), "w"), stderr=subprocess.STDOUT)
    try:
        if not wait_port(port):
            chromium_peer.emit({"event": "error", "where": "janus",
                                "message": open(os.path.join(work, "janus.log")).read()[-2000:]})
            return
        chromium_peer.PAGE = PAGE % values
        chromium_peer.main()  # serves the page, runs Chromium on it, passes stdin to it
    finally:
        janus.terminate()
        try:
            janus.wait(5)
        except subprocess.TimeoutExpired:
            janus.kill()
            janus.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
