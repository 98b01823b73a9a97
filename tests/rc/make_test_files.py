#!/usr/bin/env python3
"""Writes the small binary files the resource compiler's test script names (tests/rc/data/).

Run it again only to change them; the files are kept in the tree so a build needs no Python.
The patterns are simple formulas the tests recompute, so every pixel can be checked.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")

# Nine by nine, 0 = black, 1 = white: a frame and a plus, with a dot in the top-left corner
# inside the frame so that an image read upside down or mirrored is caught.
MONO_ROWS = [
    "000000000",
    "101111101",
    "111101111",
    "111101111",
    "100000001",
    "111101111",
    "111101111",
    "111111111",
    "000000000",
]

# The 16 colours of the palette, as (red, green, blue).
PALETTE16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def pack_rows(width, height, bits, pixel):
    """Bottom-up rows of `bits`-bit indices, each padded to four bytes."""
    stride = (width * bits + 31) // 32 * 4
    out = bytearray()
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            value = pixel(x, y)
            bit = x * bits
            if bits < 8:
                row[bit // 8] |= value << (8 - bits - bit % 8)
            else:
                row[bit // 8: bit // 8 + bits // 8] = value.to_bytes(bits // 8, "little")
        out += row
    return bytes(out)


def info_header(width, height, bits, colors, image_size):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, image_size, 2835, 2835, colors, 0)


def palette_bytes(colors):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in colors)


def bmp(width, height, bits, colors, pixel, gap=0):
    pixels = pack_rows(width, height, bits, pixel)
    header = info_header(width, height, bits, len(colors), len(pixels)) + palette_bytes(colors)
    offset = 14 + len(header) + gap
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + bytes(gap) + pixels


def icon_dib(width, height, bits, colors, pixel, transparent):
    xor = pack_rows(width, height, bits, pixel)
    mask = pack_rows(width, height, 1, lambda x, y: 1 if transparent(x, y) else 0)
    return info_header(width, height * 2, bits, len(colors), len(xor) + len(mask)) + palette_bytes(colors) + xor + mask


def png(width, height, rgba):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + b"".join(bytes(rgba(x, y)) for x in range(width)) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def ico(images):
    """images: (width, height, colour count, bits, data)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, colors, bits, data in images:
        # Planes and bit count left 0 for the PNG, as some writers do.
        planes, count = (0, 0) if data[:4] == b"\x89PNG" else (1, bits)
        out += struct.pack("<BBBBHHII", width % 256, height % 256, colors, 0, planes, count, len(data), offset)
        offset += len(data)
    return out + b"".join(image[4] for image in images)


def main():
    os.makedirs(HERE, exist_ok=True)
    files = {
        "mono.bmp": bmp(9, 9, 1, [(0, 0, 0), (255, 255, 255)], lambda x, y: int(MONO_ROWS[y][x])),
        # A writer that leaves a gap before the pixels, which the compiler must close.
        "color16.bmp": bmp(12, 5, 4, PALETTE16, lambda x, y: (x + 3 * y) % 16, gap=6),
        "app.ico": ico([
            (16, 16, 16, 4, icon_dib(16, 16, 4, PALETTE16, lambda x, y: (x + y) % 16, lambda x, y: x + y < 4)),
            (32, 32, 0, 32, icon_dib(32, 32, 32, [],
                                     lambda x, y: (y * 8 << 24) | (x * 8 << 16) | (255 - x * 8), lambda x, y: False)),
            (48, 48, 0, 32, png(48, 48, lambda x, y: (x * 5, y * 5, 128, 0 if x < 8 and y < 8 else 255))),
        ]),
        # Every byte value, so that the generated literal is checked for all escapes.
        "blob.bin": bytes(range(256)) + b'"\\??=\0end',
    }
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
