#!/usr/bin/env bash
# Draws the program icon (resources/sorvik.ico: 48, 32 and 16 pixels) with ImageMagick:
# a blue rounded square with a white check mark over three digest bars.
# The result is committed; run this only to change the picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 48x48 xc:none \
  -fill '#1f5fbf' -stroke '#123a78' -strokewidth 2 -draw 'roundrectangle 2,2 45,45 8,8' \
  -stroke none -fill '#9cc3ff' \
  -draw 'rectangle 9,11 38,14' -draw 'rectangle 9,19 30,22' -draw 'rectangle 9,27 24,30' \
  -fill none -stroke white -strokewidth 5 -draw 'polyline 20,33 27,40 41,22' \
  "$work/48.png"
for size in 32 16; do
  convert "$work/48.png" -filter Lanczos -resize ${size}x${size} "$work/$size.png"
done
convert "$work/48.png" "$work/32.png" "$work/16.png" "$root/resources/sorvik.ico"
identify "$root/resources/sorvik.ico"
