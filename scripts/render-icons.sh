#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG into the hicolor layout under
# packaging/icons (run after changing the SVG; the PNGs are kept in the repository so that a
# build needs no SVG renderer). Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
icons="$root/packaging/icons/hicolor"
svg="$icons/scalable/apps/quarvel.svg"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "$icons/${size}x${size}/apps/quarvel.png"
done
