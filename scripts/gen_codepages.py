#!/usr/bin/env python3
"""Generates the code-page mapping tables (platform/code_pages) and their test
fixtures.

Sources: Python's `encodings` codecs, glibc iconv (through ctypes) for the
pages Python lacks, and for the pages a browser label names what headless
Chromium shows for them (tests/data/charset/browser, captured once by
scripts/capture_browser_charsets.py). The outputs are checked in, so the
build needs none of them:

  src/generated/code_page_tables.h
  src/generated/code_page_tables_*.cpp
  tests/data/charset/*.bin, tests/data/charset/deviations.txt

Fixture format: little-endian 16-bit units. Single-byte pages: 256 units,
the expected result per byte. Double-byte pages: 128 x 256 units for leads
80..FF and every trail; 0 means the oracle maps nothing there (not checked).
94x94 sets: 94*94 units, 0 likewise. deviations.txt lists the positions where
the tables deliberately differ from the oracle, with the value they hold.

Run from the repository root: python3 scripts/gen_codepages.py
"""
import ctypes
import ctypes.util
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src", "generated")
INCLUDE = '#include "generated/code_page_tables.h"\n'
FIX = os.path.join(ROOT, "tests", "data", "charset")

FFFD = 0xFFFD
FFFF = 0xFFFF
BROWSER = os.path.join(FIX, "browser")


def load_browser(name):
    """Probe bytes -> code points Chromium shows, of one captured encoding."""
    with open(os.path.join(BROWSER, name + ".txt.z"), "rb") as f:
        raw = f.read()
    text = zlib.decompress(raw[4:]).decode()
    out = {}
    for line in text.splitlines():
        fields = line.split(" ")
        out[bytes.fromhex(fields[0])] = [int(x, 16) for x in fields[1:]]
    return out


def browser_file(label):
    with open(os.path.join(BROWSER, "labels.txt")) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == label:
                return fields[2][:-len(".txt.z")]
    raise KeyError(label)


# Code pages that browser labels name, with the captured encoding they must
# decode as (every byte).
BROWSER_SINGLE = {
    866: "ibm866", 28592: "iso-8859-2", 28593: "iso-8859-3", 28594: "iso-8859-4", 28595: "iso-8859-5",
    28596: "iso-8859-6", 28597: "iso-8859-7", 28598: "iso-8859-8", 38598: "iso-8859-8-i", 28600: "iso-8859-10",
    28603: "iso-8859-13", 28604: "iso-8859-14", 28605: "iso-8859-15", 28606: "iso-8859-16", 20866: "koi8-r",
    21866: "koi8-u", 10000: "macintosh", 874: "windows-874", 1250: "windows-1250", 1251: "windows-1251",
    1252: "windows-1252", 1253: "windows-1253", 1254: "windows-1254", 1255: "windows-1255", 1256: "windows-1256",
    1257: "windows-1257", 1258: "windows-1258", 10017: "x-mac-cyrillic",
}
_browser_single = {}


def browser_single(cp):
    """256 units (None where not captured) of a browser-named page, or None."""
    name = BROWSER_SINGLE.get(cp)
    if name is None:
        return None
    if name not in _browser_single:
        shown = load_browser(browser_file(name))
        page = [None] * 256
        for b in range(256):
            cps = shown.get(bytes([b]))
            if cps is not None:
                assert len(cps) == 1 and cps[0] <= 0xFFFF, (name, b, cps)
                page[b] = cps[0]
        _browser_single[name] = page
    return _browser_single[name]

# --------------------------------------------------------------------------
# glibc iconv through ctypes

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                        ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_BAD = ctypes.c_size_t(-1).value


def iconv_decode(name, data):
    """Decodes data completely with iconv; None when it fails or is incomplete."""
    h = _libc.iconv_open(b"UTF-16LE", name.encode())
    if h is None or h == _BAD:
        return None
    try:
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(64)
        inp = ctypes.c_char_p(ctypes.addressof(inbuf))
        outp = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(64)
        r = _libc.iconv(h, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
        if r == _BAD or inleft.value != 0:
            return None
        r = _libc.iconv(h, None, None, ctypes.byref(outp), ctypes.byref(outleft))
        if r == _BAD:
            return None
        n = 64 - outleft.value
        return outbuf.raw[:n].decode("utf-16le")
    finally:
        _libc.iconv_close(h)


def iconv_available(name):
    h = _libc.iconv_open(b"UTF-16LE", name.encode())
    if h is None or h == _BAD:
        return False
    _libc.iconv_close(h)
    return True


def unit_of(text):
    """One BMP character, else None."""
    if text is None or len(text) != 1 or ord(text) > 0xFFFF:
        return None
    return ord(text)


def py_decode(codec, data):
    try:
        return unit_of(data.decode(codec))
    except (UnicodeDecodeError, LookupError):
        return None


def ic_decode(name, data):
    return unit_of(iconv_decode(name, data))


# --------------------------------------------------------------------------
# Single-byte pages

# Windows code page -> oracle (("py", codec) or ("iconv", name)).
HIGH_MAP_PAGES = {
    437: ("py", "cp437"), 708: None, 737: ("py", "cp737"), 775: ("py", "cp775"), 850: ("py", "cp850"),
    852: ("py", "cp852"), 855: ("py", "cp855"), 857: ("py", "cp857"), 860: ("py", "cp860"),
    861: ("py", "cp861"), 862: ("py", "cp862"), 863: ("py", "cp863"), 864: ("py", "cp864"),
    865: ("py", "cp865"), 866: ("py", "cp866"), 869: ("py", "cp869"), 874: ("py", "cp874"),
    1250: ("py", "cp1250"), 1251: ("py", "cp1251"), 1252: ("py", "cp1252"), 1253: ("py", "cp1253"),
    1254: ("py", "cp1254"), 1255: ("py", "cp1255"), 1256: ("py", "cp1256"), 1257: ("py", "cp1257"),
    1258: ("py", "cp1258"), 10000: ("py", "mac_roman"), 10004: ("py", "mac_arabic"), 10005: None,
    10006: ("py", "mac_greek"), 10007: ("py", "mac_cyrillic"), 10010: ("py", "mac_romanian"),
    10017: ("iconv", "MAC-UK"), 10021: None, 10029: ("py", "mac_latin2"), 10079: ("py", "mac_iceland"),
    10081: ("py", "mac_turkish"), 10082: ("py", "mac_croatian"), 20866: ("py", "koi8_r"),
}

ISO_MAP_PAGES = {
    28592: "iso8859_2", 28593: "iso8859_3", 28594: "iso8859_4", 28600: "iso8859_10",
    28603: "iso8859_13", 28604: "iso8859_14", 28606: "iso8859_16",
}

# Pages with their own decoding function that still read a table (A0..FF).
ISO_DECODER_PAGES = {28596: "iso8859_6", 28597: "iso8859_7", 28598: "iso8859_8", 28599: "iso8859_9",
                     28605: "iso8859_15"}

# Pages decoded byte by byte by the platform's conversion in the original
# program; here by a 256-unit table made from the same kind of source.
PLATFORM_PAGES = {
    0: ("py", "cp1252"),  # system ANSI code page: Western European
    1: ("py", "cp850"),  # OEM code page: Western European DOS
    2: ("mac", 10000),  # Macintosh code page
    37: ("iconv", "IBM037"), 500: ("iconv", "IBM500"), 709: None, 710: None, 720: ("py", "cp720"),
    870: ("iconv", "IBM870"), 875: ("py", "cp875"), 1026: ("py", "cp1026"), 1047: ("iconv", "IBM1047"),
    1140: ("iconv", "IBM1140"), 1141: ("iconv", "IBM1141"), 1142: ("iconv", "IBM1142"),
    1143: ("iconv", "IBM1143"), 1144: ("iconv", "IBM1144"), 1145: ("iconv", "IBM1145"),
    1146: ("iconv", "IBM1146"), 1147: ("iconv", "IBM1147"), 1148: ("iconv", "IBM1148"),
    1149: ("iconv", "IBM1149"), 1361: ("iconv", "JOHAB"), 10001: None, 10002: None, 10003: None,
    10008: None, 12000: None, 12001: None, 20000: None, 20001: None, 20002: None, 20003: None,
    20004: None, 20005: None, 20105: ("iconv", "ISO_646.IRV:1991"), 20106: ("iconv", "DIN_66003"),
    20107: ("iconv", "SEN_850200_B"), 20108: ("iconv", "NS_4551-1"), 20127: ("iconv", "ASCII"),
    20261: ("iconv", "T.61-8BIT"), 20269: ("iconv", "ISO_6937"), 20273: ("iconv", "IBM273"),
    20277: ("iconv", "IBM277"), 20278: ("iconv", "IBM278"), 20280: ("iconv", "IBM280"),
    20284: ("iconv", "IBM284"), 20285: ("iconv", "IBM285"), 20290: ("iconv", "IBM290"),
    20297: ("iconv", "IBM297"), 20420: ("iconv", "IBM420"), 20423: ("iconv", "IBM423"),
    20424: ("iconv", "IBM424"), 20833: None, 20838: None, 20871: ("iconv", "IBM871"),
    20880: ("iconv", "IBM880"), 20905: ("iconv", "IBM905"), 20924: None, 20932: ("iconv", "EUC-JP"),
    20936: ("iconv", "GB2312"), 20949: ("iconv", "EUC-KR"), 21025: ("iconv", "IBM1025"), 21027: None,
    21866: ("py", "koi8_u"), 38598: ("py", "iso8859_8"), 50229: ("iconv", "ISO-2022-CN-EXT"),
    50930: ("iconv", "IBM930"), 50931: None, 50933: ("iconv", "IBM933"), 50935: ("iconv", "IBM935"),
    50936: None, 50937: ("iconv", "IBM937"), 50939: ("iconv", "IBM939"), 52936: None,
    57002: None, 57003: None, 57004: None, 57005: None, 57006: None, 57007: None, 57008: None,
    57009: None, 57010: None, 57011: None,
}


def oracle_byte(src, b):
    kind, name = src
    if kind == "py":
        return py_decode(name, bytes([b]))
    return ic_decode(name, bytes([b]))


def oracle_page(src):
    """256 units from the oracle (None where it maps nothing)."""
    return [oracle_byte(src, b) for b in range(256)]


# Positions where the tables hold other values than the oracle; each with
# the reason. (code page, byte, value)
SB_DEVIATIONS = []


def dev(cp, b, value, why):
    SB_DEVIATIONS.append((cp, b, value, why))


def apply_high_map_deviations():
    for b in (0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x87, 0x93, 0x94):
        dev(869, b, FFFD, "869 undefined positions")
    for b in range(0x81, 0xA0):
        # Only the undefined ones: 85 and 91..97 are the ellipsis, quotes, bullet and dashes.
        if py_decode("cp874", bytes([b])) is None:
            dev(874, b, b, "874 undefined 81..9F: C1 control of the same number")
    for i, b in enumerate([0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF]):
        dev(874, b, 0xF8C1 + i, "874 vendor private use")
    for i, b in enumerate([0xD5, 0xE7, 0xF2]):
        dev(857, b, 0xF8BB + i, "857 vendor private use")
    for b in (0x9B, 0x9C, 0x9F):
        dev(864, b, b, "864 undefined: C1 control of the same number")
    for i, b in enumerate([0xA6, 0xA7, 0xFF]):
        dev(864, b, 0xF8BE + i, "864 vendor private use")
    for cp in (10000, 10079):
        dev(cp, 0xBD, 0x2126, "Apple pre-euro mapping")
        dev(cp, 0xDB, 0x00A4, "Apple pre-euro mapping")
        dev(cp, 0xF0, FFFD, "Apple logo")
    dev(10081, 0xBD, 0x2126, "Apple pre-euro mapping")
    dev(10081, 0xF0, FFFD, "Apple logo")
    dev(10081, 0xF5, FFFD, "Apple pre-euro mapping")
    dev(10082, 0xBD, 0x2126, "Apple pre-euro mapping")
    dev(10082, 0xD8, FFFD, "Apple pre-euro mapping")
    dev(10082, 0xDB, 0x00A4, "Apple pre-euro mapping")
    for b, v in ((0xAF, 0x015E), (0xBF, 0x015F), (0xDE, 0x0162), (0xDF, 0x0163), (0xBD, 0x2126),
                 (0xDB, 0x00A4), (0xF0, FFFD)):
        dev(10010, b, v, "Apple pre-euro mapping")
    dev(10006, 0x9C, 0x00AD, "Apple pre-euro mapping")
    dev(10006, 0xAF, 0x0387, "Apple pre-euro mapping")
    dev(10006, 0xFF, FFFD, "Apple pre-euro mapping")
    dev(10007, 0xA2, 0x00A2, "Apple pre-euro mapping")
    dev(10007, 0xB6, 0x2202, "Apple pre-euro mapping")
    dev(10007, 0xFF, 0x00A4, "Apple pre-euro mapping")
    rtl = [b for b in range(0xA0, 0xB0) if b not in (0xA5, 0xAC)] + [0xBA, 0xBC, 0xBD, 0xBE] + \
        list(range(0xDB, 0xE0)) + [0xFB, 0xFC, 0xFD]
    for b in rtl:
        dev(10004, b, FFFD, "right-to-left duplicates of ASCII punctuation")
    dev(10004, 0xC0, 0x066D, "Apple Arabic C0")
    # The undefined positions of ISO 8859-3 (A5, AE, BE, C3, D0, E3, F0) and
    # ISO 8859-7 (AE, D2, FF) are U+FFFD like every other page's, not the
    # non-character U+FFFF.
    dev(28598, 0xAF, 0x203E, "ISO 8859-8:1988")
    for b in (0xFB, 0xFC, 0xFD, 0xFE, 0xFF):
        dev(28598, b, FFFD, "ISO 8859-8:1988 undefined")
    dev(858, 0xD5, 0x20AC, "858 is 850 with the euro sign")
    dev(922, 0xAF, 0x203E, "922 AF is the overline")


def expected_page(cp, oracle):
    """The table content: oracle, FFFD where undefined, then deviations, then
    what browsers show where a browser label names the page."""
    out = [FFFD if v is None else v for v in oracle]
    for dcp, b, v, _ in SB_DEVIATIONS:
        if dcp == cp:
            out[b] = v
    shown = browser_single(cp)
    if shown:
        for b, v in enumerate(shown):
            if v is not None:
                out[b] = v
    return out


# --------------------------------------------------------------------------
# Multi-byte encodings as browsers decode them: every lead with every trail
# 40..FE, from the captured text.

# Table name, label, the bytes that lead a pair.
BROWSER_PAIRS = [
    ("Gb18030", "gb18030", list(range(0x81, 0xFF))),
    ("Big5", "big5", list(range(0x81, 0xFF))),
    ("EucJp", "euc-jp", [0x8E] + list(range(0xA1, 0xFF))),
    ("ShiftJis", "shift_jis", list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))),
    ("EucKr", "euc-kr", list(range(0x81, 0xFF))),
]


def utf16_units(cps):
    out = []
    for c in cps:
        if c > 0xFFFF:
            c -= 0x10000
            out += [0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)]
        else:
            out.append(c)
    return out


# Where the captured text is not what Chromium shows for the pair on a page
# of its own: (file, probe, code points, why), written for the table test.
BROWSER_FAULTS = []


def browser_pairs(label, leads):
    """126 x 191 units (0: no character; FFFF: two units, in the extras) and
    the extras (index, first, second)."""
    fname = browser_file(label)
    shown = load_browser(fname)
    jis = load_browser(browser_file("iso-2022-jp")) if label == "euc-jp" else None
    units = [0] * (126 * 191)
    extras = []
    for lead in leads:
        for trail in range(256):
            probe = bytes([lead, trail])
            r = shown.get(probe)
            if r is None:
                continue
            no_char = r == [FFFD] if trail >= 0x80 else r == [FFFD, trail]
            if trail < 0x40 or trail == 0xFF:
                if label != "gb18030" or not 0x30 <= trail <= 0x39:
                    assert no_char, (label, lead, trail, r)
                continue
            if any(0xD800 <= c <= 0xDFFF for c in r):
                # Chromium shows a C1 control and a lone low surrogate for the
                # four Big5 letters with a combining mark: no text; the codec's.
                fixed = [ord(c) for c in probe.decode("big5hkscs")]
                BROWSER_FAULTS.append((fname, probe, fixed, "Chromium shows no text here"))
                r, no_char = fixed, False
            if no_char and jis is not None and 0xA1 <= lead <= 0xFE and 0xA1 <= trail <= 0xFE:
                # The same JIS X 0208 place read through ISO-2022-JP, which
                # shares the index; on a small page Chromium shows it too.
                other = jis.get(bytes([0x1B, 0x24, 0x42, lead & 0x7F, trail & 0x7F, 0x1B, 0x28, 0x42]))
                if other and other != [FFFD]:
                    BROWSER_FAULTS.append((fname, probe, other, "as ISO-2022-JP and a page of its own show it"))
                    r, no_char = other, False
            if no_char:
                continue
            u = utf16_units(r)
            i = (lead - 0x81) * 191 + (trail - 0x40)
            if len(u) == 1:
                units[i] = u[0]
            else:
                assert len(u) == 2, (label, lead, trail, r)
                units[i] = FFFF
                extras.append((i, u[0], u[1]))
    return units, extras


# --------------------------------------------------------------------------
# Double-byte sets (94 x 94, rows and columns 21..7E)

def set_94(fn, rows):
    """94*94 units; fn(row, col) gives the unit or None; rows limits the rows."""
    t = []
    for r in range(0x21, 0x7F):
        for c in range(0x21, 0x7F):
            v = fn(r, c) if r in rows else None
            t.append(v)
    return t


def rows_of(*ranges):
    s = set()
    for a, b in ranges:
        s.update(range(a, b + 1))
    return s


JIS0208_ROWS = rows_of((0x21, 0x28), (0x30, 0x74))
JIS0212_ROWS = rows_of((0x22, 0x22), (0x26, 0x27), (0x29, 0x2B), (0x30, 0x6D))
GB2312_ROWS = rows_of((0x21, 0x29), (0x30, 0x77))
KSC5601_ROWS = rows_of((0x21, 0x2C), (0x30, 0x48), (0x4A, 0x7D))
CNS1_ROWS = rows_of((0x21, 0x27), (0x42, 0x42), (0x44, 0x7D))
CNS2_ROWS = rows_of((0x21, 0x72),)


# --------------------------------------------------------------------------
# Output helpers

def c_array(name, values, ctype="char16_t"):
    lines = ["const %s %s[%d] = {" % (ctype, name, len(values))]
    for i in range(0, len(values), 16):
        lines.append("    " + ", ".join("0x%04X" % (FFFD if v is None else v) for v in values[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines) + "\n"


HEADER_NOTE = "// Generated by scripts/gen_codepages.py; do not edit.\n"


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def write_fixture(name, values):
    os.makedirs(FIX, exist_ok=True)
    with open(os.path.join(FIX, name), "wb") as f:
        f.write(struct.pack("<%dH" % len(values), *[0 if v is None else v for v in values]))


# --------------------------------------------------------------------------

def main():
    apply_high_map_deviations()
    deviation_lines = []
    for cp, b, v, why in SB_DEVIATIONS:
        if cp not in BROWSER_SINGLE:
            deviation_lines.append("sb %d %02X %04X %s" % (cp, b, v, why))
    for cp in sorted(BROWSER_SINGLE):
        deviation_lines.append("sb %d every byte as browsers show it (%s)" % (cp, BROWSER_SINGLE[cp]))

    sb = [HEADER_NOTE, INCLUDE + '\n', "namespace charset_tables {\n\n"]
    missing = []

    # High maps.
    entries = []
    for cp, src in sorted(HIGH_MAP_PAGES.items()):
        if src is None:
            missing.append(cp)
            oracle = [b if b < 0x80 else None for b in range(256)]
        else:
            oracle = oracle_page(src)
        page = expected_page(cp, oracle)
        # Only 80..FF are mapped; the lower half is read as it stands.
        for b in range(0x80):
            if page[b] != b:
                deviation_lines.append("sb %d %02X %04X lower half not mapped (oracle %04X)" % (cp, b, b, page[b]))
                page[b] = b
        write_fixture("sb_%d.bin" % cp, page if src else [None] * 256)
        sb.append(c_array("HighMap%d" % cp, page[0x80:]))
        entries.append("    {%d, HighMap%d},\n" % (cp, cp))
    sb.append("const TCodePageMap HighMaps[] = {\n" + "".join(entries) + "};\n")
    # Windows-1252 for byte strings: the five unassigned bytes stand for the C1
    # controls of the same number, so that every byte converts and comes back.
    rt = expected_page(1252, oracle_page(("py", "cp1252")))
    rt = [b if v == FFFD else v for b, v in enumerate(rt)]
    sb.append(c_array("Cp1252RoundTrip", rt))
    sb.append("const int HighMapCount = %d;\n\n" % len(entries))

    # ISO maps and the tables behind the ISO decoding functions.
    entries = []
    for cp, codec in sorted(ISO_MAP_PAGES.items()):
        page = expected_page(cp, oracle_page(("py", codec)))
        write_fixture("sb_%d.bin" % cp, page)
        sb.append(c_array("IsoMap%d" % cp, page[0xA0:]))
        entries.append("    {%d, IsoMap%d},\n" % (cp, cp))
    sb.append("const TCodePageMap IsoMaps[] = {\n" + "".join(entries) + "};\n")
    sb.append("const int IsoMapCount = %d;\n\n" % len(entries))
    for cp, codec in sorted(ISO_DECODER_PAGES.items()):
        page = expected_page(cp, oracle_page(("py", codec)))
        write_fixture("sb_%d.bin" % cp, page)
        sb.append(c_array("Iso8859Table%d" % cp, page[0xA0:]))
    for cp, codec in ((28595, "iso8859_5"), (28601, "iso8859_11")):
        write_fixture("sb_%d.bin" % cp, expected_page(cp, oracle_page(("py", codec))))

    # 858 and 922.
    cp850 = expected_page(850, oracle_page(("py", "cp850")))
    write_fixture("sb_858.bin", expected_page(858, oracle_page(("py", "cp858"))))
    ibm922 = oracle_page(("iconv", "IBM922"))
    t922 = expected_page(922, ibm922)
    write_fixture("sb_922.bin", [t922[b] if (0xA0 <= b <= 0xAF or 0xD0 <= b <= 0xDF or b >= 0xF0) else b
                                 for b in range(256)])
    sb.append(c_array("Cp922Table", t922[0xA0:0xB0] + t922[0xD0:0xE0] + t922[0xF0:0x100]))

    # 29001: no source here; only the positions known for certain.
    t29001 = [FFFD] * 256
    t29001[0] = 0
    for b in range(0x20, 0x7F):
        t29001[b] = b
    t29001[0x01] = 0x0386
    t29001[0x1F] = 0x25BC
    t29001[0xFF] = 0xF8FF
    sb.append(c_array("SingleByteMap29001", t29001))
    missing.append(29001)

    # Platform pages.
    entries = []
    mac10000 = None
    for cp, src in sorted(PLATFORM_PAGES.items()):
        if src is None:
            missing.append(cp)
            page = [FFFD] * 256
            page[0] = 0
            write_fixture("sb_%d.bin" % cp, page)
        elif src[0] == "mac":
            if mac10000 is None:
                mac10000 = expected_page(10000, oracle_page(("py", "mac_roman")))
            page = list(mac10000)
        else:
            if src[0] == "iconv" and not iconv_available(src[1]):
                print("missing iconv source", src[1], file=sys.stderr)
                missing.append(cp)
                page = [FFFD] * 256
                page[0] = 0
            else:
                page = expected_page(cp, oracle_page(src))
                page[0] = 0
        write_fixture("sb_%d.bin" % cp, page)
        sb.append(c_array("PlatformMap%d" % cp, page))
        entries.append("    {%d, PlatformMap%d},\n" % (cp, cp))
    sb.append("const TCodePageMap PlatformMaps[] = {\n" + "".join(entries) + "};\n")
    sb.append("const int PlatformMapCount = %d;\n\n" % len(entries))
    sb.append("} // namespace charset_tables\n")
    write(os.path.join(SRC, "code_page_tables_sbcs.cpp"), "".join(sb))

    # 94 x 94 sets.
    def eucjp(r, c):
        return py_decode("euc_jp", bytes([r + 0x80, c + 0x80]))

    def eucjp212(r, c):
        return py_decode("euc_jp", bytes([0x8F, r + 0x80, c + 0x80]))

    def gb(r, c):
        return py_decode("gb2312", bytes([r + 0x80, c + 0x80]))

    def ksc(r, c):
        # cp949 rather than euc_kr: the latter reads A4 D4 as the start of a
        # composed-syllable sequence instead of the Hangul filler.
        return py_decode("cp949", bytes([r + 0x80, c + 0x80]))

    def cns1(r, c):
        return ic_decode("EUC-TW", bytes([r + 0x80, c + 0x80]))

    def cns2(r, c):
        return ic_decode("EUC-TW", bytes([0x8E, 0xA2, r + 0x80, c + 0x80]))

    sets = [("JisX0208", eucjp, JIS0208_ROWS, {}), ("JisX0212", eucjp212, JIS0212_ROWS, {(0x22, 0x37): 0xFF5E}),
            ("Gb2312", gb, GB2312_ROWS, {}), ("Ksc5601", ksc, KSC5601_ROWS, {(0x22, 0x68): 0x327E}),
            ("Cns11643Plane1", cns1, CNS1_ROWS, {}), ("Cns11643Plane2", cns2, CNS2_ROWS, {})]
    for name, fn, rows, fixes in sets:
        oracle = set_94(fn, rows)
        write_fixture("set_%s.bin" % name.lower(), oracle)
        table = list(oracle)
        for (r, c), v in fixes.items():
            i = (r - 0x21) * 94 + (c - 0x21)
            if oracle[i] != v:
                deviation_lines.append("set %s %02X%02X %04X" % (name, r, c, v))
            table[i] = v
        text = HEADER_NOTE + INCLUDE + "\nnamespace charset_tables {\n\n"
        text += c_array("%sTable" % name, table) + "\n} // namespace charset_tables\n"
        write(os.path.join(SRC, "code_page_tables_%s.cpp" % name.lower()), text)

    # Code page 932 pairs (leads 81..FC, trails 40..FC; 7F is no trail), as
    # the codec has them: its own values where JIS X 0208 differs (81 60 is
    # U+FF5E), the vendor rows and the user-defined rows F0..F9.
    t = []
    for lead in range(0x81, 0xFD):
        for tb in range(0x40, 0xFD):
            t.append(py_decode("cp932", bytes([lead, tb])) if tb != 0x7F else None)
    # Code page 936 (leads 81..FE, trails 40..FE).
    t936 = []
    for lead in range(0x81, 0xFF):
        for tb in range(0x40, 0xFF):
            t936.append(py_decode("gbk", bytes([lead, tb])) if tb != 0x7F else None)
    # Code page 949 Unified Hangul extensions.
    def uhc_trails(limit):
        tr = list(range(0x41, 0x5B)) + list(range(0x61, 0x7B)) + list(range(0x81, 0xFF))
        return tr[:limit]
    uhc1 = [py_decode("cp949", bytes([lead, tb])) for lead in range(0x81, 0xA1) for tb in uhc_trails(178)]
    uhc2 = [py_decode("cp949", bytes([lead, tb])) for lead in range(0xA1, 0xC7) for tb in uhc_trails(84)]
    # Code page 950 (leads A1..F9, 157 trail positions).
    big5_trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    t950 = [py_decode("cp950", bytes([lead, tb])) for lead in range(0xA1, 0xFA) for tb in big5_trails]
    # GB 18030 two-byte codes (leads 81..FE, trails 40..FE), the user-defined
    # rows in the Private Use Area as the codec has them, and its four-byte
    # BMP ranges.
    t54936 = []
    for lead in range(0x81, 0xFF):
        for tb in range(0x40, 0xFF):
            t54936.append(py_decode("gb18030", bytes([lead, tb])) if tb != 0x7F else None)
    four = []
    for idx in range(39420):
        a, r = divmod(idx, 12600)
        b, r = divmod(r, 1260)
        c, d = divmod(r, 10)
        four.append(py_decode("gb18030", bytes([0x81 + a, 0x30 + b, 0x81 + c, 0x30 + d])))
    write_fixture("gb18030_four.bin", four)
    # 81 35 F4 37 gave its character to the two-byte A8 BC in GB 18030-2005
    # and decodes as the Private Use character A8 BC had before, as browsers
    # read it; the codec still has the 2000 mapping.
    gb4_moved = {(0x35 - 0x30) * 1260 + (0xF4 - 0x81) * 10 + (0x37 - 0x30): 0xE7C7}
    for idx, v in sorted(gb4_moved.items()):
        deviation_lines.append("gb4 %d %04X four-byte code of GB 18030-2005" % (idx, v))
    ranges = []
    for idx, v in enumerate(four):
        v = gb4_moved.get(idx, v)
        if v is None:
            continue
        off = v - idx
        if ranges and ranges[-1][1] == idx - 1 and ranges[-1][2] == off:
            ranges[-1][1] = idx
        else:
            ranges.append([idx, idx, off])

    text = HEADER_NOTE + INCLUDE + "\nnamespace charset_tables {\n\n"
    text += c_array("Cp932Table", t) + "\n" + c_array("Cp936Table", t936) + "\n"
    text += c_array("Uhc1Table", uhc1) + "\n" + c_array("Uhc2Table", uhc2) + "\n"
    text += c_array("Big5Table", t950) + "\n"
    text += c_array("Gb18030Table", t54936) + "\n"
    text += "const TGb18030Range Gb18030Ranges[] = {\n"
    for a, b, off in ranges:
        text += "    {%d, %d, %d},\n" % (a, b, off)
    text += "};\nconst int Gb18030RangeCount = %d;\n\n} // namespace charset_tables\n" % len(ranges)
    write(os.path.join(SRC, "code_page_tables_dbcs.cpp"), text)

    # The multi-byte encodings of browser labels.
    text = HEADER_NOTE + INCLUDE + "\nnamespace charset_tables {\n\n"
    for name, label, leads in BROWSER_PAIRS:
        units, extras = browser_pairs(label, leads)
        text += c_array("Browser%sUnits" % name, units) + "\n"
        text += "const TBrowserPairExtra Browser%sExtras[] = {\n" % name
        for i, a, b in extras:
            text += "    {%d, 0x%04X, 0x%04X},\n" % (i, a, b)
        if not extras:
            text += "    {-1, 0, 0},\n"
        text += "};\n"
        text += "const TBrowserPairs Browser%s = {Browser%sUnits, Browser%sExtras, %d};\n\n" % (
            name, name, name, len(extras))
    text += "} // namespace charset_tables\n"
    write(os.path.join(SRC, "code_page_tables_browser.cpp"), text)
    with open(os.path.join(FIX, "browser_faults.txt"), "w") as f:
        f.write("# Probes of tests/data/charset/browser whose captured text the tables do not follow:\n"
                "# file, probe, code points, why\n")
        for fname, probe, cps, why in BROWSER_FAULTS:
            f.write("%s.txt.z %s %s # %s\n" % (fname, probe.hex().upper(), ",".join("%X" % c for c in cps), why))

    # Pair fixtures of the double-byte pages.
    def pairs(codec, lead_range, decoder=py_decode):
        out = []
        for lead in range(0x80, 0x100):
            for tb in range(256):
                v = decoder(codec, bytes([lead, tb])) if lead in lead_range else None
                out.append(v)
        return out
    write_fixture("db_932.bin", pairs("cp932", range(0x81, 0xFD)))
    write_fixture("db_936.bin", pairs("gbk", range(0x81, 0xFF)))
    write_fixture("db_949.bin", pairs("cp949", range(0x81, 0xFF)))
    write_fixture("db_950.bin", pairs("cp950", range(0x81, 0xFF)))
    write_fixture("db_54936.bin", pairs("gb18030", range(0x81, 0xFF)))
    write_fixture("db_51932.bin", pairs("euc_jp", range(0x8E, 0xFF)))
    write_fixture("db_51936.bin", pairs("gb2312", range(0xA1, 0xFF)))
    write_fixture("db_51949.bin", pairs("euc_kr", range(0xA1, 0xFF)))


    header = HEADER_NOTE + """// Mapping tables of the character converters (UTF-16 units; U+FFFD where a
// page maps nothing unless noted otherwise).
#pragma once

#include <cstdint>

namespace charset_tables {

struct TCodePageMap
{
    int32_t CodePage;
    const char16_t* Map;
};

// Bytes 80..FF of the high-map pages.
extern const TCodePageMap HighMaps[];
extern const int HighMapCount;
// Bytes A0..FF of the ISO map pages.
extern const TCodePageMap IsoMaps[];
extern const int IsoMapCount;
// Bytes A0..FF of ISO 8859-6, -7, -8, -9 and -15.
extern const char16_t Iso8859Table28596[96];
extern const char16_t Iso8859Table28597[96];
extern const char16_t Iso8859Table28598[96];
extern const char16_t Iso8859Table28599[96];
extern const char16_t Iso8859Table28605[96];
extern const char16_t HighMap850[128];
// Windows-1252, all 256 bytes; the unassigned ones as the C1 control of the
// same number (byte strings convert and come back unchanged).
extern const char16_t Cp1252RoundTrip[256];
// Code page 922: A0..AF, D0..DF, F0..FF.
extern const char16_t Cp922Table[48];
extern const char16_t SingleByteMap29001[256];
// 256 units per page, for the pages without a decoder of their own.
extern const TCodePageMap PlatformMaps[];
extern const int PlatformMapCount;

// 94 x 94 sets, index (row - 21) * 94 + (column - 21).
extern const char16_t JisX0208Table[8836];
extern const char16_t JisX0212Table[8836];
extern const char16_t Gb2312Table[8836];
extern const char16_t Ksc5601Table[8836];
extern const char16_t Cns11643Plane1Table[8836];
extern const char16_t Cns11643Plane2Table[8836];

// Code page 932 pairs: leads 81..FC, trails 40..FC (189 per lead; 7F unmapped).
extern const char16_t Cp932Table[124 * 189];
// Code page 936: leads 81..FE, trails 40..FE (191 per lead).
extern const char16_t Cp936Table[126 * 191];
// Code page 949: leads 81..A0 with 178 trail positions, leads A1..C6 with 84.
extern const char16_t Uhc1Table[32 * 178];
extern const char16_t Uhc2Table[38 * 84];
// Code page 950: leads A1..F9, 157 trail positions (40..7E, A1..FE).
extern const char16_t Big5Table[89 * 157];
// GB 18030 two-byte codes: leads 81..FE, trails 40..FE (191 per lead).
extern const char16_t Gb18030Table[126 * 191];

// Pairs of the multi-byte encodings as browsers decode them: leads 81..FE,
// trails 40..FE, at (lead - 81) * 191 + (trail - 40). 0 where the pair is
// no character; FFFF where it gives two units (a surrogate pair or a letter
// with its combining mark), found in Extras by index.
struct TBrowserPairExtra
{
    int32_t Index;
    char16_t First;
    char16_t Second;
};
struct TBrowserPairs
{
    const char16_t* Units;
    const TBrowserPairExtra* Extras;  // by index
    int ExtraCount;
};
extern const TBrowserPairs BrowserGb18030;
extern const TBrowserPairs BrowserBig5;
extern const TBrowserPairs BrowserEucJp;
extern const TBrowserPairs BrowserShiftJis;
extern const TBrowserPairs BrowserEucKr;

struct TGb18030Range
{
    int32_t First;
    int32_t Last;
    int32_t Offset;
};
// Four-byte linear indexes to BMP code points: index + Offset.
extern const TGb18030Range Gb18030Ranges[];
extern const int Gb18030RangeCount;

} // namespace charset_tables
"""
    write(os.path.join(SRC, "code_page_tables.h"), header)

    with open(os.path.join(FIX, "deviations.txt"), "w") as f:
        f.write("# Positions where the tables differ from the oracle on purpose.\n")
        f.write("\n".join(deviation_lines) + "\n")
        f.write("# Code pages without a source on the build platform (decode to U+FFFD):\n")
        f.write("missing " + " ".join(str(c) for c in sorted(set(missing))) + "\n")
    print("ranges", len(ranges), "missing", sorted(set(missing)))


if __name__ == "__main__":
    main()
