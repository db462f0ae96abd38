#!/usr/bin/python3
"""HTTPS stand-in of the last-mile lookup service for tests.

Usage: lookup_stub.py CERT KEY MODE [PROBE_PORT]. MODE: ok (the probe server on 127.0.0.1 at
PROBE_PORT), 404, notjson, noserver. Prints its port on the first line, then the request target
of every request it serves."""
import http.server
import json
import ssl
import sys

cert, key, mode = sys.argv[1], sys.argv[2], sys.argv[3]
probe_port = int(sys.argv[4]) if len(sys.argv) > 4 else 0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print(self.path, flush=True)
        if mode == "404":
            self.send_response(404)
            self.end_headers()
            return
        if mode == "notjson":
            body = b"[1, 2]"
        elif mode == "noserver":
            body = json.dumps({"mediaServerPort": probe_port, "udpToken": 7}).encode()
        else:
            body = json.dumps({"bestMediaServerIpInfo": {"ip": "127.0.0.1"},
                               "mediaServerPort": probe_port, "udpToken": 123456789012}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
