#!/usr/bin/python3
"""Draws the launcher icon packaging/tarn-amp.png (256 x 256) from the editor's own knob art.

Deterministic: no randomness, no time, only resources/tarn_dial.png and fixed shapes, so every
run with the same Pillow (Debian's python3-pil) writes the same bytes. The output is committed;
a build never runs this.

    tools/icon/make_icon.py [--out FILE]
"""

import argparse
import math
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

SIZE = 256
SUPERSAMPLE = 4
TOP = (0x1A, 0x21, 0x2B)
BOTTOM = (0x06, 0x08, 0x0B)
AMBER = (0xFF, 0xA2, 0x4A)
AMBER_DIM = (0x5A, 0x3A, 0x1E)


def draw(out):
    n = SIZE * SUPERSAMPLE
    # Rounded tile with a vertical gradient, the editor's dark panel.
    gradient = Image.new("RGBA", (1, n))
    for y in range(n):
        t = y / (n - 1)
        gradient.putpixel((0, y), tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,))
    gradient = gradient.resize((n, n))
    mask = Image.new("L", (n, n), 0)
    margin = 8 * SUPERSAMPLE
    ImageDraw.Draw(mask).rounded_rectangle((margin, margin, n - margin, n - margin), radius=44 * SUPERSAMPLE, fill=255)
    icon = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    icon.paste(gradient, (0, 0), mask)

    # A gain scale around the knob: 270 degrees of ticks, lit up to about two thirds.
    d = ImageDraw.Draw(icon)
    c = n / 2
    r_in, r_out = 98 * SUPERSAMPLE, 110 * SUPERSAMPLE
    ticks = 21
    for i in range(ticks):
        a = math.radians(135 + 270 * i / (ticks - 1))
        colour = AMBER if i <= 14 else AMBER_DIM
        d.line((c + r_in * math.cos(a), c + r_in * math.sin(a), c + r_out * math.cos(a), c + r_out * math.sin(a)),
               fill=colour + (255,), width=6 * SUPERSAMPLE)

    # The knob itself, turned to the same position as the lit scale.
    dial = Image.open(os.path.join(ROOT, "resources", "tarn_dial.png")).convert("RGBA")
    k = 168 * SUPERSAMPLE
    dial = dial.resize((k, k), Image.LANCZOS).rotate(-(270 * 14 / (ticks - 1) - 135), resample=Image.BICUBIC)
    icon.alpha_composite(dial, (int(c - k / 2), int(c - k / 2)))

    icon.resize((SIZE, SIZE), Image.LANCZOS).save(out, optimize=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "packaging", "tarn-amp.png"))
    draw(parser.parse_args().out)


if __name__ == "__main__":
    main()
