#!/usr/bin/env python3
"""Every constant (a `k...` name) of a built program lies in read-only
data: none among the writable data or the zeroed data.

GCC 12 places a `constexpr std::array` whose type is deduced
(`constexpr std::array kX = {...}`) among the writable data. There it is
writable, and it lies between the globals the job's pass touches for every
record, which are meant to share one page. Declared with their element type
(`std::to_array<T>({...})`) such tables are read-only.

Usage: check_constant_tables.py PROGRAM
Prints each constant found in .data or .bss, and exits 1 if there is one.
"""
import re
import subprocess
import sys

WRITABLE = {".data", ".bss"}


def constants_in_writable_data(program):
    table = subprocess.run(["objdump", "-t", "-C", program], capture_output=True, text=True, check=True).stdout
    found = []
    for line in table.splitlines():
        # value, seven flag characters, section, size, name
        match = re.match(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(.*)$", line)
        if not match:
            continue
        flags, section, name = match.groups()
        # Objects at namespace scope only: a function's local constant
        # (`static const std::string kEmpty`) is built at its first use, and
        # its name carries the function's parameter list.
        scope = name.replace("(anonymous namespace)", "")
        if "O" not in flags or ")" in scope or name.startswith("guard variable"):
            continue
        if section in WRITABLE and re.match(r"^k[A-Z]", name.split("::")[-1]):
            found.append(f"{section} {name}")
    return found


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    found = constants_in_writable_data(sys.argv[1])
    for entry in found:
        print("writable constant:", entry)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
