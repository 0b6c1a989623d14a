#!/usr/bin/python3
"""Draws every image the editor embeds (page photos, "off" photos, dials, reel and its light,
fader cap, logo, tab icons, amp glow mask) into resources/.

Deterministic: all noise comes from numpy's default_rng seeded with SEED (one derived stream per
image), text uses the Montserrat files in resources/, and nothing depends on time or the machine,
so every run writes the same bytes (same numpy / Pillow: Debian's python3-numpy, python3-pil).
The output is committed; a build never runs this.

    tools/artgen/generate_art.py [--only NAME[,NAME...]] [--out DIR]

Page photos are laid out in the pages' art coordinates, converted to photo pixels with each
page's art frame, so knob sockets, valves, pedals, reels and fader slots sit under the widgets
the editor places there. Each "off" image is the same scene rendered unlit.
"""

import argparse
import os
import sys
import time

import numpy as np
from PIL import Image, ImageDraw, ImageFont

SEED = 7411
JPEG_QUALITY = 86

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
FONT_DIR = os.path.join(ROOT, "resources")

# Palette of the product (0..1 RGB).
def hexc(v):
    return np.array([(v >> 16) & 255, (v >> 8) & 255, v & 255], np.float32) / 255.0

BG = hexc(0x06080B)
ACCENT = hexc(0x6FD3FF)
ACCENT_BRIGHT = hexc(0xBFEEFF)
AMBER = hexc(0xFFA24A)
AMBER_HOT = hexc(0xFFD9A0)
WHITE = np.ones(3, np.float32)
LIGHT_DIR = np.array([-0.42, -0.62, 0.66], np.float32)
LIGHT_DIR /= np.linalg.norm(LIGHT_DIR)


def rng_for(name):
    return np.random.default_rng([SEED, sum(ord(c) * (i + 1) for i, c in enumerate(name))])


# ------------------------------------------------------------------------------------------
# Geometry helpers. Images are float32 arrays (h, w, 3) in 0..1; masks are (h, w).

def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def cov(d, aa=1.0):
    """Coverage of a signed distance (negative inside), antialiased over aa pixels."""
    return np.clip(0.5 - d / aa, 0.0, 1.0)


class Win:
    """A clipped window of an image: pixel-centre grids X, Y and the matching slices."""

    def __init__(self, shape, x0, y0, x1, y1):
        h, w = shape[:2]
        self.x0 = int(max(0, np.floor(x0)))
        self.y0 = int(max(0, np.floor(y0)))
        self.x1 = int(min(w, np.ceil(x1)))
        self.y1 = int(min(h, np.ceil(y1)))
        self.empty = self.x1 <= self.x0 or self.y1 <= self.y0
        if not self.empty:
            ys = np.arange(self.y0, self.y1, dtype=np.float32) + 0.5
            xs = np.arange(self.x0, self.x1, dtype=np.float32) + 0.5
            self.X, self.Y = np.meshgrid(xs, ys)
        self.sl = (slice(self.y0, self.y1), slice(self.x0, self.x1))


def win_around(shape, cx, cy, rx, ry, pad=2):
    return Win(shape, cx - rx - pad, cy - ry - pad, cx + rx + pad, cy + ry + pad)


def sd_circle(X, Y, cx, cy, r):
    return np.hypot(X - cx, Y - cy) - r


def sd_rrect(X, Y, cx, cy, hw, hh, r):
    r = min(r, hw, hh)
    qx = np.abs(X - cx) - (hw - r)
    qy = np.abs(Y - cy) - (hh - r)
    return np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r


def sd_ellipse(X, Y, cx, cy, rx, ry):
    # Approximate but smooth enough for antialiasing.
    k = np.hypot((X - cx) / rx, (Y - cy) / ry)
    return (k - 1.0) * min(rx, ry)


def sd_segment(X, Y, ax, ay, bx, by, r):
    px, py = X - ax, Y - ay
    dx, dy = bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / max(dx * dx + dy * dy, 1e-9), 0, 1)
    return np.hypot(px - t * dx, py - t * dy) - r


def blend(img, win, alpha, color):
    """Source-over of color (3-vector or (h, w, 3)) with alpha (h, w) into img at win."""
    if win.empty:
        return
    a = np.clip(alpha, 0, 1)[..., None]
    region = img[win.sl]
    region *= 1.0 - a
    region += a * color


def add_light(img, win, amount, color):
    if win.empty:
        return
    img[win.sl] += np.asarray(amount, np.float32)[..., None] * color


def multiply(img, win, factor):
    if win.empty:
        return
    f = np.asarray(factor, np.float32)
    img[win.sl] *= f[..., None] if f.ndim == 2 else f


# ------------------------------------------------------------------------------------------
# Blur (three box passes per axis, cumulative sums) and noise.

def _box_axis(a, r, axis):
    if r < 1:
        return a
    n = a.shape[axis]
    pad = [(0, 0)] * a.ndim
    pad[axis] = (r + 1, r)
    p = np.pad(a, pad, mode="edge")
    c = np.cumsum(p, axis=axis, dtype=np.float64)
    hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
    lo = np.take(c, np.arange(0, n), axis=axis)
    return ((hi - lo) / (2 * r + 1)).astype(np.float32)


def blur(a, sigma_x, sigma_y=None):
    """Approximately Gaussian blur with the given sigmas (pixels)."""
    if sigma_y is None:
        sigma_y = sigma_x
    a = np.asarray(a, np.float32)
    for sigma, axis in ((sigma_x, 1), (sigma_y, 0)):
        if sigma <= 0.3:
            continue
        r = max(1, int(round(np.sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0 - 0.5)))
        for _ in range(3):
            a = _box_axis(a, r, axis)
    return a


def noise(rng, h, w, scale=1.0, stretch_x=1.0, stretch_y=1.0):
    """Zero-mean unit-ish noise, optionally smoothed (scale) and streaked (stretch)."""
    n = rng.standard_normal((h, w)).astype(np.float32)
    if scale > 0.5 or stretch_x > 1 or stretch_y > 1:
        n = blur(n, scale * stretch_x, scale * stretch_y)
        n /= max(1e-6, float(n.std()))
    return n


def brushed(rng, h, w, length=40.0, amount=0.05):
    n = noise(rng, h, w, 0.6, length, 1.0)
    return 1.0 + amount * n


# ------------------------------------------------------------------------------------------
# Lighting: a height field from a distance field, lit by one key light.

def shade(height, base, amb=0.5, diff=0.65, spec=0.35, shin=30.0, spec_col=WHITE, light=LIGHT_DIR, slope=1.0):
    gy, gx = np.gradient(height * slope)
    n = np.stack([-gx, -gy, np.ones_like(gx)], axis=-1)
    n /= np.linalg.norm(n, axis=-1, keepdims=True)
    lam = np.clip(n @ light, 0, 1)
    hv = light + np.array([0, 0, 1], np.float32)
    hv /= np.linalg.norm(hv)
    sp = np.clip(n @ hv, 0, 1) ** shin
    base = np.asarray(base, np.float32)
    return base * (amb + diff * lam)[..., None] + (spec * sp)[..., None] * spec_col


def bevel_profile(d, width):
    """Height 0 at the outline rising to 1 over `width` pixels inside (quarter-round)."""
    t = np.clip(-d / max(width, 1e-3), 0, 1)
    return 1.0 - (1.0 - t) ** 2


# ------------------------------------------------------------------------------------------
# Text.

_font_cache = {}


def font(weight, size):
    key = (weight, int(round(size)))
    if key not in _font_cache:
        path = os.path.join(FONT_DIR, "Montserrat-%s.ttf" % weight)
        _font_cache[key] = ImageFont.truetype(path, key[1])
    return _font_cache[key]


def text_mask(shape, text, cx, cy, weight, size, tracking=0.0, anchor="c"):
    """Mask (h, w) of text centred on (cx, cy) (anchor 'c'), or left-aligned at cx ('l')."""
    f = font(weight, size)
    widths = [f.getlength(ch) for ch in text]
    total = sum(widths) + tracking * size * max(0, len(text) - 1)
    h, w = shape[:2]
    im = Image.new("L", (w, h), 0)
    dr = ImageDraw.Draw(im)
    x = {"c": cx - total / 2.0, "r": cx - total}.get(anchor, cx)
    for ch, cw in zip(text, widths):
        dr.text((x, cy), ch, font=f, fill=255, anchor="lm")
        x += cw + tracking * size
    return np.asarray(im, np.float32) / 255.0


def engrave(img, text, cx, cy, weight, size, color, tracking=0.2, anchor="c", depth=1.0, alpha=1.0):
    """Printed/engraved text: a dark offset shadow, then the ink."""
    m = text_mask(img.shape, text, cx, cy, weight, size, tracking, anchor)
    full = Win(img.shape, 0, 0, img.shape[1], img.shape[0])
    sh = np.roll(m, int(round(depth)), axis=0)
    multiply(img, full, 1.0 - 0.5 * alpha * sh)
    blend(img, full, m * alpha, color)


# ------------------------------------------------------------------------------------------
# Output.

def to_u8(img):
    return (np.clip(img, 0, 1) * 255.0 + 0.5).astype(np.uint8)


def save_jpeg(img, path):
    Image.fromarray(to_u8(img), "RGB").save(path, "JPEG", quality=JPEG_QUALITY, optimize=True, subsampling=2)


def save_png_rgba(rgb, alpha, path):
    rgba = np.dstack([to_u8(rgb), to_u8(alpha)])
    Image.fromarray(rgba, "RGBA").save(path, "PNG", optimize=True)


def grain(img, rng, amount=0.012):
    h, w = img.shape[:2]
    n = rng.standard_normal((h, w)).astype(np.float32) * amount
    img += n[..., None]


def vignette(img, strength=0.55, cx=0.5, cy=0.45, power=2.2):
    h, w = img.shape[:2]
    ys = (np.arange(h, dtype=np.float32) + 0.5) / h - cy
    xs = (np.arange(w, dtype=np.float32) + 0.5) / w - cx
    X, Y = np.meshgrid(xs * (w / h) / 1.6, ys)
    r = np.sqrt(X * X + Y * Y)
    img *= (1.0 - strength * np.clip(r / 0.75, 0, 1) ** power)[..., None]


# ------------------------------------------------------------------------------------------
# Building blocks shared by the page photos.

class Frame:
    """Art coordinates of a page -> photo pixels (3200 x 1328), from the page's art frame."""

    def __init__(self, top, height, shift, width, pw=3200, ph=1328):
        self.top, self.height, self.shift, self.width = top, height, shift, width
        self.sx = pw / width
        self.sy = ph / height

    def x(self, ax):
        return (ax + self.shift) * self.sx

    def y(self, ay):
        return (ay - self.top) * self.sy

    def p(self, ax, ay):
        return self.x(ax), self.y(ay)

    def l(self, length):
        return length * self.sx


def shadow(img, sdf, x0, y0, x1, y1, dx=0.0, dy=10.0, sigma=14.0, opacity=0.6):
    pad = 3.2 * sigma + max(abs(dx), abs(dy)) + 2
    win = Win(img.shape, x0 - pad, y0 - pad, x1 + pad, y1 + pad)
    if win.empty:
        return
    m = blur(cov(sdf(win.X - dx, win.Y - dy)), sigma)
    multiply(img, win, 1.0 - opacity * m)


def glow(img, sdf, x0, y0, x1, y1, color, sigma, amount, inside=True):
    pad = 3.2 * sigma + 2
    win = Win(img.shape, x0 - pad, y0 - pad, x1 + pad, y1 + pad)
    if win.empty:
        return
    m = cov(sdf(win.X, win.Y))
    g = blur(m, sigma)
    if not inside:
        g = g * (1.0 - m)
    add_light(img, win, amount * g, color)


def radial_light(img, cx, cy, rx, ry, color, amount, power=2.0):
    win = win_around(img.shape, cx, cy, rx, ry)
    if win.empty:
        return
    r = np.hypot((win.X - cx) / rx, (win.Y - cy) / ry)
    add_light(img, win, amount * np.clip(1.0 - r, 0, 1) ** power, color)


def leather(rng, h, w, scale=1.4):
    """Bump height of tolex/leather grain."""
    n1 = noise(rng, h, w, scale)
    n2 = noise(rng, h, w, scale * 3.0)
    return np.abs(n1) * 0.7 + 0.3 * n2


def bevel_box(img, rng, cx, cy, hw, hh, r, base, bevel, texture=None, tex_amount=0.0, amb=0.45, diff=0.7,
              spec=0.25, shin=24.0, slope=6.0, alpha=1.0):
    """A rounded box seen from the front with rounded, lit edges; texture is 'leather', 'brushed' or None."""
    win = Win(img.shape, cx - hw - 2, cy - hh - 2, cx + hw + 2, cy + hh + 2)
    if win.empty:
        return win
    d = sd_rrect(win.X, win.Y, cx, cy, hw, hh, r)
    height = bevel_profile(d, bevel) * bevel * 0.35
    h, w = d.shape
    col = np.broadcast_to(np.asarray(base, np.float32), (h, w, 3)).copy()
    if texture == "leather":
        height = height + leather(rng, h, w) * tex_amount
    elif texture == "brushed":
        col *= brushed(rng, h, w, 50.0, tex_amount)[..., None]
    elif texture == "grain":
        col *= (1.0 + tex_amount * noise(rng, h, w, 0.8))[..., None]
    lit = shade(height, col, amb=amb, diff=diff, spec=spec, shin=shin, slope=slope / max(bevel, 1.0) * 2.0)
    blend(img, win, cov(d) * alpha, lit)
    return win


def screw(img, cx, cy, r, angle=0.5):
    win = win_around(img.shape, cx, cy, r * 1.6, r * 1.6)
    if win.empty:
        return
    d = sd_circle(win.X, win.Y, cx, cy, r)
    shadow_m = blur(cov(sd_circle(win.X, win.Y, cx + 0.15 * r, cy + 0.3 * r, r)), max(1.0, 0.25 * r))
    multiply(img, win, 1.0 - 0.55 * shadow_m)
    h = np.sqrt(np.clip(1.0 - (np.hypot(win.X - cx, win.Y - cy) / r) ** 2, 0, 1)) * r * 0.5
    slot = sd_segment(win.X, win.Y, cx - r * 0.75 * np.cos(angle), cy - r * 0.75 * np.sin(angle),
                      cx + r * 0.75 * np.cos(angle), cy + r * 0.75 * np.sin(angle), r * 0.13)
    h = h - 0.35 * r * cov(slot)
    lit = shade(h, hexc(0x8a939c), amb=0.35, diff=0.8, spec=0.8, shin=20.0)
    blend(img, win, cov(d), lit)


def screen_blend(img, win, amount, color):
    """Screen-like additive light that saturates softly."""
    if win.empty:
        return
    a = np.asarray(amount, np.float32)[..., None] * color
    region = img[win.sl]
    region[:] = 1.0 - (1.0 - region) * (1.0 - np.clip(a, 0, 1))


def torus_ring(img, win, d, width, base, amb=0.25, diff=0.9, spec=1.0, shin=26.0, alpha=1.0):
    """A raised round-profile ring along the zero line of d (a distance field), width pixels wide."""
    if win.empty:
        return
    gy, gx = np.gradient(d)
    g = np.hypot(gx, gy) + 1e-6
    s = np.clip(d / (width / 2.0), -1, 1)
    n = np.stack([s * gx / g, s * gy / g, np.sqrt(1 - s * s)], axis=-1)
    lam = np.clip(n @ LIGHT_DIR, 0, 1)
    hv = LIGHT_DIR + np.array([0, 0, 1], np.float32)
    hv /= np.linalg.norm(hv)
    sp = np.clip(n @ hv, 0, 1) ** shin
    col = np.asarray(base, np.float32) * (amb + diff * lam)[..., None] + (spec * sp)[..., None]
    blend(img, win, cov(np.abs(d) - width / 2.0) * alpha, col)


def backdrop(w, h, rng, haze_cx, haze_cy, haze_rx, haze_ry, haze=0.05, slats=True):
    """Dark studio wall: vertical gradient, soft acoustic slats out of focus, a cyan haze."""
    img = np.empty((h, w, 3), np.float32)
    t = (np.arange(h, dtype=np.float32) + 0.5) / h
    top, bottom = hexc(0x0c121a), hexc(0x040609)
    img[:] = (top[None, :] * (1 - t[:, None]) + bottom[None, :] * t[:, None])[:, None, :]
    if slats:
        xs = np.arange(w, dtype=np.float32)
        period = 58.0
        ph = (xs % period) / period
        s = 0.5 + 0.5 * np.cos(2 * np.pi * ph) ** 9
        s = blur(np.tile(s, (1, 1)), 3.0)[0]
        img *= (0.86 + 0.14 * s)[None, :, None]
    img *= (1.0 + 0.05 * noise(rng, h, w, 18.0))[..., None]
    radial_light(img, haze_cx, haze_cy, haze_rx, haze_ry, ACCENT * 0.8 + BG * 0.2, haze, 1.6)
    return img


# ------------------------------------------------------------------------------------------
# AMP page: a valve head on top of a cabinet.

AMP = Frame(190, 1320, 54, 3180)
AMP_KNOBS_X = [938.3, 1175.0, 1410.3, 1644.5, 1877.9, 2112.5]
AMP_KNOB_Y = 879.1
AMP_SMALL_VALVES = [1000, 1168, 1334, 1732, 1896, 2060]
AMP_LARGE_VALVES = [770, 2290]
AMP_LOGO = (1532, 516)
AMP_HEAD = (420, 392, 2640, 1012)      # art x0, y0, x1, y1
AMP_WINDOW = (470, 440, 2590, 774)
AMP_PANEL = (455, 784, 2605, 992)
AMP_CHANNEL = (2270, 776, 2560, 948)


def art_box(frame, box):
    x0, y0, x1, y1 = box
    X0, Y0, X1, Y1 = frame.x(x0), frame.y(y0), frame.x(x1), frame.y(y1)
    return (X0 + X1) / 2, (Y0 + Y1) / 2, (X1 - X0) / 2, (Y1 - Y0) / 2


def valve(img, rng, cx, cy, hw, hh, lit, large):
    """A glass valve standing on its socket; (cx, cy) is the glass centre."""
    top, bottom = cy - hh, cy + hh
    win = Win(img.shape, cx - hw * 1.6, top - 6, cx + hw * 1.6, bottom + hh * 0.18)
    X, Y = win.X, win.Y
    t = (Y - top) / (2 * hh)                                     # 0 at the top, 1 at the bottom
    if large:
        prof = 0.78 + 0.22 * np.sin(np.clip(t * 1.25, 0, 1) * np.pi * 0.95)
    else:
        prof = np.ones_like(t)
    half = hw * prof
    u = (X - cx) / half
    dome = np.hypot((X - cx) / hw, np.clip((Y - (top + hw * 0.9)) / (hw * 0.9), None, 0))
    side = np.abs(X - cx) - half
    d = np.maximum(side, np.where(Y < top + hw * 0.9, (dome - 1.0) * hw, -1e3))
    d = np.maximum(d, Y - bottom)
    inside = cov(d)

    # Socket under the glass: a black saddle and a round base.
    sock = sd_rrect(X, Y, cx, bottom + hh * 0.07, hw * 1.25, hh * 0.07, hh * 0.05)
    shade_sock = shade(bevel_profile(sock, 5.0) * 3.0, hexc(0x111318), amb=0.5, diff=0.6, spec=0.5, shin=30)
    blend(img, win, cov(sock), shade_sock)

    # Interior seen through the glass.
    under = img[win.sl].copy()
    interior = under * 0.55 + hexc(0x0a0c0f) * 0.45
    au = np.abs(u)
    plate_top, plate_bottom = 0.26, 0.80
    plate = (au < 0.66) & (t > plate_top) & (t < plate_bottom)
    ribs = 0.75 + 0.25 * np.cos(u * np.pi * 7.0) ** 2
    cyl = np.sqrt(np.clip(1.0 - (u / 0.7) ** 2, 0, 1))
    plate_col = hexc(0x3a3f46) * (0.35 + 0.65 * cyl * ribs)[..., None]
    interior = np.where(plate[..., None], plate_col, interior)
    mica = ((np.abs(t - plate_top + 0.015) < 0.012) | (np.abs(t - plate_bottom - 0.015) < 0.012)) & (au < 0.8)
    interior = np.where(mica[..., None], hexc(0x8f8a80) * 0.7, interior)
    getter = np.clip(1.0 - t / 0.2, 0, 1)
    interior = interior * (1.0 - 0.7 * getter[..., None]) + getter[..., None] * hexc(0x4d535c) * (0.3 + 0.7 * np.clip(1 - au, 0, 1))[..., None]
    # Pins and the glass foot.
    foot = (t > 0.9) & (au < 0.9)
    interior = np.where(foot[..., None], interior * 0.5 + hexc(0x2c2a28) * 0.5, interior)

    if lit:
        slit = np.exp(-(u / 0.09) ** 2) * np.clip((t - plate_top) / 0.08, 0, 1) * np.clip((plate_bottom - t) / 0.08, 0, 1)
        heat = np.exp(-((t - 0.6) / 0.2) ** 2) * np.exp(-(u / 0.6) ** 2)
        interior = interior + slit[..., None] * AMBER_HOT * 1.2 + heat[..., None] * AMBER * 0.55
        interior = interior + np.exp(-((t - 0.9) / 0.05) ** 2)[..., None] * np.exp(-(u / 0.3) ** 2)[..., None] * AMBER * 0.8
    # Glass: Fresnel edge, two specular strips.
    edge = np.clip(au, 0, 1) ** 6
    spec_main = np.exp(-((u + 0.52) / 0.09) ** 2) * (0.55 + 0.45 * np.clip(1 - np.abs(t - 0.45) / 0.6, 0, 1))
    spec_side = np.exp(-((u - 0.62) / 0.05) ** 2) * 0.4
    glass_col = hexc(0xffe4c4) if lit else hexc(0xcfdceb)
    glass = interior * (1.0 - 0.25 * edge[..., None]) + (0.22 * edge + 0.42 * spec_main + 0.25 * spec_side)[..., None] * glass_col
    top_hl = np.exp(-((np.hypot((X - cx + hw * 0.3) / hw, (Y - top - hw * 0.55) / hw)) / 0.18) ** 2) * 0.55
    glass = glass + top_hl[..., None] * glass_col
    blend(img, win, inside, glass)


def knob_socket(img, cx, cy, r, ticks=True):
    """Recessed ring the amp knob sits in, with dots for the scale."""
    win = win_around(img.shape, cx, cy, r * 1.3, r * 1.3)
    X, Y = win.X, win.Y
    d = sd_circle(X, Y, cx, cy, r)
    # Recess: a height that dips inside the ring; lit from the top-left it reads as a socket.
    hgt = -bevel_profile(d, r * 0.18) * r * 0.12
    col = shade(hgt, hexc(0x0d1014), amb=0.7, diff=0.5, spec=0.2, shin=12, slope=1.0)
    blend(img, win, cov(d), col)
    ring = np.abs(sd_circle(X, Y, cx, cy, r + 1.5)) - 1.4
    ang = np.arctan2(X - cx, -(Y - cy))
    ring_col = hexc(0x59626c) * (0.6 + 0.6 * np.clip(-np.cos(ang + 0.6), 0, 1))[..., None] + 0.08
    blend(img, win, cov(ring) * 0.9, ring_col)
    if ticks:
        for deg in (-135, -90, -45, 45, 90, 135):
            a = np.radians(deg)
            px, py = cx + (r * 1.14) * np.sin(a), cy - (r * 1.14) * np.cos(a)
            dot = sd_circle(X, Y, px, py, max(1.5, r * 0.045))
            blend(img, win, cov(dot) * 0.75, hexc(0xaeb8c2))


def jewel(img, cx, cy, r, lit):
    win = win_around(img.shape, cx, cy, r * 4, r * 4)
    X, Y = win.X, win.Y
    bezel = sd_circle(X, Y, cx, cy, r * 1.32)
    blend(img, win, cov(bezel), shade(bevel_profile(bezel, r * 0.4) * r * 0.2, hexc(0x9aa3ad), amb=0.3, diff=0.8, spec=0.9, shin=18))
    d = sd_circle(X, Y, cx, cy, r)
    ang = np.arctan2(Y - cy, X - cx)
    rr = np.hypot(X - cx, Y - cy) / r
    facets = 0.75 + 0.25 * np.cos(ang * 6) * np.clip(rr, 0, 1)
    base = (hexc(0xff8a2a) * 1.1 if lit else hexc(0x3a1608)) * facets[..., None]
    if lit:
        base = base + np.exp(-(rr / 0.45) ** 2)[..., None] * AMBER_HOT
    hl = np.exp(-((np.hypot(X - cx + r * 0.35, Y - cy + r * 0.4)) / (r * 0.22)) ** 2)
    base = base + hl[..., None] * 0.7
    blend(img, win, cov(d), base)
    if lit:
        g = np.exp(-(np.hypot(X - cx, Y - cy) / (r * 2.2)) ** 2)
        screen_blend(img, win, g * 0.5, AMBER)


def toggle_switch(img, cx, cy, s):
    win = win_around(img.shape, cx, cy, s * 1.4, s * 1.8)
    X, Y = win.X, win.Y
    nut = sd_circle(X, Y, cx, cy, s * 0.55)
    shadow_m = blur(cov(sd_circle(X, Y, cx + s * 0.1, cy + s * 0.2, s * 0.6)), s * 0.15)
    multiply(img, win, 1 - 0.5 * shadow_m)
    blend(img, win, cov(nut), shade(bevel_profile(nut, s * 0.2) * s * 0.2, hexc(0xb8c0c8), amb=0.3, diff=0.8, spec=1.0, shin=25))
    bat = sd_segment(X, Y, cx, cy, cx, cy - s * 1.2, s * 0.17)
    hgt = np.sqrt(np.clip(-bat / (s * 0.17), 0, 1)) * s * 0.2
    batshadow = blur(cov(sd_segment(X, Y, cx + s * 0.2, cy + s * 0.1, cx + s * 0.35, cy - s * 0.9, s * 0.17)), s * 0.12)
    multiply(img, win, 1 - 0.45 * batshadow)
    blend(img, win, cov(bat), shade(hgt, hexc(0xc8d0d8), amb=0.35, diff=0.7, spec=1.2, shin=40))


def corner_protector(img, cx, cy, s, fx, fy):
    """Metal corner cap; fx, fy = +-1 tell which corner (outward directions)."""
    win = win_around(img.shape, cx, cy, s, s)
    X, Y = win.X, win.Y
    d = sd_rrect(X, Y, cx, cy, s * 0.5, s * 0.5, s * 0.3)
    shadow_m = blur(cov(sd_rrect(X, Y, cx, cy + s * 0.06, s * 0.5, s * 0.5, s * 0.3)), s * 0.06)
    multiply(img, win, 1 - 0.5 * shadow_m)
    hgt = np.sqrt(np.clip(-d / (s * 0.5), 0, 1)) * s * 0.25
    blend(img, win, cov(d), shade(hgt, hexc(0x2b3038), amb=0.4, diff=0.75, spec=0.9, shin=30))
    screw(img, cx + fx * s * 0.05, cy + fy * s * 0.05, s * 0.09)


def render_amp(lit):
    rng = rng_for("amp")
    F = AMP
    W, H = 3200, 1328
    img = backdrop(W, H, rng, F.x(1530), F.y(520), 2000, 760, haze=0.07)
    hx, hy, hhw, hhh = art_box(F, AMP_HEAD)

    # Cabinet below the head.
    cab = (380, 1026, 2680, 1700)
    cx, cy, chw, chh = art_box(F, cab)
    shadow(img, lambda X, Y: sd_rrect(X, Y, cx, cy, chw, chh, 30), cx - chw, cy - chh, cx + chw, cy + chh, 0, 20, 30, 0.7)
    bevel_box(img, rng, cx, cy, chw, chh, F.l(34), hexc(0x14181e), F.l(22), "leather", 0.6, amb=0.55, diff=0.55, spec=0.22, slope=4)
    gx0, gy0, gx1, gy1 = F.x(cab[0] + 58), F.y(cab[1] + 58), F.x(cab[2] - 58), F.y(cab[3])
    gwin = Win(img.shape, gx0, gy0, gx1, gy1)
    X, Y = gwin.X, gwin.Y
    weave = 0.70 + 0.30 * (np.sin(X * 1.9) * np.sin(Y * 1.9)) ** 2
    weave *= 1.0 + 0.08 * noise(rng, *X.shape, 1.0)
    cloth = hexc(0x1b2129)[None, None, :] * weave[..., None]
    for sx in (F.x(1000), F.x(2060)):
        ring = np.hypot(X - sx, Y - F.y(1390)) / F.l(330)
        cloth *= (1.0 - 0.35 * np.exp(-((ring - 0.9) / 0.12) ** 2) - 0.15 * np.clip(1 - ring, 0, 1))[..., None]
    blend(img, gwin, np.ones_like(X), cloth)
    d_in = np.minimum.reduce([X - gx0, gx1 - X, Y - gy0])
    multiply(img, gwin, 1.0 - 0.6 * np.exp(-d_in / 10.0))
    piping = lambda X, Y: np.abs(sd_rrect(X, Y, (gx0 + gx1) / 2, (gy0 + gy1) / 2 + 40, (gx1 - gx0) / 2 + 6, (gy1 - gy0) / 2 + 46, 10)) - 1.6
    pw = Win(img.shape, gx0 - 10, gy0 - 10, gx1 + 10, gy1)
    blend(img, pw, cov(piping(pw.X, pw.Y)) * 0.9, hexc(0x8d96a0))

    # A small metal logo badge on the grille cloth.
    lm = mask_image(96, 88, lambda X, Y: logo_mask(X * 512 / 96, Y * 470 / 88), S=2)
    lbx, lby = int(F.x(2460)), int(F.y(1110))
    lwin = Win(img.shape, lbx, lby, lbx + 96, lby + 88)
    multiply(img, lwin, 1.0 - 0.6 * blur(np.roll(np.roll(lm, 3, 0), 2, 1), 2.0))
    badge = hexc(0x9aa5b0)[None, None, :] * (1.05 - 0.5 * np.linspace(0, 1, 88, dtype=np.float32)[:, None, None])
    blend(img, lwin, lm, badge)

    # Head.
    shadow(img, lambda X, Y: sd_rrect(X, Y, hx, hy, hhw, hhh, 30), hx - hhw, hy - hhh, hx + hhw, hy + hhh, 0, 26, 26, 0.8)
    # Handle on top.
    strap = lambda X, Y: sd_rrect(X, Y, F.x(1530), F.y(378), F.l(190), F.l(20), F.l(18))
    sw = Win(img.shape, F.x(1300), F.y(340), F.x(1760), F.y(410))
    blend(img, sw, cov(strap(sw.X, sw.Y)), shade(bevel_profile(strap(sw.X, sw.Y), 12) * 5 + leather(rng, *sw.X.shape) * 0.5, hexc(0x1a1d22), amb=0.5, diff=0.6, spec=0.3, slope=1))
    for ex in (1330, 1730):
        cap = lambda X, Y, ex=ex: sd_rrect(X, Y, F.x(ex), F.y(386), F.l(34), F.l(16), F.l(8))
        blend(img, sw, cov(cap(sw.X, sw.Y)), shade(bevel_profile(cap(sw.X, sw.Y), 10) * 6, hexc(0x3a4049), amb=0.45, diff=0.7, spec=0.6, shin=24, slope=1))
    bevel_box(img, rng, hx, hy, hhw, hhh, F.l(34), hexc(0x151a20), F.l(26), "leather", 0.55, amb=0.55, diff=0.6, spec=0.25, slope=4)
    # Cyan rim light from behind along the top edge.
    rim = Win(img.shape, hx - hhw, hy - hhh - 4, hx + hhw, hy - hhh + 12)
    add_light(img, rim, 0.16 * np.exp(-((rim.Y - (hy - hhh + 2)) / 3.0) ** 2) * np.clip(1 - np.abs(rim.X - hx) / hhw, 0, 1) ** 0.5, ACCENT)
    for fx in (-1, 1):
        for fy in (-1, 1):
            corner_protector(img, hx + fx * (hhw - F.l(24)), hy + fy * (hhh - F.l(24)), F.l(60), fx, fy)

    # Valve window: a recessed chassis behind glass.
    wx, wy, whw, whh = art_box(F, AMP_WINDOW)
    ww = Win(img.shape, wx - whw - 8, wy - whh - 8, wx + whw + 8, wy + whh + 8)
    dw = sd_rrect(ww.X, ww.Y, wx, wy, whw, whh, F.l(14))
    torus_ring(img, ww, dw + 1.0, 7.0, hexc(0x545d67), spec=0.8)
    inner = Win(img.shape, wx - whw, wy - whh, wx + whw, wy + whh)
    di = sd_rrect(inner.X, inner.Y, wx, wy, whw - 5, whh - 5, F.l(10))
    tt = (inner.Y - (wy - whh)) / (2 * whh)
    chassis = hexc(0x0e1217)[None, None, :] * (0.7 + 0.5 * tt)[..., None]
    chassis = chassis * brushed(rng, *tt.shape, 80, 0.05)[..., None]
    perf = (np.sin(inner.X * 0.55) * np.sin(inner.Y * 0.55)) > 0.75
    chassis = np.where(perf[..., None] & (tt < 0.7)[..., None], chassis * 0.55, chassis)
    blend(img, inner, cov(di), chassis)
    # Inner shadow under the top edge of the window.
    multiply(img, inner, 1.0 - 0.75 * np.exp(-np.clip(inner.Y - (wy - whh), 0, None) / 22.0) * cov(di))

    # Logo badge between the valves.
    bx, by = F.p(*AMP_LOGO)
    br = F.l(94)
    shadow(img, lambda X, Y: sd_circle(X, Y, bx, by, br), bx - br, by - br, bx + br, by + br, 0, 8, 10, 0.7)
    bwin = win_around(img.shape, bx, by, br + 4, br + 4)
    dbz = sd_circle(bwin.X, bwin.Y, bx, by, br)
    blend(img, bwin, cov(dbz), hexc(0x0b0e12))
    torus_ring(img, bwin, dbz + F.l(6), F.l(11), hexc(0x6a737d), spec=0.9)
    dgl = sd_circle(bwin.X, bwin.Y, bx, by, br - F.l(10))
    glass_t = np.clip((bwin.Y - (by - br)) / (2 * br), 0, 1)
    glass_col = hexc(0x05070a)[None, None, :] + (0.05 * (1 - glass_t))[..., None] * ACCENT
    blend(img, bwin, cov(dgl), glass_col)
    sheen = np.clip(1 - np.abs((bwin.X - bx) + (bwin.Y - by) * 0.9 + br * 0.35) / (br * 0.22), 0, 1) ** 2 * cov(dgl)
    add_light(img, bwin, 0.05 * sheen, WHITE)
    engrave(img, "THREE CHANNEL", F.x(1532), F.y(650), "Medium", F.l(13), hexc(0x9aa6b2), 0.4, alpha=0.5)
    engrave(img, "VALVE  HEAD", F.x(1532), F.y(676), "Medium", F.l(13), hexc(0x9aa6b2), 0.4, alpha=0.5)

    # Valves.
    for vx in AMP_SMALL_VALVES:
        valve(img, rng, F.x(vx), F.y(648), F.l(40), F.l(104), lit, False)
    for vx in AMP_LARGE_VALVES:
        valve(img, rng, F.x(vx), F.y(626), F.l(62), F.l(136), lit, True)
    if lit:
        for vx, vy, rx, ry in [(v, 650, 120, 170) for v in AMP_SMALL_VALVES] + [(v, 630, 170, 210) for v in AMP_LARGE_VALVES]:
            radial_light(img, F.x(vx), F.y(vy), F.l(rx), F.l(ry), AMBER, 0.16, 1.6)
        radial_light(img, wx, F.y(760), whw * 1.05, F.l(120), AMBER, 0.10, 1.4)

    # Glass front of the window: a faint diagonal reflection.
    refl = np.clip(1 - np.abs((inner.X - wx * 0.6) * 0.35 + (inner.Y - wy)) / F.l(90), 0, 1) ** 2
    add_light(img, inner, 0.025 * refl * cov(di), hexc(0xcfe6ff))

    # Control panel.
    px, py, phw, phh = art_box(F, AMP_PANEL)
    shadow(img, lambda X, Y: sd_rrect(X, Y, px, py, phw, phh, 10), px - phw, py - phh, px + phw, py + phh, 0, 6, 8, 0.7)
    bevel_box(img, rng, px, py, phw, phh, F.l(12), hexc(0x1d232b), F.l(9), "brushed", 0.06, amb=0.55, diff=0.55, spec=0.5, shin=30, slope=6)
    tl = Win(img.shape, px - phw, py - phh, px + phw, py + phh)
    add_light(img, tl, 0.05 * np.exp(-(tl.Y - (py - phh)) / 40.0) * cov(sd_rrect(tl.X, tl.Y, px, py, phw, phh, 10)), hexc(0xbcd4e8))
    for kx in AMP_KNOBS_X:
        knob_socket(img, F.x(kx), F.y(AMP_KNOB_Y), F.l(60))
    # Channel selector inset (the editor draws its LEDs and names).
    sx, sy, shw, shh = art_box(F, AMP_CHANNEL)
    sw2 = Win(img.shape, sx - shw - 6, sy - shh - 6, sx + shw + 6, sy + shh + 6)
    ds = sd_rrect(sw2.X, sw2.Y, sx, sy + 4, shw - 6, shh - 10, F.l(10))
    blend(img, sw2, cov(ds - 2.5), hexc(0x3a424c) * 0.8)
    blend(img, sw2, cov(ds), hexc(0x07090c))
    multiply(img, sw2, 1.0 - 0.6 * cov(ds) * np.exp(-np.clip(sw2.Y - (sy - shh + 14), 0, None) / 12.0))
    # Power section.
    jewel(img, F.x(560), F.y(872), F.l(24), lit)
    toggle_switch(img, F.x(690), F.y(880), F.l(26))
    toggle_switch(img, F.x(810), F.y(880), F.l(26))
    engrave(img, "POWER", F.x(690), F.y(952), "SemiBold", F.l(15), hexc(0xaab4be), 0.35, alpha=0.8)
    engrave(img, "STANDBY", F.x(810), F.y(952), "SemiBold", F.l(15), hexc(0xaab4be), 0.35, alpha=0.8)
    for sx_, sy_ in ((478, 808), (478, 968), (2582, 808), (2582, 968)):
        screw(img, F.x(sx_), F.y(sy_), F.l(9))

    if not lit:
        # Unlit the whole scene sits lower; the warm light is gone.
        img *= 0.86
    vignette(img, 0.5)
    grain(img, rng_for("amp-grain"), 0.010)
    return img


def amp_aura():
    """Glow mask at half size: valves strongest, the window and the panel top softly."""
    F = AMP
    W, H = 1600, 664
    m = np.zeros((H, W), np.float32)
    full = Win(m.shape, 0, 0, W, H)
    X, Y = full.X * 2, full.Y * 2
    for vx in AMP_SMALL_VALVES:
        m = np.maximum(m, np.exp(-(((X - F.x(vx)) / F.l(70)) ** 2 + ((Y - F.y(650)) / F.l(140)) ** 2)))
    for vx in AMP_LARGE_VALVES:
        m = np.maximum(m, 0.9 * np.exp(-(((X - F.x(vx)) / F.l(105)) ** 2 + ((Y - F.y(630)) / F.l(170)) ** 2)))
    wx, wy, whw, whh = art_box(F, AMP_WINDOW)
    win_m = cov(sd_rrect(X, Y, wx, wy, whw, whh, 20) / 2.0)
    m = np.maximum(m, 0.3 * win_m)
    m = blur(m, 10)
    m += 0.12 * blur(win_m, 60)
    return np.clip(m, 0, 1)


# ------------------------------------------------------------------------------------------
# Knobs, reel and fader cap: transparent PNGs, drawn 2x and reduced for clean edges.

def polar(n):
    c = (n - 1) / 2.0
    ys, xs = np.mgrid[0:n, 0:n].astype(np.float32)
    X, Y = xs - c, ys - c
    r = np.hypot(X, Y)
    th = np.arctan2(X, -Y)                     # clockwise from straight up
    return X, Y, r, th


def downsample(rgb, alpha, factor):
    """Box-reduce premultiplied colour and alpha."""
    h, w = alpha.shape
    a = alpha.reshape(h // factor, factor, w // factor, factor).mean(axis=(1, 3))
    pm = (rgb * alpha[..., None]).reshape(h // factor, factor, w // factor, factor, 3).mean(axis=(1, 3))
    rgb_out = pm / np.maximum(a, 1e-6)[..., None]
    return rgb_out, a


def knurl_skirt(r, th, r_in, r_out, ridges, base, rng):
    """Height and colour of a knurled knob skirt between r_in and r_out."""
    t = np.clip((r - r_in) / (r_out - r_in), 0, 1)
    dome = np.sqrt(np.clip(1.0 - t ** 2, 0, 1))
    ridge = 0.5 + 0.5 * np.cos(th * ridges)
    return dome * (r_out - r_in) * 0.55 + ridge * (r_out - r_in) * 0.05 * (t < 0.97)


def make_dial(n=384):
    """The amp knob, turned as a whole: black knurled skirt, spun satin cap, cream pointer line."""
    rng = rng_for("dial")
    S = 2
    N = n * S
    X, Y, r, th = polar(N)
    R = 0.45 * N
    rc = 0.70 * R
    hgt = np.where(r < rc, R * 0.42 + (rc - r) * 0.02, knurl_skirt(r, th, rc, R, 60, None, rng))
    col = np.zeros((N, N, 3), np.float32)
    col[:] = hexc(0x15181d)
    spun = 1.0 + 0.05 * np.interp(r, np.arange(0, N, dtype=np.float32), rng.standard_normal(N).astype(np.float32))
    cap_col = hexc(0x2a2f36) * spun[..., None]
    col = np.where((r < rc)[..., None], cap_col, col)
    lit = shade(hgt, col, amb=0.55, diff=0.5, spec=0.10, shin=40, light=np.array([-0.2, -0.35, 0.92], np.float32) / np.linalg.norm([-0.2, -0.35, 0.92]))
    # Spun-metal sheen: soft anisotropic bands on the cap.
    sheen = (0.5 + 0.5 * np.cos(2 * (th + 0.6))) ** 6 * np.clip(1 - r / rc, 0, 1) ** 0.3
    lit += (0.10 * sheen * (r < rc))[..., None]
    # Chamfer ring between cap and skirt.
    ring = np.exp(-((r - rc) / (0.018 * R)) ** 2)
    lit += (0.35 * ring)[..., None] * hexc(0xc9d3dc)
    # Pointer: an inlaid cream line from near the centre to the rim.
    ptr = sd_segment(X, Y, 0, -0.28 * R, 0, -0.96 * R, 0.035 * R)
    pc = cov(ptr, S * 1.0)
    pshadow = cov(sd_segment(X, Y, 0, -0.28 * R + 2 * S, 0, -0.96 * R + 2 * S, 0.045 * R), S * 2.0)
    lit *= (1.0 - 0.5 * pshadow)[..., None]
    lit = lit * (1 - pc[..., None]) + pc[..., None] * hexc(0xf1efe6)
    alpha = cov(r - R, S * 1.0)
    rgb, a = downsample(lit, alpha, S)
    return rgb, a


LED_ANGLES = [0.0, 12.8, 23.5, 35.2, 47.0, 57.5, 68.5, 79.2, 89.2, 99.8, 110.2, 120.5, 130.0, -130.2, -121.0,
              -110.8, -100.2, -89.8, -79.8, -69.0, -58.0, -47.0, -35.5, -23.5, -12.5]


def make_led_dial_base(n=400):
    """Fixed body of the LED dial: a dark bezel with 25 unlit LED lenses around a lit knob."""
    S = 2
    N = n * S
    X, Y, r, th = polar(N)
    R = N / 2.0
    rng = rng_for("dial2")
    bez_out, bez_in = 0.985 * R, 0.80 * R
    # Bezel: a matte black ring, slightly domed.
    tb = np.clip((r - bez_in) / (bez_out - bez_in), 0, 1)
    hb = np.sin(tb * np.pi) * 0.06 * R
    col = np.zeros((N, N, 3), np.float32)
    col[:] = hexc(0x0e1115)
    col *= (1.0 + 0.04 * noise(rng, N, N, 1.0))[..., None]
    # Knob: skirt and cap.
    k_out, k_cap = 0.74 * R, 0.54 * R
    hk = np.where(r < k_cap, 0.40 * R + (k_cap - r) * 0.02, knurl_skirt(r, th, k_cap, k_out, 44, None, rng))
    hgt = np.where(r < k_out, hk + 0.08 * R, hb)
    kcol = np.where((r < k_cap)[..., None], hexc(0x343a42)[None, None, :] * np.ones_like(col), hexc(0x14171b)[None, None, :] * np.ones_like(col))
    col = np.where((r < k_out)[..., None], kcol, col)
    lit = shade(hgt, col, amb=0.5, diff=0.6, spec=0.45, shin=24)
    # Gap between knob and bezel: a dark channel with an occlusion shadow.
    gap = np.exp(-((r - k_out * 1.02) / (0.03 * R)) ** 2)
    lit *= (1.0 - 0.7 * gap)[..., None]
    # Cap: brushed radial sheen and a chamfer.
    sheen = (0.5 + 0.5 * np.cos(2 * (th + 0.75))) ** 5 * (r < k_cap)
    lit += (0.10 * sheen)[..., None]
    lit += (0.32 * np.exp(-((r - k_cap) / (0.012 * R)) ** 2))[..., None] * hexc(0xc9d3dc) * np.clip(0.5 - 0.5 * np.cos(th + 0.6), 0.25, 1)[..., None]
    # Outer rim of the bezel catches the light at the top-left.
    rim = np.exp(-((r - bez_out + 0.01 * R) / (0.01 * R)) ** 2) * (0.35 + 0.65 * np.clip(np.cos(th + 0.6), 0, 1))
    lit += (0.35 * rim)[..., None] * hexc(0x9fb2c2)
    # LED lenses at the painted angles, between 0.8825 and 0.9325 of the radius.
    lens = np.full((N, N), 1e9, np.float32)
    for deg in LED_ANGLES:
        a = np.radians(deg)
        sx, sy = np.sin(a), -np.cos(a)
        lens = np.minimum(lens, sd_segment(X, Y, sx * 0.876 * R, sy * 0.876 * R, sx * 0.939 * R, sy * 0.939 * R, 0.017 * R))
    lc = cov(lens, S)
    well = cov(lens - 0.01 * R, S * 2)
    lit *= (1.0 - 0.6 * well)[..., None]
    lens_col = hexc(0x16323f) * (0.8 + 0.5 * np.clip(-lens / (0.017 * R), 0, 1))[..., None]
    lit = lit * (1 - lc[..., None]) + lc[..., None] * lens_col
    alpha = cov(r - bez_out, S)
    return downsample(lit, alpha, S)


def make_led_dial_pointer(n=400):
    """Turning part of the LED dial: a bright line on the cap with a hint of shadow."""
    S = 2
    N = n * S
    X, Y, r, th = polar(N)
    R = N / 2.0
    line = sd_segment(X, Y, 0, -0.16 * R, 0, -0.50 * R, 0.022 * R)
    sh = cov(sd_segment(X, Y, 0.01 * R, -0.15 * R, 0.01 * R, -0.49 * R, 0.03 * R), S * 3)
    a_line = cov(line, S)
    alpha = np.maximum(a_line, 0.45 * sh)
    rgb = np.zeros((N, N, 3), np.float32)
    rgb[:] = hexc(0xf4f7fa)
    rgb = np.where((a_line > 0)[..., None], rgb, np.zeros_like(rgb))
    # The rim end of the skirt carries a short marker too.
    tick = sd_segment(X, Y, 0, -0.60 * R, 0, -0.71 * R, 0.016 * R)
    a_tick = cov(tick, S) * 0.85
    alpha = np.maximum(alpha, a_tick)
    rgb = np.where((a_tick > a_line)[..., None], hexc(0xd8e2ea)[None, None, :] * np.ones_like(rgb), rgb)
    return downsample(rgb, alpha, S)


FRONT_LIGHT = np.array([0, 0, 1], np.float32)


def shade_even(height, base, amb, diff, spec, shin, slope=1.0):
    """shade() with the light straight from the front, as bright on a flat face as the key light:
    slopes darken alike in every direction, so the result can turn without its light turning."""
    hv = LIGHT_DIR + FRONT_LIGHT
    hv /= np.linalg.norm(hv)
    return shade(height, base, amb, diff * LIGHT_DIR[2], spec * hv[2] ** shin, shin, light=FRONT_LIGHT, slope=slope)


REEL_RIM_EVEN = 0.4  # the share of the rim bead's shine that goes all the way round


def reel_geometry(n, S):
    N = n * S
    X, Y, r, th = polar(N)
    R = 0.49 * N
    return X, Y, r, th, R, 0.80 * R, 0.20 * R


def reel_flange_height(r, R):
    return np.where(r < R, 0.02 * R, 0) + 0.02 * R * np.clip((r - 0.9 * R) / (0.08 * R), 0, 1)


def reel_hub_height(r, hub):
    return np.sqrt(np.clip(1 - (r / hub) ** 2, 0, 1)) * hub * 0.4


def reel_rim_bead(r, R):
    return (0.45 * np.exp(-((r - 0.965 * R) / (0.012 * R)) ** 2))[..., None] * hexc(0xd4dde6)


def make_reel(n=512):
    """A metal tape reel with three windows onto the tape pack; turned by the page. Lit evenly
    from the front, so it may turn to any angle: reel_light.png, drawn over it unturned, brings
    the key light."""
    rng = rng_for("reel")
    S = 2
    X, Y, r, th, R, pack, hub = reel_geometry(n, S)
    N = n * S
    # Tape pack (seen through the windows): dark brown with fine wound rings.
    rings = 1.0 + 0.06 * np.interp(r, np.arange(0, N, dtype=np.float32), rng.standard_normal(N).astype(np.float32))
    tape = hexc(0x2a1f18) * rings[..., None]
    tape = shade(np.zeros_like(r), tape, amb=0.9, diff=0.2, spec=0.0)
    # Flange: anodised dark aluminium, three windows.
    win_mask = np.zeros_like(r)
    for k in range(3):
        c = k * 2 * np.pi / 3
        dth = np.angle(np.exp(1j * (th - c)))
        half = np.radians(44)
        inner, outer = 0.34 * R, 0.86 * R
        d_ang = (np.abs(dth) - half) * r
        d_rad = np.maximum(inner - r, r - outer)
        d = np.maximum(d_ang, d_rad)
        win_mask = np.maximum(win_mask, cov(d + 0.04 * R, S * 2))  # rounded by the blur below
    win_mask = blur(win_mask, 0.035 * R)
    win_mask = np.clip((win_mask - 0.5) * 4 + 0.5, 0, 1)
    flange_h = reel_flange_height(r, R) - 0.02 * R * blur(win_mask, 0.01 * R)
    flange = hexc(0x48515b) * (1.0 + 0.04 * noise(rng, N, N, 1.0, 1.0, 1.0))[..., None]
    flange = shade_even(flange_h, flange, amb=0.5, diff=0.6, spec=0.6, shin=20, slope=3.0)
    flange += REEL_RIM_EVEN * reel_rim_bead(r, R)
    # Hub with three drive keys.
    hub_d = r - hub
    hub_col = shade_even(reel_hub_height(r, hub), hexc(0x2b3036), amb=0.45, diff=0.6, spec=0.8, shin=30)
    keys = np.full_like(r, 1e9)
    for k in range(3):
        a = k * 2 * np.pi / 3
        keys = np.minimum(keys, sd_segment(X, Y, np.sin(a) * 0.05 * R, -np.cos(a) * 0.05 * R, np.sin(a) * 0.13 * R, -np.cos(a) * 0.13 * R, 0.022 * R))
    spindle = r - 0.07 * R
    hub_col = np.where((cov(spindle, S) > 0.5)[..., None], hexc(0x07090b)[None, None, :] * np.ones_like(hub_col), hub_col)
    hub_col = hub_col * (1 - cov(keys, S)[..., None] * 0.8)
    hub_col += (0.5 * np.exp(-((r - hub) / (0.012 * R)) ** 2))[..., None] * hexc(0xc8d2dc)
    out = np.where((win_mask > 0.5)[..., None], tape, flange)
    out = np.where((hub_d < 0)[..., None], hub_col, out)
    a_body = cov(r - R, S)
    # Inside a window but outside the tape pack there is nothing: the well shows through.
    a_hole = win_mask * cov(pack - r, S)
    alpha = a_body * (1 - a_hole)
    # Soft occlusion of the tape under the flange edges.
    occl = blur((1 - win_mask).astype(np.float32), 0.02 * R)
    out *= (1.0 - 0.5 * occl * win_mask)[..., None]
    return downsample(out, alpha, S)


def make_reel_light(n=512):
    """What the key light adds to an evenly lit reel, as a white (brighter) or black (darker) veil
    that stays put while the reel turns under it: worked out on the reel's round parts (flange
    with its spun sheen and rim bead, hub dome), which look the same at every angle."""
    S = 2
    X, Y, r, th, R, pack, hub = reel_geometry(n, S)
    flange_h, hub_h = reel_flange_height(r, R), reel_hub_height(r, hub)
    flange_col, hub_col = hexc(0x48515b), hexc(0x2b3036)
    inside_hub = (r < hub)[..., None]

    lit_flange = shade(flange_h, flange_col, amb=0.5, diff=0.6, spec=0.6, shin=20, slope=3.0)
    lit_flange += (0.12 * (0.5 + 0.5 * np.cos(2 * (th + 0.6))) ** 4)[..., None]
    lit_flange += reel_rim_bead(r, R) * np.clip(0.4 + 0.6 * np.cos(th + 0.6), 0.2, 1)[..., None]
    lit = np.where(inside_hub, shade(hub_h, hub_col, amb=0.45, diff=0.6, spec=0.8, shin=30), lit_flange)

    even_flange = shade_even(flange_h, flange_col, amb=0.5, diff=0.6, spec=0.6, shin=20, slope=3.0)
    even_flange += REEL_RIM_EVEN * reel_rim_bead(r, R)
    even = np.where(inside_hub, shade_even(hub_h, hub_col, amb=0.45, diff=0.6, spec=0.8, shin=30), even_flange)

    # Over a base b, white at alpha h gives b + h (1 - b) and black at alpha s gives b (1 - s).
    lit_v, even_v = np.clip(lit.mean(axis=-1), 0, 1), np.clip(even.mean(axis=-1), 1e-3, 1)
    d = lit_v - even_v
    brighter = np.clip(d, 0, None) / np.maximum(1.0 - even_v, 1e-3)
    darker = np.clip(-d, 0, None) / even_v
    alpha = np.clip(brighter + darker - brighter * darker, 0, 1)
    white = np.clip(brighter / np.maximum(alpha, 1e-6), 0, 1)
    rgb = np.repeat(white[..., None], 3, axis=-1)
    return downsample(rgb, alpha * cov(r - R, S), S)


def make_fader_cap(w=200, h=273):
    """Console fader cap seen from the front: dark grip with ridges, a bright centre line."""
    rng = rng_for("fader")
    S = 2
    W, H = w * S, h * S
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32) + 0.5
    cx, cy = W / 2, H / 2
    hw, hh = W * 0.43, H * 0.46
    d = sd_rrect(xs, ys, cx, cy, hw, hh, W * 0.09)
    v = (ys - cy) / hh                                    # -1 top .. 1 bottom
    # Concave grip: two slopes meeting at the centre line, with ridges.
    profile = np.abs(v) * 0.55 * hh * 0.2
    ridges = 0.5 + 0.5 * np.cos(v * np.pi * 9.0)
    hgt = bevel_profile(d, 0.12 * W) * 0.08 * W + profile + ridges * 0.012 * W * (np.abs(v) > 0.18)
    col = np.zeros((H, W, 3), np.float32)
    col[:] = hexc(0x22272e)
    col *= brushed(rng, H, W, 30.0, 0.05)[..., None]
    lit = shade(hgt, col, amb=0.45, diff=0.65, spec=0.5, shin=22, slope=1.0)
    top_face = np.exp(-((ys - (cy - hh)) / (0.05 * H)) ** 2)
    lit += (0.10 * top_face)[..., None]
    line = cov(np.abs(ys - cy) - 0.012 * H, S)
    lit = lit * (1 - line[..., None]) + line[..., None] * hexc(0xeaf6ff)
    lit += (0.25 * np.exp(-((ys - cy) / (0.03 * H)) ** 2) * cov(d, S))[..., None] * ACCENT
    alpha = cov(d, S)
    return downsample(lit, alpha, S)


# ------------------------------------------------------------------------------------------
# Logo and tab icons: white shapes whose alpha is all that counts (the editor tints them).

def stroke_poly(X, Y, pts, r):
    d = np.full_like(X, 1e9)
    for (ax, ay), (bx, by) in zip(pts[:-1], pts[1:]):
        d = np.minimum(d, sd_segment(X, Y, ax, ay, bx, by, r))
    return d


def mask_image(w, h, fn, S=4):
    ys, xs = np.mgrid[0:h * S, 0:w * S].astype(np.float32)
    X = (xs + 0.5) / S
    Y = (ys + 0.5) / S
    m = np.clip(fn(X, Y), 0, 1)
    return m.reshape(h, S, w, S).mean(axis=(1, 3))


def logo_mask(X, Y):
    """A peak over a mountain lake: two ridges, the water line and its ripples."""
    hard = lambda d: (d < 0).astype(np.float32)
    peak = stroke_poly(X, Y, [(44, 292), (190, 92), (262, 190), (330, 118), (468, 292)], 30)
    water = sd_segment(X, Y, 30, 352, 482, 352, 20)
    r1 = sd_segment(X, Y, 112, 404, 400, 404, 15)
    r2 = sd_segment(X, Y, 190, 448, 322, 448, 13)
    snow = sd_segment(X, Y, 190, 92, 190, 92, 0)  # keeps the apex crisp through the union
    d = np.minimum.reduce([peak, water, r1, r2, snow + 1e9])
    return hard(d)


def icon_mask(name):
    def fn(X, Y):
        hard = lambda d: (d < 0).astype(np.float32)
        ring = lambda d, w: hard(np.abs(d) - w)
        if name == "pre":
            body = ring(sd_rrect(X, Y, 128, 128, 62, 92, 20), 7)
            knob = ring(sd_circle(X, Y, 128, 84, 22), 6)
            led = hard(sd_circle(X, Y, 128, 130, 7))
            sw = hard(sd_circle(X, Y, 128, 176, 19))
            return np.maximum.reduce([body, knob, led, sw])
        if name == "amp":
            body = ring(sd_rrect(X, Y, 128, 134, 100, 66, 16), 7)
            handle = ring(sd_rrect(X, Y, 128, 62, 30, 12, 8), 6) * (Y < 68)
            band = hard(sd_segment(X, Y, 52, 116, 204, 116, 5))
            knobs = np.maximum.reduce([hard(sd_circle(X, Y, x, 160, 10)) for x in (70, 109, 148, 187)])
            return np.maximum.reduce([body, handle, band, knobs])
        if name == "cab":
            body = ring(sd_rrect(X, Y, 128, 128, 86, 94, 14), 7)
            spk = np.maximum.reduce([ring(sd_circle(X, Y, x, y, 29), 6) for x in (94, 162) for y in (90, 166)])
            caps = np.maximum.reduce([hard(sd_circle(X, Y, x, y, 8)) for x in (94, 162) for y in (90, 166)])
            return np.maximum.reduce([body, spk, caps])
        if name == "post":
            reels = np.maximum.reduce([ring(sd_circle(X, Y, x, 104, 42), 7) for x in (72, 184)])
            hubs = np.maximum.reduce([hard(sd_circle(X, Y, x, 104, 11)) for x in (72, 184)])
            tape = hard(stroke_poly(X, Y, [(44, 134), (98, 204), (158, 204), (212, 134)], 6))
            head = hard(sd_rrect(X, Y, 128, 214, 20, 10, 4))
            return np.maximum.reduce([reels, hubs, tape, head])
        if name == "eq":
            out = np.zeros_like(X)
            for x, cy in ((56, 150), (104, 86), (152, 122), (200, 70)):
                track = hard(sd_segment(X, Y, x, 38, x, 218, 5))
                cap = hard(sd_rrect(X, Y, x, cy, 20, 12, 5))
                out = np.maximum.reduce([out, track, cap])
            return out
        raise ValueError(name)
    return mask_image(256, 256, fn)


# ------------------------------------------------------------------------------------------
# Pedalboard pages (PRE-FX and POST-FX): units seen from above on a dark board.

def board(w, h, rng):
    """Velcro-covered pedalboard: fine fibrous texture, a cool light from the top."""
    img = np.empty((h, w, 3), np.float32)
    t = (np.arange(h, dtype=np.float32) + 0.5) / h
    img[:] = (hexc(0x10151c)[None, :] * (1 - t[:, None]) + hexc(0x07090c)[None, :] * t[:, None])[:, None, :]
    fib = noise(rng, h, w, 0.7) * 0.5 + noise(rng, h, w, 2.5) * 0.5
    img *= (1.0 + 0.09 * fib)[..., None]
    img *= (1.0 + 0.06 * noise(rng, h, w, 60.0))[..., None]
    return img


def board_rails(img, rng, top, bottom):
    """Brushed-metal rails along the board's top and bottom edges, top and bottom pixels deep."""
    H, W = img.shape[:2]
    for y0, y1 in ((0, top), (H - bottom, H)):
        rail = Win(img.shape, 0, y0, W, y1)
        t = (rail.Y - y0) / (y1 - y0)
        rc = hexc(0x262c34)[None, None, :] * (0.6 + 0.6 * np.exp(-((t - 0.3) / 0.2) ** 2))[..., None]
        rc *= brushed(rng, *t.shape, 120, 0.05)[..., None]
        blend(img, rail, np.ones_like(t), rc)


def cable(img, pts, r, color=hexc(0x0f1114), sigma_shadow=10.0):
    """A rubber cable along a polyline (already smooth), with a shadow and a highlight."""
    pts = np.asarray(pts, np.float32)
    x0, y0 = pts.min(axis=0) - r * 6 - 30
    x1, y1 = pts.max(axis=0) + r * 6 + 30
    win = Win(img.shape, x0, y0, x1, y1)
    if win.empty:
        return
    d = stroke_poly(win.X, win.Y, [tuple(p) for p in pts], r)
    dsh = stroke_poly(win.X - r * 0.3, win.Y - r * 0.8, [tuple(p) for p in pts], r)
    multiply(img, win, 1.0 - 0.6 * blur(cov(dsh), sigma_shadow))
    hgt = np.sqrt(np.clip(-d / r, 0, 1)) * r
    blend(img, win, cov(d), shade(hgt, color, amb=0.6, diff=0.6, spec=0.18, shin=10, slope=1.0))


def bezier(p0, p1, p2, p3, n=80):
    t = np.linspace(0, 1, n)[:, None]
    p0, p1, p2, p3 = (np.asarray(p, np.float32) for p in (p0, p1, p2, p3))
    return (1 - t) ** 3 * p0 + 3 * (1 - t) ** 2 * t * p1 + 3 * (1 - t) * t * t * p2 + t ** 3 * p3


def jack(img, cx, cy, s, side):
    """A jack plug in the side of an enclosure at (cx, cy) (side = -1 left, +1 right).
    Returns where its cable leaves the plug's boot."""
    win = win_around(img.shape, cx + side * s * 3.0, cy, s * 4.2, s * 2.4)
    X, Y = win.X, win.Y
    nut_c = cx + side * s * 0.45
    barrel_c = cx + side * s * 1.6
    boot_c = cx + side * s * 3.6
    parts = [
        (sd_rrect(X, Y, nut_c, cy, s * 0.5, s * 0.85, s * 0.15), hexc(0x9aa3ac), 0.9),
        (sd_rrect(X, Y, barrel_c, cy, s * 0.75, s * 0.55, s * 0.2), hexc(0xb8c0c8), 1.2),
        (sd_rrect(X, Y, boot_c, cy, s * 1.4, s * 0.72, s * 0.45), hexc(0x141619), 0.4),
    ]
    allsd = np.minimum.reduce([p[0] for p in parts])
    multiply(img, win, 1.0 - 0.55 * blur(cov(sd_rrect(X, Y, cx + side * s * 2.2 + s * 0.2, cy + s * 0.6, s * 2.4, s * 0.7, s * 0.4)), s * 0.35))
    for d, c, sp in parts:
        hgt = np.sqrt(np.clip(-d / (s * 0.6), 0, 1)) * s * 0.5
        blend(img, win, cov(d), shade(hgt, c, amb=0.35, diff=0.7, spec=sp, shin=30))
    return cx + side * s * 5.0, cy


def stomp(img, cx, cy, rc):
    """Chrome stomp switch seen from above: washer, hex nut, domed cap of radius rc."""
    win = win_around(img.shape, cx, cy, rc * 1.7, rc * 1.7)
    X, Y = win.X, win.Y
    washer = sd_circle(X, Y, cx, cy, rc * 1.42)
    multiply(img, win, 1.0 - 0.55 * blur(cov(sd_circle(X, Y, cx + rc * 0.08, cy + rc * 0.16, rc * 1.42)), rc * 0.12))
    blend(img, win, cov(washer), shade(bevel_profile(washer, rc * 0.08) * rc * 0.06, hexc(0x5d666f), amb=0.4, diff=0.7, spec=0.7, shin=16, slope=1))
    ang = np.arctan2(Y - cy, X - cx)
    rr = np.hypot(X - cx, Y - cy)
    hexr = rc * 1.18 * np.cos(np.pi / 6) / np.cos(((ang + np.pi / 6) % (np.pi / 3)) - np.pi / 6)
    hexd = rr - hexr
    multiply(img, win, 1.0 - 0.45 * blur(cov(hexd - 3), rc * 0.05))
    facet = 0.55 + 0.45 * np.cos(np.floor((ang + np.pi / 6) / (np.pi / 3)) * (np.pi / 3) + 2.2)
    nut = hexc(0xaab3bd) * facet[..., None]
    blend(img, win, cov(hexd), nut)
    cap = rr - rc
    multiply(img, win, 1.0 - 0.5 * blur(cov(cap + 2), rc * 0.06))
    hgt = np.sqrt(np.clip(1 - (rr / rc) ** 2, 0, 1)) * rc * 0.8
    capc = shade(hgt, hexc(0x9ca6b0), amb=0.3, diff=0.7, spec=1.3, shin=40)
    # Mirror-like reflection of a dark room in the dome.
    env = 0.75 + 0.25 * np.tanh((Y - cy) / (rc * 0.25))
    capc = capc * (1.15 - 0.55 * env)[..., None]
    blend(img, win, cov(cap), capc)


def led(img, cx, cy, r, lit, color=ACCENT):
    win = win_around(img.shape, cx, cy, r * 6, r * 6)
    X, Y = win.X, win.Y
    bez = sd_circle(X, Y, cx, cy, r * 1.45)
    torus_ring(img, win, bez + r * 0.2, r * 0.5, hexc(0x6a737d), spec=0.7)
    d = sd_circle(X, Y, cx, cy, r)
    rr = np.hypot(X - cx, Y - cy) / r
    if lit:
        c = color[None, None, :] * (0.8 + 0.6 * np.exp(-(rr / 0.5) ** 2))[..., None] + np.exp(-(rr / 0.35) ** 2)[..., None] * 0.5
    else:
        c = (color * 0.12 + hexc(0x0a0d10))[None, None, :] * (0.8 + 0.4 * np.exp(-(rr / 0.5) ** 2))[..., None]
    hl = np.exp(-(np.hypot(X - cx + r * 0.35, Y - cy + r * 0.35) / (r * 0.25)) ** 2) * 0.6
    blend(img, win, cov(d), c + hl[..., None])
    if lit:
        g = np.exp(-(np.hypot(X - cx, Y - cy) / (r * 2.4)) ** 2)
        screen_blend(img, win, g * 0.6, color)


def dial_socket(img, cx, cy, r):
    """A shallow machined ring the LED dial sits in."""
    win = win_around(img.shape, cx, cy, r * 1.2, r * 1.2)
    X, Y = win.X, win.Y
    d = sd_circle(X, Y, cx, cy, r)
    multiply(img, win, 1.0 - 0.55 * cov(d) * np.clip(1.0 - (np.hypot(X - cx, Y - cy) - r * 0.75) / (r * 0.25), 0, 1) * 0 - 0.0)
    hgt = -bevel_profile(d, r * 0.08) * r * 0.04
    blend(img, win, cov(d), shade(hgt, hexc(0x0b0e12), amb=0.75, diff=0.4, spec=0.3, shin=14, slope=1))
    torus_ring(img, win, d - r * 0.015, max(2.0, r * 0.03), hexc(0x49525c), spec=0.6)


def enclosure(img, rng, cx, cy, hw, hh, r, paint, lit_dim=1.0):
    """Die-cast pedal enclosure seen from above: drop shadow, rounded lit edges, powder-coat."""
    shadow(img, lambda X, Y: sd_rrect(X, Y, cx, cy, hw, hh, r), cx - hw, cy - hh, cx + hw, cy + hh, 8, 22, 26, 0.85)
    win = Win(img.shape, cx - hw - 2, cy - hh - 2, cx + hw + 2, cy + hh + 2)
    d = sd_rrect(win.X, win.Y, cx, cy, hw, hh, r)
    h_, w_ = d.shape
    hgt = bevel_profile(d, r * 0.55) * r * 0.35
    col = np.broadcast_to(paint, (h_, w_, 3)).copy()
    col *= (1.0 + 0.05 * noise(rng, h_, w_, 0.8) + 0.03 * noise(rng, h_, w_, 30.0))[..., None]
    lit = shade(hgt, col, amb=0.55, diff=0.55, spec=0.35, shin=16, slope=1.0) * lit_dim
    # Soft top light across the face.
    lit += (0.03 * np.clip(1 - (win.Y - (cy - hh)) / (2 * hh), 0, 1))[..., None]
    # Cyan rim from the room light behind, along the far (top) edge.
    rim = np.exp(-((d + 1.5) / 1.6) ** 2) * np.clip(1.0 - (win.Y - (cy - hh)) / (0.6 * hh), 0, 1)
    lit += (0.35 * rim)[..., None] * ACCENT
    blend(img, win, cov(d), lit)
    return d, win


PRE = Frame(180, 1700, 512, 4096)
PRE_UNITS = [
    # centre x, dial (x, y), footswitch (x, y), off range
    dict(name="od", cx=960, dial=(961, 698), fs=(960, 1456), off=(480, 1440), paint=0x131b28),
    dict(name="vowel", cx=2105, dial=(2101, 696), fs=(2108, 1454), off=(1632, 2592), paint=0x0e1b1f),
]


def render_pre(lit_units):
    """lit_units: set of unit names that are switched on."""
    F = PRE
    rng = rng_for("pre")
    W, H = 3200, 1328
    img = board(W, H, rng)
    # Out-of-focus amp glow at the far edge.
    radial_light(img, F.x(1540), -60, 1500, 260, AMBER, 0.06, 1.5)
    radial_light(img, F.x(1540), -40, 2200, 420, ACCENT, 0.035, 1.5)
    # Board rails top and bottom.
    board_rails(img, rng, 46, 52)
    multiply(img, Win(img.shape, 0, 46, W, 80), np.clip((Win(img.shape, 0, 46, W, 80).Y - 46) / 34.0, 0, 1) * 0.5 + 0.5)

    y_jack = F.y(640)
    js = F.l(24)
    ends = {}
    for u in PRE_UNITS:
        cx, hw = F.x(u["cx"]), F.l(400)
        ends[u["name"]] = [jack(img, cx + side * hw, y_jack, js, side) for side in (-1, 1)]
    (a0, a1), (b0, b1) = ends["od"], ends["vowel"]
    cr = F.l(13)
    cable(img, bezier(a0, (a0[0] - 160, a0[1] + 10), (F.x(150), F.y(1000)), (-40, F.y(1130))), cr)
    mid = ((a1[0] + b0[0]) / 2, a1[1] + F.l(520))
    cable(img, np.vstack([bezier(a1, (a1[0] + F.l(90), a1[1]), (mid[0] - F.l(60), mid[1]), mid, 40),
                          bezier(mid, (mid[0] + F.l(60), mid[1]), (b0[0] - F.l(90), b0[1]), b0, 40)]), cr)
    cable(img, bezier(b1, (b1[0] + 160, b1[1] - 20), (F.x(2850), F.y(380)), (W + 40, F.y(330))), cr)
    # Power daisy chain along the top.
    pc = F.l(7)
    cable(img, bezier((F.x(900), F.y(455)), (F.x(900), F.y(330)), (F.x(2045), F.y(300)), (F.x(2045), F.y(455))), pc, hexc(0x0c0e11), 6)
    cable(img, bezier((F.x(2045), F.y(330)), (F.x(2400), F.y(250)), (F.x(3000), F.y(290)), (W + 40, F.y(250))), pc, hexc(0x0c0e11), 6)

    for u in PRE_UNITS:
        lit = u["name"] in lit_units
        cx = F.x(u["cx"])
        top, bottom = F.y(452), F.y(1690)
        hw, hh = F.l(400), (bottom - top) / 2
        cy = (top + bottom) / 2
        d, win = enclosure(img, rng, cx, cy, hw, hh, F.l(64), hexc(u["paint"]), 1.0 if lit else 0.93)
        # DC jack on the top edge.
        dc = Win(img.shape, cx - F.l(70), top - F.l(40), cx + F.l(10), top + F.l(10))
        blend(img, dc, cov(sd_rrect(dc.X, dc.Y, cx - F.l(60) + F.l(30), top - F.l(8), F.l(26), F.l(18), F.l(6))), hexc(0x1a1c20))
        # Printed border line and the graphics strip behind the titles.
        inset = F.l(34)
        frame_d = np.abs(sd_rrect(win.X, win.Y, cx, cy, hw - inset, hh - inset, F.l(40))) - 1.0
        blend(img, win, cov(frame_d) * 0.35, ACCENT * 0.6 + 0.1)
        band = Win(img.shape, cx - hw + inset + 4, F.y(1110), cx + hw - inset - 4, F.y(1300))
        bt = np.abs((band.Y - F.y(1205)) / (F.y(1300) - F.y(1205)))
        multiply(img, band, 1.0 - 0.35 * np.clip(1.2 - bt, 0, 1))
        for yy in (1112, 1298):
            ln = Win(img.shape, cx - hw + inset + 20, F.y(yy) - 2, cx + hw - inset - 20, F.y(yy) + 2)
            blend(img, ln, cov(np.abs(ln.Y - F.y(yy)) - 0.7) * 0.5, ACCENT * 0.7)
        # Dial socket, LED(s) and windows.
        dx, dy = F.p(*u["dial"])
        dial_socket(img, dx, dy, F.l(132))
        if u["name"] == "od":
            led(img, F.x(960), F.y(1010), F.l(15), lit)
        else:
            for wx in (1912, 2298):
                ww = win_around(img.shape, F.x(wx), F.y(1008), F.l(130), F.l(40))
                wd = sd_rrect(ww.X, ww.Y, F.x(wx), F.y(1008), F.l(122), F.l(30), F.l(30))
                torus_ring(img, ww, wd + 1.5, 4.0, hexc(0x6a737d), spec=0.7)
                tt = (ww.Y - (F.y(1008) - F.l(30))) / F.l(60)
                glass = hexc(0x041015)[None, None, :] * np.ones(wd.shape + (3,), np.float32)
                if lit:
                    glass = glass + (0.10 * np.exp(-((ww.X - F.x(wx)) / F.l(90)) ** 2))[..., None] * ACCENT
                glass = glass + (0.10 * np.clip(1 - tt / 0.35, 0, 1))[..., None]
                blend(img, ww, cov(wd), glass)
            led(img, F.x(2105), F.y(1008), F.l(13), lit)
        stomp(img, *F.p(*u["fs"]), F.l(80))
        for sx, sy in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
            screw(img, cx + sx * (hw - F.l(46)), cy + sy * (hh - F.l(46)), F.l(11), 0.3 + sx * 0.5)
    vignette(img, 0.45)
    grain(img, rng_for("pre-grain"), 0.010)
    return img


POST = Frame(60, 1800, 633, 4338)
POST_UNITS = [
    dict(name="rev", cx=797, fs=(798, 1508), off=(110, 1490), paint=0x111a24),
    dict(name="tape", cx=2277, fs=(2253, 1506), off=(1582, 2962), paint=0x1a1714),
]
POST_REELS = [(1944.8, 697.2, 180.0), (2594.7, 698.0, 179.0)]


def spring_window(img, F, cx, cy, hw, hh, lit):
    win = win_around(img.shape, cx, cy, hw + 8, hh + 8)
    d = sd_rrect(win.X, win.Y, cx, cy, hw, hh, hh * 0.5)
    torus_ring(img, win, d + 1.5, 5.0, hexc(0x6a737d), spec=0.7)
    glass = np.broadcast_to(hexc(0x05080b), d.shape + (3,)).copy()
    # Three coiled springs seen through the glass.
    for k, yy in enumerate((-0.5, 0.0, 0.5)):
        y0 = cy + yy * hh * 0.95
        ph = (win.X - cx) / F.l(9)
        coil = np.exp(-((win.Y - y0 - np.sin(ph) * F.l(10)) / F.l(3.2)) ** 2) * (0.45 + 0.55 * np.cos(ph) ** 2)
        ends = np.clip((hw * 0.9 - np.abs(win.X - cx)) / F.l(10), 0, 1)
        glass += (coil * ends)[..., None] * (hexc(0x9fb3c4) * 0.55)
    if lit:
        glass += (0.14 * np.exp(-((win.X - cx) / (hw * 0.8)) ** 2) * np.exp(-((win.Y - cy) / hh) ** 2))[..., None] * ACCENT
        glass *= 1.0 + 0.4 * np.exp(-((win.X - cx) / (hw * 0.8)) ** 2)[..., None]
    glass += (0.10 * np.clip(1 - (win.Y - (cy - hh)) / (0.4 * hh), 0, 1))[..., None]
    blend(img, win, cov(d), glass)


def reel_well(img, F, ax, ay, ar):
    cx, cy, r = F.x(ax), F.y(ay), F.l(ar)
    win = win_around(img.shape, cx, cy, r * 1.15, r * 1.15)
    d = sd_circle(win.X, win.Y, cx, cy, r * 1.06)
    multiply(img, win, 1.0 - 0.6 * cov(d) * np.clip(1.0 - (np.hypot(win.X - cx, win.Y - cy)) / (r * 1.06), 0, 1) ** 0.3)
    torus_ring(img, win, d + 1.0, 4.0, hexc(0x5a636d), spec=0.5)
    spindle = sd_circle(win.X, win.Y, cx, cy, r * 0.07)
    blend(img, win, cov(spindle), shade(np.sqrt(np.clip(-spindle / (r * 0.07), 0, 1)) * r * 0.05, hexc(0xb0b9c2), amb=0.3, spec=1.0, shin=30))


def render_post(lit_units):
    F = POST
    rng = rng_for("post")
    W, H = 3200, 1328
    img = board(W, H, rng)
    radial_light(img, F.x(1540), -60, 1800, 300, ACCENT, 0.04, 1.5)
    board_rails(img, rng, 30, 40)

    y_jack = F.y(800)
    js = F.l(30)
    ends = {}
    for u in POST_UNITS:
        x0, x1 = u["off"]
        hw = F.l((x1 - x0) / 2 - 75)
        ends[u["name"]] = [jack(img, F.x(u["cx"]) + side * hw, y_jack, js, side) for side in (-1, 1)]
    (a0, a1), (b0, b1) = ends["rev"], ends["tape"]
    cr = F.l(17)
    cable(img, bezier(b0, (b0[0] - 100, b0[1] + 40), (a1[0] + 100, a1[1] + 300), a1), cr)
    cable(img, bezier(a0, (a0[0] - 100, a0[1] + 20), (F.x(-400), F.y(1300)), (-40, F.y(1450))), cr)
    cable(img, bezier(b1, (b1[0] + 120, b1[1] - 30), (F.x(3300), F.y(500)), (W + 40, F.y(420))), cr)

    for u in POST_UNITS:
        lit = u["name"] in lit_units
        x0, x1 = u["off"]
        cx = F.x(u["cx"])
        hw = F.l((x1 - x0) / 2 - 75)
        top, bottom = F.y(215), F.y(1745)
        hh, cy = (bottom - top) / 2, (top + bottom) / 2
        d, win = enclosure(img, rng, cx, cy, hw, hh, F.l(70), hexc(u["paint"]), 1.0 if lit else 0.93)
        inset = F.l(36)
        frame_d = np.abs(sd_rrect(win.X, win.Y, cx, cy, hw - inset, hh - inset, F.l(44))) - 1.0
        blend(img, win, cov(frame_d) * 0.35, ACCENT * 0.6 + 0.1)
        # Title band at the top.
        band = Win(img.shape, cx - hw + inset + 4, F.y(290), cx + hw - inset - 4, F.y(470))
        bt = np.abs((band.Y - F.y(380)) / (F.y(470) - F.y(380)))
        multiply(img, band, 1.0 - 0.35 * np.clip(1.2 - bt, 0, 1))
        for yy in (292, 468):
            ln = Win(img.shape, cx - hw + inset + 20, F.y(yy) - 2, cx + hw - inset - 20, F.y(yy) + 2)
            blend(img, ln, cov(np.abs(ln.Y - F.y(yy)) - 0.7) * 0.5, ACCENT * 0.7)
        if u["name"] == "rev":
            spring_window(img, F, F.x(797), F.y(560), F.l(470), F.l(52), lit)
            dial_socket(img, *F.p(797, 755), F.l(120))
            for ax in (590, 1005):
                dial_socket(img, *F.p(ax, 1134), F.l(100))
            led(img, F.x(797), F.y(1330), F.l(15), lit)
        else:
            # Tape transport: two reel wells, guide rollers and the head block; the reels turn above it.
            for ax, ay, ar in POST_REELS:
                reel_well(img, F, ax, ay, ar)
            head_y = F.y(905)
            rollers = [(2090, 885), (2450, 885)]
            tape_pts = [(F.x(1830), F.y(845)), (F.x(2090), F.y(905)), (F.x(2270), F.y(918)), (F.x(2450), F.y(905)), (F.x(2710), F.y(845))]
            tw = Win(img.shape, F.x(1800), F.y(820), F.x(2740), F.y(940))
            td = stroke_poly(tw.X, tw.Y, tape_pts, F.l(3.2))
            multiply(img, tw, 1.0 - 0.5 * blur(cov(stroke_poly(tw.X, tw.Y - 5, tape_pts, F.l(3.5))), 4))
            blend(img, tw, cov(td), hexc(0x3a2a1e))
            for rx, ry in rollers:
                rw = win_around(img.shape, F.x(rx), F.y(ry), F.l(30), F.l(30))
                rd = sd_circle(rw.X, rw.Y, F.x(rx), F.y(ry), F.l(20))
                blend(img, rw, cov(rd), shade(np.sqrt(np.clip(-rd / F.l(20), 0, 1)) * F.l(14), hexc(0xa8b1ba), amb=0.3, spec=1.0, shin=30))
            hw_ = win_around(img.shape, F.x(2270), F.y(945), F.l(60), F.l(40))
            hd = sd_rrect(hw_.X, hw_.Y, F.x(2270), F.y(945), F.l(52), F.l(30), F.l(8))
            multiply(img, hw_, 1.0 - 0.5 * blur(cov(hd - 2), 5))
            blend(img, hw_, cov(hd), shade(bevel_profile(hd, 6) * 4, hexc(0x9099a3), amb=0.35, diff=0.7, spec=0.9, shin=26, slope=1))
            # Recessed strip where the FREE / DAW SYNC switch sits.
            sx, sy = F.p(2277, 1008)
            sw = win_around(img.shape, sx, sy, F.l(430), F.l(60))
            sd = sd_rrect(sw.X, sw.Y, sx, sy, F.l(420), F.l(52), F.l(26))
            blend(img, sw, cov(sd), hexc(0x07090c))
            multiply(img, sw, 1.0 - 0.5 * cov(sd) * np.exp(-np.clip(sw.Y - (sy - F.l(52)), 0, None) / 10.0))
            torus_ring(img, sw, sd + 1.0, 3.0, hexc(0x4a535d), spec=0.5)
            for ax in (1916, 2263, 2620):
                dial_socket(img, *F.p(ax, 1134), F.l(100))
            led(img, F.x(2253), F.y(1330), F.l(15), lit)
        stomp(img, *F.p(*u["fs"]), F.l(86))
        for sx_, sy_ in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
            screw(img, cx + sx_ * (hw - F.l(48)), cy + sy_ * (hh - F.l(48)), F.l(12), 0.3 + sx_ * 0.5)
    vignette(img, 0.45)
    grain(img, rng_for("post-grain"), 0.010)
    return img


# ------------------------------------------------------------------------------------------
# EQ page: a rack graphic equaliser.

EQ = Frame(0, 2126, 787, 5124)
EQ_FADERS_X = [665, 908, 1154, 1394, 1639, 1902, 2149, 2393, 2639, 2879]
EQ_LABELS = ["31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"]
EQ_TOP, EQ_BOTTOM = 640, 1290
# The row of shelf dials, power button and PRE / POST switch: its captions sit under it, clear of
# the page's bottom edge.
EQ_CONTROLS_Y = 1855
# Printed labels of a unit that is off: as Theme::captionOff, 4.5 : 1 or more on the dark panel.
UNLIT_LABEL = hexc(0x939EAA)


def render_eq(lit):
    F = EQ
    rng = rng_for("eq")
    W, H = 3200, 1328
    img = backdrop(W, H, rng, F.x(1775), F.y(900), 2000, 900, haze=0.05 if lit else 0.03)
    # Rack rails on both sides, with their holes.
    for rx0, rx1 in ((F.x(-610), F.x(-420)), (F.x(3970), F.x(4160))):
        rw = Win(img.shape, rx0, 0, rx1, H)
        t = (rw.X - rx0) / (rx1 - rx0)
        rc = hexc(0x1c2129)[None, None, :] * (0.55 + 0.5 * np.exp(-((t - 0.35) / 0.25) ** 2))[..., None]
        rc *= brushed(rng, *t.shape, 1.0, 0.04)[..., None]
        blend(img, rw, np.ones_like(t), rc)
        for hy in np.arange(40, H, 112):
            hd = sd_rrect(rw.X, rw.Y, (rx0 + rx1) / 2, hy, F.l(26), F.l(18), F.l(10))
            blend(img, rw, cov(hd), hexc(0x030405))
    # The unit: a thick brushed front panel with rack ears.
    ux0, ux1, uy0, uy1 = F.x(-330), F.x(3880), F.y(170), H + 60
    ucx, ucy, uhw, uhh = (ux0 + ux1) / 2, (uy0 + uy1) / 2, (ux1 - ux0) / 2, (uy1 - uy0) / 2
    shadow(img, lambda X, Y: sd_rrect(X, Y, ucx, ucy, uhw, uhh, 12), ux0, uy0, ux1, uy1, 0, 18, 30, 0.85)
    bevel_box(img, rng, ucx, ucy, uhw, uhh, F.l(18), hexc(0x1a1f26), F.l(14), "brushed", 0.07, amb=0.5, diff=0.55,
              spec=0.5, shin=30, slope=6)
    for ex in (F.x(-250), F.x(3800)):
        for ey in (F.y(330), H - F.y(180)):
            screw(img, ex, ey, F.l(22))
    # Engraved title.
    engrave(img, "TARN", F.x(-90), F.y(300), "Light", F.l(60), hexc(0xc8d2dc), 0.55, anchor="l", alpha=0.85)
    engrave(img, "10-BAND GRAPHIC EQUALISER", F.x(3560), F.y(300), "Medium", F.l(30), hexc(0x8e9aa6), 0.42, anchor="r", alpha=0.8)
    # Display window behind the faders.
    dx0, dx1, dy0, dy1 = F.x(430), F.x(3110), F.y(440), F.y(1490)
    dcx, dcy, dhw, dhh = (dx0 + dx1) / 2, (dy0 + dy1) / 2, (dx1 - dx0) / 2, (dy1 - dy0) / 2
    dw = win_around(img.shape, dcx, dcy, dhw + 10, dhh + 10)
    dd = sd_rrect(dw.X, dw.Y, dcx, dcy, dhw, dhh, F.l(30))
    torus_ring(img, dw, dd + 2.0, 6.0, hexc(0x5a636d), spec=0.7)
    tt = np.clip((dw.Y - dy0) / (dy1 - dy0), 0, 1)
    glass = hexc(0x05080c)[None, None, :] * (1.0 + 0.4 * tt)[..., None]
    if lit:
        glass = glass + (0.07 * np.exp(-(((dw.X - F.x(1775)) / (dhw * 0.9)) ** 2 + ((dw.Y - F.y(965)) / (dhh * 0.9)) ** 2)))[..., None] * ACCENT
    blend(img, dw, cov(dd), glass)
    multiply(img, dw, 1.0 - 0.7 * cov(dd) * np.exp(-np.clip(dw.Y - dy0, 0, None) / 26.0))
    # Grid and scale lines: 0 dB brighter.
    line_col = ACCENT * (0.55 if lit else 0.22) + hexc(0x2a323c) * (0.3 if lit else 0.6)
    for db in (12, 6, 0, -6, -12):
        y = F.y(EQ_TOP + (EQ_BOTTOM - EQ_TOP) * (12 - db) / 24)
        ln = Win(img.shape, F.x(560), y - 3, F.x(2990), y + 3)
        strength = (0.55 if db == 0 else 0.25)
        dash = np.where(db == 0, 1.0, (np.sin(ln.X * 0.5) > -0.2).astype(np.float32))
        blend(img, ln, cov(np.abs(ln.Y - y) - (0.9 if db == 0 else 0.5)) * strength * dash, line_col)
        label = ("+%d" % db) if db > 0 else ("%d" % db)
        engrave(img, label, F.x(500), y, "Medium", F.l(34), line_col * 1.4 if lit else UNLIT_LABEL, 0.05, alpha=0.95, depth=0)
    # Fader slots and frequency labels.
    for fx, lab in zip(EQ_FADERS_X, EQ_LABELS):
        x = F.x(fx)
        sw = win_around(img.shape, x, F.y((EQ_TOP + EQ_BOTTOM) / 2), F.l(20), F.l((EQ_BOTTOM - EQ_TOP) / 2 + 60))
        sd = sd_rrect(sw.X, sw.Y, x, F.y((EQ_TOP + EQ_BOTTOM) / 2), F.l(9), F.l((EQ_BOTTOM - EQ_TOP) / 2 + 45), F.l(9))
        blend(img, sw, cov(sd + 2.0), hexc(0x39424c))
        blend(img, sw, cov(sd), hexc(0x010203))
        for db in range(-12, 13, 3):
            y = F.y(EQ_TOP + (EQ_BOTTOM - EQ_TOP) * (12 - db) / 24)
            for side in (-1, 1):
                tk = Win(img.shape, x + side * F.l(30) - F.l(14), y - 2, x + side * F.l(30) + F.l(14), y + 2)
                ln_len = F.l(14) if db % 6 == 0 else F.l(8)
                tkd = np.maximum(np.abs(tk.X - (x + side * F.l(30))) - ln_len, np.abs(tk.Y - y) - 0.6)
                blend(img, tk, cov(tkd) * 0.6, line_col)
        engrave(img, lab, x, F.y(1390), "SemiBold", F.l(40), (ACCENT_BRIGHT * 0.8 if lit else UNLIT_LABEL), 0.08,
                alpha=0.95, depth=0)
    engrave(img, "HZ", F.x(3040), F.y(1390), "Medium", F.l(30), UNLIT_LABEL, 0.2, alpha=0.9, depth=0)
    # Bottom row: shelf dial sockets, the power button's well, the PRE / POST strip.
    for ax in (760, 2790):
        dial_socket(img, *F.p(ax, EQ_CONTROLS_Y), F.l(112))
    bx, by = F.p(1535, EQ_CONTROLS_Y)
    bw = win_around(img.shape, bx, by, F.l(150), F.l(150))
    bd = sd_circle(bw.X, bw.Y, bx, by, F.l(126))
    blend(img, bw, cov(bd), shade(-bevel_profile(bd, F.l(20)) * F.l(6), hexc(0x0c0f13), amb=0.7, diff=0.5, spec=0.3, slope=1))
    torus_ring(img, bw, bd + 1.0, 4.0, hexc(0x59626c), spec=0.6)
    sx, sy = F.p(2075, EQ_CONTROLS_Y)
    sw = win_around(img.shape, sx, sy, F.l(340), F.l(70))
    sd = sd_rrect(sw.X, sw.Y, sx, sy, F.l(330), F.l(62), F.l(30))
    blend(img, sw, cov(sd), hexc(0x07090c))
    multiply(img, sw, 1.0 - 0.5 * cov(sd) * np.exp(-np.clip(sw.Y - (sy - F.l(62)), 0, None) / 10.0))
    torus_ring(img, sw, sd + 1.0, 3.0, hexc(0x4a535d), spec=0.5)
    # Separators between the bottom controls.
    for ax in (1150, 2480):
        ln = Win(img.shape, F.x(ax) - 2, F.y(EQ_CONTROLS_Y - 125), F.x(ax) + 2, F.y(EQ_CONTROLS_Y + 165))
        blend(img, ln, cov(np.abs(ln.X - F.x(ax)) - 0.6) * 0.6, hexc(0x2c343d))
    # Power indicator beside the title.
    led(img, F.x(3650), F.y(300), F.l(14), lit)
    vignette(img, 0.45)
    grain(img, rng_for("eq-grain"), 0.010)
    return img


# ------------------------------------------------------------------------------------------

def crop_x(img, frame, ax0, ax1):
    x0 = int(round(frame.x(ax0)))
    x1 = int(round(frame.x(ax1)))
    return img[:, x0:x1]


def white_png(mask, path):
    save_png_rgba(np.ones(mask.shape + (3,), np.float32), mask, path)


def build(out):
    """name -> function writing that file. Page scenes rendered once are shared."""
    cache = {}

    def scene(key, fn):
        if key not in cache:
            cache[key] = fn()
        return cache[key]

    jobs = {
        "tarn_dial.png": lambda p: save_png_rgba(*make_dial(), p),
        "tarn_dial2_base.png": lambda p: save_png_rgba(*make_led_dial_base(), p),
        "tarn_dial2_pointer.png": lambda p: save_png_rgba(*make_led_dial_pointer(), p),
        "reel.png": lambda p: save_png_rgba(*make_reel(), p),
        "reel_light.png": lambda p: save_png_rgba(*make_reel_light(), p),
        "eq_fader.png": lambda p: save_png_rgba(*make_fader_cap(), p),
        "logo.png": lambda p: white_png(mask_image(512, 470, logo_mask), p),
        "icon_pre.png": lambda p: white_png(icon_mask("pre"), p),
        "icon_amp.png": lambda p: white_png(icon_mask("amp"), p),
        "icon_cab.png": lambda p: white_png(icon_mask("cab"), p),
        "icon_post.png": lambda p: white_png(icon_mask("post"), p),
        "icon_eq.png": lambda p: white_png(icon_mask("eq"), p),
        "aura_amp.png": lambda p: white_png(amp_aura(), p),
        "page_amp.jpg": lambda p: save_jpeg(render_amp(True), p),
        "amp_off.jpg": lambda p: save_jpeg(render_amp(False), p),
        "page_pre.jpg": lambda p: save_jpeg(scene("pre-on", lambda: render_pre({"od", "vowel"})), p),
        "pre_off_od.jpg": lambda p: save_jpeg(crop_x(scene("pre-off", lambda: render_pre(set())), PRE, 480, 1440), p),
        "pre_off_vowel.jpg": lambda p: save_jpeg(crop_x(scene("pre-off", lambda: render_pre(set())), PRE, 1632, 2592), p),
        "page_post.jpg": lambda p: save_jpeg(scene("post-on", lambda: render_post({"rev", "tape"})), p),
        "post_off_rev.jpg": lambda p: save_jpeg(crop_x(scene("post-off", lambda: render_post(set())), POST, 110, 1490), p),
        "post_off_tape.jpg": lambda p: save_jpeg(crop_x(scene("post-off", lambda: render_post(set())), POST, 1582, 2962), p),
        "page_eq.jpg": lambda p: save_jpeg(render_eq(True), p),
        "eq_off.jpg": lambda p: save_jpeg(render_eq(False), p),
    }
    return jobs


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "resources"))
    ap.add_argument("--only", default="", help="comma-separated file names")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    jobs = build(args.out)
    names = [n for n in jobs if not args.only or n in args.only.split(",")]
    start = time.time()
    for name in names:
        path = os.path.join(args.out, name)
        jobs[name](path)
        print("%-24s %8d bytes" % (name, os.path.getsize(path)))
    print("%d files in %.1f s" % (len(names), time.time() - start))


if __name__ == "__main__":
    sys.exit(main())
