#!/usr/bin/env python3
"""Draws the example's twelve pictures: plain PNGs made of gradients, stripes and discs in
distinct colours, nine landscape (320x240) and three portrait (240x320). Standard library only;
run it from anywhere to make the pictures again."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "pictures")

# (name, width, height, corner colours top-left/top-right/bottom-left/bottom-right, pattern)
PICTURES = [
    ("p01.png", 320, 240, ((230, 60, 40), (250, 180, 60), (120, 20, 30), (200, 90, 40)), "plain"),
    ("p02.png", 320, 240, ((30, 90, 200), (80, 200, 240), (10, 30, 90), (40, 120, 160)), "disc"),
    ("p03.png", 320, 240, ((40, 160, 70), (200, 230, 90), (20, 70, 30), (90, 140, 40)), "stripes"),
    ("p04.png", 240, 320, ((250, 220, 120), (240, 140, 60), (150, 60, 30), (90, 30, 20)), "plain"),
    ("p05.png", 320, 240, ((150, 60, 200), (230, 140, 230), (50, 20, 90), (120, 60, 150)), "disc"),
    ("p06.png", 320, 240, ((240, 240, 240), (180, 200, 220), (90, 100, 120), (30, 40, 50)), "stripes"),
    ("p07.png", 320, 240, ((20, 160, 160), (120, 230, 200), (10, 60, 80), (30, 110, 120)), "plain"),
    ("p08.png", 240, 320, ((60, 60, 140), (90, 120, 220), (200, 120, 60), (250, 200, 80)), "disc"),
    ("p09.png", 320, 240, ((220, 40, 120), (250, 130, 170), (90, 10, 50), (160, 40, 90)), "stripes"),
    ("p10.png", 320, 240, ((120, 90, 40), (200, 170, 110), (50, 40, 20), (110, 80, 40)), "plain"),
    ("p11.png", 320, 240, ((10, 10, 30), (40, 40, 110), (10, 10, 20), (200, 200, 90)), "disc"),
    ("p12.png", 240, 320, ((180, 230, 250), (250, 250, 210), (60, 140, 60), (30, 90, 40)), "stripes"),
]


def colour_at(corners, u, v):
    tl, tr, bl, br = corners
    return tuple(
        int(round((1 - v) * ((1 - u) * tl[c] + u * tr[c]) + v * ((1 - u) * bl[c] + u * br[c]))) for c in range(3)
    )


def pixel(corners, pattern, x, y, w, h):
    u, v = x / (w - 1), y / (h - 1)
    r, g, b = colour_at(corners, u, v)
    if pattern == "disc":
        d = math.hypot(x - w * 0.6, y - h * 0.45)
        if d < min(w, h) * 0.25:
            r, g, b = 255 - r // 2, 255 - g // 2, 255 - b // 2
    elif pattern == "stripes":
        if (x // 20) % 4 == 0:
            r, g, b = r // 2, g // 2, b // 2
    # Coarse steps keep the files small.
    return bytes((r & 0xF8, g & 0xF8, b & 0xF8))


def png(w, h, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x01" + sub_filter(row) for row in rows)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(raw, 9))
        + chunk(b"IEND", b"")
    )


def sub_filter(row):
    out = bytearray(len(row))
    for i, byte in enumerate(row):
        out[i] = (byte - (row[i - 3] if i >= 3 else 0)) & 0xFF
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, w, h, corners, pattern in PICTURES:
        rows = [b"".join(pixel(corners, pattern, x, y, w, h) for x in range(w)) for y in range(h)]
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png(w, h, rows))


if __name__ == "__main__":
    main()
