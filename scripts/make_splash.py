#!/usr/bin/env python3
"""Draws the program's splash animation (resources/images/splash.gif): the
switch front with its display and four keys whose LEDs light one after the
other. Our own artwork, made without outside pictures; run after a change."""
import os
import struct

W, H = 320, 176
FRAMES = 8
PALETTE = [
    (0, 0, 0), (25, 29, 34), (60, 66, 74), (200, 200, 200),   # background, body, keys, frame
    (255, 204, 0), (0, 150, 255), (0, 200, 80), (230, 40, 40),  # LED colours
    (40, 44, 52), (255, 255, 255),
]
PALETTE += [(0, 0, 0)] * (16 - len(PALETTE))


def frame(n):
    px = bytearray(W * H)
    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1)):
            px[y * W + max(0, x0):y * W + min(W, x1)] = bytes([c]) * (min(W, x1) - max(0, x0))
    rect(70, 8, 250, 168, 3)          # switch frame
    rect(72, 10, 248, 166, 1)         # body
    rect(110, 40, 210, 136, 8)        # display
    keys = [(80, 20), (216, 20), (80, 132), (216, 132)]
    for i, (x, y) in enumerate(keys):
        rect(x, y, x + 24, y + 24, 2)
        lit = (n // 2) % 4 == i
        rect(x + 8, y + 8, x + 16, y + 16, 4 + i if lit else 8)
    # a bar that fills the display line by line
    rect(120, 120, 120 + (n + 1) * 10, 126, 9)
    return px


def lzw(data, min_size=4):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_size + 1
    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    table = {bytes([i]): i for i in range(clear)}
    nxt = end + 1
    emit(clear)
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            nxt, size = end + 1, min_size + 1
        w = bytes([b])
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "resources", "images", "splash.gif")
    gif = bytearray(b"GIF89a" + struct.pack("<HHBBB", W, H, 0xF3, 0, 0))
    for c in PALETTE:
        gif += bytes(c)
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"   # loop for ever
    for n in range(FRAMES):
        gif += b"\x21\xF9\x04\x04" + struct.pack("<H", 12) + b"\x00\x00"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        data = lzw(frame(n))
        gif += b"\x04"
        for i in range(0, len(data), 255):
            chunk = data[i:i + 255]
            gif += bytes([len(chunk)]) + chunk
        gif += b"\x00"
    gif += b"\x3B"
    with open(target, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
