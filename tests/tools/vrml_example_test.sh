#!/usr/bin/env bash
# The example host on a generated VRML world with an Inline and a texture: it reads and writes a
# picture that differs from the picture of an empty world.
# Usage: vrml_example_test.sh ZVIEW_EXAMPLE
set -u
example=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/zview-vrml.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The texture: a small picture the host itself writes.
"$example" -q -s 16x16 -o "$work/tex.png" >/dev/null || { echo "FAILED: no texture picture"; exit 1; }
printf '#VRML V2.0 utf8\nTransform { translation 2 0 0 children Shape {\n  appearance Appearance { material Material { diffuseColor 0 0 1 } }\n  geometry Sphere { } } }\n' >"$work/part.wrl"
printf '#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor 1 1 1 }\n  texture ImageTexture { url "tex.png" } }\n  geometry IndexedFaceSet { coord Coordinate { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n    coordIndex [ 0 1 2 3 ] texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] } } }\nInline { url "part.wrl" }\n' >"$work/world.wrl"
printf '#VRML V2.0 utf8\n' >"$work/empty.wrl"

for w in world empty; do
  if ! "$example" -q -s 160x120 -o "$work/$w.png" "$work/$w.wrl" >"$work/out" 2>"$work/err"; then
    echo "FAILED: $w.wrl: $(head -c 400 "$work/err")"
    exit 1
  fi
  if [ "$(head -c 4 "$work/$w.png" | tail -c 3)" != PNG ]; then
    echo "FAILED: no picture of $w.wrl"
    exit 1
  fi
done
if cmp -s "$work/world.png" "$work/empty.png"; then
  echo "FAILED: the world's picture shows nothing"
  exit 1
fi
exit 0
