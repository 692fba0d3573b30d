#!/usr/bin/env python3
"""Include check: every file under src/<folder> (and tests/<folder>) may include
headers of its own folder and of lower layers only, and the folders must not
include each other in a cycle. Exit status 1 lists every offending include."""
import os
import re
import sys

# Bottom up; folders on one line are peers and know nothing of each other.
LAYERS = [
    ["platform"],
    ["net", "html", "controls"],
    ["model"],
    ["live"],
    ["design"],
    ["framework"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
# Tables made by scripts; whoever owns them includes them.
FREE = {"generated"}
# Shared test code: it may use any library, and every test may use it.
TEST_SHARED = {"common"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


def included_folder(root, path, target):
    """The src folder a quoted include names, or None for anything else."""
    parts = target.split("/")
    if parts[0] in RANK or parts[0] in FREE:
        return parts[0]
    # A path relative to the including file.
    full = os.path.normpath(os.path.join(os.path.dirname(path), target))
    rel = os.path.relpath(full, os.path.join(root, "src"))
    if not rel.startswith("..") and os.path.exists(full):
        return rel.split(os.sep)[0]
    return None


def scan(root, base, problems, edges):
    top = os.path.join(root, base)
    if not os.path.isdir(top):
        return
    for folder in sorted(os.listdir(top)):
        fdir = os.path.join(top, folder)
        if not os.path.isdir(fdir):
            continue
        if base == "src" and folder not in RANK and folder not in FREE:
            problems.append(f"src/{folder}: folder has no layer (add it to scripts/check_layers.py)")
            continue
        for dirpath, _, files in os.walk(fdir):
            for name in sorted(files):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    target = m.group(1)
                    dest = included_folder(root, path, target)
                    if dest is None or dest == folder or dest in FREE:
                        continue
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{os.path.relpath(path, root)}:{line}"
                    if base == "src":
                        edges.setdefault(folder, {}).setdefault(dest, where)
                        if RANK[dest] >= RANK[folder]:
                            kind = "a peer layer" if RANK[dest] == RANK[folder] else "a higher layer"
                            problems.append(f'{where}: includes "{target}" of {kind} ({dest} in {folder})')
                    elif folder not in TEST_SHARED and folder in RANK:
                        if RANK[dest] > RANK[folder] or (RANK[dest] == RANK[folder] and dest != folder):
                            problems.append(f'{where}: test of {folder} includes "{target}" of {dest}')


def find_cycle(edges):
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    problems = []
    edges = {}
    scan(root, "src", problems, edges)
    scan(root, "tests", problems, edges={})
    cycle = find_cycle(edges)
    if cycle:
        hops = [f"{a} -> {b} ({edges[a][b]})" for a, b in zip(cycle, cycle[1:])]
        problems.append("folders include each other in a cycle: " + "; ".join(hops))
    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} problem(s)")
        return 1
    print("layer check: includes point down only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
