#!/usr/bin/env python3
"""End-to-end checks of the files DVService serves to the browser client: every
built-in image and sound (status, type, pixel sizes read from the PNG, JPEG and
GIF headers against one table, decoding of the sounds), the felt under "Table"
+ the CRC of the committed felt file, the CRC sums the page carries equal to
zlib.crc32 sums of the fetched files and equal across two starts, 304 and 503,
the client page's lines, headers, escaping (evaluated by node) and language
cases, HTTPS and ProxyWSS, the manifest, the served jQuery byte-identical to the
pinned npm file, avatars, and headless Chromium loading "/" with `poker` run.

Usage: served_files_e2e.py PATH/TO/DVService
The program runs with its own registry root and data folder in a temporary
directory, on free loopback ports; everything started is stopped, and the
directory is removed.
"""
import email.utils
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import service_e2e  # noqa: E402  (the Instance helper: registry root, data folder, ports)

ASSETS = os.path.join(ROOT, "server", "web", "client", "assets")
JQUERY = os.path.join(ROOT, "server", "web", "node_modules", "jquery", "dist", "jquery.min.js")

# name, width, height, type
IMAGES = [
    ("Block", 20, 24, "image/png"), ("ChatStats", 80, 40, "image/png"),
    ("Checked", 16, 16, "image/png"), ("Unchecked", 16, 16, "image/png"),
    ("RadioChecked", 16, 16, "image/png"), ("Chop", 40, 20, "image/png"),
    ("Close", 16, 16, "image/png"), ("CloseHover", 16, 16, "image/png"),
    ("Max", 16, 16, "image/png"), ("MaxHover", 16, 16, "image/png"),
    ("Min", 16, 16, "image/png"), ("MinHover", 16, 16, "image/png"),
    ("Grad16H", 16, 16, "image/png"), ("Grad32H", 32, 32, "image/png"),
    ("Grad16", 16, 16, "image/png"), ("Grad20", 16, 20, "image/png"), ("Grad25", 16, 25, "image/png"),
    ("Grad30", 16, 30, "image/png"), ("Grad35", 16, 35, "image/png"), ("Grad40", 16, 40, "image/png"),
    ("DVLogo", 560, 150, "image/png"), ("Rabbit", 92, 128, "image/png"), ("Resize", 12, 12, "image/png"),
    ("RunTwice", 30, 20, "image/png"), ("Seat", 520, 38, "image/png"), ("SeatEmpty", 260, 76, "image/png"),
    ("TableIcons", 864, 48, "image/png"), ("TotalPlate", 86, 35, "image/png"), ("Logo", 1, 1, "image/png"),
    ("MobileIcon", 128, 128, "image/png"), ("Loader", 128, 15, "image/gif"),
    ("Cards1", 4876, 128, "image/png"), ("Cards2", 4876, 128, "image/png"),
    ("Cards3", 4876, 128, "image/png"), ("Cards4", 4876, 128, "image/png"),
    ("Chips", 920, 38, "image/png"), ("Avatars", 4096, 64, "image/png"),
]
FELT = (1400, 1020, "image/jpeg")
SOUNDS = [(n + "." + ext, "audio/ogg" if ext == "ogg" else "audio/mpeg")
          for ext in ("ogg", "mp3") for n in ("beep", "bet", "card", "check", "login", "pot")]
CLIENT_FILES = [("ClientHtm", "text/html"), ("JQueryMinJs", "application/javascript"),
                ("PokerMinCss", "text/css"), ("PokerMinJs", "application/javascript"),
                ("Manifest", "application/manifest+json")]
SITE_NAME = 'Dorvik & Sons <Room>'
SITE_PASSWORD = 'p"w\\1'


def image_size(data):
    """(format, width, height) from the file's own header, or None."""
    if data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR":
        return ("png",) + struct.unpack(">II", data[16:24])
    if data[:6] in (b"GIF87a", b"GIF89a"):
        return ("gif",) + struct.unpack("<HH", data[6:10])
    if data[:2] == b"\xff\xd8":
        i = 2
        while i + 9 < len(data):
            if data[i] != 0xFF:
                return None
            marker = data[i + 1]
            if marker in (0xD8, 0x01) or 0xD0 <= marker <= 0xD7:
                i += 2
                continue
            length = struct.unpack(">H", data[i + 2:i + 4])[0]
            if marker in (0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF):
                h, w = struct.unpack(">HH", data[i + 5:i + 9])
                return ("jpeg", w, h)
            i += 2 + length
    return None


def curl(url, *args):
    """(status, headers with lower-case names, body bytes) of one request."""
    r = subprocess.run(["curl", "-sS", "--max-time", str(int(service_e2e.HANG)), "-D", "-", "-o", "-", *args, url],
                       capture_output=True, timeout=service_e2e.HANG + 30)
    raw = r.stdout
    # Skip interim answers; the header block ends at the first empty line.
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1]) if lines and lines[0].startswith("HTTP/") else 0
    headers = {}
    for line in lines[1:]:
        k, _, v = line.partition(":")
        headers.setdefault(k.strip().lower(), v.strip())
    return status, headers, body


def crc_hex(value):
    return "%08X" % (value & 0xFFFFFFFF)


def file_crc(path):
    with open(path, "rb") as f:
        return zlib.crc32(f.read())


class Service:
    """One DVService with the game server started by AutoStart."""

    def __init__(self, tmp, **settings):
        self.inst = service_e2e.Instance(tmp)
        self.inst.first_run()
        base = dict(AutoStart="Yes", SiteName=SITE_NAME, SitePassword=SITE_PASSWORD, AutoLookup="No",
                    KeepAlive="Yes")
        base.update(settings)
        # The listener settings live in the registry store, the rest in System.db.
        for key in [k for k in base if k.startswith("SSL")]:
            self.inst.set_reg(key, base.pop(key))
        self.inst.set_settings(**base)
        self.proc = None

    def port(self, name):
        return int(self.inst.reg_value(name))

    def url(self, path, secure=False):
        if secure:
            return "https://127.0.0.1:%d%s" % (self.port("HTTPSPort"), path)
        return "http://127.0.0.1:%d%s" % (self.port("HTTPPort"), path)

    def start(self, *args, running=True):
        self.proc = self.inst.start(*args)
        names = ["DV_Service", "DV_Log", "HTTP Listening"] + (["DV_Timer"] if running else [])
        self.inst.wait_started(self.proc, names=tuple(names))

    def stop(self):
        assert self.inst.stop(self.proc) == 0
        self.proc = None

    def page(self, query="", *args, secure=False):
        q = "SitePassword=" + urllib.parse.quote(SITE_PASSWORD) + ("&" + query if query else "")
        return curl(self.url("/?" + q, secure), *args)

    def cleanup(self):
        self.inst.cleanup()


def page_lines(body):
    text = body.decode("utf-8")
    assert text.endswith("\r\n"), text[-20:]
    return text[:-2].split("\r\n")


def params_of(lines):
    out = {}
    for line in lines:
        m = re.match(r'      (params|pset)\.(\w+) = (.*);$', line)
        if m:
            out[m.group(1) + "." + m.group(2)] = m.group(3)
    return out


def js_values(literals):
    """The strings node makes of JavaScript string literals."""
    script = "const v=[%s];process.stdout.write(JSON.stringify(v));" % ",".join(literals)
    r = subprocess.run(["node", "-e", script], capture_output=True, text=True, timeout=service_e2e.HANG)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def make_cert(tmp):
    key, cert = os.path.join(tmp, "server.key"), os.path.join(tmp, "server.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return key, cert


class ServedFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="dv_served_")
        key, cert = make_cert(cls.tmp)
        cls.svc = Service(cls.tmp, SSL="Yes", SSLKey=key, SSLCert=cert, SSLRedirect="No")
        cls.svc.start()

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.svc.proc:
                cls.svc.stop()
        finally:
            cls.svc.cleanup()
            shutil.rmtree(cls.tmp, ignore_errors=True)

    def fetch_image(self, name):
        return curl(self.svc.url("/Image?Name=" + name))

    def test_every_image_has_its_type_and_size(self):
        for name, w, h, mime in IMAGES:
            status, headers, body = self.fetch_image(name)
            self.assertEqual(status, 200, name)
            self.assertEqual(headers.get("content-type", "").split(";")[0], mime, name)
            self.assertEqual(int(headers["content-length"]), len(body), name)
            size = image_size(body)
            self.assertIsNotNone(size, name)
            self.assertEqual(size[0], mime.split("/")[1], name)
            self.assertEqual(size[1:], (w, h), name)
            ext = "gif" if mime == "image/gif" else "png"
            self.assertEqual(zlib.crc32(body), file_crc(os.path.join(ASSETS, "images", name + "." + ext)), name)
        # Names without regard to case; unknown names get 404 without a body.
        self.assertEqual(self.fetch_image("cards1")[0], 200)
        for name in ("Table", "Nothing", "", "DVTABLE", "TABLE"):
            status, _, body = self.fetch_image(name)
            self.assertEqual((status, body), (404, b""), name)

    def test_felt_is_a_jpeg_under_table_and_the_committed_crc(self):
        felt = os.path.join(ASSETS, "images", "Table.jpg")
        status, headers, body = self.fetch_image("Table" + crc_hex(file_crc(felt)))
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"].split(";")[0], FELT[2])
        self.assertEqual(image_size(body), ("jpeg", FELT[0], FELT[1]))
        self.assertEqual(self.fetch_image("table" + crc_hex(file_crc(felt)).lower())[0], 200)

    def test_sounds_have_their_type_and_decode_under_a_second(self):
        out = os.path.join(self.tmp, "sound")
        for name, mime in SOUNDS:
            status, headers, body = curl(self.svc.url("/Sound?Name=" + name))
            self.assertEqual(status, 200, name)
            self.assertEqual(headers["content-type"].split(";")[0], mime, name)
            self.assertEqual(zlib.crc32(body), file_crc(os.path.join(ASSETS, "sounds", name)), name)
            with open(out + "." + name.split(".")[1], "wb") as f:
                f.write(body)
            if name.endswith(".ogg"):
                seconds = float(subprocess.run(["soxi", "-D", out + ".ogg"], capture_output=True, text=True,
                                               check=True).stdout)
            else:
                subprocess.run(["lame", "--quiet", "--decode", out + ".mp3", out + ".wav"], check=True)
                seconds = float(subprocess.run(["soxi", "-D", out + ".wav"], capture_output=True, text=True,
                                               check=True).stdout)
            self.assertTrue(0 < seconds < 1.0, (name, seconds))
        self.assertEqual(curl(self.svc.url("/Sound?Name=beep"))[0], 404)

    def test_client_files_manifest_and_jquery(self):
        for name, mime in CLIENT_FILES:
            status, headers, body = curl(self.svc.url("/Source?Name=" + name))
            self.assertEqual(status, 200, name)
            self.assertEqual(headers["content-type"].split(";")[0], mime, name)
            if name == "Manifest":
                self.assertEqual(body, b'{"display":"standalone","orientation":"landscape"}')
            if name == "JQueryMinJs":
                with open(JQUERY, "rb") as f:
                    self.assertEqual(body, f.read())  # byte-identical to the pinned npm file
        with open(os.path.join(ROOT, "server", "web", "package-lock.json")) as f:
            lock = json.load(f)
        self.assertEqual(lock["packages"]["node_modules/jquery"]["version"], "3.6.0")
        self.assertEqual(curl(self.svc.url("/Source?Name=Other"))[0], 404)

    def test_page_crcs_are_the_sums_of_the_fetched_files(self):
        image_sum = 0
        for name, *_ in IMAGES:
            image_sum += zlib.crc32(self.fetch_image(name)[2])
        client_sum = 0
        for name, _ in CLIENT_FILES:
            client_sum += zlib.crc32(curl(self.svc.url("/Source?Name=" + name))[2])
        status, _, body = self.svc.page()
        self.assertEqual(status, 200)
        text = body.decode()
        self.assertIn("Image?Name=Loader&Crc=" + crc_hex(image_sum), text)
        # Three links in markup ("&amp;"), the markup's own inside a script ("&").
        links = re.findall(r"Source\?Name=(\w+)&(?:amp;)?Ver=7.19&(?:amp;)?Crc=([0-9A-F]{8})", text)
        self.assertEqual(sorted(n for n, _ in links), ["ClientHtm", "JQueryMinJs", "PokerMinCss", "PokerMinJs"])
        self.assertEqual({c for _, c in links}, {crc_hex(client_sum)})

    def test_304_when_the_date_matches(self):
        status, headers, body = self.fetch_image("Chips")
        modified = headers["last-modified"]
        program = os.stat(service_e2e.DVSERVICE).st_mtime
        self.assertEqual(email.utils.parsedate_to_datetime(modified).timestamp(), int(program))
        status, headers, body = curl(self.svc.url("/Image?Name=Chips"), "-H", "If-Modified-Since: " + modified)
        self.assertEqual((status, body), (304, b""))
        older = email.utils.formatdate(int(program) - 1, usegmt=True)
        self.assertEqual(curl(self.svc.url("/Image?Name=Chips"), "-H", "If-Modified-Since: " + older)[0], 200)
        status, _, body = curl(self.svc.url("/Sound?Name=bet.ogg"), "-H", "If-Modified-Since: " + modified)
        self.assertEqual((status, body), (304, b""))

    def test_page_lines_and_headers(self):
        status, headers, body = self.svc.page()
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(headers["cache-control"], "no-cache, no-store, must-revalidate")
        program = os.stat(service_e2e.DVSERVICE).st_mtime
        self.assertEqual(email.utils.parsedate_to_datetime(headers["last-modified"]).timestamp(), int(program))
        lines = page_lines(body)
        p = params_of(lines)
        self.assertEqual(len(lines), 41 + len(p))  # no extra head line
        self.assertEqual(lines[0], "<!DOCTYPE html>")
        self.assertEqual(lines[3], "    <title>Dorvik &amp; Sons &lt;Room&gt;</title>")
        self.assertEqual(lines[10], '    <link rel="manifest" href="Source?Name=Manifest">')
        self.assertEqual(lines[25], "      var params = {};")
        self.assertEqual(lines[-1], "</html>")
        self.assertEqual(p["params.sitePlatform"], '"Win32"')
        self.assertEqual(p["params.packetPort"], str(self.svc.port("WSPort")))
        self.assertEqual(p["params.useSSL"], '"No"')
        self.assertEqual(p["params.language"], "0")
        self.assertEqual(js_values([p["params.sitePassword"]]), [SITE_PASSWORD])
        self.assertIn('\\x22', p["params.sitePassword"])
        for absent in ("guiMode", "loginName", "loginPassword", "sessionKey", "tableName", "tableType"):
            self.assertNotIn("params." + absent, p)
        self.assertEqual(len([k for k in p if k.startswith("pset.")]), 20)
        # Without the site password the form comes instead.
        status, _, body = curl(self.svc.url("/"))
        self.assertEqual(status, 200)
        self.assertIn(b'name="SitePassword"', body)

    def test_page_escaping_and_table_inputs(self):
        cases = ['plain', 'Zo\u00eb', 'a"b', "x</script><b>", "a&b", "back\\slash", "two\r\nlines",
                 "tab\there", "sep\u2028ara\u2029tor", "nul\x01ctl\x7f", "'single'"]
        base = len(page_lines(self.svc.page()[2]))
        for value in cases:
            q = "LoginName=" + urllib.parse.quote(value) + "&TableName=" + urllib.parse.quote(value) + \
                "&TableType=&GUIMode=Mobile"
            status, _, body = self.svc.page(q)
            self.assertEqual(status, 200, value)
            text = body.decode("utf-8")
            self.assertEqual(len(page_lines(body)), base + 4, value)  # a value never breaks a line
            self.assertNotIn("</script><b>", text)
            p = params_of(page_lines(body))
            self.assertEqual(js_values([p["params.loginName"], p["params.tableName"]]), [value, value])
            self.assertEqual(p["params.tableType"], '""')
            self.assertEqual(p["params.guiMode"], '"mobile"')
            if value == "plain" or value == "Zo\u00eb":
                self.assertEqual(p["params.loginName"], '"%s"' % value)  # ordinary values unchanged

    def test_language_cases(self):
        base = params_of(page_lines(self.svc.page()[2]))
        for lang in ("3", "x", "-1", "99", "1"):
            p = params_of(page_lines(self.svc.page("Language=" + lang)[2]))
            self.assertEqual(p["params.language"], "0", lang)  # only slot 0 is enabled
            self.assertEqual(p["params.connectMsg"], base["params.connectMsg"], lang)

    def test_https_page_uses_the_secure_port(self):
        status, _, body = self.svc.page("", "-k", secure=True)
        self.assertEqual(status, 200)
        p = params_of(page_lines(body))
        self.assertEqual(p["params.useSSL"], '"Yes"')
        self.assertEqual(p["params.packetPort"], str(self.svc.port("WSSPort")))
        status, _, body = curl(self.svc.url("/Image?Name=Cards2", secure=True), "-k")
        self.assertEqual((status, image_size(body)), (200, ("png", 4876, 128)))

    def test_avatar_of_an_unknown_account_is_404(self):
        status, _, body = curl(self.svc.url("/Avatar?Player=Nobody&Crc=0"))
        self.assertEqual((status, body), (404, b""))
        line = b"Custom avatar error: account not found for Nobody"
        self.assertTrue(service_e2e.wait_for(lambda: line in self.svc.inst.log("ErrorLog")))

    def test_chromium_loads_the_page_and_poker_runs(self):
        if not os.path.exists("/usr/bin/chromium"):
            self.skipTest("chromium is not installed (scripts/install-deps.sh)")
        if not os.path.isdir(os.path.join(HERE, "node_modules", "playwright-core")):
            subprocess.run(["npm", "ci", "--no-audit", "--no-fund"], cwd=HERE, check=True, capture_output=True)
        profile = tempfile.mkdtemp(prefix="profile_", dir=self.tmp)
        url = self.svc.url("/?SitePassword=" + urllib.parse.quote(SITE_PASSWORD))
        r = subprocess.run(["node", os.path.join(HERE, "client_page_browser.mjs"), url, profile],
                           capture_output=True, text=True, timeout=2 * service_e2e.HANG)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = json.loads(r.stdout.strip().splitlines()[-1])
        self.assertEqual(out["errors"], [])
        self.assertEqual(out["status"], 200)
        self.assertEqual(out["title"], SITE_NAME)
        self.assertEqual(out["jquery"], "3.6.0")
        self.assertEqual(out["pokerType"], "function")
        self.assertRegex(out["debugLog"], r"^\d\d:\d\d:\d\d\.\d{3} MSG Version 7\.19 : Win32\n")
        fetched = {path.split("&")[0] for status, path in out["responses"] if status == 200}
        for name in ("JQueryMinJs", "PokerMinJs", "PokerMinCss", "ClientHtm"):
            self.assertIn("/Source?Name=" + name, fetched)
        self.assertIn("/Image?Name=Loader", fetched)


class StartsTest(unittest.TestCase):
    """Two starts give the same sums; ProxyWSS; 503 while the game server is stopped."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="dv_served2_")
        self.svc = Service(self.tmp)

    def tearDown(self):
        try:
            if self.svc.proc and self.svc.proc.poll() is None:
                self.svc.stop()
        finally:
            self.svc.cleanup()
            shutil.rmtree(self.tmp, ignore_errors=True)

    def sums(self):
        images = sum(zlib.crc32(curl(self.svc.url("/Image?Name=" + n))[2]) for n, *_ in IMAGES)
        sounds = sum(zlib.crc32(curl(self.svc.url("/Sound?Name=" + n))[2]) for n, _ in SOUNDS)
        text = self.svc.page()[2].decode()
        loader = re.search(r"Image\?Name=Loader&Crc=([0-9A-F]{8})", text).group(1)
        links = re.search(r"&amp;Crc=([0-9A-F]{8})", text).group(1)
        return crc_hex(images), crc_hex(sounds), loader, links

    def test_sums_equal_across_two_starts_proxy_wss_and_503(self):
        self.svc.start()
        first = self.sums()
        self.assertEqual(first[0], first[2])
        self.svc.stop()
        self.svc.inst.set_settings(ProxyWSS="Yes")
        self.svc.start()
        self.assertEqual(self.sums(), first)
        # ProxyWSS: a request by a host name that is not loopback is secure but keeps the plain port.
        for host, ssl in (("poker.example.test", '"Yes"'), ("localhost", '"No"'), ("127.0.0.1", '"No"')):
            p = params_of(page_lines(self.svc.page("", "-H", "Host: " + host)[2]))
            self.assertEqual((p["params.useSSL"], p["params.packetPort"]),
                             (ssl, str(self.svc.port("WSPort"))), host)
        self.svc.stop()
        # ManualStart: the listeners run, the game server does not: every player path answers 503.
        self.svc.start("ManualStart", running=False)
        for path in ("/", "/Image?Name=Chips", "/Sound?Name=bet.ogg", "/Source?Name=Manifest", "/Avatar?Player=x"):
            self.assertEqual(curl(self.svc.url(path))[0], 503, path)
        self.svc.stop()


if __name__ == "__main__":
    service_e2e.DVSERVICE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
