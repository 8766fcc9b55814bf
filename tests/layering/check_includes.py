#!/usr/bin/env python3
"""Fails on an #include that breaks the layering of src/:

- a layer includes only its own folder and the layers below it:
  platform < runtime < console, table < job < process < main.cpp
  (console and table stand side by side and do not include each other);
- a platform binding (platform/posix, platform/win32, console/posix,
  console/win32) is included only from a binding of the same platform;
- system headers (<unistd.h>, <windows.h>, <sys/...>: any <....h>) only
  in the bindings; everything else uses the C++ library's headers.

    check_includes.py SRC_DIR
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

RANK = {"platform": 0, "runtime": 1, "console": 2, "table": 2, "job": 3, "process": 4, "main.cpp": 5}
BINDINGS = ("posix", "win32")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.MULTILINE)


def binding_of(parts):
    """The platform of a file or header path inside a binding folder, else None."""
    return parts[1] if len(parts) > 2 and parts[0] in ("platform", "console") and parts[1] in BINDINGS else None


def faults_of(source_dir, relative):
    parts = relative.split("/")
    layer = parts[0]
    platform = binding_of(parts)
    text = open(os.path.join(source_dir, relative), encoding="utf-8", errors="replace").read()
    for match in INCLUDE.finditer(text):
        kind, name = match.groups()
        line = text.count("\n", 0, match.start()) + 1
        where = f"{relative}:{line}: #include {kind}{name}{'>' if kind == '<' else kind}"
        if kind == "<":
            if name.endswith(".h") and platform is None:
                yield where + ": a system header outside the platform bindings"
            continue
        target = name.split("/")
        if target[0] not in RANK:
            continue
        if target[0] != layer and RANK[target[0]] >= RANK[layer]:
            yield where + f": {layer} may not include {target[0]} (only its own folder and the layers below)"
        target_platform = binding_of(target)
        if target_platform is not None and target_platform != platform:
            yield where + f": the {target_platform} binding included from outside it"


def main(source_dir):
    faults = []
    for folder, _, files in os.walk(source_dir):
        for file in sorted(files):
            if file.endswith((".cpp", ".hpp", ".h")):
                relative = os.path.relpath(os.path.join(folder, file), source_dir).replace(os.sep, "/")
                faults.extend(faults_of(source_dir, relative))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
