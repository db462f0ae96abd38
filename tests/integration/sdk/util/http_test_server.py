#!/usr/bin/python3
"""HTTP server on 127.0.0.1 for the SDK's HTTP helper tests. Prints its port, then serves:
/ok 200 "hello" (POST: echoes the body), /nocontent 204, /error 500 "boom",
/drop closes the connection without a reply, /hang accepts and never answers.
Exits when its standard input closes."""
import http.server
import socketserver
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b""):
        self.send_response(code)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code != 204:
            self.wfile.write(body)

    def route(self, body):
        if self.path == "/ok":
            self.reply(200, body if self.command == "POST" else b"hello")
        elif self.path == "/nocontent":
            self.reply(204)
        elif self.path == "/error":
            self.reply(500, b"boom")
        elif self.path == "/drop":
            self.close_connection = True
        elif self.path == "/hang":
            time.sleep(3600)
        else:
            self.reply(404, b"no such path")

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.route(self.rfile.read(length))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
