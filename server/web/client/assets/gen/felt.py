"""The table felt: 1400x1020 JPEG, twice the client's 700x510 table area.

An oval (a superellipse, so the ends are fuller than an ellipse) centred at
(350, 199) of the 700x510 area. Its rail runs outside the board, the pots and
the bets and inside the seat plates, whose centres all lie beyond the outer
edge of the rail, so a plate sits on the rail rather than on the cloth."""
import random
from PIL import Image, ImageDraw, ImageFilter
from common import SERIF_BOLD, draw_text, mix, rgba, superellipse

W, H = 700, 510
K = 2          # output scale over the table area
SS = 2         # supersampling over the output
CX, CY = 350, 199
N = 2.6
RAIL_OUT = (262, 137)
RAIL_IN = (241, 117)


def P(v):
    return int(round(v * K * SS))


def shape(d, a, b, fill, dx=0, dy=0):
    pts = [(P(x + dx), P(y + dy)) for x, y in superellipse(CX, CY, a, b, N, steps=1440)]
    d.polygon(pts, fill=fill)


def noise_tile(size, seed, lo, hi):
    rng = random.Random(seed)
    data = bytes(lo + b % (hi - lo + 1) for b in rng.randbytes(size * size))
    return Image.frombytes("L", (size, size), data)


def make_felt():
    w, h = P(W), P(H)
    img = Image.new("RGBA", (w, h), rgba("#14181d"))
    # room: a soft radial light centred on the table
    glow = Image.radial_gradient("L").resize((w * 3 // 2, h * 3 // 2), Image.BICUBIC)
    glow = glow.crop(((w * 3 // 2 - w) // 2, (h * 3 // 2 - h) // 2 - P(50),
                      (w * 3 // 2 - w) // 2 + w, (h * 3 // 2 - h) // 2 - P(50) + h))
    room_light = Image.new("RGBA", (w, h), rgba("#2b3440"))
    img = Image.composite(img, room_light, glow)

    d = ImageDraw.Draw(img)
    # drop shadow of the table
    shadow = Image.new("L", (w, h), 0)
    shape(ImageDraw.Draw(shadow), RAIL_OUT[0] + 4, RAIL_OUT[1] + 4, 170, dy=9)
    shadow = shadow.filter(ImageFilter.GaussianBlur(P(9)))
    img = Image.composite(Image.new("RGBA", (w, h), rgba("#050607")), img, shadow)
    d = ImageDraw.Draw(img)

    # padded rail: dark leather, lighter along its crown
    steps = 24
    for i in range(steps + 1):
        t = i / steps
        a = RAIL_OUT[0] - (RAIL_OUT[0] - RAIL_IN[0] + 2) * t
        b = RAIL_OUT[1] - (RAIL_OUT[1] - RAIL_IN[1] + 2) * t
        crown = 1 - abs(t - 0.38) / 0.62
        col = mix(rgba("#1a0f0a"), rgba("#5a3a26"), max(0.0, crown) ** 1.6)
        shape(d, a, b, col)
    # brass trim between rail and cloth
    shape(d, RAIL_IN[0] + 1, RAIL_IN[1] + 1, rgba("#c9a24a"))
    shape(d, RAIL_IN[0] - 0.6, RAIL_IN[1] - 0.6, rgba("#6e5220"))

    # cloth with a light in the middle and a fine deterministic grain
    cloth_mask = Image.new("L", (w, h), 0)
    shape(ImageDraw.Draw(cloth_mask), RAIL_IN[0] - 1.6, RAIL_IN[1] - 1.6, 255)
    light = Image.radial_gradient("L").resize((P(2 * RAIL_IN[0]) + 2, P(2 * RAIL_IN[1] * 1.25)), Image.BICUBIC)
    shade = Image.new("L", (w, h), 255)
    shade.paste(light, (P(CX - RAIL_IN[0]) - 1, P(CY - RAIL_IN[1] * 1.25)))
    centre = Image.new("RGBA", (w, h), rgba("#2a8a4e"))
    edge = Image.new("RGBA", (w, h), rgba("#12502b"))
    cloth = Image.composite(edge, centre, shade)
    tile = noise_tile(256, 7, 0, 255).filter(ImageFilter.GaussianBlur(0.7))
    grain = Image.new("L", (w, h))
    for y in range(0, h, 256):
        for x in range(0, w, 256):
            grain.paste(tile, (x, y))
    dark = Image.new("RGBA", (w, h), rgba("#0b3a1e"))
    lite = Image.new("RGBA", (w, h), rgba("#3a9a5c"))
    grain_mask = grain.point(lambda v: max(0, v - 150) // 4)      # sparse light fibres
    cloth = Image.composite(lite, cloth, grain_mask)
    grain_mask = grain.point(lambda v: max(0, 105 - v) // 4)      # sparse dark fibres
    cloth = Image.composite(dark, cloth, grain_mask)
    img.paste(cloth, (0, 0), cloth_mask)

    # inner shadow under the rail
    inner = Image.new("L", (w, h), 0)
    shape(ImageDraw.Draw(inner), RAIL_IN[0] - 1.6, RAIL_IN[1] - 1.6, 120)
    shape(ImageDraw.Draw(inner), RAIL_IN[0] - 9, RAIL_IN[1] - 8, 0, dy=3)
    inner = inner.filter(ImageFilter.GaussianBlur(P(4)))
    inner = Image.composite(inner, Image.new("L", (w, h), 0), cloth_mask)
    img = Image.composite(Image.new("RGBA", (w, h), rgba("#06200f")), img, inner)

    # the room's name printed faintly on the cloth, between the two top bets
    draw_text(img, "DORVIK 7", SERIF_BOLD, P(11), P(CX), P(95), rgba("#d9c27a", 60), "cm")

    out = img.resize((W * K, H * K), Image.LANCZOS).convert("RGB")
    return out
