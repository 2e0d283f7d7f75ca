#!/usr/bin/env bash
# The quick loop: builds what the native core tests and the Windows unit tests need and runs those two tiers
# (test presets "native" and "unit"); a failed Windows unit test gets one more run, as in scripts/test.sh.
# The in-process dialog, end-to-end and fault tiers are left to scripts/test.sh or their own presets.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

cmake --preset host >/dev/null
cmake --build --preset host
cmake --preset mingw >/dev/null
cmake --build --preset unit

status=0
ctest --preset native || status=1

prefix=$root/build/mingw/wineprefix
source scripts/display.sh
display_start
scripts/wine-prefix.sh start "$prefix"
trap 'scripts/wine-prefix.sh stop "$prefix"; display_stop' EXIT
ctest --preset unit --repeat until-pass:2 || status=1
exit $status
