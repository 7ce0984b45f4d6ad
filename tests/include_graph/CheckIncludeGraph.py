#!/usr/bin/env python3
"""Fails on any include cycle between folders or between units of the source tree.

The graph is derived from the sources themselves: every #include "..." of a .h or .cpp file
that names a file of the tree. A folder is the folder a file lies in; a unit is a header and the
source file of the same name beside it (either alone is a unit too). Before judging the tree,
the check judges two small planted trees, one with a folder cycle and one with a unit cycle: a
check that lets those through proves nothing.

Usage: CheckIncludeGraph.py SOURCE_DIR
"""

import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
SKIPPED = {".git", "debian"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = sorted(
            name for name in subfolders
            if name not in SKIPPED and not name.startswith("build")
            and not os.path.exists(os.path.join(folder, name, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(folder, name), root)


def resolver(files):
    """Where an include names a file: beside the includer first, else the one file of the tree
    whose path ends in the name. Generated and system headers name none."""
    by_name = {}
    for path in files:
        by_name.setdefault(os.path.basename(path), []).append(path)
    known = set(files)

    def resolve(includer, name):
        beside = os.path.normpath(os.path.join(os.path.dirname(includer), name))
        if beside in known:
            return beside
        matches = [path for path in by_name.get(os.path.basename(name), [])
                   if path == name or path.endswith("/" + name)]
        if len(matches) > 1:
            raise SystemExit(f"{includer}: \"{name}\" names more than one file: {matches}")
        return matches[0] if matches else None

    return resolve


def include_edges(root):
    """(includer, included) for every include between files of the tree."""
    files = list(source_files(root))
    resolve = resolver(files)
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for name in INCLUDE.findall(text.read()):
                included = resolve(path, name)
                if included and included != path:
                    yield path, included


def folder_of(path):
    return os.path.dirname(path) or "."


def unit_of(path):
    return os.path.splitext(path)[0]


def strongly_connected(graph):
    """Tarjan's components of more than one node, each sorted, the whole list sorted."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def cycles(edges, group):
    """The cycles between groups of files (folders or units), each with the includes that close
    it, as printable lines."""
    graph, evidence = {}, {}
    for includer, included in edges:
        source, target = group(includer), group(included)
        if source != target:
            graph.setdefault(source, set()).add(target)
            evidence.setdefault((source, target), f"{includer} includes {included}")
    lines = []
    for component in strongly_connected(graph):
        members = set(component)
        lines.append(" <-> ".join(component))
        for source in component:
            for target in sorted(graph[source] & members):
                lines.append(f"    {evidence[(source, target)]}")
    return lines


def judge(root):
    edges = list(include_edges(root))
    return cycles(edges, folder_of), cycles(edges, unit_of)


def plant(files):
    root = tempfile.mkdtemp(prefix="include-graph-")
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)
    return root


def check_the_check():
    # a/A.cpp -> b/B.h and b/B.cpp -> a/A.h: a folder cycle, and a unit cycle A <-> B.
    folders, units = judge(plant({
        "a/A.h": "#pragma once\n", "a/A.cpp": '#include "A.h"\n#include "B.h"\n',
        "b/B.h": "#pragma once\n", "b/B.cpp": '#include "B.h"\n#include "../a/A.h"\n'}))
    if not folders or not units:
        raise SystemExit("the check misses a planted folder and unit cycle")
    # One folder, three units in a ring through their sources: no folder cycle, a unit cycle.
    folders, units = judge(plant({
        "c/X.h": "#pragma once\n", "c/X.cpp": '#include "Y.h"\n',
        "c/Y.h": "#pragma once\n", "c/Y.cpp": '#include "Z.h"\n',
        "c/Z.h": "#pragma once\n", "c/Z.cpp": '#include "X.h"\n'}))
    if folders or units != ["c/X <-> c/Y <-> c/Z", "    c/X.cpp includes c/Y.h",
                            "    c/Y.cpp includes c/Z.h", "    c/Z.cpp includes c/X.h"]:
        raise SystemExit(f"the check judges a planted unit ring wrongly: {folders} {units}")
    # A layered tree: nothing to report.
    folders, units = judge(plant({
        "low/L.h": "#pragma once\n", "low/L.cpp": '#include "L.h"\n#include <vector>\n',
        "high/H.h": '#include "L.h"\n', "high/H.cpp": '#include "H.h"\n#include "ui_H.h"\n'}))
    if folders or units:
        raise SystemExit(f"the check finds a cycle in a layered tree: {folders} {units}")


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    check_the_check()
    folders, units = judge(sys.argv[1])
    for title, lines in (("Folders", folders), ("Units", units)):
        if lines:
            print(f"{title} that include each other:")
            print("\n".join(lines))
    if folders or units:
        sys.exit(1)
    print("No include cycle between folders or units.")


if __name__ == "__main__":
    main()
