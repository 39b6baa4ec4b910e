#!/usr/bin/env python3
"""Loopback stand-in for the BossDB REST service, plain HTTP.

usage: bossdb_fixture_server.py FOLDER

Serves one collection "col" with the experiment "exp" (and the listings the
engine asks for) on 127.0.0.1 at a free port, prints the port and runs
until its standard input closes. Cutouts are numcodecs Blosc buffers of
the voxel function below, x fastest.

The test steers it through FOLDER/control.json, read at every request
before it is logged:
  max_voxels    a cutout of more voxels is refused with code 2000
  refuse_all    every cutout is refused with code 2000
  fail          this many cutouts (counted in FOLDER/failed) answer 503
                with a "message"; -1: every one
  body          "garbage": the cutout body is not Blosc; "short": one
                voxel less than asked; "padded": the Blosc buffer followed
                by 4 MB of zeros; "drip": the cutout's bytes one every
                half second (drip_seconds apart when given)
                "cut": half the Blosc buffer of a declared whole, then the
                connection closes
  failure       with fail: "quote": the message quotes the Authorization
                header; "deep": the reply is JSON nested 20000 deep
  meta          how every request but a cutout is answered: "html": an
                HTML page with status 200; "bare500": status 500 without a
                body; "file": a redirect to file:///etc/passwd; "close":
                the connection closes unanswered; "huge": a JSON document
                of 8 MiB
  extra_channels  the channel listing names this many more channels
                  (unknown to the service) after the experiment's own
Every request is appended to FOLDER/requests.log as one JSON line: the raw
path and the Authorization header.
"""
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote

import numpy as np
from numcodecs import Blosc

FOLDER = sys.argv[1]
LOCK = threading.Lock()
BASE = "/v1/"

FRAME = {"name": "frame", "voxel_unit": "micrometers", "x_voxel_size": 4,
         "y_voxel_size": 4.5, "z_voxel_size": 40, "x_start": 0, "x_stop": 1000,
         "y_start": 0, "y_stop": 800, "z_start": 5, "z_stop": 55}
# name: (datatype, base_resolution, value offset)
CHANNELS = {"em": ("uint8", 0, 0), "labels": ("uint64", 0, 0), "deep": ("uint16", 1, 1000),
            "second": ("uint8", 0, 50), "odd": ("float32", 0, 0)}
EXPERIMENTS = {("col", "exp"): ["em", "labels", "deep", "second", "odd"],
               ("a/b", "x y"): ["em"],
               ("col", "wide"): ["labels"],
               ("col", "bare"): []}


def voxels(channel, x0, x1, y0, y1, z0, z1):
    """The voxel function every test compares against."""
    dtype, _, offset = CHANNELS[channel]
    z, y, x = np.meshgrid(np.arange(z0, z1), np.arange(y0, y1), np.arange(x0, x1), indexing="ij")
    values = x * 7 + y * 13 + z * 29 + offset
    return values.astype(np.dtype(dtype)) if dtype != "uint8" else (values % 256).astype(np.uint8)


def control():
    try:
        with open(os.path.join(FOLDER, "control.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def take_failure(limit):
    """Whether this cutout is one of the first `limit` to fail."""
    path = os.path.join(FOLDER, "failed")
    with LOCK:
        count = int(open(path).read()) if os.path.exists(path) else 0
        with open(path, "w") as f:
            f.write(str(count + 1))
    return limit < 0 or count < limit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body, content_type="application/json"):
        data = json.dumps(body).encode() if content_type == "application/json" else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        # The steering is read before the request is logged: a test that
        # waits for a request in the log and then steers again must not
        # change how that request is answered.
        steer = control()
        with LOCK:
            with open(os.path.join(FOLDER, "requests.log"), "a") as log:
                log.write(json.dumps({"path": self.path,
                                      "authorization": self.headers.get("Authorization", ""),
                                      "accept": self.headers.get("Accept", "")}) + "\n")
        if not self.path.startswith(BASE):
            return self.reply(404, {"message": "unknown"})
        parts = [unquote(p) for p in self.path[len(BASE):].split("/")]
        if parts[0] == "cutout":
            return self.cutout(parts[1:], steer)
        if steer.get("meta"):
            return self.hostile_metadata(steer["meta"])
        body = self.metadata(parts)
        if body is not None and parts[-2:] == ["channel", ""] and "channels" in body:
            body["channels"] = body["channels"] + ["extra%d" % i for i in range(steer.get("extra_channels", 0))]
        if body is None:
            return self.reply(404, {"code": 4000, "message": "No such resource"})
        return self.reply(200, body)

    def hostile_metadata(self, kind):
        if kind == "html":
            return self.reply(200, b"<html><body>Sign in first</body></html>", "text/html")
        if kind == "bare500":
            return self.reply(500, b"", "text/plain")
        if kind == "file":
            self.send_response(302)
            self.send_header("Location", "file:///etc/passwd")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if kind == "huge":
            return self.reply(200, {"channels": ["c" * 1000] * (8 << 10)})
        self.close_connection = True
        return None

    def metadata(self, parts):
        if parts == ["collection", ""]:
            return {"collections": ["a", "b"]}
        if parts[0] == "coord" and parts[1:] == ["frame", ""]:
            return FRAME
        if len(parts) < 4 or parts[0] != "collection" or parts[2] != "experiment":
            return None
        collection = parts[1]
        if parts[3:] == [""]:
            return {"experiments": sorted({e for c, e in EXPERIMENTS if c == collection})}
        names = EXPERIMENTS.get((collection, parts[3]))
        if names is None:
            return None
        rest = parts[4:]
        if rest == [""]:
            return {"channels": names, "coord_frame": "frame"}
        if rest == ["channel", ""]:
            return {"channels": names}
        if len(rest) >= 2 and rest[0] == "channel" and rest[1] in CHANNELS:
            dtype, resolution, _ = CHANNELS[rest[1]]
            if rest[2:] == [""]:
                return {"datatype": dtype.upper() if rest[1] == "deep" else dtype}
            if rest[2:] == []:
                return {"datatype": dtype, "base_resolution": resolution}
        return None

    def cutout(self, parts, steer):
        # collection, experiment, channel, resolution, x, y, z, t, ""
        channel = parts[2]
        (x0, x1), (y0, y1), (z0, z1) = [map(int, r.split(":")) for r in parts[4:7]]
        if steer.get("refuse_all") or (x1 - x0) * (y1 - y0) * (z1 - z0) > steer.get("max_voxels", 1 << 30):
            return self.reply(400, {"code": 2000, "message": "Cutout too large"})
        if steer.get("fail", 0) != 0 and take_failure(steer["fail"]):
            return self.failure(steer.get("failure"))
        array = voxels(channel, x0, x1, y0, y1, z0, z1)
        if steer.get("body") == "garbage":
            return self.reply(200, b"this is not blosc at all", "application/blosc")
        if steer.get("body") == "short":
            array = array.reshape(-1)[:-1]
        codec = Blosc(cname="lz4", clevel=5, shuffle=Blosc.SHUFFLE)
        encoded = codec.encode(np.ascontiguousarray(array))
        if steer.get("body") == "padded":
            encoded += bytes(4 << 20)
        if steer.get("body") == "drip":
            return self.drip(encoded, steer.get("drip_seconds", 0.5))
        if steer.get("body") == "cut":
            return self.cut(encoded)
        return self.reply(200, encoded, "application/blosc")

    def drip(self, data, seconds):
        """A reply that never falls idle and takes for ever: a byte every `seconds`."""
        self.send_response(200)
        self.send_header("Content-Type", "application/blosc")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for byte in data:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(seconds)
        except OSError:
            pass

    def cut(self, data):
        self.send_response(200)
        self.send_header("Content-Type", "application/blosc")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:len(data) // 2])
        self.close_connection = True

    def failure(self, kind):
        if kind == "deep":
            depth = 20000
            return self.reply(503, ("[" * depth + "]" * depth).encode(), "application/json; charset=utf-8")
        message = "Service briefly away"
        if kind == "quote":
            message += "; you sent Authorization: " + self.headers.get("Authorization", "")
        return self.reply(503, {"code": 503, "message": message})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
