#!/usr/bin/env python3
"""A loopback HTTP(S) server that records what it receives, for tests.

Usage: http_sink.py RECORD_FILE [--port N] [--cert PEM --key PEM] [--status CODE]
                    [--get-body TEXT]

Prints the bound port on the first line of stdout. Every request is appended
to RECORD_FILE as
    R<TAB>method<TAB>path<TAB>user agent
    F<TAB>name<TAB>value          (one per form field, decoded by parse_qsl)
    E
with backslash, tab, CR and LF in names and values written as \\ \t \r \n.
POSTs are answered with --status (default 200); GETs with the query's
"reply" parameter when it has one, else with --get-body; a GET or POST whose
query has "redirect" is answered 302 with that Location.
"""
import argparse
import http.server
import ssl
import sys
import urllib.parse


def esc(s):
    return (s.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
            .replace("\n", "\\n"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # The answer goes out as two writes (head, body): without this the second
    # waits for the client's delayed ACK, some 40 ms a request, which made a
    # burst of posts look slow to the tests that time them.
    disable_nagle_algorithm = True

    def log_message(self, fmt, *args):
        pass

    def record(self, fields):
        with open(self.server.record_file, "a", encoding="utf-8") as f:
            f.write("R\t%s\t%s\t%s\n" % (self.command, esc(self.path),
                                          esc(self.headers.get("User-Agent", ""))))
            for name, value in fields:
                f.write("F\t%s\t%s\n" % (esc(name), esc(value)))
            f.write("E\n")

    def reply(self, code, body):
        data = body.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def redirect(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if "redirect" not in query:
            return False
        self.send_response(302)
        self.send_header("Location", query["redirect"][0])
        self.send_header("Content-Length", "0")
        self.end_headers()
        return True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8")
        self.record(urllib.parse.parse_qsl(body, keep_blank_values=True, strict_parsing=False))
        if not self.redirect():
            self.reply(self.server.status, "Ok")

    def do_GET(self):
        self.record([])
        if self.redirect():
            return
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        self.reply(200, query["reply"][0] if "reply" in query else self.server.get_body)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("record_file")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--status", type=int, default=200)
    p.add_argument("--get-body", default="")
    a = p.parse_args()
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", a.port), Handler)
    srv.record_file = a.record_file
    srv.status = a.status
    srv.get_body = a.get_body
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print(srv.server_address[1], flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    main()
