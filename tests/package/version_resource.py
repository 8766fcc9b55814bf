#!/usr/bin/python3
"""Checks the version resource of a Windows executable: the fixed part's
file and product versions and the strings FileVersion, ProductVersion,
ProductName and FileDescription, against the expected version.

    version_resource.py FILE.exe VERSION
"""
import struct
import sys

FIXED_SIGNATURE = 0xFEEF04BD


def string_value(data, key):
    """The value of a StringFileInfo entry: UTF-16LE key, NUL, padding to 4
    bytes from the entry's start, then the UTF-16LE value up to its NUL."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    if at < 0:
        return None
    # The entry starts 6 bytes before its key (length, value length, type).
    start = at - 6
    value = at + len(needle)
    value += (4 - (value - start) % 4) % 4
    end = value
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[value:end].decode("utf-16-le")


def main(path, version):
    data = open(path, "rb").read()
    problems = []
    parts = [int(p) for p in version.split(".")] + [0]
    ms, ls = (parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]
    at = data.find(struct.pack("<I", FIXED_SIGNATURE))
    if at < 0:
        problems.append("no VS_FIXEDFILEINFO")
    else:
        _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", data, at)
        if (file_ms, file_ls) != (ms, ls):
            problems.append(f"file version {file_ms >> 16}.{file_ms & 0xFFFF}.{file_ls >> 16}.{file_ls & 0xFFFF}")
        if (product_ms, product_ls) != (ms, ls):
            problems.append(f"product version {product_ms >> 16}.{product_ms & 0xFFFF}."
                            f"{product_ls >> 16}.{product_ls & 0xFFFF}")
    for key, expected in (("FileVersion", version), ("ProductVersion", version), ("ProductName", "jqjob")):
        found = string_value(data, key)
        if found != expected:
            problems.append(f"{key} is {found!r}, not {expected!r}")
    if not string_value(data, "FileDescription"):
        problems.append("no FileDescription")
    if problems:
        print("FAIL: " + path + ": " + "; ".join(problems))
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
