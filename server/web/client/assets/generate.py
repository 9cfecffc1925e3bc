#!/usr/bin/python3
"""Generates every built-in image and sound of the player client.

    /usr/bin/python3 generate.py [OUTDIR [ADMIN_OUTDIR]]

writes OUTDIR/images/*, OUTDIR/sounds/* and OUTDIR/TOOLS.txt, and the admin
console's own two images (Drive, Folder) into ADMIN_OUTDIR/images (default
OUTDIR: this folder, and ADMIN_OUTDIR the console's assets folder, whose files
are committed and embedded by the build; with OUTDIR given, ADMIN_OUTDIR
defaults to OUTDIR/admin). The output
depends only on the versions of the tools listed in TOOLS.txt: no time stamp,
no tool comment, fixed seeds. Run it under Debian's own python3 (python3-pil).
"""
import os
import sys as _sys
_sys.dont_write_bytecode = True
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ADMIN_ASSETS = os.path.join(os.path.dirname(os.path.dirname(HERE)), "admin", "assets")
sys.path.insert(0, os.path.join(HERE, "gen"))

from common import save_png  # noqa: E402
import avatars  # noqa: E402
import cards  # noqa: E402
import chips  # noqa: E402
import felt  # noqa: E402
import sounds  # noqa: E402
import ui  # noqa: E402

DEB_PACKAGES = ["python3", "python3-pil", "zlib1g", "libjpeg62-turbo", "libfreetype6", "fonts-dejavu-core",
                "sox", "libsox3", "libsox-fmt-all", "vorbis-tools", "libvorbis0a", "libvorbisenc2", "libogg0",
                "lame", "libmp3lame0"]


def tool_versions():
    lines = []
    for p in DEB_PACKAGES:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", p], capture_output=True, text=True)
        lines.append("%s %s" % (p, r.stdout.strip() if r.returncode == 0 else "missing"))
    return "\n".join(lines) + "\n"


def images(outdir):
    out = os.path.join(outdir, "images")
    os.makedirs(out, exist_ok=True)

    def png(name, img):
        save_png(img, os.path.join(out, name + ".png"))

    png("Block", ui.make_block())
    png("ChatStats", ui.make_chat_stats())
    png("Checked", ui.make_checkbox(True))
    png("Unchecked", ui.make_checkbox(False))
    png("RadioChecked", ui.make_radio_checked())
    png("Chop", ui.make_chop())
    for kind, name in (("close", "Close"), ("max", "Max"), ("min", "Min")):
        png(name, ui.title_button(kind, False))
        png(name + "Hover", ui.title_button(kind, True))
    for name, img in ui.make_gradients().items():
        png(name, img)
    png("DVLogo", ui.make_dv_logo())
    png("Rabbit", cards.make_rabbit())
    png("Resize", ui.make_resize())
    png("RunTwice", ui.make_run_twice())
    png("Seat", ui.make_seat())
    png("SeatEmpty", ui.make_seat_empty())
    png("TableIcons", ui.make_table_icons())
    png("TotalPlate", ui.make_total_plate())
    png("Logo", ui.make_logo_placeholder())
    png("MobileIcon", ui.make_mobile_icon())
    ui.save_loader(os.path.join(out, "Loader.gif"))
    for deck in (1, 2, 3, 4):
        png("Cards%d" % deck, cards.make_deck(deck))
    png("Chips", chips.make_chips())
    png("Avatars", avatars.make_avatars())
    felt.make_felt().save(os.path.join(out, "Table.jpg"), "JPEG", quality=84, optimize=False,
                          progressive=False, subsampling=2)


def admin_images(outdir):
    out = os.path.join(outdir, "images")
    os.makedirs(out, exist_ok=True)
    save_png(ui.make_drive(), os.path.join(out, "Drive.png"))
    save_png(ui.make_folder(), os.path.join(out, "Folder.png"))


def main():
    outdir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else HERE)
    if len(sys.argv) > 2:
        admin_out = os.path.abspath(sys.argv[2])
    elif len(sys.argv) > 1:
        admin_out = os.path.join(outdir, "admin")
    else:
        admin_out = ADMIN_ASSETS
    os.makedirs(outdir, exist_ok=True)
    images(outdir)
    admin_images(admin_out)
    snd = os.path.join(outdir, "sounds")
    os.makedirs(snd, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        sounds.make_sounds(snd, tmp)
    with open(os.path.join(outdir, "TOOLS.txt"), "w") as f:
        f.write(tool_versions())


if __name__ == "__main__":
    main()
