#!/usr/bin/python3
"""Contact sheets for reviewing the built-in images by eye.

    /usr/bin/python3 contact_sheets.py IMAGEDIR OUTDIR

Writes decks.png (every deck at the client's 46x64), chips.png, avatars.png,
icons.png and table.png (the felt at 700x510 with ten- and six-seat
geometry drawn over it: plates, hole cards, bets, dealer button, board and pots).
"""
import os
import sys
from PIL import Image, ImageDraw

SEATS = {
    10: [(468, 52), (608, 102), (627, 192), (608, 282), (468, 341), (231, 341), (92, 282), (72, 192), (92, 102),
         (231, 52)],
    6: [(468, 52), (627, 192), (468, 341), (231, 341), (72, 192), (231, 52)],
}
BETS = {
    10: [(422, 112), (527, 125), (544, 200), (527, 264), (422, 285), (278, 285), (173, 264), (156, 200), (173, 125),
         (278, 112)],
    6: [(422, 112), (544, 200), (422, 285), (278, 285), (156, 200), (278, 112)],
}
DEALER = {10: [(386, 83), (527, 146), (544, 221), (527, 285), (386, 333), (314, 333), (173, 285), (156, 221),
               (173, 146), (314, 83)]}
POTS = [(350, 149), (251, 149), (448, 149), (251, 259), (448, 259), (316, 259), (384, 259), (302, 148), (398, 149)]
BOARD_X = [252, 301, 350, 399, 448]


def cell(sheet, i, w, h):
    return sheet.crop((i * w, 0, (i + 1) * w, h))


def decks(src, out):
    sheet = Image.new("RGBA", (13 * 50 + 60, 4 * (4 * 68 + 8) + 8), (30, 90, 50, 255))
    for d in range(4):
        deck = Image.open(os.path.join(src, "Cards%d.png" % (d + 1))).convert("RGBA")
        y0 = 4 + d * (4 * 68 + 8)
        for n in range(1, 53):
            rank, suit = (n - 1) // 4, (n - 1) % 4
            c = cell(deck, n - 1, 92, 128).resize((46, 64), Image.LANCZOS)
            sheet.alpha_composite(c, (4 + rank * 50, y0 + suit * 68))
        back = cell(deck, 52, 92, 128).resize((46, 64), Image.LANCZOS)
        sheet.alpha_composite(back, (4 + 13 * 50 + 4, y0))
    sheet.save(os.path.join(out, "decks.png"))


def chips(src, out):
    ch = Image.open(os.path.join(src, "Chips.png")).convert("RGBA")
    sheet = Image.new("RGBA", (20 * 50 + 10, 150), (30, 90, 50, 255))
    sheet.alpha_composite(ch, (5, 5))
    for i in range(20):
        c = cell(ch, i, 46, 38).resize((23, 19), Image.LANCZOS)
        for k in range(4):
            sheet.alpha_composite(c, (5 + i * 50 + 12, 110 - k * 3))
        sheet.alpha_composite(c, (5 + i * 50 + 12, 60))
    sheet.save(os.path.join(out, "chips.png"))


def avatars(src, out):
    av = Image.open(os.path.join(src, "Avatars.png")).convert("RGBA")
    sheet = Image.new("RGBA", (8 * 68 + 8 * 36 + 20, 8 * 68 + 8), (60, 60, 60, 255))
    for i in range(64):
        c = cell(av, i, 64, 64)
        sheet.alpha_composite(c, (4 + (i % 8) * 68, 4 + (i // 8) * 68))
        sheet.alpha_composite(c.resize((32, 32), Image.LANCZOS), (8 * 68 + 12 + (i % 8) * 36, 4 + (i // 8) * 36))
    sheet.save(os.path.join(out, "avatars.png"))


def icons(src, out):
    ti = Image.open(os.path.join(src, "TableIcons.png")).convert("RGBA")
    sheet = Image.new("RGBA", (900, 420), (201, 187, 161, 255))
    d = ImageDraw.Draw(sheet)
    d.rectangle((0, 60, 900, 120), fill=(48, 36, 22, 255))
    sheet.alpha_composite(ti, (10, 6))
    sheet.alpha_composite(ti, (10, 66))
    small = ti.resize((432, 24), Image.LANCZOS)
    sheet.alpha_composite(small, (10, 126))
    d.rectangle((450, 120, 900, 155), fill=(48, 36, 22, 255))
    sheet.alpha_composite(small, (460, 126))
    x = 10
    names = ["Block", "ChatStats", "Checked", "Unchecked", "RadioChecked", "Chop", "RunTwice", "Close",
             "CloseHover", "Max", "MaxHover", "Min", "MinHover", "Resize", "TotalPlate", "MobileIcon"]
    for n in names:
        im = Image.open(os.path.join(src, n + ".png")).convert("RGBA")
        im2 = im.resize((im.width * 2, im.height * 2), Image.NEAREST) if im.width < 64 else im
        if x + im2.width > 890:
            break
        d.rectangle((x - 2, 168, x + im2.width + 1, 170 + im2.height + 1), fill=(48, 36, 22, 255))
        sheet.alpha_composite(im2, (x, 170))
        x += im2.width + 10
    for i, n in enumerate(["Grad16", "Grad20", "Grad25", "Grad30", "Grad35", "Grad40", "Grad16H", "Grad32H"]):
        g = Image.open(os.path.join(src, n + ".png")).convert("RGBA").resize((60, Image.open(
            os.path.join(src, n + ".png")).height))
        base = Image.new("RGBA", g.size, (195, 186, 167, 255))
        base.alpha_composite(g)
        sheet.alpha_composite(base, (10 + i * 70, 310))
    seat = Image.open(os.path.join(src, "Seat.png")).convert("RGBA")
    sheet.alpha_composite(seat, (10, 260))
    se = Image.open(os.path.join(src, "SeatEmpty.png")).convert("RGBA").resize((130, 38), Image.LANCZOS)
    sheet.alpha_composite(se, (540, 260))
    mob = Image.open(os.path.join(src, "MobileIcon.png")).convert("RGBA")
    sheet.alpha_composite(mob, (760, 280))
    logo = Image.open(os.path.join(src, "DVLogo.png")).convert("RGBA")
    big = Image.new("RGBA", (900, 160), (201, 187, 161, 255))
    big.alpha_composite(logo, (10, 5))
    loader = Image.open(os.path.join(src, "Loader.gif")).convert("RGBA")
    big.alpha_composite(loader, (600, 60))
    rab = Image.open(os.path.join(src, "Rabbit.png")).convert("RGBA")
    card = cell(Image.open(os.path.join(src, "Cards2.png")).convert("RGBA"), 37, 92, 128)
    card.alpha_composite(rab)
    both = Image.new("RGBA", (900, 420 + 160), (201, 187, 161, 255))
    both.alpha_composite(sheet, (0, 0))
    both.alpha_composite(big, (0, 420))
    both.alpha_composite(card.resize((46, 64), Image.LANCZOS), (760, 510))
    both.save(os.path.join(out, "icons.png"))


def table(src, out):
    felt = Image.open(os.path.join(src, "Table.jpg")).convert("RGBA").resize((700, 510), Image.LANCZOS)
    seat = Image.open(os.path.join(src, "Seat.png")).convert("RGBA")
    av = Image.open(os.path.join(src, "Avatars.png")).convert("RGBA")
    deck = Image.open(os.path.join(src, "Cards3.png")).convert("RGBA")
    chips_img = Image.open(os.path.join(src, "Chips.png")).convert("RGBA")
    sheets = []
    for n in (10, 6):
        im = felt.copy()
        d = ImageDraw.Draw(im)
        for k, (x, y) in enumerate(SEATS[n]):
            right = k < (n + 1) // 2
            for j, dx in enumerate((46, 0)):
                c = cell(deck, 52, 92, 128).resize((46, 64), Image.LANCZOS)
                im.alpha_composite(c, (x + dx - 23, y + 40 - 32))
            p = cell(seat, 1 if right else 0, 130, 38)
            im.alpha_composite(p, (x - 65, y - 19 + 40))
            a = cell(av, (k * 7) % 64, 64, 64).resize((32, 32), Image.LANCZOS)
            im.alpha_composite(a, (x - 65 + 3 if right else x + 65 - 35, y - 19 + 40 + 3))
            d.ellipse((x - 3, y - 3, x + 3, y + 3), outline=(255, 0, 0, 255))
        for (x, y) in BETS[n]:
            c = cell(chips_img, 7, 46, 38).resize((23, 19), Image.LANCZOS)
            for k in range(3):
                im.alpha_composite(c, (x - 11, y - 9 - 3 * k))
        if n in DEALER:
            for (x, y) in DEALER[n]:
                d.rectangle((x - 11, y - 9, x + 12, y + 10), outline=(255, 255, 0, 255))
        for i, x in enumerate(BOARD_X):
            im.alpha_composite(cell(deck, 40 + i, 92, 128).resize((46, 64), Image.LANCZOS), (x - 23, 210 - 32))
        for (x, y) in POTS:
            d.rectangle((x - 11, y - 9, x + 12, y + 10), outline=(0, 255, 255, 255))
        sheets.append(im)
    full = Image.new("RGBA", (700, 1020))
    full.paste(sheets[0], (0, 0))
    full.paste(sheets[1], (0, 510))
    full.save(os.path.join(out, "table.png"))


def main():
    src, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    decks(src, out)
    chips(src, out)
    avatars(src, out)
    icons(src, out)
    table(src, out)


if __name__ == "__main__":
    main()
