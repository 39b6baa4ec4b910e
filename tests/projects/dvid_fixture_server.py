#!/usr/bin/env python3
"""Loopback stand-in for a DVID server's arbitrary-plane images, plain HTTP.

usage: dvid_fixture_server.py FOLDER

Serves GET /api/node/<uuid>/<name>/arb/<tl>/<tr>/<bl>/<res>/png on
127.0.0.1 at a free port, prints the port and runs until its standard input
closes. The corners are "x_y_z"; the picture is |tr - tl| x |bl - tl| grey
pixels, pixel (x, y) = (x + 2 y + round(centre z)) mod 256, the centre being
tl + (tr - tl) / 2 + (bl - tl) / 2.

FOLDER/delay holds seconds to wait before each answer (missing: none). Every
request is appended to FOLDER/requests.log as its path, one per line.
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
        rows = [[(x + 2 * y + centre_z) % 256 for x in range(width)] for y in range(height)]
        body = png(width, height, rows)
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
