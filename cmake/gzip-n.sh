#!/bin/sh
# gzip-n.sh IN OUT: OUT is IN compressed as Debian wants its manual pages
# and changelogs: best compression, no name or time stamp in the header.
set -e
mkdir -p "$(dirname "$2")"
gzip -9n -c "$1" >"$2.tmp"
mv "$2.tmp" "$2"
