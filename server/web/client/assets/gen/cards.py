"""The four card decks: 53 cells of 92x128 in one row each.

Cell n-1 holds card code n = (rank - 2) * 4 + suit (suits 1..4 = clubs,
diamonds, hearts, spades; ranks 2..14, ace 14); cell 53 is the back.
Deck 1 modern two-colour, deck 2 classic two-colour, deck 3 modern
four-colour, deck 4 classic four-colour. The client draws the cells at half
size (46x64), so every face carries a corner index that fits the 14 pixels
that show when cards overlap, and a large rank and suit.
"""
import math
from PIL import Image, ImageDraw
from common import (SANS_BOLD, SERIF_BOLD, canvas, draw_suit, draw_text, mix, reduce, rgba,
                    rounded_mask)

CW, CH = 92, 128
SS = 4
RANKS = {2: "2", 3: "3", 4: "4", 5: "5", 6: "6", 7: "7", 8: "8", 9: "9", 10: "10",
         11: "J", 12: "Q", 13: "K", 14: "A"}

TWO = {1: rgba("#161616"), 2: rgba("#cc1a1a"), 3: rgba("#cc1a1a"), 4: rgba("#161616")}
FOUR = {1: rgba("#16803a"), 2: rgba("#1b5cc8"), 3: rgba("#cc1a1a"), 4: rgba("#161616")}
GOLD = rgba("#d9a520")


def U(v):
    return int(round(v * SS))


def UW(v):
    return max(1, int(round(v * SS)))


def card_base(face=rgba("#fdfdfa"), border=rgba("#8c8c8c")):
    img = canvas(CW, CH, SS)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((0, 0, U(CW) - 1, U(CH) - 1), radius=U(7), fill=border)
    d.rounded_rectangle((U(1), U(1), U(CW - 1) - 1, U(CH - 1) - 1), radius=U(6), fill=face)
    return img


def pip(img, suit, cx, cy, h, color, flip=False):
    if not flip:
        draw_suit(ImageDraw.Draw(img), suit, U(cx), U(cy), U(h), color)
        return
    size = int(U(h) * 1.2) + 4
    layer = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw_suit(ImageDraw.Draw(layer), suit, size / 2, size / 2, U(h), color)
    layer = layer.rotate(180)
    img.alpha_composite(layer, (int(U(cx) - size / 2), int(U(cy) - size / 2)))


# ---- modern (large index) ----------------------------------------------------

def modern_face(rank, suit, colors, filled):
    col = colors[suit]
    if filled:
        img = card_base(face=col, border=mix(col, rgba("#000000"), 0.45))
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((U(4), U(4), U(CW - 4), U(CH - 4)), radius=U(4),
                            outline=rgba("#ffffff", 110), width=UW(1))
        ink = rgba("#ffffff")
    else:
        img = card_base()
        ink = col
    # the corner index (rank over suit) stays within the left 28 pixels, the
    # strip of a card that shows when the next one is drawn 14 pixels over at
    # half size; the large rank and suit fill the rest of the face
    draw_text(img, RANKS[rank], SANS_BOLD, U(22), U(15), U(6), ink, "ct", max_width=UW(24))
    pip(img, suit, 15, 40, 17, ink)
    draw_text(img, RANKS[rank], SANS_BOLD, U(34), U(58), U(12), ink, "ct", max_width=UW(44))
    pip(img, suit, 58, 90, 44, ink)
    if rank in (11, 12, 13) and not filled:
        d = ImageDraw.Draw(img)
        d.rounded_rectangle((U(4), U(4), U(CW - 4), U(CH - 4)), radius=U(4),
                            outline=mix(col, rgba("#ffffff"), 0.55), width=UW(1))
    return img


# ---- classic (pips and figures) ------------------------------------------------

PIP_LAYOUT = {
    2: [("C", 24, 0), ("C", 104, 1)],
    3: [("C", 24, 0), ("C", 64, 0), ("C", 104, 1)],
    4: [("L", 24, 0), ("R", 24, 0), ("L", 104, 1), ("R", 104, 1)],
}
PIP_LAYOUT[5] = PIP_LAYOUT[4] + [("C", 64, 0)]
PIP_LAYOUT[6] = PIP_LAYOUT[4] + [("L", 64, 0), ("R", 64, 0)]
PIP_LAYOUT[7] = PIP_LAYOUT[6] + [("C", 44, 0)]
PIP_LAYOUT[8] = PIP_LAYOUT[6] + [("C", 44, 0), ("C", 84, 1)]
PIP_LAYOUT[9] = [(c, y, f) for c in "LR" for (y, f) in ((24, 0), (50.7, 0), (77.3, 1), (104, 1))] + [("C", 64, 0)]
PIP_LAYOUT[10] = [(c, y, f) for c in "LR" for (y, f) in ((24, 0), (50.7, 0), (77.3, 1), (104, 1))] + \
    [("C", 37.3, 0), ("C", 90.7, 1)]
COLX = {"L": 34, "C": 46, "R": 58}


def classic_index(img, rank, suit, col):
    layer = canvas(CW, CH, SS)
    draw_text(layer, RANKS[rank], SERIF_BOLD, U(21), U(14), U(6), col, "ct", max_width=UW(21))
    pip(layer, suit, 14, 39, 15, col)
    img.alpha_composite(layer)
    img.alpha_composite(layer.rotate(180))


def emblem(d, rank, cx, cy, w, col):
    """A small figure emblem for J, Q, K drawn in gold with the suit colour as outline."""
    x0, x1 = cx - w / 2, cx + w / 2
    if rank == 13:  # crown
        h = w * 0.62
        y0, y1 = cy - h / 2, cy + h / 2
        pts = [(x0, y1), (x0, y0 + h * 0.25), (x0 + w * 0.25, y0 + h * 0.55), (cx, y0),
               (x1 - w * 0.25, y0 + h * 0.55), (x1, y0 + h * 0.25), (x1, y1)]
        d.polygon(pts, fill=GOLD, outline=col, width=max(2, int(w / 22)))
        for px, py in ((x0, y0 + h * 0.25), (cx, y0), (x1, y0 + h * 0.25)):
            r = w * 0.07
            d.ellipse((px - r, py - r, px + r, py + r), fill=GOLD, outline=col, width=max(2, int(w / 30)))
        d.rectangle((x0, y1 - h * 0.22, x1, y1), fill=col)
    elif rank == 12:  # tiara
        h = w * 0.5
        y0, y1 = cy - h / 2, cy + h / 2
        d.chord((x0, y0, x1, y1 + h), 180, 360, fill=GOLD, outline=col, width=max(2, int(w / 22)))
        d.rectangle((x0, y1 - h * 0.05, x1, y1 + h * 0.12), fill=col)
        for i in range(5):
            a = math.pi * (0.15 + 0.175 * i)
            px = cx - math.cos(a) * w * 0.42
            py = y1 - math.sin(a) * h * 0.75
            r = w * 0.065
            d.ellipse((px - r, py - r, px + r, py + r), fill=col)
    else:  # cap with a feather
        h = w * 0.6
        y0, y1 = cy - h / 2, cy + h / 2
        d.chord((x0 + w * 0.1, y0 + h * 0.15, x1 - w * 0.1, y1 + h * 0.7), 180, 360, fill=GOLD,
                outline=col, width=max(2, int(w / 22)))
        d.rectangle((x0, y1 - h * 0.05, x1, y1 + h * 0.12), fill=col)
        d.polygon([(cx + w * 0.15, y0 + h * 0.35), (x1 + w * 0.05, y0 - h * 0.2), (cx + w * 0.3, y0 + h * 0.5)],
                  fill=col)


def classic_face(rank, suit, colors):
    col = colors[suit]
    img = card_base()
    d = ImageDraw.Draw(img)
    classic_index(img, rank, suit, col)
    if rank == 14:
        pip(img, suit, 46, 64, 46, col)
        d.ellipse((U(46 - 31), U(64 - 31), U(46 + 31), U(64 + 31)), outline=mix(col, rgba("#ffffff"), 0.6),
                  width=UW(1))
    elif rank <= 10:
        for c, y, f in PIP_LAYOUT[rank]:
            pip(img, suit, COLX[c], y, 17, col, flip=bool(f))
    else:
        tint = mix(col, rgba("#ffffff"), 0.86)
        d.rectangle((U(25), U(12), U(67), U(116)), fill=tint, outline=col, width=UW(1.5))
        d.rectangle((U(27.5), U(14.5), U(64.5), U(113.5)), outline=mix(col, rgba("#ffffff"), 0.5), width=UW(0.7))
        emblem(d, rank, U(46), U(33), U(28), col)
        draw_text(img, RANKS[rank], SERIF_BOLD, U(30), U(46), U(65), col, "cm")
        pip(img, suit, 46, 97, 15, col)
    return img


# ---- backs ----------------------------------------------------------------------

def back_emblem(img, ring, fill, ink):
    d = ImageDraw.Draw(img)
    r = U(17)
    cx, cy = U(46), U(64)
    d.ellipse((cx - r - U(2.5), cy - r - U(2.5), cx + r + U(2.5), cy + r + U(2.5)), fill=ring)
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=fill)
    draw_text(img, "7", SERIF_BOLD, U(20), cx, cy + U(0.5), ink, "cm")


def lattice(img, step, color, width, box):
    d = ImageDraw.Draw(img)
    x0, y0, x1, y1 = box
    span = (x1 - x0) + (y1 - y0)
    k = -span
    while k < span:
        d.line((x0 + k, y0, x0 + k + (y1 - y0), y1), fill=color, width=width)
        d.line((x0 + k, y1, x0 + k + (y1 - y0), y0), fill=color, width=width)
        k += step


def card_back(deck):
    box = (U(6), U(6), U(CW - 6), U(CH - 6))
    if deck == 1:
        base, line, frame = rgba("#1f4f9f"), rgba("#ffffff", 70), rgba("#ffffff")
    elif deck == 2:
        base, line, frame = rgba("#a3172b"), rgba("#ffffff", 55), rgba("#ffffff")
    elif deck == 3:
        base, line, frame = rgba("#262a31"), None, rgba("#e9e9e9")
    else:
        base, line, frame = rgba("#0f5a38"), rgba("#e3b43a", 95), rgba("#e3b43a")
    img = card_base(face=rgba("#ffffff"))
    inner = Image.new("RGBA", img.size, base)
    if deck == 3:
        d = ImageDraw.Draw(inner)
        for i, c in enumerate(("#16803a", "#1b5cc8", "#cc1a1a", "#9a9a9a")):
            off = U(-40 + i * 26)
            d.polygon([(0, U(40) + off), (U(CW), U(-10) + off), (U(CW), U(6) + off), (0, U(56) + off)],
                      fill=rgba(c, 200))
            d.polygon([(0, U(120) + off), (U(CW), U(70) + off), (U(CW), U(86) + off), (0, U(136) + off)],
                      fill=rgba(c, 200))
    else:
        lattice(inner, U(9 if deck != 2 else 5), line, UW(1 if deck != 2 else 0.75), (0, 0, U(CW), U(CH)))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius=U(4), fill=255)
    img.paste(inner, (0, 0), mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius=U(4), outline=frame, width=UW(1.5))
    if deck == 2:
        d.rounded_rectangle((U(9), U(9), U(CW - 9), U(CH - 9)), radius=U(3), outline=frame, width=UW(0.75))
    if deck == 4:
        d.rounded_rectangle((U(9), U(9), U(CW - 9), U(CH - 9)), radius=U(3), outline=frame, width=UW(0.75))
    back_emblem(img, frame, base, frame)
    return img


def make_deck(deck):
    """Returns the 4876x128 RGBA sheet of deck 1..4."""
    colors = TWO if deck in (1, 2) else FOUR
    sheet = Image.new("RGBA", (CW * 53, CH), (0, 0, 0, 0))
    for n in range(1, 53):
        rank, suit = (n - 1) // 4 + 2, (n - 1) % 4 + 1
        if deck == 1:
            big = modern_face(rank, suit, colors, filled=False)
        elif deck == 3:
            big = modern_face(rank, suit, colors, filled=True)
        else:
            big = classic_face(rank, suit, colors)
        sheet.paste(reduce(big, CW, CH), ((n - 1) * CW, 0))
    sheet.paste(reduce(card_back(deck), CW, CH), (52 * CW, 0))
    return sheet


def make_rabbit():
    """The rabbit-hunt mark laid over a card: a rabbit in a soft white halo."""
    img = canvas(CW, CH, SS)
    d = ImageDraw.Draw(img)
    def body(dd, grow, col):
        g = U(grow)
        cx, cy = U(46), U(66)
        dd.ellipse((cx - U(20) - g, cy - U(4) - g, cx + U(16) + g, cy + U(26) + g), fill=col)     # body
        dd.ellipse((cx + U(2) - g, cy - U(18) - g, cx + U(24) + g, cy + U(4) + g), fill=col)      # head
        dd.ellipse((cx + U(4) - g, cy - U(46) - g, cx + U(12) + g, cy - U(12) + g), fill=col)      # ear
        dd.ellipse((cx + U(13) - g, cy - U(44) - g, cx + U(21) + g, cy - U(12) + g), fill=col)     # ear
        dd.ellipse((cx - U(27) - g, cy + U(2) - g, cx - U(15) + g, cy + U(14) + g), fill=col)      # tail
        dd.ellipse((cx - U(6) - g, cy + U(20) - g, cx + U(20) + g, cy + U(29) + g), fill=col)      # feet
    body(d, 3, rgba("#ffffff", 200))
    body(d, 0, rgba("#6b5a4e", 215))
    d.ellipse((U(46 + 15), U(66 - 10), U(46 + 19), U(66 - 6)), fill=rgba("#ffffff", 230))
    d.rounded_rectangle((U(2), U(2), U(CW - 2), U(CH - 2)), radius=U(6), outline=rgba("#c77d2a", 200), width=UW(3))
    return reduce(img, CW, CH)
