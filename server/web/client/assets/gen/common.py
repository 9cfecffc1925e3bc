"""Shared drawing helpers of the asset generator.

Everything is drawn on a supersampled canvas and reduced with a Lanczos
filter, so edges come out smooth without depending on the rasteriser's own
anti-aliasing. Nothing here reads the clock or an unseeded random source:
the same tool versions give the same bytes.
"""
import math
from PIL import Image, ImageDraw, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"
SANS = "DejaVuSans.ttf"
SANS_BOLD = "DejaVuSans-Bold.ttf"
SERIF = "DejaVuSerif.ttf"
SERIF_BOLD = "DejaVuSerif-Bold.ttf"
MONO_BOLD = "DejaVuSansMono-Bold.ttf"

_fonts = {}


def font(name, size):
    key = (name, int(size))
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(FONT_DIR + name, int(size))
    return _fonts[key]


def rgba(hexcolor, alpha=255):
    h = hexcolor.lstrip("#")
    if len(h) == 3:
        h = "".join(c * 2 for c in h)
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


def mix(c1, c2, t):
    """Linear blend of two RGBA tuples; t=0 gives c1."""
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c1, c2))


def canvas(w, h, ss, bg=(0, 0, 0, 0)):
    return Image.new("RGBA", (int(w * ss), int(h * ss)), bg)


def reduce(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def save_png(img, path):
    # No text chunks, no time chunk: Pillow writes only IHDR/PLTE/tRNS/IDAT/IEND.
    img.save(path, "PNG", optimize=False, compress_level=9)


def text_mask(text, fontname, cap_height, max_width=None):
    """An 'L' mask of the text's ink, scaled so the ink is cap_height tall
    (and squeezed to max_width when wider). Returns the mask."""
    probe = font(fontname, 200)
    left, top, right, bottom = probe.getbbox(text)
    m = Image.new("L", (right - left + 4, bottom - top + 4), 0)
    ImageDraw.Draw(m).text((2 - left, 2 - top), text, font=probe, fill=255)
    m = m.crop(m.getbbox())
    w, h = m.size
    scale = cap_height / h
    nw = max(1, int(round(w * scale)))
    if max_width is not None and nw > max_width:
        nw = int(max_width)
    return m.resize((nw, max(1, int(round(cap_height)))), Image.LANCZOS)


def paste_mask(img, mask, x, y, color, anchor="lt"):
    """Paints color through mask onto img; anchor l/c/r and t/m/b."""
    w, h = mask.size
    if anchor[0] == "c":
        x -= w / 2
    elif anchor[0] == "r":
        x -= w
    if anchor[1] == "m":
        y -= h / 2
    elif anchor[1] == "b":
        y -= h
    layer = Image.new("RGBA", mask.size, color)
    img.paste(layer, (int(round(x)), int(round(y))), mask_with_alpha(mask, color[3]))


def mask_with_alpha(mask, alpha):
    if alpha == 255:
        return mask
    return mask.point(lambda v: v * alpha // 255)


def draw_text(img, text, fontname, cap_height, x, y, color, anchor="lt", max_width=None, rotate=0):
    m = text_mask(text, fontname, cap_height, max_width)
    if rotate:
        m = m.rotate(rotate, expand=True, resample=Image.BICUBIC)
    paste_mask(img, m, x, y, color, anchor)
    return m.size


def superellipse(cx, cy, a, b, n=2.0, steps=720):
    pts = []
    for i in range(steps):
        t = 2 * math.pi * i / steps
        c, s = math.cos(t), math.sin(t)
        x = cx + a * math.copysign(abs(c) ** (2 / n), c)
        y = cy + b * math.copysign(abs(s) ** (2 / n), s)
        pts.append((x, y))
    return pts


def vgradient(w, h, stops):
    """RGBA image w x h whose rows run through stops [(pos0..1, rgba), ...]."""
    img = Image.new("RGBA", (w, h))
    px = img.load()
    for y in range(h):
        t = (y + 0.5) / h
        for i in range(len(stops) - 1):
            p0, c0 = stops[i]
            p1, c1 = stops[i + 1]
            if t <= p1 or i == len(stops) - 2:
                u = 0 if p1 == p0 else min(1.0, max(0.0, (t - p0) / (p1 - p0)))
                c = mix(c0, c1, u)
                break
        for x in range(w):
            px[x, y] = c
    return img


def rounded_mask(w, h, r):
    m = Image.new("L", (w, h), 0)
    ImageDraw.Draw(m).rounded_rectangle((0, 0, w - 1, h - 1), radius=r, fill=255)
    return m


# ---- suit symbols ------------------------------------------------------------
# Suits 1..4 = clubs, diamonds, hearts, spades (the card code order).

def draw_suit(d, suit, cx, cy, h, fill):
    """Draws suit (1..4) centred at (cx, cy), h tall, on ImageDraw d."""
    def circle(x, y, r):
        d.ellipse((x - r, y - r, x + r, y + r), fill=fill)
    if suit == 2:  # diamond
        w = 0.80 * h
        d.polygon([(cx, cy - h / 2), (cx + w / 2, cy), (cx, cy + h / 2), (cx - w / 2, cy)], fill=fill)
    elif suit == 3:  # heart
        r = 0.27 * h
        circle(cx - 0.25 * h, cy - 0.22 * h, r)
        circle(cx + 0.25 * h, cy - 0.22 * h, r)
        d.polygon([(cx - 0.505 * h, cy - 0.14 * h), (cx + 0.505 * h, cy - 0.14 * h), (cx, cy + 0.5 * h)], fill=fill)
        d.polygon([(cx - 0.25 * h, cy - 0.3 * h), (cx + 0.25 * h, cy - 0.3 * h), (cx, cy)], fill=fill)
    elif suit == 4:  # spade
        r = 0.26 * h
        circle(cx - 0.245 * h, cy + 0.1 * h, r)
        circle(cx + 0.245 * h, cy + 0.1 * h, r)
        d.polygon([(cx - 0.495 * h, cy + 0.04 * h), (cx + 0.495 * h, cy + 0.04 * h), (cx, cy - 0.5 * h)], fill=fill)
        d.polygon([(cx - 0.25 * h, cy + 0.2 * h), (cx + 0.25 * h, cy + 0.2 * h), (cx, cy - 0.1 * h)], fill=fill)
        d.polygon([(cx, cy + 0.08 * h), (cx - 0.18 * h, cy + 0.5 * h), (cx + 0.18 * h, cy + 0.5 * h)], fill=fill)
    else:  # club
        r = 0.215 * h
        circle(cx, cy - 0.27 * h, r)
        circle(cx - 0.255 * h, cy + 0.07 * h, r)
        circle(cx + 0.255 * h, cy + 0.07 * h, r)
        circle(cx, cy - 0.02 * h, 0.13 * h)
        d.polygon([(cx, cy - 0.02 * h), (cx - 0.17 * h, cy + 0.5 * h), (cx + 0.17 * h, cy + 0.5 * h)], fill=fill)
