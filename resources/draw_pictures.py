#!/usr/bin/env python3
"""Draws the program icon and the nine 16 x 16 menu pictures as PNG files.

Every picture is built from a few shapes (rectangles, circles, polygons,
strokes) in one style: a dark navy outline, fills lit from the top, no text.
Shapes are sampled 4 x 4 times per pixel for smooth edges. Only the Python
standard library is used, so the pictures can be redrawn anywhere:

    python3 resources/draw_pictures.py          # writes into resources/
"""

import math
import os
import struct
import sys
import zlib

SAMPLES = 4
OUTLINE = (0x22, 0x31, 0x4e)


# ---------------------------------------------------------------- PNG writing

def write_png(path, size, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255, not premultiplied."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(data)


# ---------------------------------------------------------------- canvas

class Canvas:
    """A square picture drawn in a 16-unit coordinate space at any pixel size."""

    def __init__(self, size, units=16.0):
        self.size = size
        self.scale = size / units
        # premultiplied colour per pixel
        self.px = [[[0.0, 0.0, 0.0, 0.0] for _ in range(size)] for _ in range(size)]

    def paint(self, inside, colour, box=None):
        """Covers every pixel part for which inside(x, y) holds (x, y in units)."""
        s = self.scale
        x0, y0, x1, y1 = box if box else (0, 0, self.size / s, self.size / s)
        px0, py0 = max(0, int(x0 * s) - 1), max(0, int(y0 * s) - 1)
        px1, py1 = min(self.size, int(math.ceil(x1 * s)) + 1), min(self.size, int(math.ceil(y1 * s)) + 1)
        step = 1.0 / SAMPLES
        for py in range(py0, py1):
            for px in range(px0, px1):
                hits = 0
                for sy in range(SAMPLES):
                    y = (py + (sy + 0.5) * step) / s
                    for sx in range(SAMPLES):
                        if inside((px + (sx + 0.5) * step) / s, y):
                            hits += 1
                if not hits:
                    continue
                r, g, b, a = colour((px + 0.5) / s, (py + 0.5) / s)
                cover = hits / (SAMPLES * SAMPLES) * a / 255.0
                dst = self.px[py][px]
                keep = 1.0 - cover
                dst[0] = r / 255.0 * cover + dst[0] * keep
                dst[1] = g / 255.0 * cover + dst[1] * keep
                dst[2] = b / 255.0 * cover + dst[2] * keep
                dst[3] = cover + dst[3] * keep

    def save(self, path):
        rows = []
        for row in self.px:
            out = []
            for r, g, b, a in row:
                if a <= 0.0:
                    out.append((0, 0, 0, 0))
                else:
                    out.append(tuple(min(255, int(round(c / a * 255))) for c in (r, g, b)) + (int(round(a * 255)),))
            rows.append(out)
        write_png(path, self.size, rows)


# ---------------------------------------------------------------- shapes and paints

def rect(x0, y0, x1, y1):
    return (lambda x, y: x0 <= x < x1 and y0 <= y < y1), (x0, y0, x1, y1)


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0, y0, x1, y1)


def ellipse(cx, cy, rx, ry):
    return (lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0), (cx - rx, cy - ry, cx + rx, cy + ry)


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def segment_distance(x, y, a, b):
    (xa, ya), (xb, yb) = a, b
    dx, dy = xb - xa, yb - ya
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / length))
    return math.hypot(x - (xa + t * dx), y - (ya + t * dy))


def stroke(points, width, closed=False):
    pairs = list(zip(points, points[1:]))
    if closed:
        pairs.append((points[-1], points[0]))
    half = width / 2.0

    def inside(x, y):
        return any(segment_distance(x, y, a, b) <= half for a, b in pairs)
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return inside, (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half)


def arc(cx, cy, r, start, end, width):
    """A stroke along a circle from angle start to end (degrees, clockwise from the right)."""
    steps = 24
    pts = [(cx + r * math.cos(math.radians(start + (end - start) * i / steps)),
            cy + r * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]
    return stroke(pts, width)


def solid(c):
    colour = tuple(c) + ((255,) if len(c) == 3 else ())
    return lambda x, y: colour


def vgrad(top, bottom, y0, y1):
    def colour(x, y):
        t = 0.0 if y1 == y0 else max(0.0, min(1.0, (y - y0) / (y1 - y0)))
        return tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom)) + (255,)
    return colour


def lighter(c, amount):
    return tuple(int(round(v + (255 - v) * amount)) for v in c)


def darker(c, amount):
    return tuple(int(round(v * (1.0 - amount))) for v in c)


def filled(canvas, outer, inner, base):
    """Outline colour over outer, then the lit base colour over inner (outer inset by one unit)."""
    canvas.paint(outer[0], solid(OUTLINE), outer[1])
    y0, y1 = inner[1][1], inner[1][3]
    canvas.paint(inner[0], vgrad(lighter(base, 0.45), base, y0, y1), inner[1])


# ---------------------------------------------------------------- pictures

def picture_open(c):
    yellow = (0xe9, 0xb0, 0x2c)
    # back of the folder with its tab
    filled(c, round_rect(0.5, 2.5, 7.5, 6.5, 1.0), round_rect(1.5, 3.5, 6.5, 6.5, 0.5), darker(yellow, 0.1))
    filled(c, round_rect(0.5, 4.5, 14.5, 14.5, 1.0), rect(1.5, 5.5, 13.5, 13.5), darker(yellow, 0.15))
    # a sheet sticking out
    filled(c, rect(3.5, 3.5, 12.5, 9), rect(4.5, 4.5, 11.5, 9), (0xf4, 0xf4, 0xf4))
    # front flap, opened towards the viewer
    filled(c, polygon([(3.5, 7.0), (15.8, 7.0), (13.6, 14.5), (0.5, 14.5)]),
           polygon([(4.2, 8.0), (14.4, 8.0), (12.9, 13.5), (1.9, 13.5)]), yellow)


def picture_hex_viewer(c):
    blue = (0x3a, 0x78, 0xc8)
    filled(c, round_rect(0.5, 1.5, 15.5, 14.5, 1.0), rect(1.5, 2.5, 14.5, 13.5), (0xf6, 0xf6, 0xf6))
    fill(c, rect(1.5, 2.5, 14.5, 5.0), vgrad(lighter(blue, 0.4), blue, 2.5, 5.0))
    # offset column and byte pairs
    for row, y in enumerate((6.5, 8.5, 10.5)):
        fill(c, rect(2.5, y, 4.5, y + 1.2), solid((0x9a, 0x9a, 0x9a)))
        for i, x in enumerate((6.0, 8.7, 11.4)):
            colour = (0xd0, 0x3a, 0x2a) if (row, i) == (1, 1) else (0x33, 0x44, 0x66)
            fill(c, rect(x, y, x + 2.0, y + 1.2), solid(colour))


def picture_patch(c):
    chip = (0x4a, 0x50, 0x5c)
    for y in (4.0, 7.0, 10.0):
        fill(c, rect(1.0, y, 3.5, y + 1.4), solid((0xb8, 0xb8, 0xb8)))
        fill(c, rect(12.5, y, 15.0, y + 1.4), solid((0xb8, 0xb8, 0xb8)))
    filled(c, round_rect(2.5, 1.5, 13.5, 14.5, 1.2), round_rect(3.5, 2.5, 12.5, 13.5, 0.6), chip)
    # lightning bolt
    bolt = [(9.6, 2.2), (5.0, 8.8), (7.9, 8.8), (6.4, 13.8), (11.2, 6.8), (8.3, 6.8)]
    fill(c, stroke(bolt, 1.0, closed=True), solid(OUTLINE))
    fill(c, polygon(bolt), vgrad((0xff, 0xf0, 0x80), (0xf0, 0xb0, 0x10), 2.2, 13.8))


def picture_save(c):
    blue = (0x2f, 0x5f, 0xb0)
    filled(c, polygon([(0.5, 0.5), (13.0, 0.5), (15.5, 3.0), (15.5, 15.5), (0.5, 15.5)]),
           polygon([(1.5, 1.5), (12.6, 1.5), (14.5, 3.4), (14.5, 14.5), (1.5, 14.5)]), blue)
    # metal shutter with its slot
    filled(c, rect(3.5, 0.5, 12.5, 6.5), rect(4.5, 1.5, 11.5, 5.5), (0xc4, 0xc8, 0xd0))
    fill(c, rect(8.5, 2.0, 10.5, 5.0), solid(OUTLINE))
    # label
    filled(c, rect(2.5, 8.5, 13.5, 15.5), rect(3.5, 9.5, 12.5, 14.5), (0xfa, 0xfa, 0xfa))
    for y in (10.8, 12.8):
        fill(c, rect(4.5, y, 11.5, y + 0.8), solid((0xa8, 0xb4, 0xc8)))


def picture_exit(c):
    wood = (0x9c, 0x5e, 0x2e)
    filled(c, rect(1.5, 0.5, 10.5, 15.5), rect(2.5, 1.5, 9.5, 14.5), wood)
    fill(c, ellipse(8.0, 8.5, 0.8, 0.8), solid((0xf0, 0xd0, 0x40)))
    red = (0xd8, 0x32, 0x22)
    arrow = [(6.0, 6.5), (10.5, 6.5), (10.5, 3.8), (15.5, 8.5), (10.5, 13.2), (10.5, 10.5), (6.0, 10.5)]
    fill(c, stroke(arrow, 1.0, closed=True), solid(OUTLINE))
    fill(c, polygon(arrow), vgrad(lighter(red, 0.45), red, 3.8, 13.2))


def picture_plugin_list(c):
    filled(c, polygon([(1.5, 0.5), (11.0, 0.5), (14.5, 4.0), (14.5, 15.5), (1.5, 15.5)]),
           polygon([(2.5, 1.5), (10.6, 1.5), (13.5, 4.4), (13.5, 14.5), (2.5, 14.5)]), (0xf6, 0xf6, 0xf6))
    colours = [(0x3a, 0x9a, 0x3a), (0x3a, 0x78, 0xc8), (0xe9, 0xb0, 0x2c), (0xd8, 0x32, 0x22)]
    for colour, y in zip(colours, (3.0, 6.0, 9.0, 12.0)):
        fill(c, rect(3.5, y, 6.3, y + 2.2), vgrad(lighter(colour, 0.35), colour, y, y + 2.2))
        fill(c, rect(7.5, y + 0.6, 12.0, y + 1.6), solid((0x8a, 0x94, 0xa6)))


def picture_download(c):
    grey = (0x8c, 0x92, 0x9c)
    tray = [(0.5, 9.5), (2.5, 9.5), (2.5, 12.5), (13.5, 12.5), (13.5, 9.5), (15.5, 9.5), (15.5, 15.5), (0.5, 15.5)]
    fill(c, polygon(tray), vgrad(lighter(grey, 0.4), grey, 9.5, 15.5))
    fill(c, stroke(tray, 1.0, closed=True), solid(OUTLINE))
    green = (0x2e, 0x9c, 0x3a)
    arrow = [(5.5, 0.5), (10.5, 0.5), (10.5, 5.5), (13.5, 5.5), (8.0, 11.5), (2.5, 5.5), (5.5, 5.5)]
    fill(c, stroke(arrow, 1.0, closed=True), solid(OUTLINE))
    fill(c, polygon(arrow), vgrad(lighter(green, 0.5), green, 0.5, 11.5))


def round_badge(c, base):
    fill(c, ellipse(8.0, 8.0, 7.6, 7.6), solid(OUTLINE))
    fill(c, ellipse(8.0, 8.0, 6.6, 6.6), vgrad(lighter(base, 0.5), base, 1.4, 14.6))


def picture_help(c):
    round_badge(c, (0x2f, 0x6f, 0xc8))
    white = solid((0xff, 0xff, 0xff))
    fill(c, arc(8.0, 6.2, 2.4, 190, 400, 1.8), white)
    fill(c, stroke([(9.8, 7.8), (8.0, 9.2), (8.0, 10.0)], 1.8), white)
    fill(c, ellipse(8.0, 12.4, 1.1, 1.1), white)


def picture_about(c):
    round_badge(c, (0x1f, 0x8a, 0x8a))
    white = solid((0xff, 0xff, 0xff))
    fill(c, ellipse(8.0, 4.6, 1.2, 1.2), white)
    fill(c, round_rect(6.9, 6.8, 9.1, 12.8, 0.5), white)
    fill(c, rect(6.0, 11.6, 10.0, 12.8), white)


def program_icon(c):
    """A phone with the patch bolt over its screen; drawn in 16 units like the menu pictures."""
    casing = (0x38, 0x3e, 0x4a)
    filled(c, round_rect(3.0, 0.5, 13.0, 15.5, 1.8), round_rect(3.8, 1.3, 12.2, 14.7, 1.2), casing)
    filled(c, rect(4.6, 2.4, 11.4, 8.2), rect(5.1, 2.9, 10.9, 7.7), (0x5a, 0xa8, 0xe8))
    for row in range(3):
        for col in range(3):
            x, y = 5.0 + col * 2.2, 9.4 + row * 1.8
            fill(c, round_rect(x, y, x + 1.6, y + 1.2, 0.3), solid((0xd0, 0xd4, 0xdc)))
    bolt = [(10.4, 0.6), (6.0, 6.4), (8.6, 6.4), (7.2, 11.0), (11.8, 4.6), (9.2, 4.6)]
    fill(c, stroke(bolt, 0.8, closed=True), solid(OUTLINE))
    fill(c, polygon(bolt), vgrad((0xff, 0xf0, 0x80), (0xf0, 0xb0, 0x10), 0.6, 11.0))


def fill(canvas, shape, colour):
    inside, box = shape
    canvas.paint(inside, colour, box)


MENU_PICTURES = [
    ("menu-1-open.png", picture_open),
    ("menu-2-hex-viewer.png", picture_hex_viewer),
    ("menu-3-patch.png", picture_patch),
    ("menu-4-save.png", picture_save),
    ("menu-5-exit.png", picture_exit),
    ("menu-6-plugin-list.png", picture_plugin_list),
    ("menu-7-download.png", picture_download),
    ("menu-8-help.png", picture_help),
    ("menu-9-about.png", picture_about),
]

ICON_SIZES = (16, 32, 48, 64)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, draw in MENU_PICTURES:
        canvas = Canvas(16)
        draw(canvas)
        canvas.save(os.path.join(folder, name))
    for size in ICON_SIZES:
        canvas = Canvas(size)
        program_icon(canvas)
        canvas.save(os.path.join(folder, "vostrel-%d.png" % size))


if __name__ == "__main__":
    main()
