#!/usr/bin/env python3
"""Captures, once, the boxes headless Chromium gives the elements with an id on
small table pages, at windows 400, 800 and 1,200 pixels wide, into
tests/data/html_pages/tables/chromium_boxes.json; for the pages of collapsed
borders also where its paint leaves ink at 800 pixels. The table tests read that
file, so they need no browser. Run from the repository root when the page list
changes:
  python3 scripts/capture_table_boxes.py [path-to-chromium]

Each page is laid out in an iframe as wide as the window (headless windows are
at least 500 wide). A box is [left, top, width, height] of the border box in
the page, rounded to hundredths. A page "without text" holds only boxes of
given sizes, so every number is the browser's layout and none its fonts; on
the others (pictures that wrap inside lines of text) the lines' heights are
the fonts', and the tests compare only across. Ink is taken from a screenshot
along the lines through the middle of each box: the runs of pixels darker than
a light grey, [first, last], for each such row and column (where the lines
are, whatever their colour).
"""
import html
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "html_pages", "tables", "chromium_boxes.json")
WINDOWS = [400, 800, 1200]


def box(id_, w=None, h=10):
    """A block of a given size: content whose widths no font decides."""
    width = f"width:{w}px;" if w is not None else ""
    return f"<div id={id_} style='{width}height:{h}px'></div>"


def pics(n, w=40):
    """n pictures without a gap: a line that may wrap between any two."""
    return "".join(f"<img width={w} height=10>" for _ in range(n))


# (name, page body). A name says what the page shows.
PAGES = [
    # Fixed layout: column elements give the widths, a span covers columns.
    ("FixedColumnWidths",
     "<table id=t style='table-layout:fixed;width:500px;border:1px solid #000'>"
     "<col style='width:100px'><col width=50><col>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td><td>{box('c')}</td></tr></table>"),
    ("FixedColumnSpan",
     "<table id=t style='table-layout:fixed;width:600px;border-spacing:0'>"
     "<colgroup span=2 style='width:80px'></colgroup><col span=2 width=60>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td><td>{box('c')}</td><td>{box('d')}</td>"
     f"<td>{box('e')}</td></tr></table>"),
    ("FixedColgroupWithCols",
     "<table id=t style='table-layout:fixed;width:100%'>"
     "<colgroup style='width:150px'><col><col style='width:40px'></colgroup>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td><td>{box('c')}</td></tr></table>"),
    ("FixedPercentColumns",
     "<table id=t style='table-layout:fixed;width:80%;border:2px solid #000;padding:3px'>"
     "<col width='20%'><col style='width:30%'>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td><td>{box('c')}</td></tr></table>"),
    ("FixedColspanInFirstRow",
     "<table id=t style='table-layout:fixed;width:400px;border-spacing:4px'>"
     f"<tr><td colspan=2 style='width:200px'>{box('a')}</td><td>{box('b')}</td></tr>"
     f"<tr><td>{box('c')}</td><td>{box('d')}</td><td>{box('e')}</td></tr></table>"),
    ("FixedWithoutWidthIsAuto",
     "<table id=t style='table-layout:fixed'>"
     f"<tr><td style='width:30px'>{box('a', 120)}</td><td>{box('b', 60)}</td></tr></table>"),
    # min-width: the cells share the width.
    ("MinWidth",
     "<table id=t style='min-width:700px;border:1px solid #000'>"
     f"<tr><td>{box('a', 10)}</td><td>{box('b', 10)}</td></tr></table>"),
    ("MinWidthPercent",
     "<table id=t style='min-width:50%;border:1px solid #000'>"
     f"<tr><td style='width:40px'>{box('a')}</td><td>{box('b', 10)}</td></tr></table>"),
    # Percent widths.
    ("ColspanPercent",
     "<table id=t style='width:600px'>"
     f"<tr><td colspan=2 style='width:50%'>{box('a')}</td><td>{box('b')}</td></tr>"
     f"<tr><td>{box('c')}</td><td>{box('d')}</td><td>{box('e')}</td></tr></table>"),
    ("ColspanPercentAuto",
     "<table id=t>"
     f"<tr><td colspan=2 style='width:60%'>{box('a', 100)}</td><td>{box('b', 100)}</td></tr>"
     f"<tr><td>{box('c', 20)}</td><td>{box('d', 20)}</td><td>{box('e', 20)}</td></tr></table>"),
    ("PercentColumnInFullTable",
     "<table id=t style='width:100%'>"
     f"<tr><td style='width:25%'>{box('a')}</td><td>{box('b')}</td></tr></table>"),
    ("PercentColumnSizesTable",
     f"<table id=t><tr><td style='width:30%'>{box('a', 40)}</td><td>{box('b', 200)}</td></tr></table>"),
    ("PercentsOverHundred",
     "<table id=t style='width:500px'>"
     f"<tr><td style='width:60%'>{box('a')}</td><td style='width:60%'>{box('b')}</td>"
     f"<td>{box('c')}</td></tr></table>"),
    ("PercentAndPixelColumns",
     "<table id=t style='width:90%' cellspacing=0>"
     f"<tr><td style='width:20%'>{box('a')}</td><td style='width:150px'>{box('b')}</td>"
     f"<td>{box('c', 30)}</td><td>{box('d', 60)}</td></tr></table>"),
    # Whole-table widths.
    ("FullWidthWithBorderAndPadding",
     "<table id=t style='width:100%;border:2px solid #000;padding:10px'>"
     f"<tr><td>{box('a')}</td></tr></table>"),
    ("FullWidthWithMargins",
     "<table id=t style='width:100%;margin:0 12px;border:2px solid #000;padding:10px'>"
     f"<tr><td>{box('a')}</td></tr></table>"),
    ("CaptionedFullWidthWithMargins",
     "<table style='width:100%;margin:0 12px;border:2px solid #000;padding:10px'>"
     f"<caption>{box('c', 20)}</caption><tr><td>{box('a')}</td></tr></table>"),
    ("HalfWidthWithBorderAndPadding",
     "<table id=t style='width:50%;border:1px solid #000;padding:4px'>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td></tr></table>"),
    ("PixelWidthBoxSizing",
     "<table id=t style='width:300px;border:5px solid #000;padding:7px'>"
     f"<tr><td>{box('a', 40)}</td><td>{box('b')}</td></tr></table>"),
    ("WidthAttributes",
     f"<table id=t width=500 border=1><tr><td>{box('a', 50)}</td><td>{box('b', 100)}</td></tr></table>"
     f"<table id=u width='80%' border=2 cellpadding=4><tr><td>{box('c', 50)}</td><td>{box('d', 100)}</td></tr>"
     "</table>"),
    ("MaxWidth",
     "<table id=t style='max-width:300px;border:1px solid #000'>"
     f"<tr><td><div id=a>{pics(5)}</div></td><td><div id=b>{pics(5)}</div></td></tr></table>"),
    ("CenteredTables",
     f"<table id=t style='margin:0 auto;width:300px'><tr><td>{box('a')}</td></tr></table>"
     f"<table id=u align=center border=1><tr><td>{box('b', 120)}</td></tr></table>"
     f"<table id=v style='margin-left:auto' border=1><tr><td>{box('c', 60)}</td></tr></table>"),
    # Automatic layout of columns without widths.
    ("AutoColumnsFit",
     f"<table id=t border=1><tr><td>{box('a', 50)}</td><td>{box('b', 150)}</td><td>{box('c', 30)}</td></tr>"
     "</table>"),
    ("AutoColumnsShareExtra",
     "<table id=t style='width:700px'>"
     f"<tr><td>{box('a', 50)}</td><td>{box('b', 150)}</td><td style='width:100px'>{box('c', 30)}</td></tr>"
     "</table>"),
    ("AutoColumnsWrap",
     f"<table id=t border=1><tr><td><div id=a>{pics(6)}</div></td><td><div id=b>{pics(12)}</div></td>"
     f"<td><div id=c>{pics(2)}</div></td></tr></table>"),
    ("ColspanWiderThanColumns",
     "<table id=t border=1>"
     f"<tr><td colspan=2>{box('a', 300)}</td><td>{box('b', 20)}</td></tr>"
     f"<tr><td>{box('c', 50)}</td><td>{box('d', 100)}</td><td>{box('e', 20)}</td></tr></table>"),
    ("ColspanOverFixedColumn",
     "<table id=t cellspacing=0>"
     f"<tr><td colspan=2>{box('a', 400)}</td></tr>"
     f"<tr><td style='width:100px'>{box('b')}</td><td>{box('c', 50)}</td></tr></table>"),
    # Spacing, padding and borders.
    ("BorderSpacing",
     "<table id=t style='border-spacing:10px 5px;border:1px solid #000'>"
     f"<tr><td>{box('a', 50)}</td><td>{box('b', 50)}</td></tr>"
     f"<tr><td>{box('c', 50)}</td><td>{box('d', 50)}</td></tr></table>"),
    ("CellspacingAndCellpadding",
     "<table id=t cellspacing=8 cellpadding=6 border=3>"
     f"<tr><td>{box('a', 50)}</td><td>{box('b', 70)}</td></tr>"
     f"<tr><td>{box('c', 50, 20)}</td><td>{box('d', 70)}</td></tr></table>"),
    ("CellPaddingAndBorder",
     "<table id=t style='border-spacing:0'>"
     f"<tr><td style='padding:10px 20px;border:3px solid #000'>{box('a', 50)}</td>"
     f"<td style='padding:0'>{box('b', 50)}</td></tr></table>"),
    ("CollapsedBorders",
     "<table id=t style='border-collapse:collapse;border:2px solid #000'>"
     f"<tr><td style='border:1px solid #000'>{box('a', 50)}</td><td style='border:1px solid #000'>{box('b', 50)}</td></tr>"
     f"<tr><td style='border:1px solid #000'>{box('c', 50)}</td><td style='border:1px solid #000'>{box('d', 50)}</td></tr>"
     "</table>"),
    ("CollapsedThickBorders",
     "<style>td{border:4px solid #000;padding:3px}</style>"
     "<table id=t style='border-collapse:collapse;border:6px solid #000;width:400px'>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td></tr>"
     f"<tr><td>{box('c', None, 20)}</td><td>{box('d')}</td></tr></table>"),
    ("CollapsedAttributeBorder",
     f"<table id=t border=1 style='border-collapse:collapse'><tr><td>{box('a', 50)}</td><td>{box('b', 50)}</td>"
     "</tr></table>"),
    ("CollapsedLinesOfDifferentWidths",
     "<table id=t style='border-collapse:collapse;border:1px solid #000'>"
     f"<tr><td style='border:5px solid #000'>{box('a', 50)}</td><td style='border:3px solid #000'>{box('b', 50)}</td>"
     f"</tr><tr><td>{box('c', 50)}</td><td style='border:1px solid #000'>{box('d', 50)}</td></tr></table>"),
    ("CollapsedTableHasNoPadding",
     "<table id=t style='border-collapse:collapse;border:4px solid #000;padding:10px;width:300px'>"
     f"<tr><td style='border:1px solid #000'>{box('a')}</td><td colspan=2 style='border:2px solid #000'>"
     f"{box('b')}</td></tr><tr><td>{box('c')}</td><td>{box('d')}</td><td>{box('e')}</td></tr></table>"),
    ("CollapsedFixedLayout",
     "<style>td{border:2px solid #000}</style>"
     "<table id=t style='border-collapse:collapse;table-layout:fixed;width:100%'><col style='width:100px'>"
     f"<tr><td>{box('a')}</td><td>{box('b')}</td></tr></table>"),
    # Nesting, row spans, heights.
    ("NestedFullWidthTable",
     f"<table id=t border=1><tr><td>{box('a', 50)}</td><td><table id=n style='width:100%' border=1><tr><td>"
     f"{box('b')}</td></tr></table></td></tr></table>"),
    ("NestedFullWidthTableWraps",
     f"<table id=t border=1><tr><td>{box('a', 50)}</td><td><table id=n style='width:100%' border=1><tr><td>"
     f"<div id=b>{pics(20)}</div></td></tr></table></td></tr></table>"),
    ("NestedFullWidthInFullWidth",
     f"<table id=t style='width:100%' border=1><tr><td style='width:100px'>{box('a')}</td><td>"
     f"<table id=n style='width:100%;border:1px solid #000'><tr><td>{box('b')}</td><td>{box('c')}</td></tr>"
     "</table></td></tr></table>"),
    ("NestedTableKeepsItsSpacing",
     "<table id=o style='width:400px' cellspacing=0 cellpadding=0><tr><td>"
     f"<table id=t style='width:100%;border:5px solid #000;padding:5px'><tr><td>{box('a')}</td></tr></table>"
     "</td></tr></table>"),
    ("NestedHalfWidthTable",
     f"<table id=o style='width:100%' border=1><tr><td><table id=t style='width:50%' border=1><tr><td>{box('a')}"
     f"</td></tr></table></td><td>{box('b', 200)}</td></tr></table>"),
    ("NestedFullWidthBesideContent",
     f"<table id=o border=1><tr><td style='padding:10px'>{box('x', 100)}<table id=t style='width:100%' border=1>"
     f"<tr><td>{box('a')}</td><td>{box('b', 30)}</td></tr></table></td><td>{box('y', 200)}</td></tr></table>"),
    ("NestedAutoTable",
     f"<table id=t border=1><tr><td><table id=n border=1><tr><td>{box('a', 80)}</td><td>{box('b', 40)}</td>"
     "</tr></table></td></tr></table>"),
    ("RowSpan",
     "<table id=t border=1>"
     f"<tr><td rowspan=2>{box('a', 50, 60)}</td><td>{box('b', 40)}</td></tr>"
     f"<tr><td>{box('c', 40)}</td></tr></table>"),
    ("TableHeight",
     "<table id=t style='height:120px;border:1px solid #000'>"
     f"<tr><td>{box('a', 50)}</td></tr><tr><td style='height:50px'>{box('b', 50)}</td></tr></table>"),
    # A cell spanning percent columns whose content wraps (499 wide, so that
    # its width shares out over the five columns in whole pixels: a pixel of
    # rounding in a 10 % column is ten in the table's width).
    ("ColspanOverPercentColumns",
     "<table id=t border=1><tr>"
     f"<td>{box('a', 30)}</td><td>{box('b', 30)}</td>"
     + "".join(f"<td style='width:10%'><div id=p{i}>{pics(3, 20)}</div></td>" for i in range(5)) +
     f"<td>{box('c', 30)}</td></tr>"
     f"<tr><td>{box('d', 30)}</td><td>{box('e', 30)}</td><td colspan=5>{box('w', 499)}</td>"
     f"<td>{box('f', 30)}</td></tr></table>"),
    ("ColspanOverPercentColElements",
     "<table id=t border=1><col><col>" + "<col style='width:10%'>" * 5 + "<col><tr>"
     f"<td>{box('a', 30)}</td><td>{box('b', 30)}</td>"
     + "".join(f"<td><div id=p{i}>{pics(3, 20)}</div></td>" for i in range(5)) +
     f"<td>{box('c', 30)}</td></tr>"
     f"<tr><td>{box('d', 30)}</td><td>{box('e', 30)}</td><td colspan=5>{box('w', 499)}</td>"
     f"<td>{box('f', 30)}</td></tr></table>"),
    ("HeaderOverPercentHeaders",
     "<table id=t border=1>"
     f"<tr><th rowspan=2><div id=a>{pics(4, 20)}</div></th><th colspan=2><div id=b>{pics(12, 20)}</div></th></tr>"
     f"<tr><th width='40%'><div id=c>{pics(3, 20)}</div></th><th width='40%'><div id=d>{pics(3, 20)}</div></th></tr>"
     f"<tr><td>{box('e', 50)}</td><td>{box('f', 50)}</td><td>{box('g', 50)}</td></tr></table>"),
    # A fixed table of a percent width inside an automatic one takes the room.
    ("NestedFixedFullWidthTable",
     "<table id=o border=1><tr><td><table id=t style='table-layout:fixed;width:100%' border=1>"
     f"<tr><td>{box('a', 30)}</td><td>{box('b', 30)}</td></tr></table></td></tr></table>"),
    ("NestedFixedHalfWidthBesideContent",
     f"<table id=o border=1><tr><td>{box('x', 80)}</td><td><table id=t style='table-layout:fixed;width:50%' "
     f"border=1><tr><td>{box('a', 30)}</td><td style='width:40px'>{box('b', 30)}</td></tr></table></td></tr>"
     "</table>"),
    # Row heights are of the row's box.
    ("RowHeights",
     "<table id=t border=1>"
     f"<tr style='height:80px'><td>{box('a', 50)}</td><td style='padding:5px'>{box('b', 50)}</td></tr>"
     f"<tr><td style='height:40px'>{box('c', 50)}</td><td>{box('d', 50)}</td></tr>"
     f"<tr height=30><td>{box('e', 50)}</td><td>{box('f', 50)}</td></tr></table>"),
    # The first head group goes first, the first foot group last; others stay.
    ("HeadAfterBody",
     "<table id=t border=1>"
     f"<tbody><tr><td>{box('b', 50, 10)}</td></tr></tbody>"
     f"<thead><tr><td>{box('h', 50, 20)}</td></tr></thead>"
     f"<tfoot><tr><td>{box('f', 50, 5)}</td></tr></tfoot>"
     f"<tbody><tr><td>{box('c', 50, 7)}</td></tr></tbody>"
     f"<thead><tr><td>{box('h2', 50, 3)}</td></tr></thead>"
     f"<tfoot><tr><td>{box('f2', 50, 4)}</td></tr></tfoot></table>"),
    ("RowSpanEndsWithItsGroup",
     "<table id=t border=1>"
     f"<tbody><tr><td rowspan=5>{box('a', 50, 40)}</td><td>{box('b', 50)}</td></tr></tbody>"
     f"<tbody><tr><td>{box('c', 50)}</td><td>{box('d', 50)}</td></tr></tbody></table>"),
    ("CaptionSideBottom",
     "<table border=1 style='caption-side:bottom'>"
     f"<caption>{box('c', 50, 20)}</caption><tr><td>{box('a', 50)}</td></tr></table>"
     f"<table border=1><caption style='caption-side:bottom'>{box('d', 50, 20)}</caption>"
     f"<tr><td>{box('b', 50)}</td></tr></table>"),
    # A table of a width in pixels stands beside floats where it fits, else
    # below them; centred or right-aligned in the room beside them.
    ("TablesOfGivenWidthBesideFloats",
     "<div id=f1 style='float:left;width:393px;height:50px'></div>"
     f"<table id=t1 width=600 border=1><tr><td>{box('a', 50)}</td></tr></table>"
     "<div style='clear:both'></div><div id=f2 style='float:left;width:193px;height:50px'></div>"
     f"<table id=t2 width=300 border=1><tr><td>{box('b', 50)}</td></tr></table>"
     "<div style='clear:both'></div><div id=f3 style='float:right;width:300px;height:50px'></div>"
     f"<table id=t3 style='width:600px' border=1><tr><td>{box('c', 50)}</td></tr></table>"
     "<div style='clear:both'></div><div id=f4 style='float:left;width:100px;height:50px'></div>"
     f"<table id=t4 style='width:200px;margin:0 auto' border=1><tr><td>{box('d', 50)}</td></tr></table>"
     "<div style='clear:both'></div><div id=f5 style='float:left;width:393px;height:50px'></div>"
     f"<table width=600 border=1><caption>{box('e', 50)}</caption><tr><td>{box('g', 50)}</td></tr></table>"),
    # Collapsed borders of rows, row groups and columns.
    ("CollapsedRowBorders",
     "<style>td{border:1px solid #000}</style>"
     "<table id=t style='border-collapse:collapse'>"
     f"<tr style='border:4px solid #000'><td>{box('a', 50)}</td><td>{box('b', 50)}</td></tr>"
     f"<tr><td>{box('c', 50)}</td><td>{box('d', 50)}</td></tr>"
     f"<tr style='border-bottom:6px solid #000'><td>{box('e', 50)}</td><td>{box('f', 50)}</td></tr></table>"),
    ("CollapsedRowGroupBorders",
     "<style>td{border:1px solid #000}</style>"
     "<table id=t style='border-collapse:collapse'>"
     f"<thead style='border:3px solid #000'><tr><td>{box('a', 50)}</td><td>{box('b', 50)}</td></tr></thead>"
     f"<tbody style='border:5px solid #000'><tr><td>{box('c', 50)}</td><td>{box('d', 50)}</td></tr>"
     f"<tr><td>{box('e', 50)}</td><td>{box('f', 50)}</td></tr></tbody></table>"),
    ("CollapsedColumnBorders",
     "<style>td{border:1px solid #000}</style>"
     "<table id=t style='border-collapse:collapse'>"
     "<col style='border:4px solid #000'><colgroup span=2 style='border:6px solid #000'></colgroup>"
     f"<tr><td>{box('a', 50)}</td><td>{box('b', 50)}</td><td>{box('c', 50)}</td></tr>"
     f"<tr><td>{box('d', 50)}</td><td>{box('e', 50)}</td><td>{box('f', 50)}</td></tr></table>"),
]


HEAD = "<style>img{vertical-align:top}</style>"


def quirks(name):
    """Pages named so have no DOCTYPE: browsers lay them out in quirks mode."""
    return name.startswith("Quirks")


def page_html(name, body):
    return ("" if quirks(name) else "<!DOCTYPE html>") + "<html><head>" + HEAD + "</head><body>" + body + "</body></html>"


def host_page():
    frames = []
    for name, body in PAGES:
        doc = page_html(name, body)
        for w in WINDOWS:
            frames.append(f'<iframe data-name="{name}" data-window="{w}" width="{w}" height="1500" '
                          f'style="border:0;display:block" srcdoc="{html.escape(doc, quote=True)}"></iframe>')
    return """<!DOCTYPE html><html><body style="margin:0">%s<pre id="out"></pre><script>
window.addEventListener('load', () => {
  const out = {};
  for (const f of document.querySelectorAll('iframe')) {
    const boxes = {};
    for (const e of f.contentDocument.querySelectorAll('[id]')) {
      const r = e.getBoundingClientRect();
      boxes[e.id] = [r.left, r.top, r.width, r.height].map(v => Math.round(v * 100) / 100);
    }
    (out[f.dataset.name] = out[f.dataset.name] || {})[f.dataset.window] = boxes;
  }
  document.getElementById('out').textContent = JSON.stringify(out);
});
</script></body></html>""" % "\n".join(frames)


def read_png(path):
    """The pixels of a PNG of 8-bit RGB or RGBA as rows of (r, g, b)."""
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                sys.exit("unexpected screenshot format")
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return rows


def ink_runs(pixels):
    """[first, last] of each run of pixels darker than a light grey."""
    runs, start = [], None
    for i, p in enumerate(pixels + [(255, 255, 255)]):
        dark = sum(p) < 3 * 224
        if dark and start is None:
            start = i
        elif not dark and start is not None:
            runs.append([start, i - 1])
            start = None
    return runs


INK_WINDOW = 800


def capture_ink(chromium, tmp, name, boxes):
    """Chromium's ink along the rows and columns through the boxes' middles."""
    page = os.path.join(tmp, name + ".html")
    with open(page, "w", encoding="utf-8") as f:
        f.write(page_html(name, dict(PAGES)[name]))
    shot = os.path.join(tmp, name + ".png")
    subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                    f"--user-data-dir={tmp}/profile", "--force-device-scale-factor=1", "--hide-scrollbars",
                    f"--window-size={INK_WINDOW},300", f"--screenshot={shot}", "file://" + page],
                   check=True, capture_output=True, timeout=120)
    rows = read_png(shot)
    ink = {"rows": {}, "columns": {}}
    for id_, (left, top, width, height) in sorted(boxes.items()):
        if id_ == "t":
            continue
        y, x = int(top + height / 2), int(left + width / 2)
        ink["rows"][str(y)] = ink_runs(rows[y])
        ink["columns"][str(x)] = ink_runs([r[x] for r in rows])
    return ink


def main():
    chromium = sys.argv[1] if len(sys.argv) > 1 else "chromium"
    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "tables.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(host_page())
        dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                              "--disable-background-networking", "--disable-extensions", "--no-first-run",
                              f"--user-data-dir={tmp}/profile", "--force-device-scale-factor=1",
                              "--hide-scrollbars", "--window-size=1300,1000", "--virtual-time-budget=10000",
                              "--dump-dom", "file://" + page],
                             check=True, capture_output=True, text=True, timeout=180).stdout
        m = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
        if not m or not m.group(1):
            sys.exit("no result in the dumped page")
        boxes = json.loads(html.unescape(m.group(1)))
        inks = {name: capture_ink(chromium, tmp, name, boxes[name][str(INK_WINDOW)])
                for name, _ in PAGES if name.startswith("Collapsed")}
    version = subprocess.run([chromium, "--version"], capture_output=True, text=True).stdout.strip()
    cases = []
    for name, body in PAGES:
        case = {"name": name, "body": body, "quirks": quirks(name), "withoutText": "<img" not in body,
                "boxes": boxes[name]}
        if name in inks:
            case["ink"] = {str(INK_WINDOW): inks[name]}
        cases.append(case)
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump({"generator": version, "head": HEAD, "cases": cases},
                  f, indent=1)
        f.write("\n")
    print("wrote", os.path.relpath(OUT, ROOT), len(cases), "pages")


if __name__ == "__main__":
    main()
