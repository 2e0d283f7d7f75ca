#!/usr/bin/env bash
# Builds the release package of the committed HEAD twice, from two clean clones in folders of different names
# and lengths, one after the other, and compares spskonfig.exe, its symbol file and the zip byte by byte.
# Uncommitted changes of the working tree are not part of it: commit first. Exits non-zero on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
commit=$(git rev-parse HEAD)

work=$(mktemp -d "${TMPDIR:-/tmp}/spskonfig-reproduce.XXXXXX")
trap 'rm -rf "$work"' EXIT
clones=("$work/a/spskonfig" "$work/second-build/sources of spskonfig")

for clone in "${clones[@]}"; do
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-checkout "$root" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  echo "check-reproducible: building $commit in $clone" >&2
  (cd "$clone" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
done

status=0
for file in bin/spskonfig.exe spskonfig.exe.debug "spskonfig-*-win32.zip"; do
  first=$(cd "${clones[0]}/build/release" && ls $file)
  a=${clones[0]}/build/release/$first
  b=${clones[1]}/build/release/$first
  if cmp -s "$a" "$b"; then
    echo "check-reproducible: $first identical ($(sha256sum <"$a" | cut -c1-16)...)"
  else
    echo "check-reproducible: $first DIFFERS between the two builds" >&2
    cmp "$a" "$b" | head -n 3 >&2 || true
    status=1
  fi
done
exit $status
