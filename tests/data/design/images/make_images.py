#!/usr/bin/env python3
"""Writes the small picture fixtures of the design tests (GIF, PNG, JPEG, BMP).

Run once; the files are committed, so the tests need no image tools:
    python3 tests/data/design/images/make_images.py
Every picture is written byte by byte here (no imaging library).
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# GIF -----------------------------------------------------------------------------
def lzw_literals(indexes, min_code_size=2):
    """LZW data that sends every pixel as a literal, clearing the table every
    two codes so that the code size stays min_code_size + 1."""
    clear, eoi = 1 << min_code_size, (1 << min_code_size) + 1
    size = min_code_size + 1
    codes = []
    for i, p in enumerate(indexes):
        if i % 2 == 0:
            codes.append(clear)
        codes.append(p)
    codes.append(eoi)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def gif(width, height, palette, frames, background=0, transparent=None):
    """frames: lists of palette indexes, each covering the whole screen."""
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | 0x01, background, 0)  # 4-entry table
    for rgb in palette:
        data += bytes(rgb)
    for frame in frames:
        if transparent is not None:
            data += bytes([0x21, 0xF9, 4, 0x01, 10, 0, transparent, 0])
        data += bytes([0x2C]) + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data += lzw_literals(frame)
    data += b"\x3B"
    return bytes(data)


PALETTE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]

# Three frames of 4 x 2: frame n is filled with colour n; frame 1 leaves its
# top-left pixel transparent (index 3), so the frame before shows there.
write("frames3.gif", gif(4, 2, PALETTE, [[0] * 8, [3] + [1] * 7, [2] * 8], background=3, transparent=3))
write("single.gif", gif(4, 2, PALETTE, [[0, 1, 2, 3, 3, 2, 1, 0]], background=3))
# A logical screen that claims 65535 x 65535 pixels, with one tiny frame.
huge = bytearray(gif(4, 2, PALETTE, [[0] * 8]))
huge[6:10] = struct.pack("<HH", 65535, 65535)
write("huge.gif", bytes(huge))


# PNG -----------------------------------------------------------------------------
def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png_rgba(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            png_chunk(b"IDAT", zlib.compress(bytes(raw))) + png_chunk(b"IEND", b""))


def corners(x, y, w, h):
    """Red top-left, green top-right, blue bottom-left, white bottom-right, grey elsewhere."""
    if (x, y) == (0, 0):
        return (255, 0, 0)
    if (x, y) == (w - 1, 0):
        return (0, 255, 0)
    if (x, y) == (0, h - 1):
        return (0, 0, 255)
    if (x, y) == (w - 1, h - 1):
        return (255, 255, 255)
    return (128, 128, 128)


# 40 x 20 with a half-transparent middle column and a fully transparent pixel at (1, 0).
def alpha_pixel(x, y):
    r, g, b = corners(x, y, 40, 20)
    a = 128 if x == 20 else 255
    if (x, y) == (1, 0):
        a = 0
    return (r, g, b, a)


write("alpha40x20.png", png_rgba(40, 20, alpha_pixel))
huge_png = bytearray(png_rgba(1, 1, lambda x, y: (0, 0, 0, 255)))
huge_png[16:24] = struct.pack(">II", 65535, 65535)
huge_png[29:33] = struct.pack(">I", zlib.crc32(bytes(huge_png[12:29])) & 0xFFFFFFFF)
write("huge.png", bytes(huge_png))
write("truncated.png", png_rgba(40, 20, alpha_pixel)[:60])


# BMP -----------------------------------------------------------------------------
def bmp24(width, height, pixel):
    row = (width * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes([b, g, r])
        pixels += line + b"\x00" * (row - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


write("corners40x20.bmp", bmp24(40, 20, lambda x, y: corners(x, y, 40, 20)))


# JPEG ----------------------------------------------------------------------------
def jpeg_flat_blocks(colors):
    """A baseline JPEG of 8 x 8 blocks in a row, each block one flat colour.
    Flat blocks have only a DC coefficient; quantisation is 1 everywhere."""
    def ycc(rgb):
        r, g, b = rgb
        y = 0.299 * r + 0.587 * g + 0.114 * b
        return [y, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b, 128 + 0.5 * r - 0.418688 * g - 0.081312 * b]

    width, height = 8 * len(colors), 8
    out = bytearray(b"\xFF\xD8")
    out += b"\xFF\xDB" + struct.pack(">H", 67) + b"\x00" + b"\x01" * 64
    out += b"\xFF\xC0" + struct.pack(">HBHHB", 17, 8, height, width, 3)
    for cid in (1, 2, 3):
        out += bytes([cid, 0x11, 0])
    # DC table 0: categories 0..11 with 4-bit codes; AC table 0: only EOB, code "0".
    out += b"\xFF\xC4" + struct.pack(">H", 2 + 17 + 12) + b"\x00" + bytes([0, 0, 0, 12] + [0] * 12) + bytes(range(12))
    out += b"\xFF\xC4" + struct.pack(">H", 2 + 17 + 1) + b"\x10" + bytes([1] + [0] * 15) + b"\x00"
    out += b"\xFF\xDA" + struct.pack(">HB", 12, 3) + bytes([1, 0x00, 2, 0x00, 3, 0x00]) + bytes([0, 63, 0])
    bits = []
    previous = [0, 0, 0]
    for rgb in colors:
        for c, value in enumerate(ycc(rgb)):
            dc = int(round((value - 128) * 8))
            diff = dc - previous[c]
            previous[c] = dc
            category = abs(diff).bit_length()
            bits += [int(b) for b in format(category, "04b")]
            if category:
                v = diff if diff > 0 else diff + (1 << category) - 1
                bits += [int(b) for b in format(v, "0%db" % category)]
            bits.append(0)  # EOB
    while len(bits) % 8:
        bits.append(1)
    for i in range(0, len(bits), 8):
        byte = int("".join(map(str, bits[i:i + 8])), 2)
        out.append(byte)
        if byte == 0xFF:
            out.append(0)
    out += b"\xFF\xD9"
    return bytes(out)


write("blocks16x8.jpg", jpeg_flat_blocks([(255, 0, 0), (0, 0, 255)]))
