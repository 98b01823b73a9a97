#!/usr/bin/env python3
"""Writes the bitmaps the dialog tests' resource script names (tests/platform_dialogs/data/).

Run it again only to change them; the files are kept in the tree so a build needs no Python.
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def bmp(width, height, bits, colors, pixel):
    stride = (width * bits + 31) // 32 * 4
    rows = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            bit = x * bits
            row[bit // 8] |= pixel(x, y) << (8 - bits - bit % 8)
        rows += row
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colors)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, len(colors), 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    return header + info + palette + bytes(rows)


def keypad(x, y):
    """A 60 x 30 monochrome pad of 3 x 2 keys on a 20 x 15 grid: black lines, white keys."""
    return 0 if x % 20 == 0 or y % 15 == 0 or x == 59 or y == 29 else 1


def tools(x, y):
    """Three 16 x 16 images on light grey: a red square, a blue cross, a black frame."""
    image, u = divmod(x, 16)
    if image == 0:
        return 9 if 3 <= u <= 12 and 3 <= y <= 12 else 7
    if image == 1:
        return 12 if u in (7, 8) or y in (7, 8) else 7
    return 0 if u in (1, 14) or y in (1, 14) else 7


def icon():
    """A 16 x 16 icon of 32-bit pixels: a green square, a red middle, a clear two-pixel rim."""
    side = 16
    pixels = bytearray()
    for y in reversed(range(side)):
        for x in range(side):
            if x < 2 or y < 2 or x >= side - 2 or y >= side - 2:
                pixels += bytes((0, 0, 0, 0))
            elif 6 <= x < 10 and 6 <= y < 10:
                pixels += bytes((0, 0, 255, 255))
            else:
                pixels += bytes((0, 160, 0, 255))
    mask = bytes(4 * side)
    info = struct.pack("<IiiHHIIiiII", 40, side, 2 * side, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + bytes(pixels) + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), 6 + 16)
    return header + entry + image


def main():
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, "keypad.bmp"), "wb") as f:
        f.write(bmp(60, 30, 1, [(0, 0, 0), (255, 255, 255)], keypad))
    with open(os.path.join(HERE, "tools.bmp"), "wb") as f:
        f.write(bmp(48, 16, 4, PALETTE16, tools))
    with open(os.path.join(HERE, "mark.ico"), "wb") as f:
        f.write(icon())


if __name__ == "__main__":
    main()
