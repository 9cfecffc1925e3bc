#!/usr/bin/env python3
"""The HTTP API as an outside program calls it: one request with curl to
127.0.0.1, GET (query) or POST (form), and the answer as status,
Content-Type, raw bytes and the reply parsed from either format.

    r = api_client.call(port, "AccountsGet", password, Player="Bob", JSON="yes")
    r.status, r.content_type, r.body, r.reply, r.seconds

`reply` is a dict: JSON parsed with json (object pairs kept in order), or
the Name=Value lines of the text format (a value holding a line break spans
lines, so text replies of such values are read from `body`). Parameters are
sent in the order given; `params` (a list of pairs) allows repeats and any
spelling.
"""
import collections
import json
import subprocess
import time
import urllib.parse


class Reply:
    def __init__(self, status, content_type, body, seconds):
        self.status = status
        self.content_type = content_type
        self.body = body
        self.seconds = seconds
        self.reply = parse(body)

    def __repr__(self):
        return "Reply(%d, %r)" % (self.status, self.body[:400])


def parse(body):
    text = body.decode("utf-8", errors="replace")
    if text.startswith("{"):
        try:
            return json.loads(text, object_pairs_hook=collections.OrderedDict)
        except ValueError:
            return {}
    out = collections.OrderedDict()
    for line in text.split("\r\n"):
        name, sep, value = line.partition("=")
        if sep and name not in out:
            out[name] = value
    return out


def call(port, command=None, password=None, params=None, post=False, path="/api", headers=None, via_socket=False,
         **named):
    pairs = []
    if command is not None:
        pairs.append(("Command", command))
    if password is not None:
        pairs.append(("Password", password))
    pairs += list(params or [])
    pairs += list(named.items())
    data = urllib.parse.urlencode(pairs, quote_via=urllib.parse.quote)
    url = "http://127.0.0.1:%d%s" % (port, path)
    if via_socket and not post and not headers:
        return fetch(port, path + ("?" + data if data else ""))
    args = ["curl", "-sS", "--max-time", "180", "-D", "-", "-o", "-"]
    for h in headers or []:
        args += ["-H", h]
    if post:
        args += ["--data-binary", data, "-H", "Content-Type: application/x-www-form-urlencoded", url]
    else:
        args += [url + ("?" + data if data else "")]
    start = time.monotonic()
    r = subprocess.run(args, capture_output=True, timeout=240)
    seconds = time.monotonic() - start
    return parse_reply(r.stdout, seconds)


def parse_reply(raw, seconds):
    """An HTTP answer's bytes as a Reply: status, content type and body."""
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1]) if lines and lines[0].startswith("HTTP/") else 0
    ctype = ""
    for line in lines[1:]:
        k, _, v = line.partition(":")
        if k.strip().lower() == "content-type":
            ctype = v.strip()
    return Reply(status, ctype, body, seconds)


def fetch(port, target):
    """A GET of `target` from this process, on a socket of its own (no
    program started, so `seconds` is the server's time and the loopback's):
    the request with "Connection: close", the answer read to its end."""
    import socket
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=180) as s:
        s.sendall(b"GET " + target.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        out = bytearray()
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            out += chunk
    seconds = time.monotonic() - start
    return parse_reply(bytes(out), seconds)
