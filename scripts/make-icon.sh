#!/usr/bin/env bash
# Draws the program's icon, a PLC module on its mounting rail with status lights, and writes it as an .ico
# with 48, 32 and 16 pixel images (shapes only, no fonts, so the result is the same on every machine).
#   scripts/make-icon.sh [OUTPUT.ico]        default: dialog/spskonfig.ico
# Needs ImageMagick (convert).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dialog/spskonfig.ico}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Drawn at 256 pixels and scaled down.
convert -size 256x256 xc:none \
  -fill '#8a9099' -stroke '#4a5058' -strokewidth 4 -draw 'rectangle 6,108 250,148' \
  -fill '#e6eaee' -stroke '#26303c' -strokewidth 10 -draw 'roundrectangle 50,14 206,242 20,20' \
  -stroke none -fill '#1d5fae' -draw 'rectangle 62,30 194,118' \
  -fill '#4cd964' -draw 'circle 90,58 90,44' -draw 'circle 128,58 128,44' \
  -fill '#ffcc00' -draw 'circle 166,58 166,44' \
  -fill '#4cd964' -draw 'circle 90,94 90,82' \
  -fill '#0d3a70' -draw 'circle 128,94 128,82' -draw 'circle 166,94 166,82' \
  -fill '#39424e' -draw 'rectangle 62,158 194,226' \
  -fill '#c9ced4' -draw 'circle 84,192 84,178' -draw 'circle 128,192 128,178' -draw 'circle 172,192 172,178' \
  -stroke '#39424e' -strokewidth 6 -draw 'line 76,192 92,192' -draw 'line 120,192 136,192' \
  -draw 'line 164,192 180,192' \
  "PNG32:$tmp/master.png"

for size in 48 32 16; do
  convert "$tmp/master.png" -filter Lanczos -resize "${size}x${size}" "PNG32:$tmp/$size.png"
done
convert "$tmp/48.png" "$tmp/32.png" "$tmp/16.png" "$out"
echo "icon: wrote $out"
