#!/usr/bin/env python3
"""Names the files of app/ that include each other in a circle.

A file is its stem: a .h and its .cpp count as one. A pair that includes each other both ways is
named as a pair; a longer circle (A includes B, B includes C, C includes A) by its files. The
includes are the quoted ones, written from app/ or beside the including file.
"""
import os
import re
import sys

# Pairs allowed for now, each until the two files are made one-way.
ALLOWED_PAIRS = {
    # The connection and the parts of it kept in files of their own: the handle runs them when it
    # opens and on every write or query, and each runs its statements on the handle. Made one-way
    # once the opening and the text index's upkeep sit above a handle that only runs statements.
    frozenset({"app/service/storage/db_handle", "app/service/storage/query_filter"}),
    frozenset({"app/service/storage/db_handle", "app/service/storage/text_index"}),
    frozenset({"app/service/storage/db_handle", "app/service/storage/collection_tables"}),
    frozenset({"app/service/storage/db_handle", "app/service/storage/opening_steps"}),
    frozenset({"app/service/storage/db_handle", "app/service/storage/linked_rows_reader"}),
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def include_graph(root):
    edges = {}
    for folder, _, names in os.walk(root):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            stem = os.path.splitext(path)[0]
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for written in INCLUDE.findall(text):
                for candidate in (os.path.join(root, written), os.path.join(folder, written)):
                    candidate = os.path.normpath(candidate)
                    if os.path.isfile(candidate):
                        target = os.path.splitext(candidate)[0]
                        if target != stem:
                            edges.setdefault(stem, set()).add(target)
                        break
    return edges


def circles(edges):
    """The strongly connected sets of more than one file (Tarjan's algorithm, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is None:
                work.pop()
                if work:
                    parent = work[-1][0]
                    low[parent] = min(low[parent], low[node])
                if low[node] == index[node]:
                    members = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        members.append(member)
                        if member == node:
                            break
                    if len(members) > 1:
                        found.append(sorted(members))
            elif child not in index:
                index[child] = low[child] = len(index)
                stack.append(child)
                on_stack.add(child)
                work.append((child, iter(sorted(edges.get(child, ())))))
            elif child in on_stack:
                low[node] = min(low[node], index[child])
    return found


def path_around(edges, members):
    """One circle through the first of `members`, a strongly connected set: the shortest way back."""
    inside = set(members)
    start = members[0]
    came_from = {start: None}
    frontier = [start]
    while frontier:
        following = []
        for node in frontier:
            for child in sorted(edges.get(node, ())):
                if child == start:
                    path = [node]
                    while came_from[path[-1]] is not None:
                        path.append(came_from[path[-1]])
                    return list(reversed(path)) + [start]
                if child in inside and child not in came_from:
                    came_from[child] = node
                    following.append(child)
        frontier = following
    return members


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "app"
    edges = include_graph(root)
    pairs = sorted(
        (a, b) for a in edges for b in edges[a] if a < b and a in edges.get(b, ()) and frozenset({a, b}) not in ALLOWED_PAIRS
    )
    # Every two-way pair, named above or allowed, is taken out before looking for longer circles, so
    # that none is named twice; a longer circle through one shows once the pair is made one-way.
    for a, b in [(a, b) for a in edges for b in edges[a] if a in edges.get(b, ())]:
        edges[a].discard(b)
        edges[b].discard(a)
    longer = [path_around(edges, c) for c in circles(edges)]
    status = 0
    if pairs:
        print("Files of app/ that include each other both ways:", file=sys.stderr)
        for a, b in pairs:
            print(f"  {a} <-> {b}", file=sys.stderr)
        status = 1
    if longer:
        print("Files of app/ that include each other in a circle:", file=sys.stderr)
        for c in longer:
            print("  " + " -> ".join(c), file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
