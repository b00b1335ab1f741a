#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The include graph between the folders of src/: every #include "..." is read,
each file is put in its folder, and the check fails on an include that runs
from a lower floor to a higher one, between two folders of one floor, into a
folder that is not in the table, or on a circle between files of one folder
(a header and its source count as one file).

usage: include_graph.py SRC_DIR
       include_graph.py --self-test   (the check on small trees of its own)
"""

import os
import re
import sys
import tempfile

# The floors, lowest first. A folder may include its own files and those of
# the folders on lower floors, never a folder on its own floor or above. A new
# folder is one more row.
FLOORS = [
    # The core, standard C++ only.
    ("core", 0),  # Version: the one version text
    ("core/codec", 0),
    ("core/link", 1),  # the line, Machine, the line description
    ("core/io", 2),
    ("core/settings", 3),
    ("core/program", 3),
    ("core/sample", 4),  # the record; takes the program records (a sample's programs)
    ("core/formats", 5),  # the sample's files: .aki, WAV, other sound files
    ("core/sound", 6),  # preparation, resampling, conversion, waveform, audition
    ("core/transfer", 7),  # receiving and sending samples over the line
    ("core/sampleedit", 8),  # the sample parameter editor's model
    ("core/backup", 8),
    ("core/sim", 8),  # the virtual sampler holds samples, programs and settings
    ("core/op", 9),  # the operations, over every record and transfer
    # The adapters: the serial port on Qt, then the MIDI lines (whose Qt port
    # waits as the serial port does, on qt's EventLoopSleeper) and the one
    # factory of every line's port.
    ("qt", 10),
    ("midi", 11),
    # The programs. The window's editors sit on the window's own pieces
    # (EditorWindow, Prompts, Texts); gui/main.cpp, which starts the program,
    # opens each editor and so stands above them.
    ("gui", 20),
    ("gui/program", 21),
    ("gui/sample", 21),
    ("gui/settings", 21),
    ("gui/main", 22),
    ("cli", 20),
    ("simtool", 20),
]
FLOOR = dict(FLOORS)

# Files of one folder that still include each other (each needs the other's
# declarations in its source); any other circle fails.
KNOWN_CIRCLES = [
    ["core/io/ByteSource", "core/io/File"],
    ["core/formats/AudioDecode", "core/formats/Import"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The folder of a path under src/, as the table names it."""
    parts = path.split("/")
    if parts == ["gui", "main.cpp"]:
        return "gui/main"
    if parts[0] in ("core", "gui") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def unit_of(path):
    """A header and its source are one file of the graph."""
    return os.path.splitext(path)[0]


def read_includes(src):
    includes = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(root, name), src)
            with open(os.path.join(src, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if m:
                        includes.append((path, number, m.group(1)))
    return includes


def circles(edges):
    """The circles of a directed graph, one per strongly connected group."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                found.append(sorted(group))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def check(src):
    problems = []
    units = {}
    for path, number, target in read_includes(src):
        if not os.path.exists(os.path.join(src, target)):
            continue  # a system or generated header
        here, there = folder_of(path), folder_of(target)
        where = f"src/{path}:{number}: "
        for name in (here, there):
            if name not in FLOOR:
                problems.append(
                    where + f'folder "{name}" has no floor: add a row to FLOORS in '
                    "tests/docs/include_graph.py")
        if here in FLOOR and there in FLOOR and here != there:
            if FLOOR[there] == FLOOR[here]:
                problems.append(where + f'includes "{target}" of {there}, on the floor of {here}')
            elif FLOOR[there] > FLOOR[here]:
                problems.append(where + f'includes "{target}" of {there}, above {here}')
        if here == there and unit_of(path) != unit_of(target):
            units.setdefault(unit_of(path), set()).add(unit_of(target))
    for group in circles(units):
        if group in KNOWN_CIRCLES:
            continue
        problems.append("files that include each other: " + ", ".join(f"src/{u}" for u in group))
    return problems


# (what the tree holds: each file and the one file it includes, what the check
# must say; None: nothing).
SELF_TESTS = [
    ({"core/link/Machine.cpp": "core/codec/S9utils.h", "core/codec/S9utils.h": ""}, None),
    ({"core/link/Machine.cpp": "gui/main/MainForm.h", "gui/main/MainForm.h": ""}, "above core/link"),
    ({"core/program/Program.cpp": "core/settings/Overall.h", "core/settings/Overall.h": ""},
     "on the floor of core/program"),
    ({"midi/QtMidiPort.cpp": "qt/EventLoopSleeper.h", "qt/EventLoopSleeper.h": ""}, None),
    ({"qt/QtSerialPort.cpp": "midi/MidiLines.h", "midi/MidiLines.h": ""}, "above qt"),
    ({"gui/program/ProgramForm.cpp": "gui/EditorWindow.h", "gui/EditorWindow.h": ""}, None),
    ({"gui/EditorWindow.cpp": "gui/program/ProgramForm.h", "gui/program/ProgramForm.h": ""},
     "above gui"),
    ({"gui/main.cpp": "gui/program/ProgramForm.h", "gui/program/ProgramForm.h": ""}, None),
    ({"cli/main.cpp": "simtool/State.h", "simtool/State.h": ""}, "on the floor of cli"),
    ({"core/disk/Image.cpp": "core/link/Machine.h", "core/link/Machine.h": ""}, "has no floor"),
    # A header and its source are one file: the table and a group that
    # includes the table's header make a circle; through a support header
    # they do not.
    ({"cli/Commands.cpp": "cli/Settings.h", "cli/Settings.h": "",
      "cli/Settings.cpp": "cli/Commands.h", "cli/Commands.h": ""},
     "files that include each other: src/cli/Commands"),
    ({"cli/Commands.cpp": "cli/Settings.h", "cli/Settings.h": "",
      "cli/Settings.cpp": "cli/CommandSupport.h", "cli/CommandSupport.h": "",
      "cli/Commands.h": "cli/CommandSupport.h"}, None),
]


def self_test():
    failures = 0
    for number, (files, expected) in enumerate(SELF_TESTS):
        with tempfile.TemporaryDirectory() as src:
            for path, target in files.items():
                os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as f:
                    f.write(f'#include "{target}"\n' if target else "")
            said = "\n".join(check(src))
        if (expected is None and said) or (expected is not None and expected not in said):
            print(f"case {number}: expected {expected!r}, the check said {said!r}")
            failures += 1
    if failures:
        sys.exit(1)
    print(f"{len(SELF_TESTS)} cases")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--self-test":
        self_test()
        return
    problems = check(sys.argv[1])
    for problem in sorted(set(problems)):
        print(problem)
    if problems:
        sys.exit(1)
    print("the include graph between the folders of src/ runs one way")


if __name__ == "__main__":
    main()
