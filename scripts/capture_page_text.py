#!/usr/bin/env python3
"""Captures, once, the text headless Chromium shows for each page in
tests/data/css/pages/ at 400, 800 and 1,200 pixels, for the viewer's test
that shows the same text (tests/html/reference_sheets_test.cpp).

For each page NAME.htm it writes NAME.txt: a line naming the Chromium
version, then "WIDTH TEXT" per width, TEXT being document.body.innerText
without its white space.

Run from the repository root:
  python3 scripts/capture_page_text.py [path-to-chromium]
"""
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGES = os.path.join(ROOT, "tests", "data", "css", "pages")
WIDTHS = (400, 800, 1200)

# Added after the page's own content; it reads the text once the page has
# loaded and leaves it in an element the dump shows.
PROBE = """<script>
window.addEventListener('load', () => {
  const text = document.body.innerText.replace(/\\s+/g, '');
  const out = document.createElement('pre');
  out.id = 'shown-text';
  out.style.display = 'block';
  out.textContent = JSON.stringify(text);
  document.documentElement.appendChild(out);
});
</script>"""


def shown_text(chromium, path, width):
    with tempfile.TemporaryDirectory() as profile:
        dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                              "--disable-background-networking", "--disable-extensions", "--no-first-run",
                              f"--user-data-dir={profile}", "--force-device-scale-factor=1",
                              f"--window-size={width},600", "--virtual-time-budget=3000", "--dump-dom",
                              "file://" + path],
                             capture_output=True, text=True, timeout=120).stdout
    m = re.search(r'<pre id="shown-text"[^>]*>(.*?)</pre>', dom, re.S)
    if not m:
        sys.exit("no result for %s at %d" % (path, width))
    return json.loads(m.group(1).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">"))


def main():
    chromium = sys.argv[1] if len(sys.argv) > 1 else "chromium"
    version = subprocess.run([chromium, "--version"], capture_output=True, text=True).stdout.strip()
    for page in sorted(f for f in os.listdir(PAGES) if f.endswith(".htm")):
        html = open(os.path.join(PAGES, page), encoding="utf-8").read()
        # The probe goes at the very end: a page may lack its body's end tag.
        lines = ["# " + version]
        with tempfile.TemporaryDirectory() as folder:
            probed = os.path.join(folder, page)
            open(probed, "w", encoding="utf-8").write(html + PROBE)
            for width in WIDTHS:
                lines.append("%d %s" % (width, shown_text(chromium, probed, width)))
        with open(os.path.join(PAGES, page[:-4] + ".txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        print(page)


if __name__ == "__main__":
    main()
