#!/usr/bin/env python3
"""Writes the reference GIF and BMP pictures of the image decoder tests (and the
fuzz seeds) from scratch: python3 make_images.py (run in this folder)."""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, '..', 'fuzz')


def lzw(indices, min_size, defer_clear=False):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 255)
            acc >>= 8
            nbits -= 8

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1

    table, nxt = reset()
    emit(clear)
    w = b''
    for c in indices:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
        if nxt > (1 << size) and size < 12:
            size += 1
        # A full table either starts over or is used as it stands.
        if nxt == 4096 and not defer_clear:
            emit(clear)
            size = min_size + 1
            table, nxt = reset()
        w = bytes([c])
    emit(table[w])
    if nxt >= (1 << size) and size < 12:
        size += 1
    emit(end)
    if nbits:
        out.append(acc & 255)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out) + b'\0'


def table_bits(n):
    bits = 1
    while (2 << (bits - 1)) < n:
        bits += 1
    return bits


def palette(colors):
    bits = table_bits(len(colors))
    colors = colors + [(0, 0, 0)] * ((2 << (bits - 1)) - len(colors))
    return bits, b''.join(bytes(c) for c in colors)


def gce(disposal=0, delay=0, transparent=None):
    packed = (disposal << 2) | (1 if transparent is not None else 0)
    return b'!\xf9\x04' + struct.pack('<BHB', packed, delay, transparent or 0) + b'\0'


def netscape(loops):
    return b'!\xff\x0bNETSCAPE2.0\x03\x01' + struct.pack('<H', loops) + b'\0'


def image(left, top, w, h, pixels, local=None, interlaced=False, defer_clear=False):
    packed = 0x40 if interlaced else 0
    pal = b''
    if local:
        bits, pal = palette(local)
        packed |= 0x80 | (bits - 1)
    rows = [pixels[y * w:(y + 1) * w] for y in range(h)]
    if interlaced:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
        rows = [rows[y] for y in order]
    data = bytes(b for r in rows for b in r)
    min_size = max(2, table_bits(max(data) + 1))
    return (b',' + struct.pack('<HHHHB', left, top, w, h, packed) + pal
            + bytes([min_size]) + sub_blocks(lzw(data, min_size, defer_clear)))


def gif(w, h, colors, blocks, trailer=True):
    bits, pal = palette(colors)
    head = b'GIF89a' + struct.pack('<HHBBB', w, h, 0x80 | 0x70 | (bits - 1), 0, 0) + pal
    return head + b''.join(blocks) + (b';' if trailer else b'')


GRAY16 = [(i * 17, 255 - i * 17, (i * 40) % 256) for i in range(16)]


def pattern(w, h, n):
    return bytes(((x // 2) + (y // 3) * 3 + x * y) % n for y in range(h) for x in range(w))


def write(name, data, seed=None):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)
    if seed:
        d = os.path.join(SEEDS, seed)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, name), 'wb') as f:
            f.write(data)


def bmp(w, h, bits, pixels, colors=None, top_down=False):
    """pixels: rows top first; indices for bits <= 8, (r, g, b) tuples else."""
    row = ((w * bits + 31) // 32) * 4
    body = bytearray()
    rows = pixels if top_down else list(reversed(pixels))
    for r in rows:
        line = bytearray()
        if bits == 24:
            for (red, green, blue) in r:
                line += bytes([blue, green, red])
        else:
            acc, n = 0, 0
            for v in r:
                acc = (acc << bits) | v
                n += bits
                if n == 8:
                    line.append(acc)
                    acc, n = 0, 0
            if n:
                line.append(acc << (8 - n))
        body += line + b'\0' * (row - len(line))
    table = b''.join(bytes([b, g, r, 0]) for (r, g, b) in (colors or []))
    info = struct.pack('<IiiHHIIiiII', 40, w, -h if top_down else h, 1, bits, 0, len(body), 2835, 2835,
                       len(colors or []), 0)
    off = 14 + len(info) + len(table)
    return b'BM' + struct.pack('<IHHI', off + len(body), 0, 0, off) + info + table + bytes(body)


def main():
    random.seed(8)
    w, h = 16, 12
    px = pattern(w, h, 16)
    write('plain.gif', gif(w, h, GRAY16, [image(0, 0, w, h, px)]), 'gif_decoder')
    write('interlaced.gif', gif(w, h, GRAY16, [image(0, 0, w, h, px, interlaced=True)]), 'gif_decoder')
    tpx = bytes(3 if (x + y) % 5 == 0 else v for y in range(h) for x, v in enumerate(px[y * w:(y + 1) * w]))
    write('transparent.gif', gif(w, h, GRAY16, [gce(transparent=3), image(0, 0, w, h, tpx)]), 'gif_decoder')
    # Three frames: a full first frame kept as background (disposal 2), a
    # partly transparent second with its own palette, a third placed inside.
    f1 = pattern(20, 16, 16)
    f2 = bytes(0 if (x + y) % 3 == 0 else 1 + (x % 3) for y in range(8) for x in range(10))
    f3 = bytes((x * y) % 16 for y in range(5) for x in range(6))
    write('animated.gif', gif(20, 16, GRAY16, [
        netscape(0),
        gce(disposal=2, delay=0), image(0, 0, 20, 16, f1),
        gce(disposal=1, delay=5, transparent=0),
        image(4, 3, 10, 8, f2, local=[(10, 20, 30), (200, 0, 0), (0, 200, 0), (0, 0, 200)]),
        gce(disposal=0, delay=10), image(12, 9, 6, 5, f3, interlaced=True),
    ]), 'gif_decoder')
    noise = bytes(random.randrange(256) for _ in range(90 * 70))
    colors = [(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(256)]
    write('noise.gif', gif(90, 70, colors, [image(0, 0, 90, 70, noise)], trailer=False), 'gif_decoder')
    noise = bytes(random.randrange(256) for _ in range(120 * 100))
    write('noise_full_table.gif', gif(120, 100, colors, [image(0, 0, 120, 100, noise, defer_clear=True)]))

    rgb = [[((x * 37) % 256, (y * 53) % 256, ((x + y) * 29) % 256) for x in range(10)] for y in range(7)]
    write('rgb24.bmp', bmp(10, 7, 24, rgb), 'dib_file')
    pal8 = [(i, 255 - i, (i * 7) % 256) for i in range(20)]
    write('pal8.bmp', bmp(9, 5, 8, [[(x + y * 3) % 20 for x in range(9)] for y in range(5)], pal8), 'dib_file')
    pal4 = [(i * 16, i * 8, 255 - i * 16) for i in range(16)]
    write('pal4_topdown.bmp', bmp(7, 6, 4, [[(x * y) % 16 for x in range(7)] for y in range(6)], pal4, True),
          'dib_file')
    write('mono.bmp', bmp(13, 4, 1, [[(x + y) % 2 for x in range(13)] for y in range(4)],
                          [(0, 0, 0), (255, 255, 255)]), 'dib_file')


if __name__ == '__main__':
    main()
