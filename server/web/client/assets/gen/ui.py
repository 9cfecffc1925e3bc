"""The small images of the client: icons, plates, boxes, gradients, logo,
home-screen icon, the one-pixel custom-logo placeholder and the loader."""
import math
from PIL import Image, ImageDraw
from common import (SANS_BOLD, SERIF_BOLD, canvas, draw_suit, draw_text, mix, reduce, rgba,
                    rounded_mask, vgradient)

SS = 4


def U(v):
    return int(round(v * SS))


def UW(v):
    return max(1, int(round(v * SS)))


# ---- table icon bar -------------------------------------------------------------
# 48x48 glyphs on a transparent ground, order: lobby, chat and info, add chips,
# refresh, rotate, replay, default size, settings, leave.

def arrow_head(d, x, y, angle, size, col):
    a = angle
    p1 = (x + math.cos(a) * size, y + math.sin(a) * size)
    p2 = (x + math.cos(a + 2.5) * size * 0.8, y + math.sin(a + 2.5) * size * 0.8)
    p3 = (x + math.cos(a - 2.5) * size * 0.8, y + math.sin(a - 2.5) * size * 0.8)
    d.polygon([p1, p2, p3], fill=col)


def circ_arrow(d, cx, cy, r, start, end, width, col, head=True):
    d.arc((cx - r, cy - r, cx + r, cy + r), start, end, fill=col, width=width)
    if head:
        a = math.radians(end)
        x, y = cx + r * math.cos(a), cy + r * math.sin(a)
        arrow_head(d, x, y, a + math.pi / 2, width * 1.9, col)


def icon(kind, col, cut):
    img = canvas(48, 48, SS)
    d = ImageDraw.Draw(img)
    lw = UW(3.2)
    if kind == "lobby":
        d.polygon([(U(24), U(8)), (U(41), U(23)), (U(7), U(23))], fill=col)
        d.rectangle((U(12), U(22), U(36), U(40)), fill=col)
        d.rectangle((U(21), U(29), U(27), U(40)), fill=cut)
    elif kind == "chat":
        d.rounded_rectangle((U(6), U(9), U(42), U(34)), radius=U(7), fill=col)
        d.polygon([(U(13), U(32)), (U(12), U(42)), (U(23), U(33))], fill=col)
        d.ellipse((U(22), U(12.5), U(26), U(16.5)), fill=cut)
        d.rounded_rectangle((U(22.2), U(18.5), U(25.8), U(30)), radius=U(1), fill=cut)
    elif kind == "addchips":
        for k, y in enumerate((34, 28, 22)):
            d.ellipse((U(5), U(y - 5), U(29), U(y + 5)), fill=col, outline=cut, width=UW(1.6))
        d.rectangle((U(33), U(14), U(37.5), U(36)), fill=col)
        d.rectangle((U(24.5), U(22.8), U(46), U(27.2)), fill=col)
    elif kind == "refresh":
        d.arc((U(9), U(9), U(39), U(39)), 40, 320, fill=col, width=lw)
        a = math.radians(320)
        arrow_head(d, U(24) + U(15) * math.cos(a), U(24) + U(15) * math.sin(a), a + math.pi / 2, lw * 2.6, col)
    elif kind == "rotate":
        for k in range(6):
            a = 2 * math.pi * k / 6 + math.pi / 6
            x, y = U(24) + U(9) * math.cos(a), U(24) + U(9) * math.sin(a)
            d.ellipse((x - U(3), y - U(3), x + U(3), y + U(3)), fill=col)
        d.arc((U(5), U(5), U(43), U(43)), 200, 330, fill=col, width=lw)
        a = math.radians(330)
        arrow_head(d, U(24) + U(19) * math.cos(a), U(24) + U(19) * math.sin(a), a + math.pi / 2, lw * 2.4, col)
        d.arc((U(5), U(5), U(43), U(43)), 20, 150, fill=col, width=lw)
        a = math.radians(150)
        arrow_head(d, U(24) + U(19) * math.cos(a), U(24) + U(19) * math.sin(a), a + math.pi / 2, lw * 2.4, col)
    elif kind == "replay":
        d.arc((U(7), U(7), U(41), U(41)), 150, 420, fill=col, width=lw)
        a = math.radians(150)
        arrow_head(d, U(24) + U(17) * math.cos(a), U(24) + U(17) * math.sin(a), a - math.pi / 2, lw * 2.4, col)
        d.polygon([(U(20), U(16)), (U(32), U(24)), (U(20), U(32))], fill=col)
    elif kind == "size":
        d.rectangle((U(14), U(15), U(34), U(33)), outline=col, width=UW(2.6))
        for sx, sy in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            x, y = U(24 + sx * 18), U(24 + sy * 18)
            d.polygon([(x, y), (x - sx * U(8), y), (x, y - sy * U(8))], fill=col)
            d.line((x, y, x - sx * U(7), y - sy * U(7)), fill=col, width=UW(2.6))
    elif kind == "settings":
        cx, cy = U(24), U(24)
        pts = []
        for k in range(48):
            a = 2 * math.pi * k / 48
            tooth = (k // 3) % 2 == 0
            r = U(17) if tooth else U(13)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        d.polygon(pts, fill=col)
        d.ellipse((cx - U(6), cy - U(6), cx + U(6), cy + U(6)), fill=cut)
    elif kind == "leave":
        d.rectangle((U(8), U(7), U(27), U(41)), outline=col, width=UW(3))
        d.polygon([(U(8), U(7)), (U(20), U(11)), (U(20), U(45)), (U(8), U(41))], fill=col)
        d.rectangle((U(26), U(22), U(38), U(26)), fill=col)
        d.polygon([(U(36), U(16)), (U(45), U(24)), (U(36), U(32))], fill=col)
    return reduce(img, 48, 48)


ICONS = ["lobby", "chat", "addchips", "refresh", "rotate", "replay", "size", "settings", "leave"]


def make_table_icons():
    sheet = Image.new("RGBA", (864, 48), (0, 0, 0, 0))
    for s, (col, cut) in enumerate(((rgba("#2a2a2a"), (0, 0, 0, 0)), (rgba("#f4f4f4"), (0, 0, 0, 0)))):
        for i, k in enumerate(ICONS):
            sheet.paste(icon(k, col, cut), ((s * 9 + i) * 48, 0))
    return sheet


# ---- plates -----------------------------------------------------------------------

def plate(w, h, avatar_side, highlight):
    img = canvas(w, h, SS)
    d = ImageDraw.Draw(img)
    border = rgba("#e8c35a") if highlight else rgba("#777f88")
    top = rgba("#4a525c") if highlight else rgba("#3a4048")
    bottom = rgba("#1c2025") if highlight else rgba("#111417")
    d.rounded_rectangle((0, 0, U(w) - 1, U(h) - 1), radius=U(8), fill=border)
    grad = vgradient(U(w) - U(3), U(h) - U(3), [(0, top), (0.5, mix(top, bottom, 0.5)), (1, bottom)])
    img.paste(grad, (U(1.5), U(1.5)), rounded_mask(U(w) - U(3), U(h) - U(3), U(6.8)))
    # avatar well: 34x34 at one end
    x0 = U(2) if avatar_side == "left" else U(w - 36)
    d.rounded_rectangle((x0, U(2), x0 + U(34), U(36)), radius=U(5), fill=rgba("#0b0d0f"),
                        outline=mix(border, rgba("#000000"), 0.3), width=UW(1))
    # a thin divider between the name and the second line
    tx0 = U(40) if avatar_side == "left" else U(6)
    tx1 = U(w - 6) if avatar_side == "left" else U(w - 40)
    d.line((tx0, U(19), tx1, U(19)), fill=mix(border, rgba("#000000"), 0.45), width=UW(0.8))
    # gloss on the upper half
    gl = canvas(w, h, SS)
    ImageDraw.Draw(gl).rounded_rectangle((U(2), U(2), U(w - 2), U(h / 2)), radius=U(6), fill=rgba("#ffffff", 22))
    img.alpha_composite(gl)
    return reduce(img, w, h)


def make_seat():
    sheet = Image.new("RGBA", (520, 38), (0, 0, 0, 0))
    for i, (side, hi) in enumerate((("right", False), ("left", False), ("right", True), ("left", True))):
        sheet.paste(plate(130, 38, side, hi), (i * 130, 0))
    return sheet


def make_seat_empty():
    w, h = 260, 76
    img = canvas(w, h, 2)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, 2 * w - 1, 2 * h - 1), radius=32, fill=rgba("#0d1013", 150),
                        outline=rgba("#c8cdd2", 170), width=5)
    # a dashed inner line and a plus sign: an open seat
    x0, y0, x1, y1 = 16, 16, 2 * w - 17, 2 * h - 17
    for x in range(x0 + 20, x1 - 20, 28):
        d.line((x, y0, x + 14, y0), fill=rgba("#c8cdd2", 110), width=3)
        d.line((x, y1, x + 14, y1), fill=rgba("#c8cdd2", 110), width=3)
    cx, cy = w, h
    d.ellipse((cx - 44, cy - 44, cx + 44, cy + 44), fill=rgba("#c8cdd2", 60), outline=rgba("#e6e9ec", 200), width=5)
    d.rectangle((cx - 26, cy - 5, cx + 26, cy + 5), fill=rgba("#ffffff", 230))
    d.rectangle((cx - 5, cy - 26, cx + 5, cy + 26), fill=rgba("#ffffff", 230))
    return reduce(img, w, h)


def make_total_plate():
    w, h = 86, 35
    img = canvas(w, h, SS)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, U(w) - 1, U(h) - 1), radius=U(12), fill=rgba("#d4af37", 230))
    d.rounded_rectangle((U(1.5), U(1.5), U(w - 1.5), U(h - 1.5)), radius=U(10.5), fill=rgba("#0f1215", 215))
    d.rounded_rectangle((U(3), U(3), U(w - 3), U(h / 2)), radius=U(9), fill=rgba("#ffffff", 18))
    return reduce(img, w, h)


# ---- markers ------------------------------------------------------------------------

def make_chat_stats():
    img = canvas(80, 40, SS)
    d = ImageDraw.Draw(img)
    for x0 in (0, 40):
        d.rounded_rectangle((U(x0 + 2), U(2), U(x0 + 38), U(38)), radius=U(7), fill=rgba("#2c3238", 220),
                            outline=rgba("#aab2ba"), width=UW(1.2))
    # chat bubble
    d.rounded_rectangle((U(8), U(9), U(32), U(26)), radius=U(5), fill=rgba("#f2f2f2"))
    d.polygon([(U(12), U(25)), (U(11), U(32)), (U(19), U(25))], fill=rgba("#f2f2f2"))
    for x in (14, 20, 26):
        d.ellipse((U(x - 1.6), U(16), U(x + 1.6), U(19.2)), fill=rgba("#2c3238"))
    # statistics bars
    for i, (hgt, c) in enumerate(((10, "#6ec1ff"), (18, "#7be08a"), (14, "#ffd166"), (24, "#ff7a7a"))):
        x = 48 + i * 6.5
        d.rectangle((U(x), U(31 - hgt), U(x + 4.5), U(31)), fill=rgba(c))
    d.line((U(46), U(31.5), U(74), U(31.5)), fill=rgba("#f2f2f2"), width=UW(1.2))
    return reduce(img, 80, 40)


def make_block():
    w, h = 20, 24
    img = canvas(w, h, SS)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((U(1), U(3), U(19), U(16)), radius=U(4), fill=rgba("#f2f2f2"), outline=rgba("#333333"),
                        width=UW(1))
    d.polygon([(U(4), U(15)), (U(3.5), U(21)), (U(9), U(15.5))], fill=rgba("#f2f2f2"))
    d.ellipse((U(5), U(4.5), U(15), U(14.5)), outline=rgba("#d32222"), width=UW(2))
    d.line((U(6.5), U(13), U(13.5), U(6)), fill=rgba("#d32222"), width=UW(2))
    return reduce(img, w, h)


def pill(w, h, fill):
    img = canvas(w, h, SS)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, U(w) - 1, U(h) - 1), radius=U(h / 2), fill=rgba("#ffffff"))
    d.rounded_rectangle((U(1.5), U(1.5), U(w - 1.5), U(h - 1.5)), radius=U(h / 2 - 1.5), fill=fill)
    return img, d


def make_chop():
    img, d = pill(40, 20, rgba("#e07b18"))
    # a coin split in two halves: the pot is shared
    d.pieslice((U(7), U(3), U(21), U(17)), 90, 270, fill=rgba("#ffffff"))
    d.pieslice((U(19), U(3), U(33), U(17)), 270, 90, fill=rgba("#ffffff"))
    return reduce(img, 40, 20)


def make_run_twice():
    img, d = pill(30, 20, rgba("#2b6fd6"))
    draw_text(img, "2x", SANS_BOLD, U(11), U(15), U(10), rgba("#ffffff"), "cm")
    return reduce(img, 30, 20)


def make_checkbox(checked):
    img = canvas(16, 16, SS)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((U(1), U(1), U(15), U(15)), radius=U(3), fill=rgba("#fbfbfb"), outline=rgba("#6b6b6b"),
                        width=UW(1))
    if checked:
        d.line([(U(4), U(8.5)), (U(7), U(11.5)), (U(12.5), U(4.5))], fill=rgba("#1f7a3a"), width=UW(2.2),
               joint="curve")
    return reduce(img, 16, 16)


def make_radio_checked():
    img = canvas(16, 16, SS)
    d = ImageDraw.Draw(img)
    d.ellipse((U(1), U(1), U(15), U(15)), fill=rgba("#fbfbfb"), outline=rgba("#6b6b6b"), width=UW(1))
    d.ellipse((U(4.5), U(4.5), U(11.5), U(11.5)), fill=rgba("#1f7a3a"))
    return reduce(img, 16, 16)


def title_button(kind, hover):
    img = canvas(16, 16, SS)
    d = ImageDraw.Draw(img)
    ink = rgba("#d8d8d8")
    if hover:
        d.rounded_rectangle((0, 0, U(16) - 1, U(16) - 1), radius=U(3),
                            fill=rgba("#d23030") if kind == "close" else rgba("#6d7985"))
        ink = rgba("#ffffff")
    if kind == "close":
        d.line((U(4.5), U(4.5), U(11.5), U(11.5)), fill=ink, width=UW(1.8))
        d.line((U(11.5), U(4.5), U(4.5), U(11.5)), fill=ink, width=UW(1.8))
    elif kind == "max":
        d.rectangle((U(4), U(4), U(12), U(12)), outline=ink, width=UW(1.4))
        d.rectangle((U(4), U(4), U(12), U(6)), fill=ink)
    else:
        d.rectangle((U(4), U(10.5), U(12), U(12.3)), fill=ink)
    return reduce(img, 16, 16)


def make_resize():
    img = canvas(12, 12, SS)
    d = ImageDraw.Draw(img)
    for k in range(3):
        o = 3 + k * 3.2
        d.line((U(11), U(o), U(o), U(11)), fill=rgba("#8a8a8a"), width=UW(1.1))
    return reduce(img, 12, 12)


# ---- gradients: white-to-clear-to-shade overlays laid over any button colour -------

def gradient(w, h, strong):
    top = 120 if strong else 90
    return vgradient(w, h, [(0, rgba("#ffffff", top)), (0.48, rgba("#ffffff", 25)), (0.52, rgba("#000000", 0)),
                            (1, rgba("#000000", 60 if strong else 45))])


def make_gradients():
    out = {"Grad16H": gradient(16, 16, True), "Grad32H": gradient(32, 32, True)}
    for hgt in (16, 20, 25, 30, 35, 40):
        out["Grad%d" % hgt] = gradient(16, hgt, False)
    return out


# ---- logo, icon, loader -----------------------------------------------------------

def make_dv_logo():
    w, h = 560, 150
    k = 2
    img = canvas(w, h, k)
    d = ImageDraw.Draw(img)
    # four suit discs in a diamond on the left
    cols = [rgba("#1e7a3c"), rgba("#1b5cc8"), rgba("#c21f1f"), rgba("#1d1d1d")]
    for i, (dx, dy) in enumerate(((0, -34), (34, 0), (0, 34), (-34, 0))):
        cx, cy = k * (78 + dx), k * (75 + dy)
        r = k * 24
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=rgba("#f7f2e6"), outline=cols[i], width=5)
        draw_suit(d, i + 1, cx, cy, k * 26, cols[i])
    ink = rgba("#4a2412")
    x = k * 150
    shadow = rgba("#000000", 60)
    size = draw_text(img, "Dorvik", SERIF_BOLD, k * 62, x + 4, k * 36 + 4, shadow, "lt")
    draw_text(img, "Dorvik", SERIF_BOLD, k * 62, x, k * 36, ink, "lt")
    x7 = x + size[0] + k * 18
    draw_text(img, "7", SERIF_BOLD, k * 84, x7 + 4, k * 22 + 4, shadow, "lt")
    s7 = draw_text(img, "7", SERIF_BOLD, k * 84, x7, k * 22, rgba("#b01c1c"), "lt")
    d.rectangle((x, k * 112, x7 + s7[0], k * 115), fill=rgba("#b08a3a"))
    return reduce(img, w, h)


def make_mobile_icon():
    s = 128
    img = canvas(s, s, SS)
    bg = vgradient(U(s), U(s), [(0, rgba("#2f9a5a")), (1, rgba("#0f4d2a"))])
    img.paste(bg, (0, 0), rounded_mask(U(s), U(s), U(26)))
    d = ImageDraw.Draw(img)
    # a back card, tilted, and a face card in front
    back = canvas(56, 78, SS)
    bd = ImageDraw.Draw(back)
    bd.rounded_rectangle((0, 0, U(56) - 1, U(78) - 1), radius=U(6), fill=rgba("#ffffff"))
    bd.rounded_rectangle((U(4), U(4), U(52), U(74)), radius=U(4), fill=rgba("#b01c1c"))
    back = back.rotate(-14, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(back, (U(52), U(18)))
    face = canvas(60, 84, SS)
    fd = ImageDraw.Draw(face)
    fd.rounded_rectangle((0, 0, U(60) - 1, U(84) - 1), radius=U(7), fill=rgba("#fdfdfa"))
    draw_text(face, "7", SERIF_BOLD, U(38), U(9), U(8), rgba("#161616"), "lt")
    draw_suit(fd, 4, U(38), U(60), U(30), rgba("#161616"))
    face = face.rotate(10, expand=True, resample=Image.BICUBIC)
    img.alpha_composite(face, (U(14), U(22)))
    return reduce(img, s, s)


def make_logo_placeholder():
    return Image.new("RGBA", (1, 1), (0, 0, 0, 0))


def make_loader_frames():
    """128x15 animated bar: 16 frames of blocks sliding right, transparent round ends."""
    w, h = 128, 15
    pal = [0, 0, 0,  74, 36, 18,  233, 224, 205,  176, 28, 28,  214, 120, 120,  240, 200, 200]
    frames = []
    for f in range(16):
        im = Image.new("P", (w, h), 0)
        im.putpalette(pal + [0] * (768 - len(pal)))
        d = ImageDraw.Draw(im)
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=7, fill=1)
        d.rounded_rectangle((2, 2, w - 3, h - 3), radius=5, fill=2)
        for k in range(-1, 9):
            x = 4 + k * 16 + f
            x0, x1 = max(4, x), min(w - 5, x + 9)
            if x1 > x0:
                d.rectangle((x0, 4, x1, h - 5), fill=3)
                if x0 + 1 <= x1:
                    d.line((x0, 4, x1, 4), fill=4)
        frames.append(im)
    return frames


def save_loader(path):
    frames = make_loader_frames()
    frames[0].save(path, "GIF", save_all=True, append_images=frames[1:], duration=60, loop=0,
                   transparency=0, disposal=2, optimize=False)


# ---- the admin console's file browser: a drive and a folder, 16x16 ---------------

def make_drive():
    img = canvas(16, 16, SS)
    d = ImageDraw.Draw(img)
    # a disk case seen from the front: a grey slab, a darker slot, a green lamp
    d.rounded_rectangle((U(1), U(4), U(15), U(12.5)), radius=U(1.6), fill=rgba("#9aa1a8"),
                        outline=rgba("#4b5157"), width=UW(0.9))
    d.rectangle((U(2), U(5), U(14), U(7.2)), fill=rgba("#c9ced3"))
    d.rectangle((U(3), U(9.2), U(9.5), U(10.6)), fill=rgba("#3d4246"))
    d.ellipse((U(11.3), U(8.8), U(13.3), U(10.8)), fill=rgba("#2ecc40"))
    return reduce(img, 16, 16)


def make_folder():
    img = canvas(16, 16, SS)
    d = ImageDraw.Draw(img)
    edge = rgba("#a57a12")
    # the back with its tab, then the front flap a shade lighter
    d.polygon([(U(1), U(3.5)), (U(6), U(3.5)), (U(7.5), U(5)), (U(15), U(5)), (U(15), U(13.5)), (U(1), U(13.5))],
              fill=rgba("#e0a82e"), outline=edge)
    d.polygon([(U(1), U(13.5)), (U(2.6), U(7)), (U(15.6), U(7)), (U(15), U(13.5))], fill=rgba("#f6cd5a"),
              outline=edge)
    return reduce(img, 16, 16)
