#!/usr/bin/env python3
"""Lists the numbers of the program-to-job contract (engine/screens/
jobs/VXLUiJobCodes.h) that a source defines again: a job type id given as a
number to a type name (kTypeId, ...JobType), or a signal below the jobs' own
range (117) given as a number to a signal name (kSignal..., kEnd...,
kEvent..., kEv..., kResume...), in the jobs, the scenario machine and
its Producer, and the user interface. Other engine jobs number their own
events from 0 and are not looked at. A name set from the list's name is
not a repeat. Prints one line per repeat, nothing when there is none.

usage: list-contract-repeats.py [TOP]   (exit 1 when it printed anything)
"""
import importlib.machinery
import os
import re
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("check_codes", os.path.join(HERE, "check-codes.py"))
codes = types.ModuleType(_loader.name)
_loader.exec_module(codes)

LIST = codes.UI_JOB_CODES
FOLDERS = ("engine/screens", "engine/client/machine", "engine/client/program", "ui")
# Codes from here up are a job's own signals and the engine's events.
FIRST_OWN_SIGNAL = 117
NUMBER = r"\s*=\s*(0[xX][0-9A-Fa-f]+|\d+)\b"
KINDS = [
    ("VXL_UI_JOB_TYPES", re.compile(r"\b(kTypeId|k\w*JobType)" + NUMBER)),
    ("VXL_UI_JOB_SIGNALS", re.compile(r"\b(k(?:Signal|End|Event|Ev|Resume)[A-Z]\w*)" + NUMBER)),
]


def contract(top):
    """{macro: {number: name}} of the list."""
    found = {}
    for macro, _ in KINDS:
        entries, _ = codes.read_list(top, LIST, macro)
        found[macro] = {value: name for name, value, _, _ in entries}
    return found


def repeats(top):
    listed = contract(top)
    lines = []
    for folder in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(top, folder)):
            for file in sorted(files):
                path = os.path.relpath(os.path.join(dirpath, file), top).replace(os.sep, "/")
                if not codes.SOURCE.search(file) or path == LIST:
                    continue
                with open(os.path.join(top, path), encoding="utf-8", errors="replace") as f:
                    text = codes.blank(f.read())
                for number, line in enumerate(text.split("\n"), 1):
                    for macro, pattern in KINDS:
                        for m in pattern.finditer(line):
                            value = int(m.group(2), 0)
                            if macro == "VXL_UI_JOB_SIGNALS" and value >= FIRST_OWN_SIGNAL:
                                continue
                            if value in listed[macro]:
                                lines.append((macro, value, f"{value} {listed[macro][value]}: {m.group(1)}"
                                              f" at {path}:{number}"))
    return [text for _, _, text in sorted(lines)]


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..")
    found = repeats(top)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
