#!/usr/bin/python3
"""A log collector on 127.0.0.1 for the report tests. Prints "port <n>", then for every request one
line "request <json>" with the path, the "message" query value as the standard parser reads it, and
that value Base64-decoded."""
import base64
import http.server
import json
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        values = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        message = values.get("message", [""])[0]
        try:
            decoded = base64.b64decode(message, validate=True).decode("utf-8")
        except Exception as error:  # the test reports what arrived
            decoded = "undecodable: %s" % error
        print("request " + json.dumps({"path": url.path, "message": message, "decoded": decoded,
                                       "method": self.command}), flush=True)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
