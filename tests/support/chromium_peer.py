#!/usr/bin/python3
"""Headless Chromium as a WebRTC peer for tests, with no browser driver.

Serves a page on 127.0.0.1 and starts Chromium on it. Commands come on stdin, one JSON object a
line, and go to the page (which long-polls for them); everything the page reports comes out on
stdout, one JSON object a line. Commands:
  {"op": "offer", "channels": [{"label", "ordered", "maxRetransmits"}], "media": ["audio", "video"],
   "bundlePolicy"}                                                         -> {"event": "offer", "sdp"}
  {"op": "answer", "sdp": <remote offer>}                                  -> {"event": "answer", "sdp"}
  {"op": "remote_answer", "sdp"}                                           -> {"event": "remote_set"}
  {"op": "open", "label", "ordered", "maxRetransmits"}                      (opens a channel)
  {"op": "send", "label", "text" | "b64"}
  {"op": "stats"}                                                          -> {"event": "stats", ...}
  {"op": "loopback_bench", "iterations"}  two connections in the page    -> {"event": "bench", "ms": [...]}
Events also: "ready", "connection" (state), "open" (label, ordered, maxRetransmits), "message"
(label, text | b64), "error". Every text message is echoed back as "echo:" + text, every binary one
reversed.
"""
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

PAGE = r"""<!doctype html><html><body><script>
const post = (o) => fetch('/event', {method: 'POST', body: JSON.stringify(o)});
let pc = null;
const channels = {};
const b64 = (buf) => btoa(String.fromCharCode(...new Uint8Array(buf)));
const unb64 = (s) => Uint8Array.from(atob(s), c => c.charCodeAt(0));
// Data can come before the open event (unordered data may overtake the DCEP ACK): answer after it.
function safeSend(ch, data) {
  if (ch.readyState === 'open') ch.send(data);
  else ch.addEventListener('open', () => ch.send(data), {once: true});
}
function watch(ch) {
  ch.binaryType = 'arraybuffer';
  channels[ch.label] = ch;
  const opened = () => post({event: 'open', label: ch.label, ordered: ch.ordered,
                             maxRetransmits: ch.maxRetransmits, id: ch.id});
  if (ch.readyState === 'open') opened(); else ch.onopen = opened;
  ch.onmessage = (e) => {
    if (typeof e.data === 'string') {
      post({event: 'message', label: ch.label, text: e.data});
      if (!e.data.startsWith('echo:')) safeSend(ch, 'echo:' + e.data);
    } else {
      post({event: 'message', label: ch.label, b64: b64(e.data)});
      safeSend(ch, new Uint8Array(e.data).reverse());
    }
  };
}
function makePc(bundlePolicy) {
  pc = new RTCPeerConnection({iceServers: [], bundlePolicy: bundlePolicy || 'balanced'});
  pc.onconnectionstatechange = () => post({event: 'connection', state: pc.connectionState});
  pc.ondatachannel = (e) => watch(e.channel);
}
function gathered() {
  return new Promise((resolve) => {
    if (pc.iceGatheringState === 'complete') return resolve();
    pc.addEventListener('icegatheringstatechange', () => {
      if (pc.iceGatheringState === 'complete') resolve();
    });
  });
}
function open(c) {
  const init = {ordered: c.ordered !== false};
  if (c.maxRetransmits !== undefined && c.maxRetransmits !== null) init.maxRetransmits = c.maxRetransmits;
  watch(pc.createDataChannel(c.label, init));
}
async function run(cmd) {
  if (cmd.op === 'offer') {
    makePc(cmd.bundlePolicy);
    if ((cmd.media || []).length) {
      const stream = await navigator.mediaDevices.getUserMedia({audio: true, video: true});
      for (const kind of cmd.media) {
        const track = stream.getTracks().find((t) => t.kind === kind);
        if (track) pc.addTrack(track, stream); else pc.addTransceiver(kind);
      }
    }
    for (const c of cmd.channels || []) open(c);
    await pc.setLocalDescription(await pc.createOffer());
    await gathered();
    post({event: 'offer', sdp: pc.localDescription.sdp});
  } else if (cmd.op === 'answer') {
    makePc();
    await pc.setRemoteDescription({type: 'offer', sdp: cmd.sdp});
    await pc.setLocalDescription(await pc.createAnswer());
    await gathered();
    post({event: 'answer', sdp: pc.localDescription.sdp});
  } else if (cmd.op === 'remote_answer') {
    await pc.setRemoteDescription({type: 'answer', sdp: cmd.sdp});
    post({event: 'remote_set'});
  } else if (cmd.op === 'open') {
    open(cmd);
  } else if (cmd.op === 'send') {
    const ch = channels[cmd.label];
    if (cmd.text !== undefined) ch.send(cmd.text); else ch.send(unb64(cmd.b64));
  } else if (cmd.op === 'loopback_bench') {
    // Two connections in the page: createOffer until a data channel is open on the answering side.
    const times = [];
    for (let i = 0; i < (cmd.iterations || 5); ++i) {
      const a = new RTCPeerConnection(), b = new RTCPeerConnection();
      const start = performance.now();
      a.createDataChannel('bench');
      const opened = new Promise((r) => { b.ondatachannel = (e) => { e.channel.onopen = r; }; });
      const gatheredOf = (p) => new Promise((r) => {
        if (p.iceGatheringState === 'complete') return r();
        p.addEventListener('icegatheringstatechange', () => { if (p.iceGatheringState === 'complete') r(); });
      });
      await a.setLocalDescription(await a.createOffer());
      await gatheredOf(a);
      await b.setRemoteDescription(a.localDescription);
      await b.setLocalDescription(await b.createAnswer());
      await gatheredOf(b);
      await a.setRemoteDescription(b.localDescription);
      await opened;
      times.push(performance.now() - start);
      a.close(); b.close();
    }
    post({event: 'bench', ms: times});
  } else if (cmd.op === 'stats') {
    const out = {event: 'stats', transports: [], pairs: [], channels: 0};
    const report = await pc.getStats();
    report.forEach((r) => {
      if (r.type === 'transport') {
        out.transports.push({dtlsState: r.dtlsState, srtpCipher: r.srtpCipher, dtlsRole: r.dtlsRole,
                             tlsVersion: r.tlsVersion, bytesReceived: r.bytesReceived,
                             packetsReceived: r.packetsReceived});
        const p = report.get(r.selectedCandidatePairId);
        if (p) out.pairs.push({state: p.state, bytesSent: p.bytesSent, bytesReceived: p.bytesReceived,
                               nominated: p.nominated});
      }
      if (r.type === 'data-channel') out.channels += 1;
      if (r.type === 'inbound-rtp' && r.kind === 'video') {
        out.inboundVideo = {framesDecoded: r.framesDecoded || 0, frameWidth: r.frameWidth || 0,
                            frameHeight: r.frameHeight || 0, nackCount: r.nackCount || 0,
                            pliCount: r.pliCount || 0, packetsLost: r.packetsLost || 0,
                            freezeCount: r.freezeCount || 0, codecId: r.codecId || ''};
      }
      if (r.type === 'outbound-rtp' && r.kind === 'video') {
        out.outboundVideo = {framesEncoded: r.framesEncoded || 0, frameWidth: r.frameWidth || 0,
                             frameHeight: r.frameHeight || 0, nackCount: r.nackCount || 0};
      }
    });
    post(out);
  }
}
(async () => {
  // Media permission makes Chromium gather loopback with raw addresses instead of mDNS names.
  try { (await navigator.mediaDevices.getUserMedia({audio: true})).getTracks().forEach(t => t.stop()); }
  catch (e) { post({event: 'error', where: 'getUserMedia', message: String(e)}); }
  post({event: 'ready', ua: navigator.userAgent});
  while (true) {
    const r = await fetch('/cmd');
    const cmd = await r.json();
    try { await run(cmd); } catch (e) { post({event: 'error', where: cmd.op, message: String(e)}); }
  }
})();
</script></body></html>"""

commands = queue.Queue()
out_lock = threading.Lock()


def emit(obj):
    with out_lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _reply(self, body, ctype):
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/cmd":
            self._reply(json.dumps(commands.get()), "application/json")
        else:
            self._reply(PAGE, "text/html")

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        emit(json.loads(self.rfile.read(n)))
        self._reply("{}", "application/json")


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="chromium-peer-")
    flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--use-fake-device-for-media-stream",
             "--use-fake-ui-for-media-stream", "--allow-loopback-in-peer-connection",
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    url = "http://127.0.0.1:%d/" % server.server_address[1]
    browser = subprocess.Popen([os.environ.get("CHROMIUM", "/usr/bin/chromium")] + flags + [url],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for line in sys.stdin:
            line = line.strip()
            if line:
                commands.put(json.loads(line))
    finally:
        browser.kill()
        browser.wait()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
