#!/usr/bin/python3
"""Headless Chromium on a page that speaks the video-room dialect to roomd by itself.

The first line on stdin says what to do: {"port": roomd's port, "role", "user", "room", "feed"}, and
for a publisher optionally "profile" (offer H.264 only in that profile-level-id, such as "4d001f"),
"bundle": false (the offer goes to roomd without its BUNDLE group) and "video_only": true (the
camera alone, no microphone and no data channel).
Role "publish": joins the room as the user and publishes the fake camera and microphone (H.264, Opus).
Role "subscribe": joins the room as the user without publishing and subscribes to the feeds (user ids,
comma-separated), all on one connection.
The browser stops at the end of stdin.
Each page also opens a data channel on its connection, as the client does ("channel_open").
Prints one JSON object a line: {"event": "ready"}, "joined", "published", "subscribed", "error",
the server's "webrtcup" and "media" events,
and every second {"event": "stats", "framesDecoded", "audioPackets", "connection"}.
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

PAGE = r"""<!doctype html><html><body><script>
const q = new URLSearchParams(location.search);
const post = (o) => fetch('/event', {method: 'POST', body: JSON.stringify(o)});
const ws = new WebSocket('ws://127.0.0.1:' + q.get('port') + '/', 'janus-protocol');
const waiting = {};
let tidNo = 0, session = null, handle = null, room = null, pc = null;
const tid = () => 'p' + (++tidNo);
function request(msg, match) {
  msg.transaction = tid();
  return new Promise((resolve) => { waiting[msg.transaction] = {resolve, match}; ws.send(JSON.stringify(msg)); });
}
function gathered(p) {
  return new Promise((r) => {
    if (p.iceGatheringState === 'complete') return r();
    p.addEventListener('icegatheringstatechange', () => { if (p.iceGatheringState === 'complete') r(); });
  });
}
ws.onmessage = (e) => {
  const m = JSON.parse(e.data);
  if (m.janus === 'error' || (m.plugindata && m.plugindata.data && m.plugindata.data.error_code))
    post({event: 'error', message: e.data});
  if (m.janus === 'webrtcup' || m.janus === 'media') post({event: m.janus, sender: m.sender, type: m.type, receiving: m.receiving});
  const w = waiting[m.transaction];
  if (w && (!w.match || w.match(m))) { delete waiting[m.transaction]; w.resolve(m); }
};
function watchChannel(ch) {
  ch.onopen = () => post({event: 'channel_open', label: ch.label});
}
async function join() {
  const setuped = await request({janus: 'setup', body: {plugin: 'janus.plugin.videoroom', app_id: 'app-1',
      room_name: q.get('room'), id: Number(q.get('user')), display: 'page' + q.get('user'), ptype: 'publisher'}},
      (m) => m.janus === 'setuped' || m.janus === 'event');
  session = setuped.data.session_id; handle = setuped.data.handle_id; room = setuped.data.room;
  setInterval(() => ws.send(JSON.stringify({janus: 'keepalive', session_id: session, transaction: tid()})), 10000);
  post({event: 'joined', room, publishers: setuped.data.publishers});
}
async function publish() {
  const videoOnly = q.get('video_only') === 'true';
  pc = new RTCPeerConnection({iceServers: []});
  const stream = await navigator.mediaDevices.getUserMedia({audio: !videoOnly, video: {width: 320, height: 240}});
  for (const t of stream.getTracks()) pc.addTrack(t, stream);
  if (!videoOnly) watchChannel(pc.createDataChannel('MRTC_CLIENT_MESSAGE'));
  const profile = q.get('profile');
  for (const tr of pc.getTransceivers()) {
    if (tr.sender.track.kind !== 'video') continue;
    const codecs = RTCRtpReceiver.getCapabilities('video').codecs;
    const h264 = (c) => /h264/i.test(c.mimeType) &&
        (!profile || ((c.sdpFmtpLine || '').includes('profile-level-id=' + profile) &&
                      (c.sdpFmtpLine || '').includes('packetization-mode=1')));
    // With a profile asked for, H.264 in that profile only (and the retransmission format).
    tr.setCodecPreferences(codecs.filter(h264).concat(
        codecs.filter((c) => profile ? /rtx/i.test(c.mimeType) : !/h264/i.test(c.mimeType))));
  }
  await pc.setLocalDescription(await pc.createOffer());
  await gathered(pc);
  let sdp = pc.localDescription.sdp;
  if (q.get('bundle') === 'false') sdp = sdp.replace(/a=group:BUNDLE[^\r\n]*\r\n/, '');
  const streams = pc.getTransceivers().map((t) => ({mid: t.mid, description: t.sender.track.kind}));
  const answer = await request({janus: 'message', session_id: session, handle_id: handle,
      body: {request: 'configure', streams}, jsep: {type: 'offer', sdp}},
      (m) => m.janus === 'event' || m.janus === 'error');
  if (!answer.jsep) return post({event: 'error', message: JSON.stringify(answer)});
  await pc.setRemoteDescription(answer.jsep);
  post({event: 'published'});
}
async function subscribe() {
  pc = new RTCPeerConnection({iceServers: []});
  const setuped = await request({janus: 'setup', body: {plugin: 'janus.plugin.videoroom', app_id: 'app-1',
      room, id: Number(q.get('user')), ptype: 'subscriber',
      feeds: q.get('feed').split(',').map((id) => ({id: Number(id)}))}},
      (m) => m.janus === 'setuped' || m.janus === 'event' || m.janus === 'error');
  if (!setuped.jsep) return post({event: 'error', message: JSON.stringify(setuped)});
  await pc.setRemoteDescription(setuped.jsep);
  await pc.setLocalDescription(await pc.createAnswer());
  await gathered(pc);
  const started = await request({janus: 'message', session_id: session, handle_id: setuped.data.handle_id,
      body: {request: 'start', room}, jsep: {type: 'answer', sdp: pc.localDescription.sdp}},
      (m) => m.janus === 'event');
  watchChannel(pc.createDataChannel('MRTC_CLIENT_SIGNAL'));
  post({event: 'subscribed', started: started.plugindata.data.started, streams: setuped.data.streams,
        offer: setuped.jsep.sdp});
}
setInterval(async () => {
  if (!pc) return;
  const out = {event: 'stats', framesDecoded: 0, framesEncoded: 0, audioPackets: 0, videoDecoding: 0,
               connection: pc.connectionState};
  (await pc.getStats()).forEach((r) => {
    if (r.type === 'inbound-rtp' && r.kind === 'video') {
      out.framesDecoded += r.framesDecoded || 0;
      out.width = r.frameWidth;
      if (r.framesDecoded > 0) out.videoDecoding += 1;
    }
    if (r.type === 'inbound-rtp' && r.kind === 'audio') out.audioPackets += r.packetsReceived || 0;
    if (r.type === 'outbound-rtp' && r.kind === 'video') out.framesEncoded += r.framesEncoded || 0;
    // The publisher hears of its video in roomd's receiver reports.
    if (r.type === 'remote-inbound-rtp' && r.kind === 'video') out.videoReported = true;
  });
  post(out);
}, 1000);
ws.onopen = async () => {
  try {
    await join();
    if (q.get('role') === 'publish') await publish(); else await subscribe();
  } catch (e) { post({event: 'error', message: String(e)}); }
};
post({event: 'ready'});
</script></body></html>"""


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        data = PAGE.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        emit(json.loads(self.rfile.read(n)))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    args = json.loads(sys.stdin.readline())
    port, role, user, room = args["port"], args["role"], args["user"], args["room"]
    feed = args.get("feed", "")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="room-page-")
    flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--use-fake-device-for-media-stream",
             "--use-fake-ui-for-media-stream", "--allow-loopback-in-peer-connection",
             "--autoplay-policy=no-user-gesture-required",
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    url = "http://127.0.0.1:%d/?port=%s&role=%s&user=%s&room=%s&feed=%s" % (
        server.server_address[1], port, role, user, room, feed)
    for key in ("profile", "bundle", "video_only"):
        if key in args:
            value = args[key]
            url += "&%s=%s" % (key, ("true" if value else "false") if isinstance(value, bool) else value)
    browser = subprocess.Popen([os.environ.get("CHROMIUM", "/usr/bin/chromium")] + flags + [url],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in sys.stdin:
            pass
    finally:
        browser.kill()
        browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
