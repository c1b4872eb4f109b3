#!/usr/bin/env python3
"""Checks that every include under src/ looks down the layer order.

Usage: check_layers.py SRC_DIR

A folder may include its own files and the folders below it. Folders of one
rank (the command folders) may use each other as long as no two of them
include each other. text/ and screen/ are the one allowed exchange between
two ranks: views open windows, painting reads lines. Across folders, no loop
of modules may form (a module is a .h with its .cpp), so the exchange stays
a set of one-way uses. Every offending include is printed; the exit status
is 1 when there is one.
"""
import os
import re
import sys

# Top to bottom; a tuple is one rank.
ORDER = [
    "frame",
    ("tools", "help", "search", "block", "edit"),
    "files",
    "filelist",
    "fs",
    "ui",
    "screen",
    "keyboard",
    "text",
    "settings",
    "memory",
    "platform",
]
EXCHANGE = {("text", "screen")}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


def ranks():
    rank = {}
    for i, entry in enumerate(ORDER):
        for folder in entry if isinstance(entry, tuple) else (entry,):
            rank[folder] = i
    return rank


def read_includes(src):
    """(file, line, included path) for every quoted include under src."""
    found = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = f"{folder}/{name}"
            with open(os.path.join(path, name), encoding="utf-8") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                line = text.count("\n", 0, m.start()) + 1
                found.append((rel, line, m.group(1)))
    return found


def module(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    return path.split("/", 1)[0] if "/" in path else ""


def cycles(edges):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = [0]
    nodes = set(edges) | {b for targets in edges.values() for b in targets}

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return out


def check(src):
    rank = ranks()
    problems = []
    includes = read_includes(src)
    folder_edges = {}
    module_edges = {}
    where = {}
    for rel, line, inc in includes:
        own, other = folder_of(rel), folder_of(inc)
        if own not in rank:
            problems.append(f"{rel}: folder '{own}' is not in the layer order")
            continue
        if other == "":
            continue
        if module(inc) != module(rel):
            module_edges.setdefault(module(rel), set()).add(module(inc))
        if other == own:
            continue
        if other not in rank:
            problems.append(f"{rel}:{line}: includes \"{inc}\" from a folder not in the layer order")
            continue
        folder_edges.setdefault(own, set()).add(other)
        where.setdefault((own, other), []).append(f"{rel}:{line}: \"{inc}\"")
        exchange = (own, other) in EXCHANGE or (other, own) in EXCHANGE
        if rank[other] < rank[own] and not exchange:
            problems.append(f"{rel}:{line}: includes \"{inc}\": {other}/ is above {own}/")

    # Folders of one rank, and folders that are not an exchange, never
    # include each other.
    for a, targets in sorted(folder_edges.items()):
        for b in sorted(targets):
            if a < b and a in folder_edges.get(b, set()):
                if (a, b) in EXCHANGE or (b, a) in EXCHANGE:
                    continue
                if rank[a] == rank[b]:
                    problems.append(f"{a}/ and {b}/ include each other: " + "; ".join(where[(a, b)] + where[(b, a)]))

    # Within a folder files may lean on each other; across folders the
    # modules form no loop.
    for comp in cycles(module_edges):
        if len({folder_of(m) for m in comp}) > 1:
            problems.append("modules in a loop across folders: " + ", ".join(comp))
    return problems


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = check(sys.argv[1])
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) break the layer order")
        return 1
    print("layer order holds")
    return 0


if __name__ == "__main__":
    sys.exit(main())
