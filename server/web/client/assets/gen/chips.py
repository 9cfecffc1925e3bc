"""Chips: 20 cells of 46x38 in one row; cell 0 the dealer button, cells 1..19
the denominations 0.01 .. 1000000000 in rising order. The client draws them
at half size and stacks them 3 pixels apart, so each chip is told apart by its
colour pair and edge stripes first and by its label only at full size."""
import math
from PIL import Image, ImageDraw
from common import SANS_BOLD, canvas, draw_text, mix, reduce, rgba

W, H = 46, 38
SS = 4

# (label, body, stripe, label colour)
DENOMS = [
    (".01", "#b9a77c", "#fff8e6", "#3b3020"),
    (".05", "#e884b0", "#ffffff", "#5a1030"),
    (".25", "#7fc9e6", "#0f3a5c", "#0f3a5c"),
    ("1", "#f2f2f2", "#2a5cb8", "#1e3f80"),
    ("5", "#c9202b", "#ffffff", "#ffffff"),
    ("25", "#1e8a3c", "#ffffff", "#ffffff"),
    ("100", "#1a1a1a", "#ffffff", "#ffffff"),
    ("500", "#6d2fa3", "#ffffff", "#ffffff"),
    ("1K", "#f2c300", "#1a1a1a", "#1a1a1a"),
    ("5K", "#e8731c", "#1a1a1a", "#1a1a1a"),
    ("25K", "#7b4a20", "#f0c850", "#f0c850"),
    ("100K", "#123f92", "#ffd700", "#ffd700"),
    ("500K", "#8c1538", "#f4d9a0", "#f4d9a0"),
    ("1M", "#22b3a1", "#ffffff", "#ffffff"),
    ("5M", "#9ccc3a", "#2a3a10", "#2a3a10"),
    ("25M", "#5d6670", "#e8373f", "#ffffff"),
    ("100M", "#d8dde2", "#16233a", "#16233a"),
    ("500M", "#d3a931", "#1a1a1a", "#1a1a1a"),
    ("1B", "#2b1853", "#e9b949", "#e9b949"),
]


def U(v):
    return int(round(v * SS))


def UW(v):
    return max(1, int(round(v * SS)))


def chip(body, stripe, label, ink, dealer=False):
    img = canvas(W, H, SS)
    d = ImageDraw.Draw(img)
    cx, top_cy, rx, ry, thick = 23, 15.5, 21.5, 13.5, 7
    b = rgba(body)
    s = rgba(stripe)
    dark = mix(b, rgba("#000000"), 0.35)
    # shadow
    d.ellipse((U(cx - rx + 1), U(top_cy + thick - ry + 2), U(cx + rx + 1), U(top_cy + thick + ry + 1.5)),
              fill=rgba("#000000", 70))
    # side (cylinder wall)
    d.ellipse((U(cx - rx), U(top_cy + thick - ry), U(cx + rx), U(top_cy + thick + ry)), fill=dark)
    d.rectangle((U(cx - rx), U(top_cy), U(cx + rx), U(top_cy + thick)), fill=dark)
    if not dealer:
        # edge stripes on the visible front half of the wall
        for k in range(6):
            a0 = math.pi * (0.08 + k * 0.17)
            a1 = a0 + math.pi * 0.07
            xs = [cx - rx * math.cos(a) for a in (a0, a1)]
            ys = [top_cy + ry * math.sin(a) for a in (a0, a1)]
            d.polygon([(U(xs[0]), U(ys[0])), (U(xs[1]), U(ys[1])), (U(xs[1]), U(ys[1] + thick)),
                       (U(xs[0]), U(ys[0] + thick))], fill=mix(s, dark, 0.25))
    # top face
    d.ellipse((U(cx - rx), U(top_cy - ry), U(cx + rx), U(top_cy + ry)), fill=b,
              outline=mix(b, rgba("#000000"), 0.5), width=UW(0.6))
    if not dealer:
        # rim inserts on the top face
        for k in range(8):
            a = 2 * math.pi * k / 8 + math.pi / 8
            w = 0.2
            pts = []
            for (aa, rr) in ((a - w, 1.0), (a + w, 1.0), (a + w, 0.76), (a - w, 0.76)):
                pts.append((U(cx + rx * rr * math.cos(aa) * 0.985), U(top_cy + ry * rr * math.sin(aa) * 0.985)))
            d.polygon(pts, fill=s)
        d.ellipse((U(cx - rx * 0.66), U(top_cy - ry * 0.66), U(cx + rx * 0.66), U(top_cy + ry * 0.66)),
                  fill=mix(b, rgba("#ffffff"), 0.08), outline=s, width=UW(0.8))
    # soft highlight on the upper left of the face
    hl = canvas(W, H, SS)
    ImageDraw.Draw(hl).ellipse((U(cx - rx * 0.8), U(top_cy - ry * 0.95), U(cx + rx * 0.3), U(top_cy - ry * 0.1)),
                               fill=rgba("#ffffff", 45))
    img.alpha_composite(hl)
    if dealer:
        draw_text(img, "D", SANS_BOLD, U(14), U(cx), U(top_cy), rgba(ink), "cm")
    else:
        draw_text(img, label, SANS_BOLD, U(7.5), U(cx), U(top_cy), rgba(ink), "cm", max_width=UW(24))
    return reduce(img, W, H)


def make_chips():
    sheet = Image.new("RGBA", (W * 20, H), (0, 0, 0, 0))
    sheet.paste(chip("#f7f7f2", "#f7f7f2", "D", "#111111", dealer=True), (0, 0))
    for i, (label, body, stripe, ink) in enumerate(DENOMS, start=1):
        sheet.paste(chip(body, stripe, label, ink), (i * W, 0))
    return sheet
