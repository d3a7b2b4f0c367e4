#!/usr/bin/env python3
"""Draws the application icons (a white cloud on a blue rounded square) as PNG files."""
import struct
import sys
import zlib
from pathlib import Path


def inside_cloud(x, y):
    # Three overlapping circles over a flat base make the cloud.
    circles = ((0.36, 0.56, 0.16), (0.55, 0.46, 0.21), (0.70, 0.60, 0.13))
    if any((x - cx) ** 2 + (y - cy) ** 2 <= r * r for cx, cy, r in circles):
        return y <= 0.73
    return 0.36 <= x <= 0.70 and 0.56 <= y <= 0.73


def inside_square(x, y, radius=0.18):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def pixel(size, px, py):
    samples = 4
    cloud = square = 0
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / size
            y = (py + (sy + 0.5) / samples) / size
            if inside_square(x, y):
                square += 1
                if inside_cloud(x, y):
                    cloud += 1
    total = samples * samples
    if square == 0:
        return (0, 0, 0, 0)
    blue = (0x14, 0x73, 0xE6)
    t = cloud / square
    rgb = tuple(round(b + (255 - b) * t) for b in blue)
    return rgb + (round(255 * square / total),)


def png(size):
    rows = b"".join(b"\0" + bytes(c for px in range(size) for c in pixel(size, px, py)) for py in range(size))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    for size in (128, 256, 512):
        (out / f"icon_{size}.png").write_bytes(png(size))
