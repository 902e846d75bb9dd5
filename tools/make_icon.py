#!/usr/bin/env python3
"""Draws Frostpad's application icon: a frosted blue tile holding a white note page.

Writes data/app-icon.rgba (128 x 128 straight RGBA, compiled into the host) and
data/app-icon.png (the same picture, for the desktop entry and the README).
"""
import math
import os
import struct
import zlib

SIZE = 128
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data")


def rounded_rect_coverage(x, y, left, top, right, bottom, radius):
    """Approximate pixel coverage of a rounded rectangle, with 4x4 supersampling."""
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px = x + (sx + 0.5) / 4
            py = y + (sy + 0.5) / 4
            cx = min(max(px, left + radius), right - radius)
            cy = min(max(py, top + radius), bottom - radius)
            if left <= px <= right and top <= py <= bottom and (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2:
                hits += 1
    return hits / 16


def blend(dst, src, alpha):
    return tuple(d * (1 - alpha) + s * alpha for d, s in zip(dst, src))


def pixel(x, y):
    tile = rounded_rect_coverage(x, y, 4, 4, 124, 124, 28)
    if tile == 0:
        return (0, 0, 0, 0)
    t = (x + y) / (2 * SIZE)
    top = (96, 165, 250)
    bottom = (45, 212, 191)
    color = tuple(a + (b - a) * t for a, b in zip(top, bottom))
    # A soft highlight in the upper left, like frost on glass.
    glow = max(0.0, 1 - math.hypot(x - 36, y - 30) / 70) * 0.35
    color = blend(color, (255, 255, 255), glow)
    page = rounded_rect_coverage(x, y, 34, 26, 94, 102, 10)
    color = blend(color, (250, 252, 255), page * 0.96)
    for line_y, line_right in ((48, 82), (62, 82), (76, 70)):
        line = rounded_rect_coverage(x, y, 46, line_y, line_right, line_y + 5, 2.5)
        color = blend(color, (59, 130, 246), line * page)
    return tuple(int(round(c)) for c in color) + (int(round(255 * tile)),)


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    raw = bytes(c for row in rows for px in row for c in px)
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "app-icon.rgba"), "wb") as f:
        f.write(raw)
    scanlines = b"".join(b"\x00" + raw[y * SIZE * 4:(y + 1) * SIZE * 4] for y in range(SIZE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(scanlines, 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, "app-icon.png"), "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
