#!/usr/bin/env bash
# Makes the release package and checks the program in it:
#   build/release/spskonfig-<version>-win32.zip   spskonfig.exe, LIESMICH.txt, README.txt, SHA256SUMS
#   build/release/spskonfig.exe.debug             the symbols, kept apart
# then prints scripts/check-binary.py's table for the program. Exits non-zero when the build fails or a wanted
# property of the program is missing. The zip's dates are the last commit's (SOURCE_DATE_EPOCH overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cmake --preset release >/dev/null
cmake --build --preset release
python3 scripts/check-binary.py build/release/bin/spskonfig.exe --no-path "$root" --no-path "$root/build/release"
ls build/release/spskonfig-*-win32.zip build/release/spskonfig.exe.debug
