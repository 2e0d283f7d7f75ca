#!/usr/bin/env bash
# Builds the release package of the committed HEAD twice, in folders of different names and lengths, and
# compares spskonfig.exe, its symbol file and the zip byte by byte. Exits non-zero on any difference.
#   check-reproducible.sh                       two clean clones, built one after the other
#   check-reproducible.sh --against build/release
#                                               one clean clone against that release build of this working
#                                               tree, when the tree is exactly HEAD (nothing changed, nothing
#                                               untracked); else two clean clones as above
# Uncommitted changes of the working tree are not part of it: commit first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
commit=$(git rev-parse HEAD)

against=
if [ "${1:-}" = --against ]; then
  against=$(realpath "$2")
  if [ -n "$(git status --porcelain --untracked-files=all)" ] || [ ! -f "$against/bin/spskonfig.exe" ]; then
    echo "check-reproducible: the working tree is not HEAD or $against is not built: two clean clones" >&2
    against=
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/spskonfig-reproduce.XXXXXX")
trap 'rm -rf "$work"' EXIT
clones=("$work/a/spskonfig" "$work/second-build/sources of spskonfig")
[ -n "$against" ] && clones=("${clones[1]}")

outputs=()
for clone in "${clones[@]}"; do
  mkdir -p "$(dirname "$clone")"
  git clone -q --no-checkout "$root" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  echo "check-reproducible: building $commit in $clone" >&2
  (cd "$clone" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
  outputs+=("$clone/build/release")
done
[ -n "$against" ] && outputs=("$against" "${outputs[0]}")

status=0
for file in bin/spskonfig.exe spskonfig.exe.debug "spskonfig-*-win32.zip"; do
  first=$(cd "${outputs[0]}" && ls $file)
  a=${outputs[0]}/$first
  b=${outputs[1]}/$first
  if cmp -s "$a" "$b"; then
    echo "check-reproducible: $first identical ($(sha256sum <"$a" | cut -c1-16)...)"
  else
    echo "check-reproducible: $first DIFFERS between ${outputs[0]} and ${outputs[1]}" >&2
    cmp "$a" "$b" | head -n 3 >&2 || true
    status=1
  fi
done
exit $status
