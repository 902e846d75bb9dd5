#!/usr/bin/env python3
"""Draws Frostpad's application icon: a frosted blue tile holding a white note page.

The drawing is laid out on a 128-unit grid and drawn at any size from that grid, so every
size is drawn crisp rather than scaled from another picture.

  make_icon.py                       writes data/app-icon.rgba (128 x 128 straight RGBA,
                                     compiled into the host) and data/app-icon.png (the same
                                     picture, for the README)
  make_icon.py --size N --png FILE   writes the icon at N x N pixels as a PNG (the build makes
                                     the installed hicolor icons this way)
  make_icon.py --size N --rgba FILE  writes the icon at N x N pixels as straight RGBA
"""
import argparse
import math
import os
import struct
import zlib

GRID = 128
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data")


def rounded_rect_distance(px, py, left, top, right, bottom, radius):
    """Signed distance from a point to a rounded rectangle (negative inside)."""
    qx = abs(px - (left + right) / 2) - ((right - left) / 2 - radius)
    qy = abs(py - (top + bottom) / 2) - ((bottom - top) / 2 - radius)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius


def rounded_rect_coverage(x, y, scale, left, top, right, bottom, radius):
    """Pixel coverage of a rounded rectangle, with 4x4 supersampling.

    (x, y) is the pixel's corner in pixels; scale is grid units per pixel. Pixels well
    inside or outside the shape need no samples: all sixteen would agree.
    """
    margin = 0.75 * scale  # over half a pixel's diagonal
    distance = rounded_rect_distance((x + 0.5) * scale, (y + 0.5) * scale, left, top, right, bottom, radius)
    if distance < -margin:
        return 1.0
    if distance > margin:
        return 0.0
    hits = 0
    for sy in range(4):
        for sx in range(4):
            px = (x + (sx + 0.5) / 4) * scale
            py = (y + (sy + 0.5) / 4) * scale
            cx = min(max(px, left + radius), right - radius)
            cy = min(max(py, top + radius), bottom - radius)
            if left <= px <= right and top <= py <= bottom and (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2:
                hits += 1
    return hits / 16


def snapped(scale, left, top, right, bottom, radius, height=None):
    """A rectangle's edges moved to whole pixels (halves towards its inside), so small sizes
    stay sharp; with a height, that many grid units rounded to whole pixels, at least one.
    At 128 pixels and above every edge is on a pixel already and nothing moves."""
    left = math.floor(left / scale + 0.5) * scale
    top = math.floor(top / scale + 0.5) * scale
    right = max(math.ceil(right / scale - 0.5) * scale, left + scale)
    bottom = max(math.ceil(bottom / scale - 0.5) * scale, top + scale)
    if height is not None:
        bottom = top + max(1, math.floor(height / scale + 0.5)) * scale
    return left, top, right, bottom, min(radius, (right - left) / 2, (bottom - top) / 2)


def blend(dst, src, alpha):
    return tuple(d * (1 - alpha) + s * alpha for d, s in zip(dst, src))


def pixel(x, y, scale):
    tile = rounded_rect_coverage(x, y, scale, *snapped(scale, 4, 4, 124, 124, 28))
    if tile == 0:
        return (0, 0, 0, 0)
    gx, gy = x * scale, y * scale
    t = (gx + gy) / (2 * GRID)
    top = (96, 165, 250)
    bottom = (45, 212, 191)
    color = tuple(a + (b - a) * t for a, b in zip(top, bottom))
    # A soft highlight in the upper left, like frost on glass.
    glow = max(0.0, 1 - math.hypot(gx - 36, gy - 30) / 70) * 0.35
    color = blend(color, (255, 255, 255), glow)
    page = rounded_rect_coverage(x, y, scale, *snapped(scale, 34, 26, 94, 102, 10))
    color = blend(color, (250, 252, 255), page * 0.96)
    if page:
        for line_y, line_right in ((48, 82), (62, 82), (76, 70)):
            line = rounded_rect_coverage(
                x, y, scale, *snapped(scale, 46, line_y, line_right, line_y + 5, 2.5, height=5)
            )
            color = blend(color, (59, 130, 246), line * page)
    return tuple(int(round(c)) for c in color) + (int(round(255 * tile)),)


def draw(size):
    """The icon at size x size pixels, as straight RGBA bytes."""
    scale = GRID / size
    return bytes(c for y in range(size) for x in range(size) for c in pixel(x, y, scale))


def png(raw, size):
    scanlines = b"".join(b"\x00" + raw[y * size * 4:(y + 1) * size * 4] for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    return out + chunk(b"IDAT", zlib.compress(scanlines, 9)) + chunk(b"IEND", b"")


def write(path, data):
    directory = os.path.dirname(path)
    if directory:
        os.makedirs(directory, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description="Draws Frostpad's application icon.")
    parser.add_argument("--size", type=int, default=GRID, help="width and height in pixels")
    parser.add_argument("--png", help="write a PNG here")
    parser.add_argument("--rgba", help="write straight RGBA bytes here")
    args = parser.parse_args()
    if args.size < 1:
        parser.error("--size must be at least 1")
    if not args.png and not args.rgba:
        args.png = os.path.join(OUT, "app-icon.png")
        args.rgba = os.path.join(OUT, "app-icon.rgba")
        args.size = GRID
    raw = draw(args.size)
    if args.rgba:
        write(args.rgba, raw)
    if args.png:
        write(args.png, png(raw, args.size))


if __name__ == "__main__":
    main()
