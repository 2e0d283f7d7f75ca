#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing the program.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-dev googletest libbenchmark-dev
  g++-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386 wine64 fonts-wine xvfb xdotool openbox imagemagick x11-utils
  python3 procps
  python3-pefile osslsigncode openssl
)
# python3-pefile belongs to Debian's /usr/bin/python3, which scripts/check-binary.py names. osslsigncode signs the
# release (2.5 of Debian 12 has every option the release uses: -pkcs12, -readpass, -h, -n, -time, verify -CAfile).

# An ordinary user for the tests that need Unix permissions to count (as root Wine ignores them); made only
# where this runs as root, elsewhere those tests are skipped.
if [ "$(id -u)" -eq 0 ] && ! id spskonfig-test >/dev/null 2>&1; then
  useradd --create-home --shell /usr/sbin/nologin spskonfig-test 2>/dev/null || echo "setup: could not add the test user" >&2
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
