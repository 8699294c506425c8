#!/usr/bin/env bash
# Makes the Windows icons (.ico) of the desktop program from the drawings in app/images, with
# Debian's librsvg2-bin and icoutils. Run it after a drawing changed and commit the .ico files.
set -euo pipefail
cd "$(dirname "$0")"
src=../../app/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in file group text no_fault faults window_icon; do
    pngs=()
    for size in 16 20 24 32 48; do
        rsvg-convert -w $size -h $size "$src/$name.svg" -o "$work/$name-$size.png"
        pngs+=("$work/$name-$size.png")
    done
    icotool -c -o "$name.ico" "${pngs[@]}"
done
