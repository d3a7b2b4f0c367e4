#!/usr/bin/env python3
"""Writes the launcher's .ico: the application icon's drawing as 32-bit images of 16 to 256 pixels."""
import importlib.util
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 128, 256)


def load_drawing(path):
    found = importlib.util.spec_from_file_location("make_icons", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module.pixel


def dib(pixel, size):
    # Bottom-up BGRA rows, then an all-zero AND mask (alpha decides), rows padded to 32 bits.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = bytearray()
    for py in reversed(range(size)):
        for px in range(size):
            r, g, b, a = pixel(size, px, py)
            rows += bytes((b, g, r, a))
    mask = bytes(((size + 31) // 32) * 4 * size)
    return header + bytes(rows) + mask


def main():
    pixel = load_drawing(sys.argv[1])
    images = [dib(pixel, size) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[2], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
