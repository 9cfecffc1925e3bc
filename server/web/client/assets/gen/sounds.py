"""The six sounds, each made by sox from fixed synthesis recipes and encoded
twice: OGG Vorbis by oggenc with a fixed stream serial, MP3 by lame without
any tag. sox runs with -R so its noise and dither are repeatable."""
import os
import subprocess

RATE = "44100"
FMT = ["-r", RATE, "-c", "1", "-b", "16", "-e", "signed-integer"]


def sox(*args):
    subprocess.run(["sox", "-R", "-V1", *args], check=True)


def synth(out, *effects):
    sox("-n", *FMT, out, "synth", *effects)


def recipe(name, tmp):
    """Writes tmp/name.wav; each recipe stays well under one second."""
    p = lambda s: os.path.join(tmp, s)  # noqa: E731
    out = p(name + ".wav")
    if name == "beep":
        # two bright tones, the second a fifth above: your turn
        synth(p("b1.wav"), "0.11", "sine", "988", "fade", "q", "0.005", "0.11", "0.04")
        synth(p("b2.wav"), "0.16", "sine", "1480", "fade", "q", "0.005", "0.16", "0.09")
        sox(p("b1.wav"), p("b2.wav"), out, "gain", "-n", "-4")
    elif name == "bet":
        # two chips set down: short high clicks with a ring
        for i, f in enumerate(("3400", "2900")):
            synth(p("c%d.wav" % i), "0.07", "sine", f, "sine", str(int(f) * 1.52), "fade", "p", "0", "0.07", "0.065")
            sox(p("c%d.wav" % i), p("cn%d.wav" % i), "pad", "%0.3f" % (0.07 * i))
        synth(p("n.wav"), "0.02", "whitenoise", "fade", "p", "0", "0.02", "0.018")
        sox("-m", p("cn0.wav"), p("cn1.wav"), p("n.wav"), out, "highpass", "1200", "gain", "-n", "-5")
    elif name == "card":
        # a dealt card: a short filtered swish
        synth(p("s.wav"), "0.16", "pinknoise", "fade", "t", "0.02", "0.16", "0.11")
        sox(p("s.wav"), out, "highpass", "1800", "lowpass", "7000", "gain", "-n", "-6")
    elif name == "check":
        # two knuckle knocks on the table
        synth(p("k.wav"), "0.09", "sine", "170", "sine", "330", "fade", "p", "0", "0.09", "0.085")
        synth(p("kn.wav"), "0.03", "brownnoise", "fade", "p", "0", "0.03", "0.028")
        sox("-m", p("k.wav"), p("kn.wav"), p("k1.wav"))
        sox(p("k1.wav"), p("k2.wav"), "pad", "0.13")
        sox("-m", p("k1.wav"), p("k2.wav"), out, "lowpass", "2500", "gain", "-n", "-3")
    elif name == "login":
        # a rising three-note chime
        parts = []
        for i, f in enumerate(("659.25", "830.61", "987.77")):
            synth(p("l%d.wav" % i), "0.38", "sine", f, "sine", str(float(f) * 2), "fade", "p", "0.005", "0.38", "0.36")
            sox(p("l%d.wav" % i), p("lp%d.wav" % i), "pad", "%0.2f" % (0.11 * i), "vol", "0.9")
            parts.append(p("lp%d.wav" % i))
        sox("-m", *parts, out, "gain", "-n", "-4")
    elif name == "pot":
        # a pile of chips pushed across: a run of clicks over a soft rustle
        clicks = []
        offsets = ("0.00", "0.045", "0.08", "0.125", "0.15", "0.2", "0.235", "0.29")
        freqs = ("3100", "3700", "2800", "3400", "4100", "3000", "3600", "3200")
        for i, (o, f) in enumerate(zip(offsets, freqs)):
            synth(p("p%d.wav" % i), "0.05", "sine", f, "sine", str(int(f) * 1.41), "fade", "p", "0", "0.05", "0.046")
            sox(p("p%d.wav" % i), p("pp%d.wav" % i), "pad", o, "vol", "%0.2f" % (1.0 - i * 0.07))
            clicks.append(p("pp%d.wav" % i))
        synth(p("r.wav"), "0.36", "pinknoise", "fade", "t", "0.03", "0.36", "0.2", "vol", "0.25")
        sox("-m", *clicks, p("r.wav"), out, "highpass", "900", "gain", "-n", "-5")
    return out


NAMES = ["beep", "bet", "card", "check", "login", "pot"]


def make_sounds(outdir, tmp):
    for serial, name in enumerate(NAMES, start=7001):
        wav = recipe(name, tmp)
        subprocess.run(["oggenc", "-Q", "-q", "3", "--serial", str(serial), "-o",
                        os.path.join(outdir, name + ".ogg"), wav], check=True)
        subprocess.run(["lame", "--silent", "-t", "--noreplaygain", "-m", "m", "-b", "64",
                        wav, os.path.join(outdir, name + ".mp3")], check=True)
