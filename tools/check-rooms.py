#!/usr/bin/env python3
"""Checks the include graph of the programs' sources.

Each program keeps its code in rooms, ordered from the bottom up; a file may
include headers of its own room and of the rooms below it, never above. The
platform layer is below every program, and no program includes another.
Units (x.h with x.cpp and the system files x_posix.cpp, x_win.cpp) must form no include cycle, within a
room or across rooms. Tests, benchmarks and fuzz targets are outside the rooms
and are not checked.

Usage: tools/check-rooms.py [ROOT]; exit status 1 on any finding.
"""
import os
import re
import sys

# Rooms, bottom first. A folder not listed belongs to the room of its nearest
# listed parent; a program's main.cpp and help tool sit on top of its rooms.
ROOMS = [
    "platform",
    "station/line",
    "station/frames",
    "station/lineview",
    "station/window",
    "station",
    "routing",
    "banknote",
]
# Rooms that do not build on each other although one is listed after the other.
APART = {("routing", "banknote"), ("station", "routing"), ("station", "banknote")}
SKIP = {"tests", "hilfe", "bench", "fuzz", "build"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of(path):
    best = None
    for room in ROOMS:
        if path == room or path.startswith(room + "/"):
            if best is None or len(room) > len(best):
                best = room
    return best


def program_of(room):
    return room.split("/")[0]


def sources(root):
    for top in ("platform", "station", "routing", "banknote"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIP and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, including, target, by_name):
    here = os.path.dirname(including)
    for candidate in (os.path.normpath(os.path.join(here, target)), os.path.normpath(target)):
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    # A bare name found through a room's include folder.
    matches = by_name.get(os.path.basename(target), [])
    matches = [m for m in matches if m.endswith(target)]
    if len(matches) == 1:
        return matches[0]
    if len(matches) > 1:
        # The including program's own file of that name.
        own = [m for m in matches if program_of(room_of(m)) == program_of(room_of(including))]
        if len(own) == 1:
            return own[0]
    return None  # generated headers (moc, idlc) and system ones


def unit(path):
    # x.h, x.cpp, and each system's side of it (x_posix.cpp, x_win.cpp) with
    # the header they share (x_intern.h) are one unit.
    return re.sub(r"_(posix|win|intern)$", "", os.path.splitext(path)[0])


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    files = list(sources(root))
    by_name = {}
    for f in files:
        by_name.setdefault(os.path.basename(f), []).append(f)
    rank = {room: i for i, room in enumerate(ROOMS)}
    problems = []
    edges = {}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8") as text:
            includes = INCLUDE.findall(text.read())
        for target in includes:
            to = resolve(root, f, target, by_name)
            if to is None:
                continue
            a, b = room_of(f), room_of(to)
            if unit(f) != unit(to):
                edges.setdefault(unit(f), set()).add(unit(to))
            if a == b:
                continue
            if program_of(a) != program_of(b) and b != "platform":
                problems.append(f"{f}: includes {to}, another program's")
            elif (a, b) in APART or (b, a) in APART:
                problems.append(f"{f}: includes {to}, of a room it does not build on")
            elif rank[b] > rank[a]:
                problems.append(f"{f} ({a}): includes {to} ({b}), a room above it")
    # Cycles between units, each reported once by its members.
    seen_cycles = set()
    state = {}
    stack = []

    def visit(u):
        state[u] = 1
        stack.append(u)
        for v in sorted(edges.get(u, ())):
            if state.get(v) == 1:
                cycle = stack[stack.index(v):]
                key = frozenset(cycle)
                if key not in seen_cycles:
                    seen_cycles.add(key)
                    problems.append("include cycle: " + " -> ".join(cycle + [v]))
            elif v not in state:
                visit(v)
        stack.pop()
        state[u] = 2

    for u in sorted(edges):
        if u not in state:
            visit(u)
    for p in problems:
        print("rooms: " + p, file=sys.stderr)
    units = {unit(f) for f in files}
    links = sum(len(v) for v in edges.values())
    if problems:
        print(f"rooms: {len(problems)} finding(s) in {len(units)} units", file=sys.stderr)
        return 1
    print(f"rooms: {len(units)} units, {links} includes between them, none upward, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
