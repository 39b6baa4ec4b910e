#!/usr/bin/env python3
"""Authorization headers as Debian's botocore computes them.

Reads a JSON list of requests on standard input (method, url, headers, body,
service, region, keyId, secret, token, amzDate) and prints, one a line, the
Authorization header botocore's SigV4Auth (S3SigV4Auth for "s3") gives each
when signed at that time with the headers given.
"""
import hashlib
import json
import sys

from botocore.auth import S3SigV4Auth, SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

for case in json.load(sys.stdin):
    headers = dict(case["headers"])
    token = case.get("token") or None
    if token:
        headers["X-Amz-Security-Token"] = token
    headers["X-Amz-Date"] = case["amzDate"]
    body = case["body"].encode("latin-1")
    if case["service"] == "s3":
        headers["X-Amz-Content-SHA256"] = case["payloadHash"] or hashlib.sha256(body).hexdigest()
    request = AWSRequest(method=case["method"], url=case["url"], headers=headers, data=body)
    request.context["timestamp"] = case["amzDate"]
    auth_class = S3SigV4Auth if case["service"] == "s3" else SigV4Auth
    auth = auth_class(Credentials(case["keyId"], case["secret"], token), case["service"], case["region"])
    canonical = auth.canonical_request(request)
    signature = auth.signature(auth.string_to_sign(request, canonical), request)
    signed = auth.signed_headers(auth.headers_to_sign(request))
    scope = "%s/%s/%s/aws4_request" % (case["amzDate"][:8], case["region"], case["service"])
    print("AWS4-HMAC-SHA256 Credential=%s/%s, SignedHeaders=%s, Signature=%s"
          % (case["keyId"], scope, signed, signature))
