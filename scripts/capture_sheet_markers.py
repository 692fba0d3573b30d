#!/usr/bin/env python3
"""Captures, once, which markers headless Chromium shows on pages styled by
the real style sheets in tests/data/css/sheets/, for the viewer's test that
every marker Chromium shows stays shown (tests/html/reference_sheets_test.cpp).

For each sheet NAME.css the page body holds one paragraph per class the sheet
names, "<p class=CLASS>mN</p>" in the order the classes first appear, and a
print-only marker. The page is the sheet inline (a style element) or linked
(a link element), at 400, 800 and 1,200 pixels. Output per sheet:

  NAME.body.htm     the body the test loads after the head
  NAME.hidden.txt   "WIDTH KIND mN mN ..." per width and kind (inline,
                    linked): the markers Chromium does not show

Run from the repository root:
  python3 scripts/capture_sheet_markers.py [path-to-chromium]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHEETS = os.path.join(ROOT, "tests", "data", "css", "sheets")
WIDTHS = (400, 800, 1200)

# Must match the test's page: a doctype, the head with the sheet, the body.
HEAD_INLINE = "<!DOCTYPE html><html><head><style>\n%s</style></head>"
HEAD_LINKED = "<!DOCTYPE html><html><head><link rel=stylesheet href=\"%s\"></head>"

PROBE = """<script>
window.addEventListener('load', () => {
  const shown = new Set(document.body.innerText.split(/\\s+/));
  const hidden = [];
  for (const p of document.querySelectorAll('p[id^=m]'))
    if (!shown.has(p.id)) hidden.push(p.id);
  const out = document.createElement('pre');
  out.id = 'hidden-markers';
  out.style.display = 'block';
  out.textContent = JSON.stringify(hidden);
  document.documentElement.appendChild(out);
});
</script>"""


def classes_of(css):
    text = re.sub(r"/\*.*?\*/", " ", css, flags=re.S)
    # Selectors only: the text before each "{", outside strings.
    names = []
    seen = set()
    for prelude in re.findall(r"(?:^|[{};])\s*([^{};@]+)\{", text):
        for m in re.finditer(r"\.(-?[_a-zA-Z][_a-zA-Z0-9-]*)", prelude):
            name = m.group(1)
            if name not in seen:
                seen.add(name)
                names.append(name)
    return names


def body_for(classes):
    rows = ["<body>"]
    for i, c in enumerate(classes):
        rows.append('<p class="%s" id=m%d>m%d</p>' % (c, i, i))
    # Shown only in print.
    rows.append('<p class="d-none d-print-block" id=m%d>m%d</p>' % (len(classes), len(classes)))
    rows.append("</body></html>")
    return "\n".join(rows) + "\n"


def hidden_markers(chromium, folder, page, width):
    with tempfile.TemporaryDirectory() as profile:
        dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                              "--disable-background-networking", "--disable-extensions", "--no-first-run",
                              f"--user-data-dir={profile}", "--force-device-scale-factor=1",
                              f"--window-size={width},600", "--virtual-time-budget=3000", "--dump-dom",
                              "file://" + os.path.join(folder, page)],
                             capture_output=True, text=True, timeout=120).stdout
    m = re.search(r'<pre id="hidden-markers"[^>]*>(.*?)</pre>', dom, re.S)
    if not m:
        sys.exit("no result for %s at %d" % (page, width))
    return json.loads(m.group(1))


def main():
    chromium = sys.argv[1] if len(sys.argv) > 1 else "chromium"
    for name in sorted(f[:-4] for f in os.listdir(SHEETS) if f.endswith(".css")):
        css = open(os.path.join(SHEETS, name + ".css"), encoding="utf-8").read()
        body = body_for(classes_of(css))
        with open(os.path.join(SHEETS, name + ".body.htm"), "w", encoding="utf-8") as f:
            f.write(body)
        lines = []
        with tempfile.TemporaryDirectory() as folder:
            open(os.path.join(folder, name + ".css"), "w", encoding="utf-8").write(css)
            pages = {"inline": HEAD_INLINE % css, "linked": HEAD_LINKED % (name + ".css")}
            for kind, head in pages.items():
                open(os.path.join(folder, kind + ".htm"), "w", encoding="utf-8").write(
                    head + body.replace("</body>", PROBE + "</body>"))
                for width in WIDTHS:
                    hidden = hidden_markers(chromium, folder, kind + ".htm", width)
                    lines.append("%d %s %s" % (width, kind, " ".join(hidden)))
        version = subprocess.run([chromium, "--version"], capture_output=True, text=True).stdout.strip()
        with open(os.path.join(SHEETS, name + ".hidden.txt"), "w", encoding="utf-8") as f:
            f.write("# %s\n" % version)
            f.write("\n".join(lines) + "\n")
        print(name, len(classes_of(css)), "markers")


if __name__ == "__main__":
    main()
