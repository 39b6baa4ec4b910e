#!/usr/bin/env python3
"""Loopback stand-in for a DVID server's arbitrary-plane images, plain HTTP.

usage: dvid_fixture_server.py FOLDER

Serves GET /api/node/<uuid>/<name>/arb/<tl>/<tr>/<bl>/<res>/png on
127.0.0.1 at a free port, prints the port and runs until its standard input
closes. The corners are "x_y_z"; the picture is |tr - tl| x |bl - tl| grey
pixels, pixel (x, y) = (x + 2 y + round(centre z)) mod 256, the centre being
tl + (tr - tl) / 2 + (bl - tl) / 2.

FOLDER/delay holds seconds to wait before each answer (missing: none).
FOLDER/reply, when present, makes every answer another: "html" an HTML page
with status 200; "wide" the picture one pixel wider; "cut" half the picture
of a declared whole, then the connection closes; "huge" 64 MiB of zeros
after the picture; "drip" the picture a byte every 0.2 s; "bare500" status
500 without a body; "file" a redirect to file:///etc/passwd; "close" the
connection closes unanswered. Every request is appended to
FOLDER/requests.log as its path, one per line.
"""
import os
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FOLDER = sys.argv[1]
LOCK = threading.Lock()


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def point(text):
    return [float(v) for v in text.split("_")]


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with LOCK:
            with open(os.path.join(FOLDER, "requests.log"), "a") as log:
                log.write(self.path + "\n")
        try:
            with open(os.path.join(FOLDER, "delay")) as f:
                time.sleep(float(f.read()))
        except OSError:
            pass
        parts = self.path.strip("/").split("/")
        if len(parts) != 10 or parts[:2] != ["api", "node"] or parts[4] != "arb" or parts[9] != "png":
            self.send_error(404)
            return
        tl, tr, bl = point(parts[5]), point(parts[6]), point(parts[7])
        width = round(sum((a - b) ** 2 for a, b in zip(tr, tl)) ** 0.5)
        height = round(sum((a - b) ** 2 for a, b in zip(bl, tl)) ** 0.5)
        centre_z = round(tl[2] + (tr[2] - tl[2]) / 2 + (bl[2] - tl[2]) / 2)
        reply = read_steering("reply")
        if reply == "wide":
            width += 1
        rows = [[(x + 2 * y + centre_z) % 256 for x in range(width)] for y in range(height)]
        body = png(width, height, rows)
        if reply in HOSTILE:
            return HOSTILE[reply](self, body)
        self.answer(200, "image/png", body)

    def answer(self, status, content_type, body, declared=None, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if declared is None else declared))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def cut(self, body):
        self.answer(200, "image/png", body[:len(body) // 2], declared=len(body))
        self.close_connection = True

    def huge(self, body):
        total = len(body) + (64 << 20)
        self.answer(200, "image/png", body, declared=total)
        try:
            for _ in range(64):
                self.wfile.write(bytes(1 << 20))
        except OSError:
            pass

    def drip(self, body):
        self.answer(200, "image/png", b"", declared=len(body))
        try:
            for byte in body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(0.2)
        except OSError:
            pass

    def close(self, body):
        self.close_connection = True


HOSTILE = {
    "html": lambda handler, body: handler.answer(200, "text/html", b"<html><body>Sign in</body></html>"),
    "cut": Handler.cut,
    "huge": Handler.huge,
    "drip": Handler.drip,
    "bare500": lambda handler, body: handler.answer(500, "text/plain", b""),
    "file": lambda handler, body: handler.answer(302, "text/plain", b"", headers=[("Location", "file:///etc/passwd")]),
    "close": Handler.close,
}


def read_steering(name):
    try:
        with open(os.path.join(FOLDER, name)) as f:
            return f.read().strip()
    except OSError:
        return ""


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
