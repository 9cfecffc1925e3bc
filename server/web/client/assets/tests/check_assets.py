#!/usr/bin/python3
"""Proves that the built-in images and sounds are what the client needs and
that they are reproducible: the generator run twice gives byte-identical
files; with the tool versions recorded in TOOLS.txt it gives the committed
files, the console's Drive and Folder included (with other versions the
comparison is skipped and said so); every
image has its exact pixel size and format; no two card cells of a deck are
equal; every sound decodes (OGG with sox, MP3 with lame) and lasts under a
second. It also leaves contact sheets in OUTDIR/sheets for review.

    /usr/bin/python3 check_assets.py OUTDIR
"""
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)
ADMIN_ASSETS = os.path.join(os.path.dirname(os.path.dirname(ASSETS)), "admin", "assets")
sys.path.insert(0, ASSETS)
from PIL import Image  # noqa: E402

SIZES = {
    "Block": (20, 24), "ChatStats": (80, 40), "Checked": (16, 16), "Unchecked": (16, 16),
    "RadioChecked": (16, 16), "Chop": (40, 20), "Close": (16, 16), "CloseHover": (16, 16), "Max": (16, 16),
    "MaxHover": (16, 16), "Min": (16, 16), "MinHover": (16, 16), "Grad16H": (16, 16), "Grad32H": (32, 32),
    "Grad16": (16, 16), "Grad20": (16, 20), "Grad25": (16, 25), "Grad30": (16, 30), "Grad35": (16, 35),
    "Grad40": (16, 40), "DVLogo": (560, 150), "Rabbit": (92, 128), "Resize": (12, 12), "RunTwice": (30, 20),
    "Seat": (520, 38), "SeatEmpty": (260, 76), "TableIcons": (864, 48), "TotalPlate": (86, 35), "Logo": (1, 1),
    "MobileIcon": (128, 128), "Cards1": (4876, 128), "Cards2": (4876, 128), "Cards3": (4876, 128),
    "Cards4": (4876, 128), "Chips": (920, 38), "Avatars": (4096, 64),
}
SOUNDS = ["beep", "bet", "card", "check", "login", "pot"]
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL:", msg)


def tree_digest(root):
    out = {}
    for d, _, files in os.walk(root):
        for f in files:
            p = os.path.join(d, f)
            with open(p, "rb") as fh:
                out[os.path.relpath(p, root)] = hashlib.sha256(fh.read()).hexdigest()
    return out


def main():
    out = os.path.abspath(sys.argv[1])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    gen = os.path.join(ASSETS, "generate.py")
    runs = []
    for k in ("a", "b"):
        d = os.path.join(out, k)
        subprocess.run([sys.executable, gen, d], check=True)
        runs.append(tree_digest(d))
    if runs[0] != runs[1]:
        fail("two generator runs differ: %s" % sorted(f for f in runs[0] if runs[0][f] != runs[1].get(f)))
    with open(os.path.join(ASSETS, "TOOLS.txt")) as fh:
        recorded = fh.read()
    with open(os.path.join(out, "a", "TOOLS.txt")) as fh:
        current = fh.read()
    committed = tree_digest(ASSETS)
    # the console's own images, generated into OUTDIR/admin
    committed.update({os.path.join("admin", rel): digest for rel, digest in tree_digest(ADMIN_ASSETS).items()})
    if recorded == current:
        for rel, digest in runs[0].items():
            if committed.get(rel) != digest:
                fail("generated %s differs from the committed file" % rel)
        print("committed files equal the generated ones")
    else:
        print("SKIP: tool versions differ from TOOLS.txt; committed files not compared")

    img = os.path.join(ASSETS, "images")
    for name, size in SIZES.items():
        im = Image.open(os.path.join(img, name + ".png"))
        if im.format != "PNG" or im.size != size:
            fail("%s is %s %s, want PNG %s" % (name, im.format, im.size, size))
    for name in ("Drive", "Folder"):
        im = Image.open(os.path.join(ADMIN_ASSETS, "images", name + ".png"))
        if im.format != "PNG" or im.size != (16, 16):
            fail("the console's %s is %s %s, want PNG (16, 16)" % (name, im.format, im.size))
    loader = Image.open(os.path.join(img, "Loader.gif"))
    if loader.format != "GIF" or loader.size != (128, 15) or getattr(loader, "n_frames", 1) < 2:
        fail("Loader is not an animated 128x15 GIF")
    felt = Image.open(os.path.join(img, "Table.jpg"))
    if felt.format != "JPEG" or felt.size != (1400, 1020):
        fail("the felt is not a 1400x1020 JPEG")
    for deck in (1, 2, 3, 4):
        sheet = Image.open(os.path.join(img, "Cards%d.png" % deck)).convert("RGBA")
        cells = [sheet.crop((i * 92, 0, i * 92 + 92, 128)).tobytes() for i in range(53)]
        if len(set(cells)) != 53:
            fail("deck %d has equal cells" % deck)
    av = Image.open(os.path.join(img, "Avatars.png")).convert("RGBA")
    if len({av.crop((i * 64, 0, i * 64 + 64, 64)).tobytes() for i in range(64)}) != 64:
        fail("avatars are not all distinct")
    ch = Image.open(os.path.join(img, "Chips.png")).convert("RGBA")
    if len({ch.crop((i * 46, 0, i * 46 + 46, 38)).tobytes() for i in range(20)}) != 20:
        fail("chips are not all distinct")

    snd = os.path.join(ASSETS, "sounds")
    for s in SOUNDS:
        r = subprocess.run(["soxi", "-D", os.path.join(snd, s + ".ogg")], capture_output=True, text=True)
        if r.returncode != 0 or not 0.05 < float(r.stdout) < 1.0:
            fail("%s.ogg does not decode to under a second: %s" % (s, r.stdout + r.stderr))
        wav = os.path.join(out, s + ".wav")
        r = subprocess.run(["lame", "--silent", "--decode", os.path.join(snd, s + ".mp3"), wav])
        d = subprocess.run(["soxi", "-D", wav], capture_output=True, text=True)
        if r.returncode != 0 or d.returncode != 0 or not 0.05 < float(d.stdout) < 1.0:
            fail("%s.mp3 does not decode to under a second" % s)

    total = sum(os.path.getsize(os.path.join(dp, f)) for base in (img, snd) for dp, _, fs in os.walk(base)
                for f in fs)
    print("assets total: %d bytes" % total)
    if total >= 3 * 1024 * 1024:
        fail("the assets exceed 3 MB")

    subprocess.run([sys.executable, os.path.join(ASSETS, "contact_sheets.py"), img, os.path.join(out, "sheets")],
                   check=True)
    print("contact sheets in", os.path.join(out, "sheets"))
    if failures:
        print("%d passed, %d failed" % (0, len(failures)))
        sys.exit(1)


if __name__ == "__main__":
    main()
