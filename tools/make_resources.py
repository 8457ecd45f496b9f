#!/usr/bin/env python3
"""Draws Vellora's bitmaps and icons (masks, brush, centre weight, paper textures, logos, icons)."""
# Deterministic: only the standard library, our own hash noise, no clock and no platform randomness.
# Usage: tools/make_resources.py [--only ID,ID,...] [--photo PATH]   (writes into resources/)

import argparse
import math
import os
import struct
import subprocess
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "resources")

# ----------------------------------------------------------------------------------------------
# PNG output


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows, channels):
    """rows: list of bytes-like rows, top row first; channels 1 (grey), 3 (RGB) or 4 (RGBA)."""
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    raw = bytearray()
    for row in rows:
        assert len(row) == width * channels
        raw.append(0)
        raw.extend(row)
    data = b"\x89PNG\r\n\x1a\n"
    data += _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    data += _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += _chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def grey_rows(img, w, h):
    return [bytes(clamp8(img[y * w + x]) for x in range(w)) for y in range(h)]


def clamp8(v):
    v = int(round(v))
    return 0 if v < 0 else 255 if v > 255 else v


def save_grey(name, img, w, h):
    write_png(os.path.join(RES, name), w, h, grey_rows(img, w, h), 1)


def save_rgb(name, img, w, h):
    """img: list of (r, g, b) floats."""
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b = img[y * w + x]
            row += bytes((clamp8(r), clamp8(g), clamp8(b)))
        rows.append(row)
    write_png(os.path.join(RES, name), w, h, rows, 3)


def save_rgba(path, img, w, h):
    """img: list of (r, g, b, a) floats; path relative to resources/."""
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            row += bytes(clamp8(c) for c in img[y * w + x])
        rows.append(row)
    write_png(os.path.join(RES, path), w, h, rows, 4)


# ----------------------------------------------------------------------------------------------
# Noise: integer hashing, value noise, fractal sums


def hash32(*values):
    h = 0x9E3779B9
    for v in values:
        h ^= (v & 0xFFFFFFFF)
        h = (h * 0x85EBCA6B) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 0xC2B2AE35) & 0xFFFFFFFF
        h ^= h >> 16
    return h


def hash01(*values):
    return hash32(*values) / 4294967296.0


class Rand:
    """A small deterministic generator (xorshift32) for placing strokes and fibres."""

    def __init__(self, seed):
        self.s = hash32(seed) or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s / 4294967296.0

    def uniform(self, a, b):
        return a + (b - a) * self.next()


class ValueNoise:
    """Smooth value noise on a lattice, optionally periodic."""

    def __init__(self, seed, period=0):
        self.seed = seed
        self.period = period
        self.cache = {}

    def lattice(self, ix, iy):
        if self.period:
            ix %= self.period
            iy %= self.period
        key = (ix, iy)
        v = self.cache.get(key)
        if v is None:
            v = hash01(ix, iy, self.seed) * 2.0 - 1.0
            self.cache[key] = v
        return v

    def __call__(self, x, y):
        ix = math.floor(x)
        iy = math.floor(y)
        fx = x - ix
        fy = y - iy
        ux = fx * fx * fx * (fx * (fx * 6 - 15) + 10)
        uy = fy * fy * fy * (fy * (fy * 6 - 15) + 10)
        a = self.lattice(ix, iy)
        b = self.lattice(ix + 1, iy)
        c = self.lattice(ix, iy + 1)
        d = self.lattice(ix + 1, iy + 1)
        top = a + (b - a) * ux
        bottom = c + (d - c) * ux
        return top + (bottom - top) * uy


def fbm(noises, x, y, octaves, gain=0.5, lacunarity=2.0):
    total = 0.0
    amp = 1.0
    norm = 0.0
    f = 1.0
    for i in range(octaves):
        total += amp * noises[i](x * f, y * f)
        norm += amp
        amp *= gain
        f *= lacunarity
    return total / norm


def fbm_rotated(noises, x, y, octaves, gain=0.5):
    """fbm whose octaves are turned against each other, so that no lattice direction shows."""
    total = 0.0
    amp = 1.0
    norm = 0.0
    f = 1.0
    for i in range(octaves):
        a = 0.7 + 1.1 * i
        ca = math.cos(a)
        sa = math.sin(a)
        total += amp * noises[i]((x * ca - y * sa) * f, (x * sa + y * ca) * f)
        norm += amp
        amp *= gain
        f *= 2.03
    return total / norm


def make_noises(seed, count):
    return [ValueNoise(seed * 101 + i) for i in range(count)]


def smoothstep(e0, e1, x):
    if e1 == e0:
        return 0.0 if x < e0 else 1.0
    t = (x - e0) / (e1 - e0)
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    return t * t * (3 - 2 * t)


def blur_box(img, w, h, radius, passes=1):
    """Separable box blur with clamped borders (repeated for a near-Gaussian)."""
    for _ in range(passes):
        out = [0.0] * (w * h)
        n = 2 * radius + 1
        for y in range(h):
            base = y * w
            acc = 0.0
            for k in range(-radius, radius + 1):
                acc += img[base + min(max(k, 0), w - 1)]
            for x in range(w):
                out[base + x] = acc / n
                acc += img[base + min(x + radius + 1, w - 1)] - img[base + max(x - radius, 0)]
        img2 = [0.0] * (w * h)
        for x in range(w):
            acc = 0.0
            for k in range(-radius, radius + 1):
                acc += out[min(max(k, 0), h - 1) * w + x]
            for y in range(h):
                img2[y * w + x] = acc / n
                acc += out[min(y + radius + 1, h - 1) * w + x] - out[max(y - radius, 0) * w + x]
        img = img2
    return img


def rounded_rect_sd(px, py, x0, y0, x1, y1, r):
    """Signed distance inside (positive) a rounded rectangle [x0,x1]x[y0,y1] with corner radius r."""
    cx = (x0 + x1) / 2
    cy = (y0 + y1) / 2
    hx = (x1 - x0) / 2 - r
    hy = (y1 - y0) / 2 - r
    qx = abs(px - cx) - hx
    qy = abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return -(outside + inside) + r


def share_at_least(img, threshold):
    return sum(1 for v in img if clamp8(v) >= threshold) / len(img)


def calibrate(build, target, lo, hi, threshold=128, steps=22):
    """Finds the parameter in [lo, hi] at which build(p)'s share >= threshold meets target.
    build must grow the share with p."""
    for _ in range(steps):
        mid = (lo + hi) / 2
        if share_at_least(build(mid), threshold) < target:
            lo = mid
        else:
            hi = mid
    return build((lo + hi) / 2)


# ----------------------------------------------------------------------------------------------
# Centre weight 150


def centre_weight():
    n = 160
    # Weight against distance from the centre; smooth monotone interpolation between these knots.
    knots = [(0, 255), (10, 250), (20, 230), (30, 205), (40, 179), (50, 150), (60, 121), (70, 93),
             (80, 68), (90, 46), (100, 27), (110, 9), (112.5, 2), (116, 0)]
    xs = [k[0] for k in knots]
    ys = [float(k[1]) for k in knots]
    m = len(knots)
    d = [(ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) for i in range(m - 1)]
    t = [0.0] * m
    t[0] = 0.0  # flat top at the centre
    for i in range(1, m - 1):
        t[i] = 0.0 if d[i - 1] * d[i] <= 0 else (d[i - 1] + d[i]) / 2
    t[-1] = d[-1]
    for i in range(m - 1):  # Fritsch-Carlson keeps the curve monotone
        if d[i] == 0:
            t[i] = t[i + 1] = 0.0
            continue
        a = t[i] / d[i]
        b = t[i + 1] / d[i]
        s = a * a + b * b
        if s > 9:
            k = 3 / math.sqrt(s)
            t[i] = k * a * d[i]
            t[i + 1] = k * b * d[i]

    def weight(r):
        if r >= xs[-1]:
            return 0.0
        i = 0
        while xs[i + 1] < r:
            i += 1
        hgt = xs[i + 1] - xs[i]
        u = (r - xs[i]) / hgt
        h00 = 2 * u ** 3 - 3 * u ** 2 + 1
        h10 = u ** 3 - 2 * u ** 2 + u
        h01 = -2 * u ** 3 + 3 * u ** 2
        h11 = u ** 3 - u ** 2
        return h00 * ys[i] + h10 * hgt * t[i] + h01 * ys[i + 1] + h11 * hgt * t[i + 1]

    img = [0.0] * (n * n)
    for y in range(n):
        for x in range(n):
            r = math.hypot(x + 0.5 - n / 2, y + 0.5 - n / 2)
            img[y * n + x] = weight(r)
    return img, n, n


# ----------------------------------------------------------------------------------------------
# Frame masks 154-157 (320 x 320)

MASK = 320


def mask_soft_rectangle():
    # Vignette of a photo print: a smooth ramp from outside the picture to full some 50 pixels in,
    # on a rounded rectangle so that the very corners fall to 0.
    n = MASK
    start = -10.0   # where the ramp leaves 0 (outside the picture on the straight sides)
    length = 62.0   # ramp length
    radius = 48.0   # corner radius of the ramp's zero line
    img = [0.0] * (n * n)
    for y in range(n):
        for x in range(n):
            sd = rounded_rect_sd(x + 0.5, y + 0.5, start, start, n - start, n - start, radius)
            img[y * n + x] = 255.0 * smoothstep(0.0, length, sd)
    return img


def mask_circle():
    n = MASK
    img = [0.0] * (n * n)
    c = n / 2
    r2 = (n / 2) ** 2
    sub = 4
    for y in range(n):
        for x in range(n):
            # Only boundary pixels need the 4 x 4 coverage sample.
            dx = abs(x + 0.5 - c)
            dy = abs(y + 0.5 - c)
            dist = math.hypot(dx, dy)
            if dist < n / 2 - 1:
                img[y * n + x] = 255.0
                continue
            if dist > n / 2 + 1:
                continue
            hits = 0
            for j in range(sub):
                for i in range(sub):
                    px = x + (i + 0.5) / sub - c
                    py = y + (j + 0.5) / sub - c
                    if px * px + py * py < r2:
                        hits += 1
            img[y * n + x] = 255.0 * hits / (sub * sub)
    return img


def mask_soft_rounded_square():
    # A cushion-shaped vignette: the half-value line is a rounded square near the border and the
    # ramp runs far into the picture, rising steeply at first and gently towards the inside.
    n = MASK
    radius = 72.0
    inner = 70.0  # how far inside the half-value line the ramp reaches 255

    def build(inset):
        outer = inset  # the ramp starts at the picture's border
        img = [0.0] * (n * n)
        for y in range(n):
            for x in range(n):
                sd = rounded_rect_sd(x + 0.5, y + 0.5, inset, inset, n - inset, n - inset, radius)
                u = (sd + outer) / (outer + inner)
                if u <= 0:
                    continue
                if u >= 1:
                    img[y * n + x] = 255.0
                    continue
                # exponent puts the half value at the rounded square's outline
                w = u ** (math.log(0.5) / math.log(outer / (outer + inner)))
                img[y * n + x] = 255.0 * w * w * (3 - 2 * w)
        return img

    return calibrate(lambda p: build(30.0 - p), 0.72, 0.0, 20.0)


def mask_brush_edge():
    # The picture looks painted on with a broad brush: the outline is ragged, and near it the
    # strokes break into bristle streaks running from lower left to upper right.
    n = MASK
    coarse = make_noises(157, 4)
    streak = make_noises(1570, 3)
    bristle = make_noises(15700, 2)
    inv = 1 / math.sqrt(2)

    field = [0.0] * (n * n)
    for y in range(n):
        for x in range(n):
            px = x + 0.5
            py = y + 0.5
            sd = rounded_rect_sd(px, py, 0, 0, n, n, 26.0)
            s = (px - py) * inv   # along the strokes (lower left to upper right)
            q = (px + py) * inv   # across the strokes
            wobble = fbm(coarse, px / 90.0, py / 90.0, 3)
            st = fbm(streak, s / 120.0, q / 4.5, 3)
            br = bristle[0](s / 45.0, q / 1.4) * 0.65 + bristle[1](s / 14.0, q / 0.8) * 0.35
            field[y * n + x] = sd + 12.0 * wobble + 22.0 * st + 9.0 * br
    # Streaky, dry-brush transition: steep but not binary, and bristle gaps inside the band.
    def build(offset):
        img = [0.0] * (n * n)
        for i, f in enumerate(field):
            v = (f - offset) / 6.0
            img[i] = 255.0 * smoothstep(-1.0, 1.0, v)
        return img

    return calibrate(lambda p: build(60.0 - p), 0.82, 0.0, 80.0)


# ----------------------------------------------------------------------------------------------
# Brush 152 (64 x 64)


def brush():
    # One dab of a flat bristle brush pulled from lower left to upper right: a band of bristle
    # streaks, solid in the middle, separating into single bristles towards both flanks, each
    # streak ending raggedly and some lifting off the paper for a stretch.
    n = 64
    rnd = Rand(152)
    inv = 1 / math.sqrt(2)
    streaks = []
    q = -34.0
    while q < 34.0:
        width = rnd.uniform(2.2, 4.4)
        lift = None
        if rnd.next() < 0.3:
            start = rnd.uniform(-30, 20)
            lift = (start, start + rnd.uniform(5, 16))
        streaks.append([q, q + width, rnd.uniform(-8, 3), rnd.uniform(-3, 8), lift, rnd.next()])
        q += width

    def build(half_wid):
        img = [0.0] * (n * n)
        for y in range(n):
            for x in range(n):
                px = x + 0.5 - n / 2
                py = y + 0.5 - n / 2
                s = (px - py) * inv
                qq = (px + py) * inv
                e = abs(qq) / half_wid
                if e >= 1.25:
                    continue
                for q0, q1, a0, a1, lift, gap in streaks:
                    if not q0 <= qq < q1:
                        continue
                    qc = abs((q0 + q1) / 2) / half_wid
                    if qc >= 1.15:
                        break
                    # flanking bristles stand apart: a thin gap on one side grows with the distance
                    if gap < qc * 0.8 - 0.1 and qq < q0 + 1.5:
                        break
                    env = 37.0 - 14.0 * qc ** 2
                    if not -env + a0 < s < env + a1:
                        break
                    if lift and lift[0] < s < lift[1] and gap > 0.35:
                        break
                    img[y * n + x] = 255.0
                    break
        return img

    return calibrate(build, 0.69, 10.0, 70.0, threshold=128), n, n


# ----------------------------------------------------------------------------------------------
# Paper textures 151 and 153 (640 x 640, scrambled when stored)

TEX = 640


def scramble(img, w, h):
    out = [0] * (w * h)
    for y in range(h):
        for x in range(w):
            out[y * w + x] = clamp8(img[y * w + x]) ^ ((x ^ y) & 255)
    return out


def draw_fibre(layer, w, h, rnd, strength, length, thickness):
    """Adds one softly curved fibre to a float layer."""
    x = rnd.uniform(0, w)
    y = rnd.uniform(0, h)
    angle = rnd.uniform(0, math.pi)
    bend = rnd.uniform(-0.04, 0.04)
    steps = int(length)
    for k in range(steps):
        fade = math.sin(math.pi * (k + 0.5) / steps)
        ix = int(x)
        iy = int(y)
        for oy in range(-thickness, thickness + 1):
            for ox in range(-thickness, thickness + 1):
                d2 = ox * ox + oy * oy
                if d2 > thickness * thickness + 1:
                    continue
                jx = (ix + ox) % w
                jy = (iy + oy) % h
                layer[jy * w + jx] += strength * fade / (1 + d2)
        x += math.cos(angle)
        y += math.sin(angle)
        angle += bend


def texture_paper():
    # Cold-pressed watercolour paper: a tooth of rounded bumps lit from the upper left, cloudy
    # density changes of the felt and fine fibres laid in every direction.
    w = h = TEX
    tooth = make_noises(1511, 3)
    cloud = make_noises(1512, 4)
    height = [0.0] * (w * h)
    for y in range(h):
        for x in range(w):
            height[y * w + x] = fbm_rotated(tooth, x / 7.0, y / 7.0, 3, gain=0.45)
    light = [0.0] * (w * h)
    for y in range(h):
        for x in range(w):
            hx = height[y * w + min(x + 1, w - 1)] - height[y * w + max(x - 1, 0)]
            hy = height[min(y + 1, h - 1) * w + x] - height[max(y - 1, 0) * w + x]
            # light from the upper left: slopes facing it are brighter
            light[y * w + x] = -(hx + hy) * 0.5 + 0.35 * height[y * w + x]
    fibres = [0.0] * (w * h)
    rnd = Rand(151)
    for _ in range(2600):
        draw_fibre(fibres, w, h, rnd, rnd.uniform(-1.0, 1.0), rnd.uniform(8, 40), 0)
    for _ in range(260):
        draw_fibre(fibres, w, h, rnd, rnd.uniform(-0.7, 0.7), rnd.uniform(20, 70), 1)
    img = [0.0] * (w * h)
    for y in range(h):
        for x in range(w):
            i = y * w + x
            c = fbm(cloud, x / 120.0, y / 120.0, 4)
            img[i] = 128.0 + 38.0 * light[i] + 7.0 * c + 8.0 * fibres[i]
    mean = sum(img) / len(img)
    return [v - mean + 128.0 for v in img], w, h


def texture_hatching():
    # Colour-pencil hatching. Pigment strokes are laid in bundles, mostly the way a right hand
    # hatches (lower left to upper right), some crossing them; the paper left between the strokes
    # shows as thin broken white lines, and the paper's tooth speckles through the pigment.
    # Low values are pigment (the painted picture shows), high values are paper (white).
    w = h = TEX
    tooth = make_noises(1531, 2)
    flow = make_noises(1532, 2)
    rnd = Rand(153)
    pigment = [0.0] * (w * h)

    def stroke(sx, sy, angle, length, width, pressure):
        dx = math.cos(angle)
        dy = -math.sin(angle)          # image rows grow downwards
        nx = -dy
        ny = dx
        half = length / 2
        reach = width / 2 + 1.0
        seen = set()
        t = -half
        while t <= half:
            cx = sx + dx * t
            cy = sy + dy * t
            a = -reach
            while a <= reach:
                ix = int(math.floor(cx + nx * a))
                iy = int(math.floor(cy + ny * a))
                a += 0.5
                if ix < 0 or iy < 0 or ix >= w or iy >= h or (ix, iy) in seen:
                    continue
                seen.add((ix, iy))
                rx = ix + 0.5 - sx
                ry = iy + 0.5 - sy
                along = rx * dx + ry * dy
                if abs(along) > half:
                    continue
                across = abs(rx * nx + ry * ny)
                u = abs(along) / half
                taper = 1.0 - u ** 6           # the pencil lands and lifts
                hw = width / 2 * (0.55 + 0.45 * taper)
                cov = hw + 0.5 - across
                if cov <= 0:
                    continue
                cov = min(1.0, cov) * pressure * (0.5 + 0.5 * taper)
                i = iy * w + ix
                # pigment builds up where strokes overlap, but never beyond full cover
                pigment[i] = pigment[i] + cov * (1.0 - pigment[i])
            t += 0.6

    # Bundles on a jittered grid cover the sheet evenly: one layer of the main direction, then
    # cross-hatching over part of it.
    cell = 60
    for layer in range(2):
        for gy in range(-1, h // cell + 2):
            for gx in range(-1, w // cell + 2):
                if layer == 1 and rnd.next() > 0.35:
                    continue
                cx = (gx + rnd.uniform(0.1, 0.9)) * cell
                cy = (gy + rnd.uniform(0.1, 0.9)) * cell
                base = 45.0 + 12.0 * flow[0](cx / 220.0, cy / 220.0)
                if layer == 0:
                    angle = math.radians(base + rnd.uniform(-5, 5))
                else:
                    angle = math.radians(base + 80 + rnd.uniform(-12, 12))
                width = rnd.uniform(2.0, 3.0)
                spacing = width * rnd.uniform(1.3, 1.7)
                count = int(cell * 1.3 / spacing) + 1
                length = rnd.uniform(80, 120) if layer == 0 else rnd.uniform(40, 75)
                pressure = rnd.uniform(0.7, 1.0) if layer == 0 else rnd.uniform(0.45, 0.75)
                dx = math.cos(angle)
                dy = -math.sin(angle)
                for k in range(count):
                    off = (k - (count - 1) / 2) * spacing + rnd.uniform(-0.4, 0.4)
                    shift = rnd.uniform(-10, 10)
                    sx = cx + dy * off + dx * shift
                    sy = cy - dx * off + dy * shift
                    stroke(sx, sy, angle + math.radians(rnd.uniform(-1.2, 1.2)),
                           length * rnd.uniform(0.75, 1.1), width * rnd.uniform(0.85, 1.15),
                           min(1.0, pressure * rnd.uniform(0.85, 1.1)))
    img = [0.0] * (w * h)
    for y in range(h):
        for x in range(w):
            i = y * w + x
            grain = tooth[0](x / 1.7, y / 1.7) * 0.6 + tooth[1](x / 4.0, y / 4.0) * 0.4
            # the tooth's peaks stay white where the pencil only skimmed them
            p = pigment[i] * (1.0 - 0.55 * max(0.0, grain))
            img[i] = 240.0 - 205.0 * p
    return img, w, h


# ----------------------------------------------------------------------------------------------
# Vector drawing for the logos and icons: shapes as signed distances (negative inside, in pixels),
# antialiased by the distance, composed with premultiplied "over".


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_box(x0, y0, x1, y1, r=0.0):
    return lambda x, y: -rounded_rect_sd(x, y, x0, y0, x1, y1, r)


def sd_capsule(ax, ay, bx, by, r):
    vx = bx - ax
    vy = by - ay
    ll = vx * vx + vy * vy or 1e-9

    def f(x, y):
        t = ((x - ax) * vx + (y - ay) * vy) / ll
        t = 0.0 if t < 0 else 1.0 if t > 1 else t
        return math.hypot(x - ax - vx * t, y - ay - vy * t) - r
    return f


def sd_polyline(points, r):
    caps = [sd_capsule(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], r)
            for i in range(len(points) - 1)]
    return lambda x, y: min(c(x, y) for c in caps)


def sd_polygon(points):
    n = len(points)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            vx = bx - ax
            vy = by - ay
            ll = vx * vx + vy * vy or 1e-9
            t = ((x - ax) * vx + (y - ay) * vy) / ll
            t = 0.0 if t < 0 else 1.0 if t > 1 else t
            d = min(d, math.hypot(x - ax - vx * t, y - ay - vy * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * vx / (by - ay):
                inside = not inside
        return -d if inside else d
    return f


def sd_arc(cx, cy, radius, a0, a1, r):
    """Stroke of width 2r along a circle arc from angle a0 to a1 (radians, counter-clockwise on
    screen, 0 = right)."""
    e0 = (cx + radius * math.cos(a0), cy - radius * math.sin(a0))
    e1 = (cx + radius * math.cos(a1), cy - radius * math.sin(a1))
    span = (a1 - a0) % (2 * math.pi)

    def f(x, y):
        ang = math.atan2(-(y - cy), x - cx)
        if (ang - a0) % (2 * math.pi) <= span:
            return abs(math.hypot(x - cx, y - cy) - radius) - r
        return min(math.hypot(x - e0[0], y - e0[1]), math.hypot(x - e1[0], y - e1[1])) - r
    return f


def sd_intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def sd_subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def sd_below_curve(curve, scale):
    """Region below y = curve(x) (image rows grow downwards); scale ~ pixels per unit slope."""
    def f(x, y):
        c = curve(x)
        slope = (curve(x + 0.5) - curve(x - 0.5))
        return (c - y) / math.sqrt(1 + slope * slope)
    return f


class Canvas:
    def __init__(self, w, h, background=None):
        self.w = w
        self.h = h
        if background is None:
            self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]
        else:
            self.px = [[background[0], background[1], background[2], 1.0] for _ in range(w * h)]

    def fill(self, sd, colour, opacity=1.0, box=None, soft=1.0):
        """colour: (r, g, b) in 0-255 or a function (x, y) -> (r, g, b)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0 = max(0, int(x0))
        y0 = max(0, int(y0))
        x1 = min(self.w, int(math.ceil(x1)))
        y1 = min(self.h, int(math.ceil(y1)))
        fn = colour if callable(colour) else None
        for y in range(y0, y1):
            for x in range(x0, x1):
                cx = x + 0.5
                cy = y + 0.5
                d = sd(cx, cy)
                cov = 0.5 - d / soft
                if cov <= 0:
                    continue
                if cov > 1:
                    cov = 1.0
                a = cov * opacity
                c = fn(cx, cy) if fn else colour
                p = self.px[y * self.w + x]
                p[0] = c[0] / 255.0 * a + p[0] * (1 - a)
                p[1] = c[1] / 255.0 * a + p[1] * (1 - a)
                p[2] = c[2] / 255.0 * a + p[2] * (1 - a)
                p[3] = a + p[3] * (1 - a)

    def rgba(self):
        """Straight-alpha RGBA, 0-255."""
        out = []
        for r, g, b, a in self.px:
            if a <= 0:
                out.append((0, 0, 0, 0))
            else:
                out.append((r / a * 255, g / a * 255, b / a * 255, a * 255))
        return out

    def premultiplied(self):
        return [(r * 255, g * 255, b * 255, a * 255) for r, g, b, a in self.px]

    def over(self, background):
        out = []
        for r, g, b, a in self.px:
            out.append((r * 255 + background[0] * (1 - a), g * 255 + background[1] * (1 - a),
                        b * 255 + background[2] * (1 - a)))
        return out


def mix(c0, c1, t):
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(3))


def hexc(code):
    return tuple(int(code[i:i + 2], 16) for i in (1, 3, 5))


GOLD_LIGHT = hexc("#F2D27A")
GOLD_DARK = hexc("#B9822F")
WALNUT = hexc("#5E3B22")
SKY_TOP = hexc("#FFE3B0")
SKY_LOW = hexc("#F59E6B")
SUN = hexc("#FFF6D8")
HILL_BACK = hexc("#5DAE9B")
HILL_FRONT = hexc("#2F6B73")
MEADOW = hexc("#24505A")
INK = hexc("#2B3550")


def draw_emblem(cv, ox, oy, size, with_stroke=True):
    """The Vellora emblem: a painted landscape at dusk in a gilded frame, a brush stroke across
    its lower left corner. (ox, oy) top left, size in pixels."""
    s = size
    box = (ox - 1, oy - 1, ox + s + 1, oy + s + 1)
    small = s < 24
    # frame: gilded, lit from the upper left
    cv.fill(sd_box(ox + 0.02 * s, oy + 0.02 * s, ox + 0.98 * s, oy + 0.98 * s, 0.18 * s),
            lambda x, y: mix(GOLD_LIGHT, GOLD_DARK, ((x - ox) + (y - oy)) / (2 * s)), box=box)
    if not small:
        cv.fill(sd_subtract(sd_box(ox + 0.02 * s, oy + 0.02 * s, ox + 0.98 * s, oy + 0.98 * s, 0.18 * s),
                            sd_box(ox + 0.02 * s + max(0.8, 0.02 * s), oy + 0.02 * s + max(0.8, 0.02 * s),
                                   ox + 0.98 * s - max(0.8, 0.02 * s), oy + 0.98 * s - max(0.8, 0.02 * s),
                                   0.16 * s)),
                WALNUT, opacity=0.55, box=box)
    inset = 0.15 * s if not small else 0.16 * s
    px0, py0, px1, py1 = ox + inset, oy + inset, ox + s - inset, oy + s - inset
    picture = sd_box(px0, py0, px1, py1, 0.07 * s)
    cv.fill(sd_box(px0 - 0.025 * s, py0 - 0.025 * s, px1 + 0.025 * s, py1 + 0.025 * s, 0.09 * s),
            WALNUT, box=box)
    cv.fill(picture, lambda x, y: mix(SKY_TOP, SKY_LOW, (y - py0) / (py1 - py0) * 1.25), box=box)
    # sun, low in the sky
    cv.fill(sd_intersect(sd_circle(px0 + 0.64 * (px1 - px0), py0 + 0.42 * (py1 - py0), 0.13 * s), picture),
            SUN, box=box)
    pw = px1 - px0
    ph = py1 - py0

    def back(x):
        u = (x - px0) / pw
        return py0 + ph * (0.60 - 0.16 * math.exp(-((u - 0.30) / 0.22) ** 2) - 0.05 * math.sin(u * 7.0))

    def front(x):
        u = (x - px0) / pw
        return py0 + ph * (0.80 - 0.18 * math.exp(-((u - 0.78) / 0.25) ** 2) + 0.03 * math.sin(u * 9.0))

    cv.fill(sd_intersect(sd_below_curve(back, 1), picture),
            lambda x, y: mix(HILL_BACK, HILL_FRONT, (y - py0 - 0.45 * ph) / (0.6 * ph)), box=box)
    cv.fill(sd_intersect(sd_below_curve(front, 1), picture),
            lambda x, y: mix(HILL_FRONT, MEADOW, (y - py0 - 0.65 * ph) / (0.35 * ph)), box=box)
    if with_stroke and not small:
        # a stroke of paint from lower left to upper right, tapering as the brush lifts
        pts = []
        for k in range(13):
            t = k / 12
            pts.append((ox + s * (0.10 + 0.50 * t), oy + s * (0.90 - 0.46 * t - 0.08 * math.sin(t * math.pi))))
        segs = []
        for k in range(len(pts) - 1):
            t = k / (len(pts) - 1)
            r = s * (0.055 * (1 - t) + 0.012)
            segs.append(sd_capsule(pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], r))
        stroke = lambda x, y: min(f(x, y) for f in segs)
        shadow = lambda x, y: stroke(x - 0.015 * s, y - 0.025 * s)
        cv.fill(shadow, (40, 30, 30), opacity=0.30, box=box)
        cv.fill(stroke, lambda x, y: mix(hexc("#E8505B"), hexc("#F7A541"),
                                        ((x - ox) / s - 0.1) / 0.5), box=box)
        # bristle highlight along the stroke
        hl = []
        for k in range(len(pts) - 1):
            t = k / (len(pts) - 1)
            r = s * 0.010 * (1 - t) + 0.3
            dx = -0.018 * s * (1 - t)
            dy = -0.018 * s * (1 - t)
            hl.append(sd_capsule(pts[k][0] + dx, pts[k][1] + dy, pts[k + 1][0] + dx, pts[k + 1][1] + dy, r))
        cv.fill(lambda x, y: min(f(x, y) for f in hl), (255, 240, 220), opacity=0.55, box=box)


def word_mark(cv, x, base, height, weight, colour):
    """Draws "Vellora" in a rounded geometric monoline face; height is the cap height in pixels."""
    capH = height
    xh = 0.66 * capH
    r = weight / 2
    shapes = []
    pen = x
    # V
    vw = 0.78 * capH
    shapes.append(sd_polyline([(pen + r, base - capH + r), (pen + vw / 2, base - r), (pen + vw - r, base - capH + r)], r))
    pen += vw + 0.10 * capH
    # e
    er = xh / 2 - r
    ecx = pen + er + r
    ecy = base - xh / 2
    shapes.append(sd_arc(ecx, ecy, er, math.radians(0), math.radians(-40), r))
    shapes.append(sd_capsule(ecx - er, ecy, ecx + er, ecy, r * 0.85))
    pen += 2 * (er + r) + 0.12 * capH
    # l, l
    for _ in range(2):
        shapes.append(sd_capsule(pen + r, base - capH * 1.02 + r, pen + r, base - r, r))
        pen += 2 * r + 0.16 * capH
    pen -= 0.04 * capH
    # o
    ocx = pen + er + r
    shapes.append(lambda px, py, ocx=ocx: abs(math.hypot(px - ocx, py - ecy) - er) - r)
    pen += 2 * (er + r) + 0.12 * capH
    # r
    shapes.append(sd_capsule(pen + r, base - xh + r, pen + r, base - r, r))
    shapes.append(sd_arc(pen + r + er * 0.9, base - xh + r + er * 0.9, er * 0.9, math.radians(100), math.radians(180), r))
    shapes.append(sd_arc(pen + r + er * 0.9, base - xh + r + er * 0.9, er * 0.9, math.radians(55), math.radians(100), r))
    pen += 2 * r + er * 1.05 + 0.12 * capH
    # a
    acx = pen + er + r
    shapes.append(lambda px, py, acx=acx: abs(math.hypot(px - acx, py - ecy) - er) - r)
    shapes.append(sd_capsule(acx + er, base - xh + r, acx + er, base - r, r))
    pen += 2 * (er + r)
    sd = lambda px, py: min(f(px, py) for f in shapes)
    cv.fill(sd, colour, box=(x - 2, base - capH * 1.1 - 2, pen + 2, base + 2))
    return pen


def draw_icon(size):
    cv = Canvas(size, size)
    draw_emblem(cv, 0, 0, size, with_stroke=size >= 32)
    return cv


def make_logos():
    # upper logo 144: the emblem on white; its outline is blended against a light grey so that no
    # halo of near-white survives the keying, and nothing inside is exact white
    n = 30
    cv = Canvas(n, n)
    draw_emblem(cv, 1, 1, n - 2, with_stroke=True)
    img = cv.over((236, 236, 236))
    out = []
    for (r, g, b), p in zip(img, cv.px):
        if p[3] <= 0.02:
            out.append((255, 255, 255))
        else:
            out.append((min(r, 254.0), min(g, 254.0), min(b, 254.0)))
    save_rgb("bitmaps/144.png", out, n, n)
    # lower logo 145/146: emblem and word mark; colour premultiplied by the alpha so that it shows
    # right whether the alpha is taken as straight or premultiplied (at worst edges darken a shade)
    w, h = 120, 30
    cv = Canvas(w, h)
    draw_emblem(cv, 1, 2, 26, with_stroke=True)
    word_mark(cv, 33, 22.5, 15.0, 2.4, INK)
    pm = cv.premultiplied()
    save_rgb("bitmaps/145.png", [(r, g, b) for r, g, b, a in pm], w, h)
    save_grey("bitmaps/146.png", [a for r, g, b, a in pm], w, h)


BUTTON_FACE = (239, 239, 239)


def make_arrows():
    # 148/149: arrow heads for the previous/next look buttons on the button face colour
    w, h = 16, 14
    for name, direction in (("148", -1), ("149", 1)):
        cv = Canvas(w, h, background=tuple(c / 255.0 for c in BUTTON_FACE))
        cx = w / 2
        cy = h / 2
        tip = cx + direction * 4.5
        back = cx - direction * 3.5
        tri = sd_polygon([(tip, cy), (back, cy - 5.0), (back, cy + 5.0)])
        # rounded triangle: shrink, then grow by the rounding
        rounded = lambda x, y, tri=tri: tri(x, y) - 0.6
        cv.fill(rounded, lambda x, y: mix(hexc("#4C5A80"), INK, (y - 1) / (h - 2)))
        rgb = [(r * 255, g * 255, b * 255) for r, g, b, a in cv.px]
        save_rgb("bitmaps/%s.png" % name, rgb, w, h)


def svg_colour(c):
    return "#%02X%02X%02X" % tuple(int(round(v)) for v in c[:3])


def emblem_svg(s=256.0):
    """The emblem of draw_emblem as an SVG document of s x s units, for the scalable icon."""
    def rrect(x0, y0, x1, y1, r):
        return ('M%.2f %.2f H%.2f A%.2f %.2f 0 0 1 %.2f %.2f V%.2f A%.2f %.2f 0 0 1 %.2f %.2f H%.2f '
                'A%.2f %.2f 0 0 1 %.2f %.2f V%.2f A%.2f %.2f 0 0 1 %.2f %.2f Z') % (
            x0 + r, y0, x1 - r, r, r, x1, y0 + r, y1 - r, r, r, x1 - r, y1, x0 + r,
            r, r, x0, y1 - r, y0 + r, r, r, x0 + r, y0)

    inset = 0.15 * s
    px0, py0, px1, py1 = inset, inset, s - inset, s - inset
    pw, ph = px1 - px0, py1 - py0

    def back(x):
        u = (x - px0) / pw
        return py0 + ph * (0.60 - 0.16 * math.exp(-((u - 0.30) / 0.22) ** 2) - 0.05 * math.sin(u * 7.0))

    def front(x):
        u = (x - px0) / pw
        return py0 + ph * (0.80 - 0.18 * math.exp(-((u - 0.78) / 0.25) ** 2) + 0.03 * math.sin(u * 9.0))

    def hill(curve):
        xs = [px0 + pw * k / 48 for k in range(49)]
        return "M%.2f %.2f " % (px0, py1) + " ".join("L%.2f %.2f" % (x, curve(x)) for x in xs) + \
            " L%.2f %.2f Z" % (px1, py1)

    # the brush stroke: its centre line and tapering half widths, outlined on both sides
    pts = []
    for k in range(13):
        u = k / 12
        pts.append((s * (0.10 + 0.50 * u), s * (0.90 - 0.46 * u - 0.08 * math.sin(u * math.pi))))

    def outline(points, width_of, dx=0.0, dy=0.0):
        """Both sides of the tapering stroke joined by round caps, as one closed polygon."""
        n = len(points)
        frames = []
        for k, (x, y) in enumerate(points):
            a = points[max(k - 1, 0)]
            b = points[min(k + 1, n - 1)]
            ln = math.hypot(b[0] - a[0], b[1] - a[1]) or 1.0
            tx, ty = (b[0] - a[0]) / ln, (b[1] - a[1]) / ln
            frames.append((x + dx, y + dy, tx, ty, -ty, tx, width_of(k / (n - 1))))

        def at(frame, along, across):
            x, y, tx, ty, nx, ny, w = frame
            return (x + w * (along * tx + across * nx), y + w * (along * ty + across * ny))

        steps = [math.pi * i / 8 for i in range(1, 8)]
        ring = [at(f, 0, 1) for f in frames]
        ring += [at(frames[-1], math.sin(a), math.cos(a)) for a in steps]
        ring += [at(f, 0, -1) for f in reversed(frames)]
        ring += [at(frames[0], -math.sin(a), -math.cos(a)) for a in steps]
        return "M%.2f %.2f " % ring[0] + " ".join("L%.2f %.2f" % p for p in ring[1:]) + " Z"

    stroke_width = lambda u: s * (0.055 * (1 - u) + 0.012)
    light_width = lambda u: s * 0.010 * (1 - u) + 0.3
    sun = (px0 + 0.64 * pw, py0 + 0.42 * ph, 0.13 * s)
    edge = 0.02 * s
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!-- Generated by tools/make_resources.py: the emblem of the bitmap icons. -->',
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (s, s, s, s),
        '<defs>',
        '<linearGradient id="gold" x1="0" y1="0" x2="1" y2="1">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        % (svg_colour(GOLD_LIGHT), svg_colour(GOLD_DARK)),
        '<linearGradient id="sky" gradientUnits="userSpaceOnUse" x1="0" y1="%.2f" x2="0" y2="%.2f">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        % (py0, py0 + ph / 1.25, svg_colour(SKY_TOP), svg_colour(SKY_LOW)),
        '<linearGradient id="hillBack" gradientUnits="userSpaceOnUse" x1="0" y1="%.2f" x2="0" y2="%.2f">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        % (py0 + 0.45 * ph, py0 + 1.05 * ph, svg_colour(HILL_BACK), svg_colour(HILL_FRONT)),
        '<linearGradient id="hillFront" gradientUnits="userSpaceOnUse" x1="0" y1="%.2f" x2="0" y2="%.2f">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
        % (py0 + 0.65 * ph, py1, svg_colour(HILL_FRONT), svg_colour(MEADOW)),
        '<linearGradient id="paint" gradientUnits="userSpaceOnUse" x1="%.2f" y1="0" x2="%.2f" y2="0">'
        '<stop offset="0" stop-color="#E8505B"/><stop offset="1" stop-color="#F7A541"/></linearGradient>'
        % (0.1 * s, 0.6 * s),
        '<clipPath id="picture"><path d="%s"/></clipPath>' % rrect(px0, py0, px1, py1, 0.07 * s),
        '</defs>',
        '<path d="%s" fill="url(#gold)"/>' % rrect(edge, edge, s - edge, s - edge, 0.18 * s),
        '<path d="%s %s" fill="%s" fill-rule="evenodd" opacity="0.55"/>' % (
            rrect(edge, edge, s - edge, s - edge, 0.18 * s),
            rrect(2 * edge, 2 * edge, s - 2 * edge, s - 2 * edge, 0.16 * s), svg_colour(WALNUT)),
        '<path d="%s" fill="%s"/>' % (rrect(px0 - 0.025 * s, py0 - 0.025 * s, px1 + 0.025 * s, py1 + 0.025 * s,
                                            0.09 * s), svg_colour(WALNUT)),
        '<g clip-path="url(#picture)">',
        '<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" fill="url(#sky)"/>' % (px0, py0, pw, ph),
        '<circle cx="%.2f" cy="%.2f" r="%.2f" fill="%s"/>' % (sun + (svg_colour(SUN),)),
        '<path d="%s" fill="url(#hillBack)"/>' % hill(back),
        '<path d="%s" fill="url(#hillFront)"/>' % hill(front),
        '</g>',
        '<path d="%s" fill="#281E1E" opacity="0.30"/>' % outline(pts, stroke_width, 0.015 * s, 0.025 * s),
        '<path d="%s" fill="url(#paint)"/>' % outline(pts, stroke_width),
        '<path d="%s" fill="#FFF0DC" opacity="0.55"/>' % outline(
            [(x - 0.018 * s * (1 - k / 12), y - 0.018 * s * (1 - k / 12)) for k, (x, y) in enumerate(pts)],
            light_width),
        '</svg>',
    ]
    return "\n".join(parts) + "\n"


def make_scalable_icon():
    path = os.path.join(ROOT, "resources", "icons", "hicolor", "scalable", "apps", "vellora.svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(emblem_svg())


def make_alignment_icons():
    # 163-165: text flush left, centred, flush right; crisp 16 x 16, dark lines on transparent
    lengths = [12, 8, 11, 6]
    for name, align in (("163", 0), ("164", 1), ("165", 2)):
        img = [(0, 0, 0, 0)] * (16 * 16)
        for k, length in enumerate(lengths):
            y = 3 + 3 * k
            if align == 0:
                x0 = 2
            elif align == 1:
                x0 = 8 - length // 2
            else:
                x0 = 14 - length
            for yy in (y, y + 1):
                for xx in range(x0, x0 + length):
                    img[yy * 16 + xx] = INK + (255,)
        save_rgba("icons/%s.png" % name, img, 16, 16)


def make_slideshow_icon():
    # 166: a round play button; shown while the slideshow runs
    n = 32
    cv = Canvas(n, n)
    c = n / 2
    cv.fill(sd_circle(c, c + 0.6, 14.6), (0, 0, 0), opacity=0.25)
    cv.fill(sd_circle(c, c, 14.5), lambda x, y: mix(hexc("#6CC3A8"), hexc("#2F6B73"), (x + y) / (2 * n)))
    cv.fill(lambda x, y: abs(math.hypot(x - c, y - c) - 13.6) - 0.6, (255, 255, 255), opacity=0.35)
    tri = sd_polygon([(c + 7.0, c), (c - 4.5, c - 7.0), (c - 4.5, c + 7.0)])
    cv.fill(lambda x, y: tri(x, y) - 0.8, (255, 255, 255))
    save_rgba("icons/166.png", cv.rgba(), n, n)


def make_program_icons():
    big = draw_icon(128)
    save_rgba("icons/128.png", big.rgba(), 128, 128)
    for size in (16, 32, 48, 64, 128, 256):
        cv = big if size == 128 else draw_icon(size)
        save_rgba("icons/hicolor/%dx%d/apps/vellora.png" % (size, size), cv.rgba(), size, size)


def read_ppm(data):
    parts = []
    i = 0
    while len(parts) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        parts.append(data[i:j])
        i = j
    assert parts[0] == b"P6" and parts[3] == b"255"
    w, h = int(parts[1]), int(parts[2])
    return w, h, data[i + 1:i + 1 + w * h * 3]


def area_resample(src, sw, sh, x0, y0, cw, ch, dw, dh):
    """Box-filtered resampling of the crop (x0, y0, cw, ch) of an RGB byte string to dw x dh."""
    out = []
    fx = cw / dw
    fy = ch / dh
    for j in range(dh):
        ya = y0 + j * fy
        yb = ya + fy
        for i in range(dw):
            xa = x0 + i * fx
            xb = xa + fx
            acc = [0.0, 0.0, 0.0]
            wsum = 0.0
            for y in range(int(ya), min(sh, int(math.ceil(yb)))):
                wy = min(yb, y + 1) - max(ya, y)
                for x in range(int(xa), min(sw, int(math.ceil(xb)))):
                    wgt = wy * (min(xb, x + 1) - max(xa, x))
                    k = (y * sw + x) * 3
                    acc[0] += src[k] * wgt
                    acc[1] += src[k + 1] * wgt
                    acc[2] += src[k + 2] * wgt
                    wsum += wgt
            out.append((acc[0] / wsum, acc[1] / wsum, acc[2] / wsum))
    return out


def make_sample(photo):
    # 147: the about box's sample picture, cut from a photograph and reduced with a box filter.
    # The photograph is decoded to PPM by ImageMagick's convert (outside this script's own code).
    data = subprocess.run(["convert", photo, "-strip", "ppm:-"], check=True,
                          stdout=subprocess.PIPE).stdout
    sw, sh, src = read_ppm(data)
    dw, dh = 240, 180
    img = area_resample(src, sw, sh, 0, 0, sw, sh, dw, dh)
    save_rgb("bitmaps/147.png", img, dw, dh)


# ----------------------------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--only", default="", help="comma-separated resource ids")
    ap.add_argument("--photo", default=os.path.join(ROOT, "resources", "samples",
                                                     "flower.jpg"))
    args = ap.parse_args()
    only = set(s for s in args.only.split(",") if s)

    def want(key):
        return not only or key in only

    if want("150"):
        img, w, h = centre_weight()
        save_grey("bitmaps/150.png", img, w, h)
    if want("152"):
        img, w, h = brush()
        save_grey("bitmaps/152.png", img, w, h)
    if want("154"):
        save_grey("bitmaps/154.png", mask_soft_rectangle(), MASK, MASK)
    if want("155"):
        save_grey("bitmaps/155.png", mask_circle(), MASK, MASK)
    if want("156"):
        save_grey("bitmaps/156.png", mask_soft_rounded_square(), MASK, MASK)
    if want("157"):
        save_grey("bitmaps/157.png", mask_brush_edge(), MASK, MASK)
    if want("144"):
        make_logos()
    if want("147"):
        make_sample(args.photo)
    if want("148"):
        make_arrows()
    if want("128"):
        make_program_icons()
        make_scalable_icon()
    if want("163"):
        make_alignment_icons()
    if want("166"):
        make_slideshow_icon()
    if want("151"):
        img, w, h = texture_paper()
        save_grey("bitmaps/151.png", scramble(img, w, h), w, h)
    if want("153"):
        img, w, h = texture_hatching()
        save_grey("bitmaps/153.png", scramble(img, w, h), w, h)


if __name__ == "__main__":
    main()
