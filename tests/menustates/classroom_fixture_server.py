#!/usr/bin/env python3
"""Loopback stand-in for the classroom dashboard, plain HTTP.

usage: classroom_fixture_server.py FOLDER

Serves on 127.0.0.1 at a free port, prints the port and runs until its
standard input closes. Every request is appended to FOLDER/requests.log as
one JSON line: the method, the raw path, the headers (names lower-cased)
and the body as text. The reply's status is the number in FOLDER/status
(200 when the file is missing), with an empty JSON object as the body.
"""
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
LOCK = threading.Lock()


def status():
    try:
        with open(os.path.join(FOLDER, "status")) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return 200


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, method):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        entry = {"method": method, "path": self.path, "body": body,
                 "headers": {name.lower(): value for name, value in self.headers.items()}}
        with LOCK, open(os.path.join(FOLDER, "requests.log"), "a") as log:
            log.write(json.dumps(entry) + "\n")
        reply = b"{}"
        self.send_response(status())
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def do_POST(self):
        self.record("POST")

    def do_GET(self):
        self.record("GET")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
