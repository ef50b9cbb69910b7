#!/bin/sh
# Makes the pictures of the user's guide (docs/guide/pictures/) with quarvel-cli.
#   docs/make_pictures.sh [QUARVEL_CLI]     (default: build/tools/quarvel-cli)
# Solids are drawn by `quarvel-cli render` and `quarvel-cli raytrace`. The set-operator fields are sampled point by point
# with `quarvel-cli eval` (a few thousand runs, a minute or two) and written as a PPM that
# ImageMagick's convert turns into PNG: bands of equal value (step 2) in two shades, green inside
# (value >= 0), grey outside, so the level lines show where each Alpha puts them.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/tools/quarvel-cli}
out=$here/guide/pictures
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM HUP
mkdir -p "$out"

# --- solids
cat >"$work/ops.qv" <<'QV'
-- Two balls of radius 3 whose centres are 3 apart, joined three ways.
union(x[3], a[0])
{
  union = (9 - (x[1] + 1.5)^2 - x[2]^2 - x[3]^2) | (9 - (x[1] - 1.5)^2 - x[2]^2 - x[3]^2);
}
intersection(x[3], a[0])
{
  intersection = (9 - (x[1] + 1.5)^2 - x[2]^2 - x[3]^2) & (9 - (x[1] - 1.5)^2 - x[2]^2 - x[3]^2);
}
difference(x[3], a[0])
{
  difference = (9 - (x[1] + 1.5)^2 - x[2]^2 - x[3]^2) \ (9 - (x[1] - 1.5)^2 - x[2]^2 - x[3]^2);
}
QV
for object in union intersection difference; do
    "$cli" render "$work/ops.qv" --object $object --grid 48,48,48 --size 200,150 \
        -o "$out/op_$object.png" >/dev/null
done
"$cli" render "$here/../examples/torus_and_sphere.qv" --grid 48,48,48 --size 240,180 \
    -o "$out/getting_started.png" >/dev/null
"$cli" raytrace "$here/../examples/torus_and_sphere.qv" --size 240,180 \
    -o "$out/getting_started_raytraced.png" >/dev/null

# --- the union of two discs as a field, at three values of Alpha
cat >"$work/discs.qv" <<'QV'
discs(x[2], a[0])
{
  discs = (4 - (x[1] + 1.5)^2 - x[2]^2) | (4 - (x[1] - 1.5)^2 - x[2]^2);
}
QV
w=80
h=60
for alpha in 0 0.5 1; do
    # One line per pixel, row by row from the top: "X Y" over -5 .. 5 by -3.75 .. 3.75.
    awk -v w=$w -v h=$h 'BEGIN { for (j = 0; j < h; j++) for (i = 0; i < w; i++)
        printf "%.4f,%.4f\n", -5 + 10 * (i + 0.5) / w, 3.75 - 7.5 * (j + 0.5) / h }' \
        >"$work/points"
    xargs -P 4 -I{} sh -c '"$0" eval "$1" --x {} --alpha "$2" | sed "s/^/{} /"' \
        "$cli" "$work/discs.qv" "$alpha" <"$work/points" >"$work/values"
    # xargs finishes lines out of order: sort them back by point.
    awk -v w=$w -v h=$h '
        { split($1, p, ","); i = int((p[1] + 5) * w / 10); j = int((3.75 - p[2]) * h / 7.5);
          v[j * w + i] = $2 }
        END {
          printf "P3\n%d %d\n255\n", w, h
          for (k = 0; k < w * h; k++) {
              f = v[k]; band = int((f < 0 ? -f : f) / 2) % 2
              if (f >= 0) { r = band ? 120 : 160; g = band ? 200 : 230; b = band ? 120 : 160 }
              else { r = band ? 200 : 235; g = r; b = r }
              printf "%d %d %d\n", r, g, b
          }
        }' "$work/values" >"$work/field.ppm"
    convert "$work/field.ppm" -filter point -resize 240x180 "$out/alpha_$alpha.png"
done
echo "pictures written to $out"
