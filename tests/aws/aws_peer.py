#!/usr/bin/env python3
"""Loopback stand-in for the AWS services the storage and machine tests reach.

usage: aws_peer.py FOLDER

Serves plain HTTP on 127.0.0.1 (a port chosen at run time), prints the port
(and s3rver's) on one line and runs until its standard input closes. Every request must be
signed with Signature Version 4: the signature is computed again with
Debian's botocore for the key id it names, and a mismatch is refused with 403
"SignatureDoesNotMatch". The credential scope's service picks the answer:

  s3   forwarded, unsigned, to an s3rver started on another free loopback
       port when FOLDER/s3rver names its script (data in FOLDER/s3data);
       AbortMultipartUpload is answered here (s3rver refuses it).
  ec2  the Query API's DescribeInstances (two pages), StartInstances and
       StopInstances for the instances tagged "UserID" with "user-42".
  ssm  AmazonSSM.SendCommand in the JSON 1.1 protocol.

Presigned S3 requests (the signature in the query, as "presign?key=K" hands
them out for a PUT of K with "x-amz-acl: public-read") are checked the same
way and forwarded to s3rver without their query.

Test controls (unsigned) live under /__control/: "requests" lists what was
received, "reset" forgets it, "expire?token=T" makes a session token answer
"ExpiredToken", "failpart?part=N&times=K" fails part N's next K uploads with
500, "failall?times=K" fails the next K S3 requests, "slowparts?seconds=S"
delays every part upload, "fakelist?mode=M" answers listings here instead of
s3rver: "cycle" (pages leading back to an earlier one, ending after fifty),
"sametoken" (the second page hands its own token back), "notoken" (more is
said to follow, without a token) or "foreign" (keys outside the prefix and
with dot parts beside one plain key, "docs/kept.txt" of 3 bytes),
"quotecredentials" answers every S3 request 400 with a message quoting its
session token and signature, "nolength" answers object downloads without a
Content-Length, closing the connection after half of the object.
"""
import http.client
import json
import os
import re
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlsplit

from botocore.auth import S3SigV4Auth, S3SigV4QueryAuth, SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

FOLDER = sys.argv[1]
SECRETS = {
    "AKIA-STORAGE": "aws-secret-storage",
    "AKIA-STORAGE-renewed": "aws-secret-storage-renewed",
    "AKIA-INSTANCE": "aws-secret-instance",
    "AKIA-INSTANCE-renewed": "aws-secret-instance-renewed",
    "AKIACLITEST": "cli-secret",
}
INSTANCES = {
    "user-42": [
        [("i-aaa", "running"), ("i-bbb", "stopped")],
        [("i-ccc", "pending")],
    ],
}
STATE = {"requests": [], "expired": set(), "failparts": {}, "failall": 0, "slow": 0.0, "fakelist": "",
         "quote": False, "nolength": False}
LOCK = threading.Lock()
S3RVER = {}
PORT = {}
AUTH = re.compile(r"AWS4-HMAC-SHA256 Credential=([^/]+)/(\d{8})/([^/]+)/([^/]+)/aws4_request, "
                  r"SignedHeaders=([^,]+), Signature=([0-9a-f]{64})")


def signature_of(handler, body, key_id, region, service, signed):
    headers = {name: handler.headers.get(name, "") for name in signed.split(";")}
    request = AWSRequest(method=handler.command, url="http://%s%s" % (handler.headers["host"], handler.path),
                         headers=headers, data=body)
    token = handler.headers.get("x-amz-security-token")
    auth_class = S3SigV4Auth if service == "s3" else SigV4Auth
    auth = auth_class(Credentials(key_id, SECRETS[key_id], token), service, region)
    request.context["timestamp"] = handler.headers.get("x-amz-date", "")
    return auth.signature(auth.string_to_sign(request, auth.canonical_request(request)), request)


def query_signature_of(handler, url, query):
    """The signature of a presigned request, computed again from its query."""
    key_id, date, region, service, _ = query["X-Amz-Credential"][0].split("/")
    signed = query["X-Amz-SignedHeaders"][0]
    headers = {name: handler.headers.get(name, "") for name in signed.split(";")}
    unsigned = "&".join(p for p in url.query.split("&") if not p.startswith("X-Amz-Signature="))
    request = AWSRequest(method=handler.command, url="http://%s%s?%s" % (handler.headers["host"], url.path, unsigned),
                         headers=headers)
    auth = S3SigV4QueryAuth(Credentials(key_id, SECRETS[key_id]), service, region)
    request.context["timestamp"] = query["X-Amz-Date"][0]
    return auth.signature(auth.string_to_sign(request, auth.canonical_request(request)), request)


def presign(key):
    """A presigned PUT of `key` in the bucket, for an upload with a public-read ACL."""
    url = "http://127.0.0.1:%d/velquor.user.data/%s" % (PORT["own"], quote(key))
    request = AWSRequest(method="PUT", url=url, headers={"x-amz-acl": "public-read"})
    S3SigV4QueryAuth(Credentials("AKIA-STORAGE", SECRETS["AKIA-STORAGE"]), "s3", "us-east-1", 600).add_auth(request)
    return request.url


def s3_error(handler, status, code, message):
    body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>%s</Code><Message>%s</Message></Error>"
            % (code, message)).encode()
    handler.reply(status, body, "application/xml")


def ec2_error(handler, status, code, message):
    body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Response><Errors><Error><Code>%s</Code>"
            "<Message>%s</Message></Error></Errors><RequestID>req-1</RequestID></Response>"
            % (code, message)).encode()
    handler.reply(status, body, "text/xml;charset=UTF-8")


def ssm_error(handler, status, code, message):
    handler.reply(status, json.dumps({"__type": code, "message": message}).encode(), "application/x-amz-json-1.1")


ERRORS = {"s3": s3_error, "ec2": ec2_error, "ssm": ssm_error}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", content_type=None, headers=()):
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

    def do_GET(self):
        self.handle_any()

    do_PUT = do_POST = do_DELETE = do_HEAD = do_GET

    def handle_any(self):
        body = self.body()
        url = urlsplit(self.path)
        if url.path.startswith("/__control/"):
            return self.control(url.path[len("/__control/"):], parse_qs(url.query))
        query = parse_qs(url.query, keep_blank_values=True)
        if "X-Amz-Signature" in query:
            return self.presigned(url, query, body)
        match = AUTH.fullmatch(self.headers.get("authorization", ""))
        service = match.group(4) if match else "s3"
        error = ERRORS.get(service, s3_error)
        if not match or match.group(1) not in SECRETS:
            return error(self, 403, "InvalidAccessKeyId", "unknown or missing credentials")
        key_id, _, region, _, signed, signature = match.groups()
        if signature_of(self, body, key_id, region, service, signed) != signature:
            return error(self, 403, "SignatureDoesNotMatch", "the signature does not match")
        token = self.headers.get("x-amz-security-token", "")
        with LOCK:
            STATE["requests"].append({
                "service": service, "method": self.command, "path": url.path,
                "query": {k: v[0] for k, v in query.items()}, "keyId": key_id, "token": token,
                "target": self.headers.get("x-amz-target", ""), "size": len(body),
                "body": body.decode("latin-1") if service != "s3" else ""})
            expired = token in STATE["expired"]
        if expired:
            code = "ExpiredTokenException" if service == "ssm" else "ExpiredToken"
            return error(self, 400, code, "The security token included in the request is expired")
        {"s3": self.s3, "ec2": self.ec2, "ssm": self.ssm}.get(service, self.s3)(url, query, body)

    def presigned(self, url, query, body):
        key_id = query.get("X-Amz-Credential", [""])[0].split("/")[0]
        if key_id not in SECRETS or query_signature_of(self, url, query) != query["X-Amz-Signature"][0]:
            return s3_error(self, 403, "SignatureDoesNotMatch", "the signature does not match")
        with LOCK:
            STATE["requests"].append({"service": "s3", "method": self.command, "path": url.path, "query": {},
                                      "keyId": key_id, "token": "", "target": "", "size": len(body), "body": "",
                                      "acl": self.headers.get("x-amz-acl", ""), "presigned": True})
        self.s3(url, {}, body, url.path)

    def control(self, what, query):
        with LOCK:
            if what == "requests":
                listed = list(STATE["requests"])
                return self.reply(200, json.dumps(listed).encode(), "application/json")
            if what == "reset":
                STATE.update(requests=[], expired=set(), failparts={}, failall=0, slow=0.0, fakelist="", quote=False, nolength=False)
            elif what == "expire":
                STATE["expired"].add(query["token"][0])
            elif what == "failpart":
                STATE["failparts"][query["part"][0]] = int(query["times"][0])
            elif what == "failall":
                STATE["failall"] = int(query["times"][0])
            elif what == "nolength":
                STATE["nolength"] = True
            elif what == "quotecredentials":
                STATE["quote"] = True
            elif what == "fakelist":
                STATE["fakelist"] = query["mode"][0]
            elif what == "slowparts":
                STATE["slow"] = float(query["seconds"][0])
            elif what == "presign":
                return self.reply(200, json.dumps({"url": presign(query["key"][0])}).encode(), "application/json")
            elif what == "seed":
                seed(query["prefix"][0], int(query["count"][0]))
        self.reply(204)

    def s3(self, url, query, body, path=None):
        with LOCK:
            failing = STATE["failall"] > 0
            STATE["failall"] -= 1 if failing else 0
            part = query.get("partNumber", [None])[0]
            if part is not None and STATE["failparts"].get(part, 0) > 0:
                STATE["failparts"][part] -= 1
                failing = True
            slow = STATE["slow"] if part is not None else 0
            fakelist = STATE["fakelist"]
            quote = STATE["quote"]
        if quote:
            return s3_error(self, 400, "InvalidToken", "The token %s signed %s is malformed" % (
                self.headers.get("x-amz-security-token", ""), self.headers.get("authorization", "")))
        if failing:
            return s3_error(self, 500, "InternalError", "We encountered an internal error. Please try again.")
        if fakelist and self.command == "GET" and "list-type" in query:
            return self.fake_listing(fakelist, query)
        if slow:
            time.sleep(slow)
        if self.command == "DELETE" and "uploadId" in query:
            return self.reply(204)
        self.forward(body, path)

    def fake_listing(self, mode, query):
        prefix = query.get("prefix", [""])[0]
        token = query.get("continuation-token", [""])[0]
        keys = [prefix + token + "item"]
        following = {"cycle": {"": "A", "A": "B", "B": "A"}, "sametoken": {"": "A", "A": "A"}}.get(mode, {})
        next_token = following.get(token, "")
        with LOCK:
            pages = sum(1 for r in STATE["requests"] if r["method"] == "GET" and "list-type" in r["query"])
        if mode == "cycle" and pages >= 50:
            next_token = ""
        if mode == "foreign":
            keys = [prefix + "docs/kept.txt", prefix + "../user-other/x", "user-other/stolen.txt",
                    prefix.rstrip("/") + "X/y", prefix + "a/./b"]
        truncated = bool(next_token) or mode == "notoken"
        items = "".join("<Contents><Key>%s</Key><Size>3</Size></Contents>" % key for key in keys)
        continuation = "<NextContinuationToken>%s</NextContinuationToken>" % next_token if next_token else ""
        xml = ('<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><Name>velquor.user.data</Name>'
               "<IsTruncated>%s</IsTruncated>%s%s</ListBucketResult>"
               % ("true" if truncated else "false", items, continuation))
        self.reply(200, xml.encode(), "application/xml")

    def forward(self, body, path=None):
        kept = {name: value for name, value in self.headers.items()
                if name.lower() in ("content-type", "content-md5", "range")}
        connection = http.client.HTTPConnection("127.0.0.1", S3RVER["port"], timeout=60)
        connection.request(self.command, path or self.path, body=body, headers=kept)
        answer = connection.getresponse()
        data = answer.read()
        headers = [(name, value) for name, value in answer.getheaders()
                   if name.lower() in ("etag", "last-modified", "x-amz-version-id", "accept-ranges")]
        connection.close()
        with LOCK:
            unsized = STATE["nolength"] and self.command == "GET" and "list-type" not in self.path
        if unsized and answer.status == 200:
            return self.half_without_length(data, headers)
        self.reply(answer.status, data, answer.getheader("Content-Type"), headers)

    def half_without_length(self, data, headers):
        """A reply whose end is the connection's: it closes after half of `data`."""
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data[:len(data) // 2])
        self.wfile.flush()
        self.close_connection = True

    def ec2(self, url, query, body):
        fields = {k: v[0] for k, v in parse_qs(body.decode(), keep_blank_values=True).items()}
        action = fields.get("Action", "")
        known = {i for pages in INSTANCES.values() for page in pages for i, _ in page}
        if action == "DescribeInstances":
            pages = INSTANCES.get(fields.get("Filter.1.Value.1", ""), []) if \
                fields.get("Filter.1.Name") == "tag:UserID" else []
            index = int(fields.get("NextToken", "page-0").split("-")[1])
            reservations = "".join(reservation_xml(n, page) for n, page in enumerate(pages[index:index + 1]))
            following = "<nextToken>page-%d</nextToken>" % (index + 1) if index + 1 < len(pages) else ""
            xml = ('<?xml version="1.0" encoding="UTF-8"?><DescribeInstancesResponse '
                   'xmlns="http://ec2.amazonaws.com/doc/2016-11-15/"><requestId>req-1</requestId>'
                   "<reservationSet>%s</reservationSet>%s</DescribeInstancesResponse>" % (reservations, following))
            return self.reply(200, xml.encode(), "text/xml;charset=UTF-8")
        if action in ("StartInstances", "StopInstances"):
            instance = fields.get("InstanceId.1", "")
            if instance not in known:
                return ec2_error(self, 400, "InvalidInstanceID.NotFound",
                                 "The instance ID '%s' does not exist" % instance)
            name = "pending" if action == "StartInstances" else "stopping"
            xml = ('<?xml version="1.0" encoding="UTF-8"?><%sResponse xmlns="http://ec2.amazonaws.com/doc/'
                   '2016-11-15/"><requestId>req-2</requestId><instancesSet><item><instanceId>%s</instanceId>'
                   "<currentState><code>0</code><name>%s</name></currentState><previousState><code>80</code>"
                   "<name>stopped</name></previousState></item></instancesSet></%sResponse>"
                   % (action, instance, name, action))
            return self.reply(200, xml.encode(), "text/xml;charset=UTF-8")
        ec2_error(self, 400, "InvalidAction", "unknown action " + action)

    def ssm(self, url, query, body):
        if self.headers.get("x-amz-target") != "AmazonSSM.SendCommand":
            return ssm_error(self, 400, "UnknownOperationException", "unknown operation")
        sent = json.loads(body)
        if sent.get("InstanceIds") == ["i-nope"]:
            return ssm_error(self, 400, "InvalidInstanceId", "Instances [[i-nope]] not in a valid state")
        command = {"CommandId": "cmd-1", "DocumentName": sent.get("DocumentName"),
                   "InstanceIds": sent.get("InstanceIds"), "Parameters": sent.get("Parameters"),
                   "Status": "Pending"}
        self.reply(200, json.dumps({"Command": command}).encode(), "application/x-amz-json-1.1")


def seed(prefix, count, connections=8):
    """Puts `count` small objects under `prefix` straight into s3rver."""
    def put(first):
        connection = http.client.HTTPConnection("127.0.0.1", S3RVER["port"], timeout=60)
        for number in range(first, count, connections):
            connection.request("PUT", "/velquor.user.data/%s%04d" % (prefix, number), body=b"x" * (number % 7))
            connection.getresponse().read()
        connection.close()
    workers = [threading.Thread(target=put, args=(first,)) for first in range(connections)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()


def reservation_xml(number, instances):
    items = "".join("<item><instanceId>%s</instanceId><imageId>ami-1</imageId><instanceState><code>0</code>"
                    "<name>%s</name></instanceState><tagSet><item><key>UserID</key><value>user-42</value>"
                    "</item></tagSet></item>" % instance for instance in instances)
    return ("<item><reservationId>r-%d</reservationId><ownerId>1</ownerId><groupSet/>"
            "<instancesSet>%s</instancesSet></item>" % (number, items))


def start_s3rver():
    with open(os.path.join(FOLDER, "s3rver")) as f:
        script = f.read().strip()
    data = os.path.join(FOLDER, "s3data")
    os.makedirs(data, exist_ok=True)
    # s3rver's continuation tokens use a cipher that Node 17+ keeps in the
    # legacy provider.
    environment = dict(os.environ, NODE_OPTIONS="--openssl-legacy-provider")
    process = subprocess.Popen(["/usr/bin/node", script, "--address", "127.0.0.1", "--port", "0",
                                "--directory", data, "--configure-bucket", "velquor.user.data"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=environment, text=True)
    for line in process.stdout:
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if found:
            S3RVER["port"] = int(found.group(1))
            break
    threading.Thread(target=process.stdout.read, daemon=True).start()
    return process


def main():
    s3rver = start_s3rver() if os.path.exists(os.path.join(FOLDER, "s3rver")) else None
    if s3rver and "port" not in S3RVER:
        sys.exit("s3rver did not start (run scripts/install-test-peers)")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    PORT["own"] = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    # With s3rver, its own port follows (for side-by-side measurements).
    print(server.server_address[1], S3RVER.get("port", ""), flush=True)
    sys.stdin.read()
    if s3rver:
        s3rver.terminate()
        s3rver.wait(5)


if __name__ == "__main__":
    main()
