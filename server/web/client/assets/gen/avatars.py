"""Avatars: 64 portraits of 64x64 side by side (4096x64).

Each portrait is a combination of background, skin, hair style and colour,
clothing and one accessory. The combinations come from a fixed-seed random
source with duplicates rejected, and each background colour is used four
times with four different hair styles, so no two avatars look alike even at
the 32-pixel size of the seat plate."""
import random
from PIL import Image, ImageDraw
from common import canvas, mix, reduce, rgba

S = 64
SS = 4
BGS = ["#4f7cac", "#c65d4a", "#5a9e6f", "#d9a441", "#8a5fb0", "#3f9aa3", "#b0586f", "#7d8a3a",
       "#e07b39", "#5564a8", "#3c7d57", "#a8743f", "#6f6f86", "#2f8fd1", "#c94f8a", "#8c9e9b"]
SKINS = ["#f6d7c0", "#eec1a0", "#d9a27c", "#b97d55", "#8d5a3b", "#5e3b27"]
HAIRS = ["#1b1612", "#4a2f1c", "#8b5a2b", "#d8b25a", "#b4442a", "#b9b9b9", "#2d4f9e", "#7b2f8c"]
STYLES = ["short", "long", "bald", "curly", "bun", "mohawk", "spiky", "bob"]
SHIRTS = ["#263238", "#f5f5f5", "#b71c1c", "#1565c0", "#2e7d32", "#f9a825", "#6a1b9a", "#00838f",
          "#5d4037", "#ad1457"]
EXTRAS = ["none", "glasses", "sunglasses", "beard", "moustache", "cap", "earrings", "beanie", "none", "freckles"]


def U(v):
    return int(round(v * SS))


def UW(v):
    return max(1, int(round(v * SS)))


def portrait(p):
    img = canvas(S, S, SS, rgba(p["bg"]))
    d = ImageDraw.Draw(img)
    bg = rgba(p["bg"])
    # light from the top left
    for i in range(10):
        r = U(70 - i * 5)
        d.ellipse((U(10) - r, U(8) - r, U(10) + r, U(8) + r), fill=mix(bg, rgba("#ffffff"), 0.012 * i))
    skin = rgba(p["skin"])
    hair = rgba(p["hair"])
    shirt = rgba(p["shirt"])
    shade = mix(skin, rgba("#000000"), 0.18)
    style = p["style"]
    # hair behind the head
    if style in ("long", "bob"):
        bottom = 58 if style == "long" else 44
        d.rounded_rectangle((U(15), U(14), U(49), U(bottom)), radius=U(12), fill=hair)
    # shoulders and neck
    d.ellipse((U(8), U(47), U(56), U(84)), fill=shirt)
    d.polygon([(U(25), U(50)), (U(32), U(58)), (U(39), U(50))], fill=mix(shirt, rgba("#ffffff"), 0.25))
    d.rectangle((U(27), U(38), U(37), U(50)), fill=shade)
    d.ellipse((U(26), U(44), U(38), U(53)), fill=shade)
    # head and ears
    d.ellipse((U(16), U(26), U(22), U(36)), fill=skin)
    d.ellipse((U(42), U(26), U(48), U(36)), fill=skin)
    d.ellipse((U(19), U(12), U(45), U(44)), fill=skin)
    # hair on top
    if style == "short":
        d.chord((U(18), U(10), U(46), U(34)), 180, 360, fill=hair)
        d.polygon([(U(19), U(22)), (U(30), U(15)), (U(20), U(27))], fill=hair)
    elif style == "long" or style == "bob":
        d.chord((U(17), U(9), U(47), U(36)), 180, 360, fill=hair)
        d.polygon([(U(18), U(22)), (U(32), U(14)), (U(46), U(22)), (U(38), U(18)), (U(26), U(19))], fill=hair)
    elif style == "curly":
        for (x, y) in ((20, 20), (25, 14), (32, 11), (39, 14), (44, 20), (18, 27), (46, 27)):
            d.ellipse((U(x - 6), U(y - 6), U(x + 6), U(y + 6)), fill=hair)
    elif style == "bun":
        d.ellipse((U(26), U(3), U(38), U(14)), fill=hair)
        d.chord((U(18), U(10), U(46), U(32)), 180, 360, fill=hair)
    elif style == "mohawk":
        d.polygon([(U(28), U(16)), (U(30), U(4)), (U(34), U(4)), (U(36), U(16))], fill=hair)
        d.rectangle((U(28), U(8), U(36), U(17)), fill=hair)
    elif style == "spiky":
        pts = [(U(18), U(22))]
        for i, x in enumerate(range(19, 47, 4)):
            pts.append((U(x + 2), U(5 if i % 2 else 9)))
            pts.append((U(x + 4), U(15)))
        pts.append((U(46), U(22)))
        d.polygon(pts, fill=hair)
    # bald: nothing
    # face
    eye = rgba("#1d1d1d")
    d.ellipse((U(25), U(27), U(28.5), U(30.5)), fill=eye)
    d.ellipse((U(35.5), U(27), U(39), U(30.5)), fill=eye)
    d.line((U(24), U(24), U(29), U(23.5)), fill=mix(hair, skin, 0.2), width=UW(1.2))
    d.line((U(35), U(23.5), U(40), U(24)), fill=mix(hair, skin, 0.2), width=UW(1.2))
    d.polygon([(U(32), U(30)), (U(30.5), U(35)), (U(33.5), U(35))], fill=shade)
    mouth = p["mouth"]
    lip = rgba("#8a3b32")
    if mouth == 0:
        d.arc((U(27), U(33), U(37), U(40)), 20, 160, fill=lip, width=UW(1.4))
    elif mouth == 1:
        d.chord((U(27), U(35), U(37), U(41)), 0, 180, fill=lip)
        d.chord((U(28.5), U(35), U(35.5), U(38.5)), 0, 180, fill=rgba("#ffffff"))
    else:
        d.line((U(28.5), U(38), U(35.5), U(38)), fill=lip, width=UW(1.4))
    extra = p["extra"]
    if extra == "glasses":
        for x in (23.5, 34):
            d.ellipse((U(x), U(25), U(x + 6.5), U(32)), outline=rgba("#222222"), width=UW(1))
        d.line((U(30), U(28), U(34), U(28)), fill=rgba("#222222"), width=UW(1))
    elif extra == "sunglasses":
        d.rounded_rectangle((U(22.5), U(25), U(30.5), U(31)), radius=U(2), fill=rgba("#111111"))
        d.rounded_rectangle((U(33.5), U(25), U(41.5), U(31)), radius=U(2), fill=rgba("#111111"))
        d.line((U(30), U(27), U(34), U(27)), fill=rgba("#111111"), width=UW(1))
    elif extra == "beard":
        d.chord((U(19), U(22), U(45), U(47)), 0, 180, fill=hair)
        d.chord((U(27), U(34), U(37), U(40)), 0, 180, fill=lip)
    elif extra == "moustache":
        d.polygon([(U(26), U(36)), (U(32), U(33.5)), (U(38), U(36)), (U(32), U(35.5))], fill=hair)
    elif extra == "cap":
        col = rgba(p["accent"])
        d.chord((U(18), U(7), U(46), U(33)), 180, 360, fill=col)
        d.rounded_rectangle((U(14), U(18), U(38), U(22)), radius=U(2), fill=mix(col, rgba("#000000"), 0.3))
    elif extra == "beanie":
        col = rgba(p["accent"])
        d.chord((U(18), U(6), U(46), U(34)), 180, 360, fill=col)
        d.rectangle((U(18), U(17), U(46), U(22)), fill=mix(col, rgba("#ffffff"), 0.3))
        d.ellipse((U(29), U(2), U(35), U(8)), fill=mix(col, rgba("#ffffff"), 0.3))
    elif extra == "earrings":
        for x in (19, 45):
            d.ellipse((U(x - 1.5), U(36), U(x + 1.5), U(39)), fill=rgba("#f2c230"))
    elif extra == "freckles":
        for (x, y) in ((25, 33), (27, 34), (37, 34), (39, 33), (26, 35.5), (38, 35.5)):
            d.ellipse((U(x - 0.6), U(y - 0.6), U(x + 0.6), U(y + 0.6)), fill=mix(skin, rgba("#7a3b1a"), 0.55))
    return reduce(img, S, S)


def avatar_params():
    rng = random.Random(20240607)
    seen = set()
    out = []
    for i in range(64):
        bg = BGS[i % 16]
        style = STYLES[(i // 16 * 2 + i % 2 + (i % 16) // 4) % 8]
        while True:
            p = {
                "bg": bg,
                "style": style,
                "skin": rng.choice(SKINS),
                "hair": rng.choice(HAIRS),
                "shirt": rng.choice(SHIRTS),
                "extra": rng.choice(EXTRAS),
                "mouth": rng.randrange(3),
                "accent": rng.choice(SHIRTS),
            }
            if p["shirt"] == p["bg"]:
                continue
            key = (p["bg"], p["style"], p["hair"], p["extra"])
            if key not in seen:
                seen.add(key)
                out.append(p)
                break
    return out


def make_avatars():
    sheet = Image.new("RGBA", (S * 64, S), (0, 0, 0, 0))
    for i, p in enumerate(avatar_params()):
        sheet.paste(portrait(p), (i * S, 0))
    return sheet
