#!/usr/bin/env bash
# Makes the release package and checks the program in it:
#   build/release/spskonfig-<version>-win32.zip   spskonfig.exe, LIESMICH.txt, README.txt, SHA256SUMS
#   build/release/spskonfig.exe.debug             the symbols, kept apart
# then prints scripts/check-binary.py's table for the program in the zip. Exits non-zero when the build fails or
# a wanted property of the program is missing. The zip's dates are the last commit's (SOURCE_DATE_EPOCH
# overrides).
# Signing: with SPSKONFIG_SIGN_P12 (a PKCS#12 file with the key and the certificate chain) and
# SPSKONFIG_SIGN_PASS (its password) set, the program in the zip carries an Authenticode signature made by
# osslsigncode and dated like the zip, so the same certificate gives the same zip again; without them it is
# unsigned.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ -n "${SPSKONFIG_SIGN_P12:-}" ]; then
  echo "release: signing with $SPSKONFIG_SIGN_P12" >&2
fi
cmake --preset release >/dev/null
# Packed anew every time: the build does not see whether the environment asks for a signature.
rm -f build/release/spskonfig-*-win32.zip
cmake --build --preset release

zip=$(ls build/release/spskonfig-*-win32.zip)
unpacked=build/release/unpacked
rm -rf "$unpacked"
python3 -m zipfile -e "$zip" "$unpacked"
scripts/check-binary.py "$unpacked"/*/spskonfig.exe --no-path "$root" --no-path "$root/build/release"
ls "$zip" build/release/spskonfig.exe.debug
