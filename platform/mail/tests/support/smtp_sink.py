#!/usr/bin/env python3
"""A loopback SMTP server that records what it receives, for tests.

Usage: smtp_sink.py RECORD_FILE [--tls CERT KEY] [--user NAME --password PW]
                    [--delay SECONDS]

Prints the bound port on the first line of stdout. With --tls the server
speaks TLS from the start of the connection; with --user a login is required
(over plain connections too). --delay holds each DATA reply that long.

RECORD_FILE gets one block per event, fields as "key<TAB>value" lines with
backslash, tab, CR and LF written as \\\\ \\t \\r \\n:
    O <TAB> <peer port> <TAB> <time>       a connection opened
    C <TAB> <peer port> <TAB> <time>       a connection closed
    A <TAB> <login> <TAB> ok|refused       a login attempt
    M                                      a message follows:
    from, rcpt (one per recipient), subject, to, cc, bcc ("" when absent),
    body (decoded text), raw (the data as received, after dot-unstuffing),
    port (the peer port)
    E                                      end of the message
"""
import argparse
import asyncio
import email
import email.policy
import logging
import ssl
import sys
import time
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def esc(s):
    return (s.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r")
            .replace("\n", "\\n"))


class Recorder:
    def __init__(self, path):
        self.path = path

    def write(self, *lines):
        with open(self.path, "a", encoding="utf-8") as f:
            for cols in lines:
                f.write("\t".join(esc(str(c)) for c in cols) + "\n")


class Handler:
    def __init__(self, rec, delay):
        self.rec = rec
        self.delay = delay

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.content.decode("utf-8", "replace")
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        lines = [("M",), ("from", envelope.mail_from)]
        lines += [("rcpt", r) for r in envelope.rcpt_tos]
        lines += [("subject", str(msg.get("Subject", ""))),
                  ("to", str(msg.get("To", ""))),
                  ("cc", str(msg.get("Cc", ""))),
                  ("bcc", str(msg.get("Bcc", ""))),
                  ("body", msg.get_content()),
                  ("raw", raw),
                  ("port", session.peer[1]),
                  ("E",)]
        if self.delay:
            await asyncio.sleep(self.delay)
        self.rec.write(*lines)
        return "250 OK"


class RecordingSMTP(SMTP):
    def __init__(self, rec, *a, **kw):
        self.rec = rec
        super().__init__(*a, **kw)

    def connection_made(self, transport):
        peer = transport.get_extra_info("peername")
        self.rec.write(("O", peer[1], "%.6f" % time.time()))
        super().connection_made(transport)

    def connection_lost(self, exc):
        try:
            peer = self.session.peer
            self.rec.write(("C", peer[1], "%.6f" % time.time()))
        except Exception:
            pass
        super().connection_lost(exc)


def main():
    # The test server allows a login without TLS on purpose; keep its output quiet.
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    ap = argparse.ArgumentParser()
    ap.add_argument("record")
    ap.add_argument("--tls", nargs=2)
    ap.add_argument("--user")
    ap.add_argument("--password", default="")
    ap.add_argument("--delay", type=float, default=0)
    args = ap.parse_args()
    rec = Recorder(args.record)
    handler = Handler(rec, args.delay)

    def authenticator(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "replace")
        pw = auth_data.password.decode("utf-8", "replace")
        ok = login == args.user and pw == args.password
        rec.write(("A", login, "ok" if ok else "refused"))
        return AuthResult(success=ok, handled=False)

    kw = {}
    if args.user:
        kw = dict(authenticator=authenticator, auth_required=True, auth_require_tls=False)

    ctx = None
    if args.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls[0], args.tls[1])

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: RecordingSMTP(rec, handler, decode_data=False, **kw),
        "127.0.0.1", 0, ssl=ctx))
    print(server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
