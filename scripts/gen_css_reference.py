#!/usr/bin/env python3
"""Generates tests/data/css/chromium_reference.json: the computed values headless
Chromium gives for a set of CSS declarations. Run once when the case list changes;
the tests read the checked-in file, so they do not need a browser.

    scripts/gen_css_reference.py [path-to-chromium]
"""
import html
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "data", "css", "chromium_reference.json")

NAMED = """black maroon green olive navy purple teal gray silver red lime yellow blue fuchsia aqua white aliceblue
antiquewhite aquamarine azure beige bisque blanchedalmond blueviolet brown burlywood cadetblue chartreuse chocolate
coral cornflowerblue cornsilk crimson cyan darkblue darkcyan darkgoldenrod darkgray darkgreen darkkhaki darkmagenta
darkolivegreen darkorange darkorchid darkred darksalmon darkseagreen darkslateblue darkslategray darkturquoise
darkviolet deeppink deepskyblue dimgray dodgerblue firebrick floralwhite forestgreen gainsboro ghostwhite gold
goldenrod greenyellow honeydew hotpink indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon
lightblue lightcoral lightcyan lightgoldenrodyellow lightgray lightgreen lightpink lightsalmon lightseagreen
lightskyblue lightslategray lightsteelblue lightyellow limegreen linen magenta mediumaquamarine mediumblue
mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen mediumturquoise mediumvioletred
midnightblue mintcream mistyrose moccasin navajowhite oldlace olivedrab orange orangered orchid palegoldenrod
palegreen paleturquoise palevioletred papayawhip peachpuff peru pink plum powderblue rosybrown royalblue saddlebrown
salmon sandybrown seagreen seashell sienna skyblue slateblue slategray snow springgreen steelblue tan thistle tomato
turquoise violet wheat whitesmoke yellowgreen grey darkgrey darkslategrey dimgrey lightgrey lightslategrey slategrey
rebeccapurple""".split()

COLORS = NAMED + ["RED", "CrimSon", "#abc", "#ABCDEF", "#0f0", "#123456", "rgb(255, 0, 0)", "rgb(0,128,255)",
                  "rgb(100%, 0%, 0%)", "rgb(50%, 25%, 75%)", "rgb(300, -5, 0)", "rgba(0, 0, 255, 0.5)",
                  "hsl(120, 100%, 50%)", "hsl(480, 100%, 50%)", "hsl(0, 0%, 50%)", "hsl(210, 50%, 40%)",
                  "hsl(30, 80%, 70%)", "hsl(300, 20%, 10%)", "hsla(240, 100%, 50%, 0.3)", "transparent",
                  "#12345678", "#f00a"]

LENGTHS = ["10px", "2.9px", "-2.9px", "12pt", "7.5pt", "1pc", "2pc", "1in", "0.5in", "2.54cm", "1cm", "10mm",
           "2em", "0.5em", "1.25em", "50%", "33%", "12.5%", "3ex", "0"]

SHORTHANDS = [
    ("margin", "1px 2px"), ("margin", "1px 2px 3px"), ("margin", "1px 2px 3px 4px"), ("margin", "2em"),
    ("margin", "10% 12pt"), ("padding", "1px"), ("padding", "3px 1in"), ("padding", "1pc 2pc 3pc"),
    ("border-width", "1px 2px 3px 4px"), ("border-color", "red blue"),
    ("border-style", "solid dashed dotted double"), ("border", "1px solid red"), ("border", "3px dashed #00f"),
    ("border", "2pt double rgb(0, 128, 0)"), ("border-top", "4px solid green"), ("border-left", "thin dotted black"),
    ("background", "red"), ("background", "#fff no-repeat"), ("background", "blue repeat-x fixed"),
    ("background", "rgb(1, 2, 3) repeat-y"), ("background", "yellow left top"), ("background", "green 10px 20px"),
    ("background", "navy center"), ("background", "silver right bottom"),
    ("list-style", "square inside"), ("list-style", "none"), ("list-style", "circle"),
    ("list-style", "decimal outside"), ("list-style", "lower-roman"),
]

LONGHANDS = {
    "margin": ["margin-top", "margin-right", "margin-bottom", "margin-left"],
    "padding": ["padding-top", "padding-right", "padding-bottom", "padding-left"],
    "border-width": ["border-top-width", "border-right-width", "border-bottom-width", "border-left-width"],
    "border-color": ["border-top-color", "border-right-color", "border-bottom-color", "border-left-color"],
    "border-style": ["border-top-style", "border-right-style", "border-bottom-style", "border-left-style"],
    "border": [f"border-{s}-{p}" for p in ("width", "style", "color") for s in ("top", "right", "bottom", "left")],
    "background": ["background-color", "background-repeat", "background-attachment", "background-position"],
    "list-style": ["list-style-type", "list-style-position"],
}
for side in ("top", "right", "bottom", "left"):
    LONGHANDS[f"border-{side}"] = [f"border-{side}-width", f"border-{side}-style", f"border-{side}-color"]

PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><div id="box" style="width:300px;font-size:16px;font-family:'DejaVu Sans'"></div>
<pre id="out"></pre>
<script>
const cases = %s;
const box = document.getElementById('box');
const out = {colors: {}, lengths: {}, shorthands: []};
function computed(decl, props) {
  const e = document.createElement('div');
  e.setAttribute('style', decl);
  box.appendChild(e);
  const cs = getComputedStyle(e);
  const r = {};
  for (const p of props) r[p] = cs.getPropertyValue(p);
  box.removeChild(e);
  return r;
}
for (const c of cases.colors) out.colors[c] = computed('color: black; color: ' + c, ['color'])['color'];
for (const l of cases.lengths) out.lengths[l] = computed('margin-left: ' + l, ['margin-left'])['margin-left'];
for (const [name, value, props] of cases.shorthands)
  // Widths of a border without style compute to 0; give the box a style first.
  out.shorthands.push({name: name, value: value,
                       computed: computed((name == 'border-width' ? 'border-style: solid; ' : '') + name + ': ' + value, props)});
document.getElementById('out').textContent = JSON.stringify(out);
</script></body></html>
"""


def main():
    chromium = sys.argv[1] if len(sys.argv) > 1 else "chromium"
    cases = {"colors": COLORS, "lengths": LENGTHS,
             "shorthands": [[n, v, LONGHANDS[n]] for n, v in SHORTHANDS]}
    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "cases.html")
        with open(page, "w", encoding="utf-8") as f:
            f.write(PAGE % json.dumps(cases))
        dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                              "--disable-background-networking", "--disable-extensions", "--no-first-run",
                              f"--user-data-dir={tmp}/profile", "--force-device-scale-factor=1",
                              "--dump-dom", "file://" + page],
                             check=True, capture_output=True, text=True, timeout=120).stdout
    m = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    if not m:
        sys.exit("no result in the dumped page")
    result = json.loads(html.unescape(m.group(1)))
    version = subprocess.run([chromium, "--version"], capture_output=True, text=True).stdout.strip()
    result["generator"] = version
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(result, f, indent=1, sort_keys=True)
        f.write("\n")
    print("wrote", os.path.normpath(OUT))


if __name__ == "__main__":
    main()
