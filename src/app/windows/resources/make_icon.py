#!/usr/bin/env python3
"""Draws the program's icon: a cube on a blue tile, at 16, 32, 48, 64 and 256 pixels, into
talvorin.ico beside this script (PNG-compressed images, as Windows Vista and later read them).
Run it by hand after changing the drawing; the build uses the committed .ico."""
import math
import os
import struct
import zlib

SIZES = (16, 32, 48, 64, 256)
SAMPLES = 4  # per axis, for smooth edges


def inside(poly, x, y):
    hit = False
    for (x1, y1), (x2, y2) in zip(poly, poly[1:] + poly[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def shape_color(u, v):
    """Colour (r, g, b, a) of the point (u, v) of the unit square, v downwards."""
    r = 0.18  # corner radius of the tile
    cx, cy = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    if math.hypot(u - cx, v - cy) > r:
        return (0, 0, 0, 0)
    c, s = 0.5, 0.27  # cube centre and half-size
    h = s * math.sqrt(3) / 2
    top = [(c, c - 2 * h + 0.04), (c + 2 * s * 0.87, c - h + 0.04), (c, c + 0.04), (c - 2 * s * 0.87, c - h + 0.04)]
    left = [(c - 2 * s * 0.87, c - h + 0.04), (c, c + 0.04), (c, c + 2 * h + 0.04), (c - 2 * s * 0.87, c + h + 0.04)]
    right = [(c, c + 0.04), (c + 2 * s * 0.87, c - h + 0.04), (c + 2 * s * 0.87, c + h + 0.04), (c, c + 2 * h + 0.04)]
    if inside(top, u, v):
        return (250, 250, 250, 255)
    if inside(left, u, v):
        return (205, 215, 230, 255)
    if inside(right, u, v):
        return (240, 150, 40, 255)
    return (30, 80, 160, 255)


def render(size):
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shape_color((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
                    acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a]
            alpha = acc[3] / SAMPLES ** 2
            row += bytes([round(acc[i] / acc[3]) if acc[3] else 0 for i in range(3)] + [round(alpha)])
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = [png(size, render(size)) for size in SIZES]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in zip(SIZES, images):
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "talvorin.ico")
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(images))


if __name__ == "__main__":
    main()
