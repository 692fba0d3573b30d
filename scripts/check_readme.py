#!/usr/bin/env python3
"""Checks that the README says what the build and the updater do.

- The layout table has a row for every run-time module the build makes
  (add_library(... MODULE ...) in src/CMakeLists.txt), naming its folder and
  its file name.
- The limits name the updater program and the tool through which it asks
  for administrator rights, as src/app/updater/updater_main.cpp uses it.
- The layout names the pieces every file write goes through: the file writer
  with its change stamp, and the placement of update files.

Exits 1 with one line per finding when something is missing.
"""
import os
import re
import sys

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def read(path):
    with open(os.path.join(here, path), encoding="utf-8") as f:
        return f.read()


def section(text, title):
    m = re.search(r"^## " + re.escape(title) + r"\s*$(.*?)(?=^## |\Z)", text, re.M | re.S)
    return m.group(1) if m else ""


def main():
    cmake = read("src/CMakeLists.txt")
    readme = read("README.md")
    layout = section(readme, "Layout")
    limits = section(readme, "Limits")
    problems = []

    modules = re.findall(r"add_library\((\w+)\s+MODULE\s+(\S+?)[\s)]", cmake)
    if not modules:
        problems.append("src/CMakeLists.txt: no run-time module found (the check reads add_library(NAME MODULE source))")
    for target, source in modules:
        m = re.search(r"set_target_properties\(" + target + r"\b[^)]*OUTPUT_NAME\s+(\w+)", cmake)
        name = (m.group(1) if m else target) + ".so"
        folder = "src/" + os.path.dirname(source)
        rows = [line for line in layout.splitlines() if line.startswith("|") and "`%s`" % name in line]
        if not rows:
            problems.append("README layout: no row names the module %s" % name)
        elif not any("`%s`" % folder in row for row in rows):
            problems.append("README layout: the row of %s does not name its folder %s" % (name, folder))

    # The file writer and the placement: each named where it lives, with a
    # file that exists.
    for named, path in (("`src/platform/file_replacement.*`", "src/platform/file_replacement.h"),
                        ("`locked_file.h`", "src/platform/locked_file.h"),
                        ("`src/app/updater_core/file_placement.*`", "src/app/updater_core/file_placement.h")):
        if named not in layout:
            problems.append("README layout: %s is not named" % named)
        elif not os.path.exists(os.path.join(here, path)):
            problems.append("README layout: %s names no file (%s is missing)" % (named, path))

    updater = read("src/app/updater/updater_main.cpp")
    if "TessaroUpdater" not in limits:
        problems.append("README limits: the updater (TessaroUpdater) and how it is started are not named")
    for tool in re.findall(r'findExecutable\(QStringLiteral\("([^"]+)"\)\)', updater):
        if "`%s`" % tool not in limits:
            problems.append("README limits: the updater asks for rights through %s, which the limits do not name" % tool)

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
