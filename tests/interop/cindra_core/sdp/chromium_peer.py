#!/usr/bin/python3
"""Headless Chromium driven over the DevTools protocol, for WebRTC interop tests.

Run inside a network namespace that has only lo. Used as a library (ChromiumPeer) or as a process that
reads one JSON string per stdin line (a JavaScript expression, awaited in the page) and writes one JSON
line per result: {"ok": true, "value": ...} or {"ok": false, "error": "..."}.
"""
import asyncio
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import websockets

PAGE = b"<!doctype html><title>peer</title>"


class _Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class ChromiumPeer:
    def __init__(self, field_trials=None):
        self.field_trials = field_trials

    async def __aenter__(self):
        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), _Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.profile = tempfile.mkdtemp(prefix="chromium-peer-")
        args = [shutil.which("chromium") or "chromium", "--headless=new", "--disable-gpu",
                "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + self.profile,
                "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                "--allow-loopback-in-peer-connection",
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        if self.field_trials:
            args.append("--force-fieldtrials=" + self.field_trials)
        args.append("about:blank")
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(port_file):
                lines = open(port_file).read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    break
            await asyncio.sleep(0.05)
        else:
            raise RuntimeError("chromium did not start")
        port, browser_path = lines[0], lines[1]
        self.ws = await websockets.connect("ws://127.0.0.1:%s%s" % (port, browser_path),
                                           max_size=None)
        self.next_id = 0
        url = "http://127.0.0.1:%d/" % self.httpd.server_port
        target = await self._call("Target.createTarget", {"url": url})
        attached = await self._call("Target.attachToTarget",
                                    {"targetId": target["targetId"], "flatten": True})
        self.session = attached["sessionId"]
        # The new target shows about:blank first; wait for our page (a secure context) to be loaded.
        for _ in range(400):
            try:
                state = await self.evaluate("location.href + ' ' + document.readyState")
            except RuntimeError:
                state = ""
            if state == url + " complete":
                break
            await asyncio.sleep(0.05)
        else:
            raise RuntimeError("page did not load")
        return self

    async def __aexit__(self, *exc):
        try:
            await self.ws.close()
        finally:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
            self.httpd.shutdown()
            shutil.rmtree(self.profile, ignore_errors=True)

    async def _call(self, method, params=None, session=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        await self.ws.send(json.dumps(msg))
        while True:
            reply = json.loads(await self.ws.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(reply["error"].get("message", "cdp error"))
                return reply["result"]

    async def evaluate(self, expression):
        result = await self._call("Runtime.evaluate",
                                  {"expression": expression, "awaitPromise": True,
                                   "returnByValue": True}, self.session)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise RuntimeError(text)
        return result["result"].get("value")


async def _serve():
    field_trials = os.environ.get("CHROMIUM_FIELD_TRIALS")
    async with ChromiumPeer(field_trials) as peer:
        loop = asyncio.get_running_loop()
        print(json.dumps({"ok": True, "value": "ready"}), flush=True)
        while True:
            line = await loop.run_in_executor(None, sys.stdin.readline)
            if not line:
                break
            try:
                value = await peer.evaluate(json.loads(line))
                print(json.dumps({"ok": True, "value": value}), flush=True)
            except Exception as e:  # reported to the caller, which decides
                print(json.dumps({"ok": False, "error": str(e)}), flush=True)


if __name__ == "__main__":
    asyncio.run(_serve())
