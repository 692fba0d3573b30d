#!/usr/bin/env python3
"""Captures, once, the text headless Chromium shows for every byte of each
single-byte charset label and every lead/trail pair of each multi-byte one,
into tests/data/charset/browser/.

Each label gets a page that declares it in a meta element and holds its probes
(byte strings) one to a line after a PLAINTEXT tag; a script reads the text
back as code points. Bytes the HTML parser itself changes (00, 0A, 0D) are no
probes. Output, per distinct result:

  <name>.txt.z   qCompress form (4-byte big-endian length, zlib stream) of
                 lines "PROBE RESULT": the probe's bytes in hex, then the code
                 points Chromium shows for them, hex, separated by blanks
                 (nothing after PROBE when it shows none)
  labels.txt     "label kind file" per label; kind "replacement" means the
                 page as a whole shows one U+FFFD

The generator (scripts/gen_codepages.py) reads these files for the tables the
converters take from them. Run from the repository root:
  python3 scripts/capture_browser_charsets.py
"""
import concurrent.futures
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "charset", "browser")

# Labels browsers know, by the decoder they lead to.
ENCODINGS = [
    ("utf-8", "utf8", ["unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"]),
    ("ibm866", "single", ["866", "cp866", "csibm866", "ibm866"]),
    ("iso-8859-2", "single", ["csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
                              "iso_8859-2:1987", "l2", "latin2"]),
    ("iso-8859-3", "single", ["csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
                              "iso_8859-3:1988", "l3", "latin3"]),
    ("iso-8859-4", "single", ["csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
                              "iso_8859-4:1988", "l4", "latin4"]),
    ("iso-8859-5", "single", ["csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5",
                              "iso88595", "iso_8859-5", "iso_8859-5:1988"]),
    ("iso-8859-6", "single", ["arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
                              "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
                              "iso_8859-6", "iso_8859-6:1987"]),
    ("iso-8859-7", "single", ["csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7",
                              "iso-ir-126", "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987",
                              "sun_eu_greek"]),
    ("iso-8859-8", "single", ["csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e",
                              "iso-ir-138", "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"]),
    ("iso-8859-8-i", "single", ["csiso88598i", "iso-8859-8-i", "logical"]),
    ("iso-8859-10", "single", ["csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6",
                               "latin6"]),
    ("iso-8859-13", "single", ["iso-8859-13", "iso8859-13", "iso885913"]),
    ("iso-8859-14", "single", ["iso-8859-14", "iso8859-14", "iso885914"]),
    ("iso-8859-15", "single", ["csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"]),
    ("iso-8859-16", "single", ["iso-8859-16"]),
    ("koi8-r", "single", ["cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"]),
    ("koi8-u", "single", ["koi8-ru", "koi8-u"]),
    ("macintosh", "single", ["csmacintosh", "mac", "macintosh", "x-mac-roman"]),
    ("windows-874", "single", ["dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"]),
    ("windows-1250", "single", ["cp1250", "windows-1250", "x-cp1250"]),
    ("windows-1251", "single", ["cp1251", "windows-1251", "x-cp1251"]),
    ("windows-1252", "single", ["ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819",
                                "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
                                "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252"]),
    ("windows-1253", "single", ["cp1253", "windows-1253", "x-cp1253"]),
    ("windows-1254", "single", ["cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599",
                                "iso_8859-9", "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"]),
    ("windows-1255", "single", ["cp1255", "windows-1255", "x-cp1255"]),
    ("windows-1256", "single", ["cp1256", "windows-1256", "x-cp1256"]),
    ("windows-1257", "single", ["cp1257", "windows-1257", "x-cp1257"]),
    ("windows-1258", "single", ["cp1258", "windows-1258", "x-cp1258"]),
    ("x-mac-cyrillic", "single", ["x-mac-cyrillic", "x-mac-ukrainian"]),
    ("gbk", "pairs", ["chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
                      "iso-ir-58", "x-gbk"]),
    ("gb18030", "pairs", ["gb18030"]),
    ("big5", "pairs", ["big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"]),
    ("euc-jp", "pairs", ["cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"]),
    ("iso-2022-jp", "jis", ["csiso2022jp", "iso-2022-jp"]),
    ("shift_jis", "pairs", ["csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
                            "x-sjis"]),
    ("euc-kr", "pairs", ["cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
                         "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"]),
    ("replacement", "single", ["csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr",
                               "replacement"]),
    # A page read as bytes that names UTF-16 is read as UTF-8.
    ("utf-16be", "utf8", ["unicodefffe", "utf-16be"]),
    ("utf-16le", "utf8", ["csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16",
                          "utf-16le"]),
    ("x-user-defined", "single", ["x-user-defined"]),
]

SKIP = {0x00, 0x0A, 0x0D}
ESC = 0x1B


def probes(kind):
    if kind == "single":
        return [bytes([b]) for b in range(256) if b not in SKIP]
    pairs = [bytes([lead, trail]) for lead in range(0x80, 0x100) for trail in range(256) if trail not in SKIP]
    if kind == "pairs":
        return pairs
    if kind == "utf8":
        # The pairs, and longer forms around the limits of each lead's range.
        seconds = [0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]
        longer = []
        for lead in range(0xC0, 0x100):
            for s in seconds:
                for t in (0x41, 0x80, 0xBF):
                    longer.append(bytes([lead, s, t]))
                    for f in (0x41, 0x80, 0xBF):
                        longer.append(bytes([lead, s, t, f]))
        return pairs + longer
    assert kind == "jis"
    out = []
    for lead in range(0x21, 0x7F):
        for trail in range(0x21, 0x7F):
            out.append(bytes([ESC, 0x24, 0x42, lead, trail, ESC, 0x28, 0x42]))
    for b in range(0x20, 0x80):
        if b in SKIP:
            continue
        out.append(bytes([ESC, 0x28, 0x49, b, ESC, 0x28, 0x42]))
        out.append(bytes([ESC, 0x28, 0x4A, b, ESC, 0x28, 0x42]))
        out.append(bytes([ESC, 0x24, 0x40, b, ESC, 0x28, 0x42]))
    out += [bytes([b]) for b in range(0x80, 0x100)]
    # Broken and odd sequences.
    out += [bytes([ESC]), bytes([0x0E]), bytes([0x0F]), bytes([0x41, ESC, 0x42]), bytes([ESC, 0x24]),
            bytes([ESC, 0x24, 0x42, 0x30, ESC, 0x28, 0x42, 0x79]),
            bytes([ESC, 0x24, 0x42, 0x30, 0x21, 0x30, ESC, 0x28, 0x42]),
            bytes([ESC, 0x24, 0x42, ESC, 0x28, 0x42, 0x41]), bytes([ESC, 0x28, 0x42, ESC, 0x28, 0x42, 0x41]),
            bytes([ESC, 0x28, 0x49, 0x31, 0x32, ESC, 0x28, 0x42]), bytes([ESC, 0x24, 0x41, 0x30, 0x21, ESC, 0x28, 0x42]),
            bytes([ESC, 0x24, 0x28, 0x44, 0x30, 0x21, ESC, 0x28, 0x42]), bytes([ESC, 0x2E, 0x41, 0x41]),
            bytes([ESC, 0x24, 0x42, 0x30, 0x21, 0x0E, ESC, 0x28, 0x42]), bytes([0x41, 0x0E, 0x42, 0x0F, 0x43]),
            bytes([ESC, 0x28, 0x4A, 0x5C, 0x7E, ESC, 0x28, 0x42, 0x5C, 0x7E])]
    return out


SCRIPT = (b'<script>addEventListener("DOMContentLoaded",()=>{const p=document.getElementById("p");'
          b'const t=p?p.textContent:"R"+document.body.textContent;'
          b'document.documentElement.innerHTML="<pre id=r>"+Array.from(t).map(c=>c.codePointAt(0).toString(16))'
          b'.join(" ")+"</pre>";});</script>')


def page(label, data):
    return (b'<!DOCTYPE html><html><head><meta charset="' + label.encode() + b'">' + SCRIPT +
            b'</head><body><plaintext id=p>' + b"\n".join(data))


def capture(label, kind, workdir):
    pr = probes(kind)
    path = os.path.join(workdir, re.sub(r"[^a-z0-9]", "_", label) + ".html")
    with open(path, "wb") as f:
        f.write(page(label, pr))
    profile = tempfile.mkdtemp(prefix="prof", dir=workdir)
    try:
        out = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--no-first-run", "--user-data-dir=" + profile, "--dump-dom",
             "file://" + path], capture_output=True, timeout=300, check=True).stdout.decode()
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    m = re.search(r'<pre id="r">([^<]*)</pre>', out)
    if not m:
        # The page as a whole became one U+FFFD, so no script ran.
        body = re.search(r"<body>(.*)</body>", out, re.S)
        text = body.group(1) if body else out
        return "replacement", [("", " ".join("%x" % ord(c) for c in text))]
    cps = [int(x, 16) for x in m.group(1).split()] if m.group(1).strip() else []
    if cps and cps[0] == ord("R"):
        return "replacement", [("", " ".join("%x" % c for c in cps[1:]))]
    records = [[]]
    for c in cps:
        if c == 0x0A:
            records.append([])
        else:
            records[-1].append(c)
    if len(records) != len(pr):
        raise RuntimeError("%s: %d probes, %d records" % (label, len(pr), len(records)))
    return kind, [(p.hex().upper(), " ".join("%X" % c for c in r)) for p, r in zip(pr, records)]


def main():
    if shutil.which("chromium") is None:
        sys.exit("chromium is missing (apt-get install chromium)")
    os.makedirs(OUT, exist_ok=True)
    jobs = [(name, kind, label) for name, kind, labels in ENCODINGS for label in labels]
    workdir = tempfile.mkdtemp(prefix="charsets")
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        futures = {pool.submit(capture, label, kind, workdir): (name, label) for name, kind, label in jobs}
        for fut in concurrent.futures.as_completed(futures):
            name, label = futures[fut]
            results[label] = (name,) + fut.result()
            print(label, file=sys.stderr)
    shutil.rmtree(workdir, ignore_errors=True)
    # One file per distinct result, named after the first encoding giving it.
    files = {}
    index = []
    for name, kind, labels in ENCODINGS:
        for label in labels:
            _, got_kind, records = results[label]
            text = "".join("%s %s\n" % r for r in records).replace(" \n", "\n")
            key = (got_kind, text)
            if key not in files:
                fname = name + ("" if name not in [f for f, _ in files.values()] else "-" + label) + ".txt.z"
                files[key] = (fname, text)
            index.append("%s %s %s\n" % (label, got_kind, files[key][0]))
    for old in os.listdir(OUT):
        os.remove(os.path.join(OUT, old))
    for fname, text in files.values():
        raw = text.encode()
        with open(os.path.join(OUT, fname), "wb") as f:
            f.write(struct.pack(">I", len(raw)) + zlib.compress(raw, 9))
    with open(os.path.join(OUT, "labels.txt"), "w") as f:
        f.write("# label, kind, file: what headless Chromium shows (scripts/capture_browser_charsets.py)\n")
        f.writelines(index)


if __name__ == "__main__":
    main()
