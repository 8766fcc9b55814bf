#!/usr/bin/env bash
# scripts/package --check: builds the packages of the commit checked out
# (HEAD) twice, from two copies in folders of different names, one after
# the other, and fails unless the two sets are byte for byte the same.
# The second build compiles everything afresh (CCACHE_RECACHE: no
# compiler cache hits), so a cached object cannot hide a difference.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse HEAD)
git diff --quiet HEAD || echo "scripts/package --check: builds $commit; changes not committed are left out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first="$work/a/jqjob"
second="$work/second-build/jqjob-copy"
packages() { (cd "$1" && ls build-package/*.deb build-package-win/*.zip build-package-win/*.msi); }
for copy in "$first" "$second"; do
  mkdir -p "$copy"
  git archive "$commit" | tar -x -C "$copy"
done
"$first/scripts/package"
CCACHE_RECACHE=1 "$second/scripts/package"

diff <(packages "$first") <(packages "$second") || { echo "scripts/package --check: the package sets differ"; exit 1; }
differ=0
while read -r file; do
  if cmp -s "$first/$file" "$second/$file"; then
    echo "same: $file sha256 $(sha256sum <"$first/$file" | cut -d' ' -f1)"
  else
    echo "DIFFERENT: $file (diffoscope shows where)"
    differ=1
  fi
done < <(packages "$first")
[ "$differ" -eq 0 ] || { echo "scripts/package --check: the two builds differ"; exit 1; }
echo "scripts/package --check: two builds of $commit gave the same packages"
