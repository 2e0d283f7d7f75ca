#!/usr/bin/env bash
# Builds both presets and runs every test: the native core under ASan/UBSan, the Windows build under Wine
# (unit, in-process dialog and end-to-end tests in a virtual display). Then the gates of a release: the
# sources are clang-format clean, the release package builds and its program passes scripts/check-binary.py,
# and two builds of the committed HEAD from clean clones are byte-identical. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh

cmake --preset host >/dev/null
cmake --build --preset host
cmake --preset mingw >/dev/null
cmake --build --preset mingw

# The Windows build's tests share one Wine prefix in its build folder and one virtual display.
prefix=$root/build/mingw/wineprefix
source scripts/display.sh
display_start
scripts/wine-prefix.sh start "$prefix"
cleanup() {
  scripts/wine-prefix.sh stop "$prefix"
  display_stop
}
trap cleanup EXIT

status=0
ctest --preset host || status=1
# Wine has been seen, rarely, to crash a test program at its exit after every test in it had passed (once in
# some thousand runs). Failed tests get one more run, and the log keeps both: a real fault fails again.
if ! ctest --preset mingw; then
  echo "test.sh: running the failed Windows tests once more" >&2
  ctest --preset mingw --rerun-failed || status=1
fi

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh smoke || status=1
fi

# Formatting: every C++ file of the tree as .clang-format wants it.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror; then
  echo "test: run clang-format -i on the files above" >&2
  status=1
fi

# The release package and the checker's table for its program; then the same commit built twice.
scripts/release.sh || status=1
scripts/check-reproducible.sh || status=1

if [ $status -eq 0 ]; then echo "All tests passed."; else echo "Some tests FAILED." >&2; fi
exit $status
