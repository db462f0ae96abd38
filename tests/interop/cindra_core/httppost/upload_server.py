#!/usr/bin/python3
"""Log-upload endpoint for tests on 127.0.0.1:8988. Prints "ready", then for each POST one JSON line
describing the parsed multipart form (text parts, file name, gunzipped file content in hex).
--silent: accept connections and never answer."""
import email.parser
import email.policy
import gzip
import json
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, HTTPServer

if "--silent" in sys.argv:
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 8988))
    s.listen(8)
    print("ready", flush=True)
    held = []
    while True:
        c, _ = s.accept()
        held.append(c)


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        # Answer first: parsing a large binary part takes Python a while.
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")
        self.wfile.flush()
        ctype = self.headers["Content-type"]
        msg = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
            b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
        out = {"path": self.path, "ctype": ctype, "parts": [], "host": self.headers["Host"]}
        for part in msg.iter_parts():
            name = part.get_param("name", header="content-disposition")
            entry = {"name": name}
            if name == "file":
                entry["filename"] = part.get_param("filename", header="content-disposition")
                raw = part.get_payload(decode=True)
                try:
                    entry["content"] = gzip.decompress(raw).hex()
                except Exception as e:  # noqa
                    entry["error"] = str(e)
            else:
                entry["value"] = part.get_payload(decode=True).decode()
            out["parts"].append(entry)
        print(json.dumps(out), flush=True)

    def log_message(self, *a):
        pass


srv = HTTPServer(("127.0.0.1", 8988), Handler)
print("ready", flush=True)
srv.serve_forever()
