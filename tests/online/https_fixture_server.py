#!/usr/bin/env python3
"""Loopback HTTPS server for the web client tests.

usage: https_fixture_server.py FOLDER

Makes a throw-away CA and a server certificate for 127.0.0.1 and 127.0.0.2
in FOLDER with /usr/bin/openssl, serves the scripted routes below on both
addresses, prints "PORT1 PORT2" on one line and runs until its standard
input closes. Only loopback addresses are ever bound.
"""
import base64
import http.client
import json
import os
import ssl
import subprocess
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import quote, unquote, urlsplit

OPENSSL = "/usr/bin/openssl"
FOLDER = sys.argv[1]
PORTS = {}
STATE = {"voiceLogs": [], "usage": [], "license": "", "requests": [], "status": [], "avatarQueries": []}
LOCK = threading.Lock()

ACCOUNT = {
    "user_token": "tok-SECRET-123",
    "user_token_expiration": "2099-01-02T03:04:05.123Z",
    "first_name": "Ada",
    "last_name": "Lovelace",
    "user_role": "teacher",
    "user_email": "ada@example.org",
    "aws_key_id": "AKIA-INSTANCE",
    "aws_key_secret": "aws-secret-instance",
    "aws_key_expiration": "2099-01-01T00:00:00Z",
    "aws_session_token": "session-instance",
    "aws_role_id": "arn:aws:iam::1:role/user-42",
    "aws_key_id_dydb_s3": "AKIA-STORAGE",
    "aws_key_secret_dydb_s3": "aws-secret-storage",
    "aws_key_expiration_dydb_s3": "2099-01-01T00:00:00Z",
    "aws_session_token_dydb_s3": "session-storage",
    "aws_role_id_dydb_s3": "arn:aws:iam::1:user-42",
    "admin_id": "admin-7",
}


def make_certificates():
    def run(*args):
        subprocess.run([OPENSSL, *args], cwd=FOLDER, check=True, capture_output=True)
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Velquor test CA")
    run("req", *curve, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(FOLDER, "san.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,IP:127.0.0.2\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.cnf")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type="application/json", headers=()):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def handle_any(self):
        url = urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        if parts and parts[0] == "slowput":
            return self.slow_read(int(query_value(url.query, "rate")))
        body = self.body()
        with LOCK:
            STATE["requests"].append({"method": self.command, "path": self.path})
        route = parts[0] if parts else ""
        if route == "echo":
            self.reply(200, {"method": self.command, "path": url.path, "query": url.query,
                             "body": body.decode("latin-1"), "headers": dict(self.headers.items())})
        elif route == "status":
            self.reply(int(parts[1]), "missing thing", "text/plain", [("X-Reason", "gone")])
        elif route == "twice":
            self.reply(200, "x", "text/plain", [("X-Dup", "first"), ("X-Dup", "second")])
        elif route == "typed":
            self.reply(200, '{"a": 1}', url.query.replace("%2F", "/").replace("%3B", ";") or None)
        elif route == "big":
            self.reply(200, b"z" * 100000, "application/octet-stream")
        elif route == "deep":
            depth = 100000
            self.reply(200, "[" * depth + "]" * depth)
        elif route == "drip":
            self.drip(10, 0.5)
        elif route == "steady":
            self.steady(int(query_value(url.query, "bytes")), int(query_value(url.query, "rate")),
                        query_value(url.query, "declared"))
        elif route == "endless":
            self.endless(1.0 if url.query == "slow" else 0)
        elif route == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.flush()
            time.sleep(6)
        elif route == "redirect":
            target = "https://127.0.0.2:%d/echo/landed" % PORTS["second"]
            if len(parts) > 1 and parts[1] == "same":
                target = "/echo/same"
            if len(parts) > 1 and parts[1] == "nowhere":
                return self.reply(302, "moved", "text/plain")
            self.reply(302, "moved", "text/plain", [("Location", target)])
        elif route == "login":
            self.login(base64.urlsafe_b64decode(parts[1]).decode())
        elif route == "loginWithToken":
            self.renew(parts[1])
        elif route == "avatars" and len(parts) > 1:
            STATE["avatarQueries"].append(url.query)
            self.reply(200, glb(parts[1]), "model/gltf-binary")
        elif route == "structures" and len(parts) == 3 and parts[1] == "download":
            structure = STRUCTURES.get(parts[2])
            if structure is None:
                self.reply(404, "no entry", "text/plain")
            else:
                self.reply(200, structure() if callable(structure) else structure, "text/plain")
        elif route == "library":
            library(self, parts[1:], url, body)
        elif route == "uploadPeer":
            with LOCK:
                STATE["uploadPeer"] = int(parts[1])
            self.reply(200, "", "text/plain")
        elif route == "getUrlUpload":
            upload_url(self, parts[1:])
        elif route in CLASSROOM:
            CLASSROOM[route](self, parts[1:], url, body)
        elif route == "serverApp" and len(parts) > 1 and parts[1] in ROOM_DIRECTORY:
            ROOM_DIRECTORY[parts[1]](self, parts[2:], body)
        elif route == "serverApp":
            self.server_app(parts[1], url.query, body)
        else:
            self.reply(404, "no route", "text/plain")

    def drip(self, length, pause):
        """A reply that never falls idle: one byte every `pause` seconds."""
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(length))
        self.end_headers()
        try:
            for _ in range(length):
                self.wfile.write(b"d")
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass

    def steady(self, length, rate, declared):
        """`length` bytes at `rate` bytes a second, in tenth-of-a-second
        pieces, under a Content-Length of `declared` (default: the truth)."""
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", declared or str(length))
        self.end_headers()
        piece = max(rate // 10, 1)
        sent = 0
        start = time.monotonic()
        try:
            while sent < length:
                count = min(piece, length - sent)
                self.wfile.write(b"s" * count)
                self.wfile.flush()
                sent += count
                time.sleep(max(start + sent / rate - time.monotonic(), 0))
        except OSError:
            pass

    def slow_read(self, rate):
        """Takes a request body at `rate` bytes a second, then answers 200."""
        length = int(self.headers.get("Content-Length") or 0)
        received = 0
        start = time.monotonic()
        try:
            while received < length:
                chunk = self.rfile.read(min(max(rate // 10, 1), length - received))
                if not chunk:
                    return
                received += len(chunk)
                time.sleep(max(start + received / rate - time.monotonic(), 0))
            self.reply(200, "", "text/plain")
        except OSError:
            pass

    def endless(self, pause):
        """A chunked reply that never ends: 64 KiB chunks back to back, or
        with a `pause`, a one-byte chunk every `pause` seconds."""
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        chunk = b"[" if pause else b"[" * 65536
        try:
            while True:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass

    def login(self, credentials):
        email, _, password = credentials.partition(":")
        if password == "r>>?ight":
            self.reply(200, dict(ACCOUNT, user_email=email), "application/vnd.api+json")
        elif password == "plain-text":
            self.reply(200, "not json", "text/html")
        else:
            self.reply(200, {"errors": "Wrong e-mail address or password"}, "application/vnd.api+json")

    def renew(self, token):
        if token == "tok-SECRET-123":
            renewed = {k: v + "-renewed" for k, v in ACCOUNT.items() if k.startswith("aws")}
            self.reply(200, dict(renewed, user_token="tok-NEW", admin_id="admin-8"),
                       "application/vnd.api+json")
        else:
            renewed = {k: v + "-renewed" for k, v in ACCOUNT.items() if k.startswith("aws")}
            self.reply(200, renewed, "application/vnd.api+json")

    def server_app(self, operation, query, body):
        if operation == "latestVersion":
            fields = dict(f.split("=", 1) for f in query.split("&") if "=" in f)
            with LOCK:
                STATE["license"] = fields.get("license", "")
            answers = {"newer": {"version": "1235"}, "dotted": {"version": "1.2.3"},
                       "number": {"version": 1234}, "unsafe": {"version": "1235"}}
            self.reply(200, answers.get(STATE["license"], {}))
        elif operation == "getInstallerName":
            name = "../../evil.exe" if STATE["license"] == "unsafe" else "Velquor-1235.exe"
            self.reply(200, {"fileName": name})
        elif operation == "reportUsage":
            with LOCK:
                STATE["usage"].append(body.decode("latin-1"))
            rejected = b'"reject"' in body
            self.reply(500 if rejected else 200, "", "text/plain")
        elif operation == "logVoiceCommands":
            with LOCK:
                STATE["voiceLogs"].append(body.decode("latin-1"))
            self.reply(500 if b'"reject' in body else 200, "", "text/plain")
        elif operation == "voiceLogs":
            with LOCK:
                self.reply(200, STATE["voiceLogs"])
        elif operation == "lastUsage":
            with LOCK:
                self.reply(200, STATE["usage"])
        elif operation == "requests":
            with LOCK:
                self.reply(200, STATE["requests"])
        else:
            self.reply(404, "no operation", "text/plain")

    do_GET = do_POST = do_DELETE = do_PATCH = do_PUT = handle_any


def glb(name):
    """A one-triangle avatar head in GLB form; "badsparse.glb" has a sparse
    index beyond its accessor, "broken.glb" is not a GLB at all."""
    if name.startswith("broken"):
        return b"not a model"
    import struct
    positions = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    indices = struct.pack("<3H", 0, 1, 2) + b"\0\0"
    sparse_index = struct.pack("<B", 7 if name.startswith("badsparse") else 2) + b"\0\0\0"
    sparse_value = struct.pack("<3f", 0, 0, 1)
    binary = positions + indices + sparse_index + sparse_value
    document = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"name": "Wolf3D_Head", "primitives": [
            {"attributes": {"POSITION": 0}, "indices": 1, "targets": [{"POSITION": 2}]}]}],
        "buffers": [{"byteLength": len(binary)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                        {"buffer": 0, "byteOffset": 36, "byteLength": 6},
                        {"buffer": 0, "byteOffset": 44, "byteLength": 1},
                        {"buffer": 0, "byteOffset": 48, "byteLength": 12}],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
             "min": [0, 0, 0], "max": [1, 1, 0]},
            {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
            {"componentType": 5126, "count": 3, "type": "VEC3",
             "sparse": {"count": 1, "indices": {"bufferView": 2, "componentType": 5121},
                        "values": {"bufferView": 3}}}],
    }
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks


ROOM = {"instance_id": "i-7", "public_ip": "10.0.0.7", "region": "eu-west",
        "usercount": 3, "proc_hash": "hash-7"}


def json_reply(handler, value):
    handler.reply(200, value)


def find_room(handler, parts, body):
    if parts[0] == "abc123":
        handler.reply(200, ROOM)
    elif parts[0] == "own000":
        with LOCK:
            own = dict(ROOM, instance_id="i-own", proc_hash=STATE.get("ownHash", ""))
        handler.reply(200, own)
    elif parts[0] == "dne000":
        handler.reply(200, {"instance_id": "DNE"})
    else:
        handler.reply(404, "no room", "text/plain")


def check_room(handler, parts, body):
    answers = {"abc123": "True", "case00": "true", "space0": " True"}
    handler.reply(200, answers.get(parts[0], "False"), "text/plain")


# The room directory's operations: serverApp/<operation>/<path parts>/.
ROOM_DIRECTORY = {
    "prepareAndSendRooms": lambda h, parts, body: json_reply(
        h, [ROOM, {"instance_id": "i-8", "public_ip": "192.168.1.20", "usercount": 0}]
        if json.loads(body).get("Processor hash") else []),
    "findPrivateInstance": find_room,
    # The room "own000" then runs the build of this hash (the engine's own).
    "setOwnHash": lambda h, parts, body: (STATE.__setitem__("ownHash", parts[0]), h.reply(200, "", "text/plain")),
    "getScheduledRoomsForKey": lambda h, parts, body: json_reply(
        h, [{"year": 2026, "month": 12, "day": 24, "hour": 18, "minute": 30,
             "accessCode": "abc123"}] if parts[0] == "owner-1" else []),
    "schedulePrivateInstance": lambda h, parts, body: h.reply(200, "", "text/plain"),
    "cancelScheduledRoom": lambda h, parts, body: h.reply(200 if parts[0] == "abc123" else 500,
                                                          "", "text/plain"),
    "checkValidRoomHash": check_room,
    "getAccessCodes": lambda h, parts, body: json_reply(h, ["abc123"]),
    "acceptServerStatus": lambda h, parts, body: record_status(h, body),
    "acceptMacAddress": lambda h, parts, body: h.reply(200, "", "text/plain"),
    "statusReports": lambda h, parts, body: json_reply(h, STATE["status"]),
}


def record_status(handler, body):
    with LOCK:
        STATE["status"].append(body.decode("latin-1"))
    handler.reply(200, "", "text/plain")


# The classroom back end and the dashboard. A test publishes a teacher's
# files (POST classroom/publish/<teacher> with {"files": {path: base64},
# "checksums": {path: any JSON}, "expired": [names], "broken": [names whose
# download ends half-way], "extraAddress": bool}; teacher names are
# percent-decoded)
# and scripts the dashboard's replies (POST classroom/script/<route> with the
# reply's text); classroom/posted/<route> lists the bodies posted there.
TEACHERS = {}


def checksum(data):
    return base64.b64encode(zlib.crc32(data).to_bytes(4, "big")).decode()


def publish(handler, parts, url, body):
    spec = json.loads(body)
    files = {path: base64.b64decode(data) for path, data in spec.get("files", {}).items()}
    with LOCK:
        TEACHERS[unquote(parts[0])] = dict(spec, files=files)
    handler.reply(200, {path: checksum(data) for path, data in files.items()})


def admin_files(handler, parts, url, body):
    with LOCK:
        name = unquote(parts[0]) if parts else ""
        teacher = TEACHERS.get(name)
        STATE["teacher"] = name
    if teacher is None:
        handler.reply(404, "no teacher", "text/plain")
        return
    listing = {path: checksum(data) for path, data in teacher["files"].items()}
    listing.update(teacher.get("checksums", {}))
    handler.reply(200, listing)


def download_urls(handler, parts, url, body):
    with LOCK:
        name = STATE.get("teacher", "")
        teacher = TEACHERS.get(name, {"files": {}})
    request = unquote(parts[0]) if parts else ""
    base = "https://%s" % handler.headers["Host"]
    addresses = []
    for entry in request.split(","):
        folder, _, file_name = entry.partition(";")
        path = folder + "/" + file_name if folder else file_name
        route = "presigned"
        for special in ("expired", "broken"):
            if file_name in teacher.get(special, []):
                route = special
        addresses.append("%s/%s/%s/%s?X-Signature=secret-signature" % (base, route, quote(name, safe=""), quote(path, safe="")))
    if teacher.get("extraAddress"):
        addresses.append(base + "/presigned/none")
    handler.reply(200, addresses)


def presigned(handler, parts, url, body):
    with LOCK:
        teacher = TEACHERS.get(unquote(parts[0]) if parts else "", {"files": {}})
    data = teacher["files"].get(unquote(parts[1]) if len(parts) > 1 else "")
    if data is None:
        handler.reply(404, "no file", "text/plain")
    else:
        handler.reply(200, data, "application/octet-stream")


def broken(handler, parts, url, body):
    """The file's length promised, half of its bytes sent, the connection closed."""
    with LOCK:
        teacher = TEACHERS.get(unquote(parts[0]) if parts else "", {"files": {}})
    data = teacher["files"].get(unquote(parts[1]) if len(parts) > 1 else "", b"")
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Length", str(len(data)))
    handler.end_headers()
    handler.wfile.write(data[:len(data) // 2])
    handler.wfile.flush()
    handler.close_connection = True


def scripted(route):
    def answer(handler, parts, url, body):
        with LOCK:
            STATE.setdefault("posted", {}).setdefault(route, []).append(
                {"query": url.query, "body": body.decode("latin-1")})
            text = STATE.setdefault("scripts", {}).get(route, "[]")
        handler.reply(200, text)
    return answer


def join_class(handler, parts, url, body):
    with LOCK:
        STATE.setdefault("posted", {}).setdefault("updateHardClassItem", []).append(
            {"query": url.query, "body": body.decode("latin-1")})
    answers = {"c1": {"success": True}, "c2": {"success": 1}, "c3": {"success": False},
               "c4": {"success": "yes"}, "c5": {}}
    answer = answers.get(json.loads(body).get("classID"))
    if answer is None:
        handler.reply(200, "not json", "text/plain")
    else:
        handler.reply(200, answer)


def script_reply(handler, parts, url, body):
    with LOCK:
        STATE.setdefault("scripts", {})[parts[0]] = body.decode("utf-8")
    handler.reply(200, "", "text/plain")


def posted(handler, parts, url, body):
    with LOCK:
        handler.reply(200, STATE.setdefault("posted", {}).get(parts[0], []))


def classroom(handler, parts, url, body):
    operations = {"publish": publish, "script": script_reply, "posted": posted}
    operations[parts[0]](handler, parts[1:], url, body)


CLASSROOM = {
    "classroom": classroom,
    "getAdminFiles": admin_files,
    "getAdminFileDownloadURLs": download_urls,
    "presigned": presigned,
    "broken": broken,
    "expired": lambda h, parts, url, body: h.reply(403, "expired", "text/plain"),
    "getHardEnrollment": scripted("getHardEnrollment"),
    "pullCommands": scripted("pullCommands"),
    "cacheNarrationStatus": scripted("cacheNarrationStatus"),
    "getSlide": scripted("getSlide"),
    "updateHardClassItem": join_class,
}


def query_value(query, name):
    """The value of `name` in a query string; "" when it is absent."""
    for pair in query.split("&"):
        key, _, value = pair.partition("=")
        if key == name:
            return unquote(value)
    return ""


def upload_url(handler, parts):
    """getUrlUpload/<folder>/<name>/<size>/: a presigned PUT of the aws peer
    (told by uploadPeer/<port>); the folders "refused", "typed" and "plain"
    answer 500, a "url" that is not text and a plain-http address; "slow"
    a PUT to this server that takes the body at 256 KiB/s."""
    folder, name = parts[0], unquote(parts[1])
    if folder == "slow":
        return handler.reply(200, {"url": "https://127.0.0.1:%d/slowput/%s?rate=262144" % (PORTS["first"], name)})
    if folder == "refused":
        return handler.reply(500, "no", "text/plain")
    if folder == "typed":
        return handler.reply(200, {"url": 5})
    if folder == "plain":
        return handler.reply(200, {"url": "http://upload.velquor.invalid/plain/" + name})
    with LOCK:
        port = STATE.get("uploadPeer")
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("GET", "/__control/presign?key=" + quote(folder + "/" + name, safe=""))
    handler.reply(200, connection.getresponse().read(), "application/json")
    connection.close()


# The cloud library's lookups by id: active, inactive, other statuses, an
# empty size, members of other types, a body that is not JSON.
LIBRARY_ENTRIES = {
    "1": (200, {"id": 1, "title": "Heart", "author": "Ada", "date_submitted": "2026-01-02",
                "description": "A heart", "hyperlink": "https://x/h.zip", "thumbnailUrl": "https://x/h.png",
                "is_active": True, "dataSize": " 12.5MB"}),
    "2": (200, {"id": 2, "title": "Hidden", "is_active": False, "dataSize": "3"}),
    "3": (201, {"id": 3, "title": "Created", "is_active": True}),
    "4": (404, {"id": 4, "title": "Gone", "is_active": True}),
    "5": (200, {"id": 5, "title": "Empty size", "is_active": True, "dataSize": ""}),
    "6": (200, {"id": "6", "title": 6, "is_active": True, "dataSize": 7, "hyperlink": ["x"]}),
    "7": (200, "not json"),
}


def library(handler, parts, url, body):
    """The cloud library's routes under library/, and links to probe."""
    with LOCK:
        STATE.setdefault("library", []).append({
            "method": handler.command, "path": url.path, "body": body.decode("latin-1"),
            "authorization": handler.headers.get("Authorization")})
    kind = parts[0] if parts else ""
    if kind == "requests":
        with LOCK:
            return handler.reply(200, STATE["library"][:-1])
    if kind == "reset":
        with LOCK:
            STATE["library"] = []
            STATE["probeClosedEarly"] = None
        return handler.reply(200, "", "text/plain")
    if kind == "sized":
        return probe_target(handler, 12345678)
    if kind == "probe":
        with LOCK:
            return handler.reply(200, {"closedEarly": STATE.get("probeClosedEarly")})
    if kind == "chunked":
        handler.send_response(200)
        handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        handler.wfile.write(b"5\r\nhello\r\n0\r\n\r\n")
        return None
    if kind == "missing":
        return handler.reply(404, "0123456789", "text/plain")
    if kind == "thumb image.png" or unquote(kind) == "thumb image.png":
        return handler.reply(200, THUMBNAIL, "image/png")
    if kind == "big":
        return stream_bytes(handler, int(parts[1]))
    if handler.command == "GET" and kind in ("presentation", "project") and len(parts) > 1:
        status, entry = LIBRARY_ENTRIES.get(parts[1], (404, {}))
        return handler.reply(status, entry)
    handler.reply(201 if handler.command == "POST" else 200, "", "text/plain")


THUMBNAIL = bytes(range(256)) * 3


def probe_target(handler, length):
    """Headers announcing `length` bytes, then no body: notes whether the
    client closed the connection before the body would have come."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Length", str(length))
    handler.end_headers()
    handler.wfile.flush()
    handler.connection.settimeout(5)
    try:
        closed = handler.connection.recv(1) == b""
    except (OSError, ValueError):
        closed = True
    with LOCK:
        STATE["probeClosedEarly"] = closed
    handler.close_connection = True


def stream_bytes(handler, length):
    handler.send_response(200)
    handler.send_header("Content-Type", "application/octet-stream")
    handler.send_header("Content-Length", str(length))
    handler.end_headers()
    piece = b"v" * (1 << 20)
    sent = 0
    try:
        while sent < length:
            count = min(len(piece), length - sent)
            handler.wfile.write(piece[:count] if count < len(piece) else piece)
            sent += count
    except OSError:
        pass


def pdb_atom(serial, chain, sequence, name="CA", residue="GLY", element="C"):
    return "ATOM  %5d %-4s %3s %s%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s\n" % (
        serial, " " + name, residue, chain, sequence, serial * 0.5, -1.25, 2.0, element)


def big_pdb():
    """20,000 atoms: long enough to be cancelled while it is parsed."""
    return "".join(pdb_atom(i, "A", 1 + i // 4) for i in range(1, 20001))


SMALL_CIF = """data_2abc
loop_
_atom_site.group_PDB
_atom_site.id
_atom_site.type_symbol
_atom_site.label_atom_id
_atom_site.label_comp_id
_atom_site.auth_comp_id
_atom_site.auth_seq_id
_atom_site.label_asym_id
_atom_site.Cartn_x
_atom_site.Cartn_y
_atom_site.Cartn_z
ATOM 1 N N GLY GLY 1 A 1.0 2.0 3.0
ATOM 2 C CA GLY GLY 1 A 1.5 2.0 3.0
ATOM 3 O O HOH HOH 2 B 4.0 5.0 6.0
"""

# The structure archive's "download/" folder: 1abc and 4big as PDB text,
# 2abc only as mmCIF, 5bad a PDB file with broken coordinates; every other
# name answers 404.
STRUCTURES = {
    "1abc.pdb": pdb_atom(1, "A", 1, "N", element="N") + pdb_atom(2, "A", 1) +
                "CONECT    1    2\nEND\n",
    "2abc.cif": SMALL_CIF,
    "4big.pdb": big_pdb,
    "5bad.pdb": pdb_atom(1, "A", 1).replace("   0.500", "   x.500"),
}


def serve(address):
    server = ThreadingHTTPServer((address, 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(FOLDER, "server.pem"), os.path.join(FOLDER, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    make_certificates()
    PORTS["first"] = serve("127.0.0.1")
    PORTS["second"] = serve("127.0.0.2")
    print(PORTS["first"], PORTS["second"], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
