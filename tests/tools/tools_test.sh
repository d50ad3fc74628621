#!/usr/bin/env bash
# The tools as a user runs them: usage texts, errors on standard error with the system's reason, exit
# statuses, and the pictures the example host writes.
# Usage: tools_test.sh ZSFDUMP ZVIEW_EXAMPLE SAMPLE_ZSF
set -u
zsfdump=$1 example=$2 sample=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/zview-tools.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The file matches the extended pattern; "^$" means the file is empty.
matches() {
  if [ "$1" = '^$' ]; then [ ! -s "$2" ]; else grep -Eq -- "$1" "$2"; fi
}

# expect STATUS STDERR_PATTERN STDOUT_PATTERN -- COMMAND...
expect() {
  local status=$1 err=$2 out=$3; shift 4
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$status" ] || ! matches "$err" "$work/err" || ! matches "$out" "$work/out"; then
    echo "FAILED: $* -> status $got (wanted $status)"
    echo "  stdout: $(head -c 400 "$work/out")"
    echo "  stderr: $(head -c 400 "$work/err")"
    failures=$((failures + 1))
  fi
}

: >"$work/empty.zsf"
printf 'not a stream' >"$work/text.zsf"
head -c 300 "$sample" >"$work/cut.zsf"

expect 0 '^$' '^usage: zsfdump' -- "$zsfdump" --help
expect 2 '^usage: zsfdump' '^$' -- "$zsfdump"
expect 1 'cannot open .*/missing.zsf: No such file or directory' '^$' -- "$zsfdump" "$work/missing.zsf"
expect 1 'cannot read .*: Is a directory' '^$' -- "$zsfdump" "$work"
expect 1 'empty file, not a ZSF stream \(no header record\) at byte 0' '^$' -- "$zsfdump" "$work/empty.zsf"
expect 1 'not a ZSF stream \(no header record\) at byte 0' '^$' -- "$zsfdump" "$work/text.zsf"
expect 1 'record [0-9]+ \(.*\) is cut short at byte [0-9]+' 'header' -- "$zsfdump" "$work/cut.zsf"
expect 0 '^$' '^[0-9]+ records, [0-9]+ bytes$' -- "$zsfdump" "$sample"

expect 0 '^$' '^usage: zview_example' -- "$example" --help
expect 2 'unknown option --frobnicate' '^$' -- "$example" --frobnicate
expect 2 'size 10x10 is not WxH' '^$' -- "$example" --size 10x10
expect 1 'cannot open .*/missing.zsf: No such file or directory' '^$' -- "$example" "$work/missing.zsf"
expect 1 'empty.zsf is not readable' '^$' -- "$example" -q "$work/empty.zsf"
: >"$work/empty.stl"
expect 1 'Cannot read STL file .*/empty.stl: ' '^$' -- "$example" -q "$work/empty.stl"
# A packed world under a name beyond ASCII: the reason is said, name and all.
packed="$work/pack"$'\xc3\xa9'.wrl
printf '\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x53\x0e\x0b\xf2\xf5\x51\x08\x33\x02\x00' >"$packed"
expect 1 "Cannot read VRML file $packed: the file is compressed \\(gzip\\): this reader takes the text form" '^$' \
  -- "$example" -q "$packed"
: >"$work/picture.unknownformat"
expect 1 'is of a format the library does not read' '^$' -- "$example" -q "$work/picture.unknownformat"
expect 0 '^$' "^picture: $work/built.png \\(320 x 200 pixels\\)" -- "$example" -s 320x200 -o "$work/built.png" --print "$work/built.ps"
expect 0 'reading: +100 %' "^picture: $work/read.png" -- "$example" -o "$work/read.png" "$sample"
# A draw that runs out of memory says so, writes no picture and fails. A picture of 16000 x 16000 takes
# 1 GB for the window's pixels and 2 GB for the draw's colour and depth: a limit of 1 GB leaves no room
# for the window, one of 1.6 GB none for the draw.
for limit in 1000000 1600000; do
  expect 1 'cannot draw the cubes: memory ran out' '^$' -- \
    bash -c 'ulimit -v "$1" && exec "$0" -q -s 16000x16000 -o "$2"' "$example" "$limit" "$work/huge.png"
  if [ -e "$work/huge.png" ]; then
    echo "FAILED: a draw that ran out of memory under $limit KB wrote a picture"
    failures=$((failures + 1))
  fi
done
# A world read with something left out: the reader's note is said, unless quiet.
printf '#VRML V2.0 utf8\nShape { geometry Box { } }\nUSE Missing\n' >"$work/noted.wrl"
expect 0 'USE of the undefined name "Missing" is left out' "^picture: " -- "$example" -s 40x30 -o "$work/noted.png" "$work/noted.wrl"
expect 0 '^$' "^picture: " -- "$example" -q -s 40x30 -o "$work/noted.png" "$work/noted.wrl"
# An Inventor scene with an inline texture: the picture holds the texture's red and green.
cat >"$work/textured.iv" <<'EOF_IV'
#Inventor V2.1 ascii
Texture2 { image 2 1 3 0xFF0000 0x00FF00 }
Separator {
  Coordinate3 { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }
  IndexedFaceSet { VertexProperty { texCoord [ 0 0, 1 0, 1 1, 0 1 ] } coordIndex [ 0, 1, 2, 3, -1 ] }
}
EOF_IV
expect 0 'reading: +100 %' "^picture: $work/iv.png" -- "$example" -o "$work/iv.png" "$work/textured.iv"
# Lit by the view's own light, a face turned to the camera is about as bright as its colour, never
# brighter: a VRML box of diffuse 0.5 comes out 115 to 150 of 255 in the middle of the picture, one of
# 0.8 grey (190 to 230), not white; a PLY square of 0.5, left-handed and with the system's default
# highlight, 115 to 165.
printf 'ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n-1 -1 0 128 128 128\n1 -1 0 128 128 128\n1 1 0 128 128 128\n-1 1 0 128 128 128\n4 0 1 2 3\n' >"$work/grey.ply"
for d in 0.5 0.8; do
  printf '#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor %s %s %s } }\n  geometry Box { size 2 2 2 } }\n' \
    "$d" "$d" "$d" >"$work/box$d.wrl"
done
for level in box0.5.wrl:115:150 box0.8.wrl:190:230 grey.ply:115:165; do
  IFS=: read -r file low high <<<"$level"
  expect 0 '^$' "^picture: $work/lit.ppm" -- "$example" -q -s 64x48 -o "$work/lit.ppm" "$work/$file"
  # The pixels are the file's last 64 x 48 x 3 bytes; the middle one is row 24, column 32.
  read -r r g b < <(tail -c $((64 * 48 * 3)) "$work/lit.ppm" | od -An -tu1 -j $(((24 * 64 + 32) * 3)) -N3)
  for c in "$r" "$g" "$b"; do
    if [ -z "$c" ] || [ "$c" -lt "$low" ] || [ "$c" -gt "$high" ]; then
      echo "FAILED: $file is drawn at $r $g $b in the middle (wanted $low to $high)"
      failures=$((failures + 1))
      break
    fi
  done
done
# A scene of a few KB that shares one cube through a chain of segments each including the next twice
# (24 and 40 levels: 2^23 and 2^39 uses), as the library's ZSF writer stores it: fitted and drawn within
# the bound of what a walk may visit (or of the faces drawn, whichever comes first), with the note that
# says the rest is left out, and the cube shown.
data="$(dirname "$0")/../data"
for levels in 24 40; do
  expect 0 'uses its shared parts more than [0-9]+ times over|would cover the picture more than [0-9]+ times over' \
    "^picture: $work/chain$levels.ppm" -- \
    timeout 60 "$example" -q -s 64x48 -o "$work/chain$levels.ppm" "$data/shared_include_chain$levels.zsf"
  read -r r g b < <(tail -c $((64 * 48 * 3)) "$work/chain$levels.ppm" 2>/dev/null | od -An -tu1 -j $(((24 * 64 + 32) * 3)) -N3 2>/dev/null)
  if [ -z "${b:-}" ] || { [ "$r" = 217 ] && [ "$g" = 230 ] && [ "$b" = 255 ]; }; then
    echo "FAILED: the chain of $levels levels shows no cube in the middle ($r $g $b)"
    failures=$((failures + 1))
  fi
done
# A red square far out, at 1e30, fills the middle of the picture as at 1; one whose extent is past a
# float is refused with the cause, and no picture is written.
for s in 1e30 3e38; do
  printf '#Inventor V2.1 ascii\nSeparator { Material { diffuseColor 1 0 0 }\n  Coordinate3 { point [ -%s -%s 0, %s -%s 0, %s %s 0, -%s %s 0 ] }\n  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] } }\n' \
    $s $s $s $s $s $s $s $s >"$work/far$s.iv"
done
expect 0 '^$' "^picture: $work/far.ppm" -- "$example" -q -s 64x48 -o "$work/far.ppm" "$work/far1e30.iv"
read -r r g b < <(tail -c $((64 * 48 * 3)) "$work/far.ppm" | od -An -tu1 -j $(((24 * 64 + 32) * 3)) -N3)
read -r cr cg cb < <(tail -c $((64 * 48 * 3)) "$work/far.ppm" | od -An -tu1 -N3)
if ! [ "${r:-0}" -gt 200 ] || ! [ "${g:-255}" -lt 60 ] || ! [ "${cg:-0}" -gt 150 ]; then
  echo "FAILED: far1e30.iv is drawn at $r $g $b in the middle, $cr $cg $cb in the corner"
  failures=$((failures + 1))
fi
expect 1 'cannot fit the view to .*far3e38.iv' '^$' -- "$example" -q -s 64x48 -o "$work/past.ppm" "$work/far3e38.iv"
grep -q 'extent of the scene .* is past what a float holds' "$work/err" || { echo "FAILED: no cause for far3e38.iv"; failures=$((failures + 1)); }
[ ! -e "$work/past.ppm" ] || { echo "FAILED: a picture of a scene past a float"; failures=$((failures + 1)); }
# A Scale that is not finite takes its default with a note, and the red square fills the middle as
# without it; a scene below the zoom limit is fitted to the limit with a warning that says so.
printf '#Inventor V2.1 ascii\nSeparator { Scale { scaleFactor nan 1 1 } Material { diffuseColor 1 0 0 }\n  Coordinate3 { point [ -1 -1 0, 1 -1 0, 1 1 0, -1 1 0 ] }\n  IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1 ] } }\n' >"$work/nanscale.iv"
expect 0 'a Scale scaleFactor of nan 1 1 is not finite; the default 1 1 1 is used' "^picture: $work/nanscale.ppm" -- \
  "$example" -s 64x48 -o "$work/nanscale.ppm" "$work/nanscale.iv"
read -r r g b < <(tail -c $((64 * 48 * 3)) "$work/nanscale.ppm" | od -An -tu1 -j $(((24 * 64 + 32) * 3)) -N3)
if ! [ "${r:-0}" -gt 200 ] || ! [ "${g:-255}" -lt 60 ]; then
  echo "FAILED: nanscale.iv is drawn at $r $g $b in the middle"
  failures=$((failures + 1))
fi
sed 's/-1 -1 0, 1 -1 0, 1 1 0, -1 1 0/-1e-40 -1e-40 0, 1e-40 -1e-40 0, 1e-40 1e-40 0, -1e-40 1e-40 0/; s/Scale { scaleFactor nan 1 1 } //' \
  "$work/nanscale.iv" >"$work/tiny.iv"
expect 0 'warning \(6/11\): the scene is .*e-40 across, below the smallest field a fit sets' "^picture: " -- \
  "$example" -q -s 64x48 -o "$work/tiny.ppm" "$work/tiny.iv"
# A node's name that would clear the terminal reaches the host's output escaped.
printf '#Inventor V2.1 ascii\nSeparator { Clear\033c { } Cube { } }\n' >"$work/escape.iv"
expect 0 'nodes passed over, not read: Clear\\x1bc \(1\)' "^picture: " -- "$example" -s 64x48 -o "$work/escape.ppm" "$work/escape.iv"
if grep -q "$(printf '\033')" "$work/err" "$work/out"; then
  echo "FAILED: an escape character of escape.iv reached the host's output"
  failures=$((failures + 1))
fi
# A FIFO that a writer feeds is opened once, by the reader, and read as it comes.
mkfifo "$work/feed.zsf"
timeout 60 cat "$sample" >"$work/feed.zsf" &
feeder=$!
expect 0 'reading: +100 %' "^picture: $work/feed.png" -- timeout 60 "$example" -o "$work/feed.png" "$work/feed.zsf"
wait "$feeder" || { echo "FAILED: the FIFO's writer was not read to its end"; failures=$((failures + 1)); }
# A folder named like a model, and a device behind a link, are refused at once; the folder with the
# system's reason.
mkdir "$work/folder.ply"
ln -s /dev/zero "$work/zero.obj"
expect 1 'cannot read .*/folder.ply: Is a directory' '^$' -- timeout 60 "$example" -q "$work/folder.ply"
expect 1 'zero.obj is ' '^$' -- timeout 60 "$example" -q "$work/zero.obj"
# Only what the command line asks for is written: by default the one picture in $TMPDIR, nothing in
# the folder the user runs it from; each output in the format its extension names.
mkdir -p "$work/run/tmp"
only() {  # only FILE... : the run folder holds exactly these files
  local want got
  want=$( [ $# -eq 0 ] || printf '%s\n' "$@" | sort | tr '\n' ' ')
  got=$(cd "$work/run" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || { echo "FAILED: the run left [$got], wanted [$want]"; failures=$((failures + 1)); }
  find "$work/run" -type f -delete
}
magic() {  # magic FILE HEX: the file begins with these bytes
  if [ "$(head -c $((${#2} / 2)) "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != "$2" ]; then
    echo "FAILED: $1 does not begin with $2"
    failures=$((failures + 1))
  fi
}
( cd "$work/run" && TMPDIR="$work/run/tmp" expect 0 '^$' "^picture: $work/run/tmp/zview_example.png" -- "$example" -q
  exit $failures ) || failures=$((failures + 1))
magic "$work/run/tmp/zview_example.png" 89504e47
only tmp/zview_example.png
for picture in a.jpg b.JPEG c.jpeg; do
  expect 0 '^$' "^picture: $work/run/$picture" -- "$example" -q -s 64x48 -o "$work/run/$picture"
  magic "$work/run/$picture" ffd8ff
done
expect 0 '^$' "^picture: $work/run/d.ppm" -- "$example" -q -s 64x48 -o "$work/run/d.ppm"
magic "$work/run/d.ppm" 50360a  # "P6\n"
only a.jpg b.JPEG c.jpeg d.ppm
expect 0 '^$' '^$' -- "$example" -q --save "$work/run/copy.stl"
# The sample shows a line and a text, no face: an STL of it would hold nothing, and is not written.
expect 1 'Cannot write STL file .*/faceless.stl: the segment shows no faces to write' '^$' -- \
  "$example" -q --save "$work/run/faceless.stl" "$sample"
only copy.stl
# A scene that uses its shared parts more times over than a write may visit: the writer keeps what it
# could and fails, and the host says it could not save all of it.
chain24="$data/shared_include_chain24.zsf"
for saved in copy.stl copy.obj; do
  expect 1 "could not save all of the scene: .*/$saved holds part of it" '^$' -- \
    "$example" -q --save "$work/run/$saved" "$chain24"
  if grep -q '^saved:' "$work/out"; then echo "FAILED: a cut $saved said saved:"; failures=$((failures + 1)); fi
done
expect 1 'holds part of the scene .*shared parts' '^$' -- "$example" --save "$work/run/copy.stl" "$chain24"
rm -f "$work/run/copy.obj" "$work/run/copy.mtl"
only copy.stl
# Refused before any work, and nothing is written.
expect 2 'cannot write the picture .*/x.bmp: its extension must be .png, .jpg, .jpeg or .ppm' '^$' -- \
  "$example" -o "$work/run/x.bmp" --save "$work/run/x.zsf"
expect 2 'cannot save .*/x.off: --save writes .*zsf' '^$' -- "$example" --save "$work/run/x.off" -o "$work/run/x.png"
expect 2 'cannot print to .*/x.zsf: --print writes .*ps' '^$' -- "$example" --print "$work/run/x.zsf" "$sample"
expect 2 'cannot save .*/noextension: --save writes' '^$' -- "$example" --save "$work/run/noextension"
only
# Quiet, a page printed says nothing; the README's lines that turn it into a picture run as they stand
# where the tools are installed.
expect 0 '^$' '^$' -- "$example" -q --print "$work/run/page.pdf"
expect 0 '^$' '^$' -- "$example" -q --print "$work/run/page.ps"
pictures=()
while read -r line; do
  command -v "${line%% *}" >/dev/null || continue
  if ! (cd "$work/run" && eval "$line") >"$work/out" 2>&1; then
    echo "FAILED: the README's '$line': $(head -c 400 "$work/out")"
    failures=$((failures + 1))
  fi
  case $line in gs*) pictures+=(page.png) ;; pdftoppm*) pictures+=(page-1.png) ;; esac
done < <(sed -n 's/^    \(\(gs\|pdftoppm\) .*page\.p[ds]f.*\)$/\1/p' "$(dirname "$0")/../../README.md")
only page.pdf page.ps ${pictures[@]+"${pictures[@]}"}
# An output into a folder that is missing, or is a file, is refused before any work with the system's
# reason, and nothing is written.
for output in "--save copy.stl" "--save copy.zsf" "--print page.pdf" "--print page.ps"; do
  read -r option name <<<"$output"
  verb=save; [ "$option" = --print ] && verb="print to"
  expect 1 "cannot $verb .*/missing/$name: No such file or directory" '^$' -- \
    "$example" -q "$option" "$work/run/missing/$name"
  : >"$work/run/plain"
  expect 1 "cannot $verb .*/plain/$name: Not a directory" '^$' -- "$example" -q "$option" "$work/run/plain/$name"
  rm "$work/run/plain"
done
only
# A write that fails in the writer says why in words, not by number: the writer's reason; quietly,
# that alone, without what the writer was exporting.
mkdir "$work/run/folder.stl" "$work/run/folder.pdf" "$work/run/folder.png"
expect 1 'cannot write the picture .*/folder.png: Is a directory' '^$' -- \
  "$example" -q -o "$work/run/folder.png"
expect 1 'Cannot write STL file .*/folder.stl: Is a directory' '^$' -- \
  "$example" -q --save "$work/run/folder.stl" "$sample"
if grep -q 'result [0-9]' "$work/err"; then echo "FAILED: a result by number"; failures=$((failures + 1)); fi
expect 1 'Cannot print to .*/folder.pdf' '^$' -- "$example" -q --print "$work/run/folder.pdf"
if grep -q 'Exporting' "$work/err"; then echo "FAILED: -q printed the writer's notes"; failures=$((failures + 1)); fi
expect 1 'Exporting 2D PDF' '^$' -- "$example" --print "$work/run/folder.pdf"
rmdir "$work/run/folder.stl" "$work/run/folder.pdf" "$work/run/folder.png"
# The formats are the I/O manager's.
expect 0 '^$' '^  --save +.*\bstl\b.*\bzsf\b' -- "$example" --help
expect 0 '^$' '^  FILE +.*\bply\b.*\bwrl\b' -- "$example" --help
expect 0 '^$' '^  --print +.*\bps\b' -- "$example" --help

# The example host's printed page: its two cubes' raster packed, well under a megabyte, and a page
# Ghostscript draws without complaint where it is installed.
size=$(stat -c %s "$work/built.ps" 2>/dev/null || echo 0)
if [ "$size" -le 0 ] || [ "$size" -ge 1000000 ]; then
  echo "FAILED: the printed page built.ps is $size bytes (wanted 1 to 999999)"
  failures=$((failures + 1))
elif [ -x /usr/bin/gs ] && ! /usr/bin/gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r30 \
    -sOutputFile="$work/page.png" "$work/built.ps" >"$work/gs.log" 2>&1 || [ -s "$work/gs.log" ]; then
  echo "FAILED: Ghostscript does not draw built.ps: $(head -c 400 "$work/gs.log")"
  failures=$((failures + 1))
fi
for p in built read iv feed; do
  if [ "$(head -c 4 "$work/$p.png" 2>/dev/null | tail -c 3)" != PNG ]; then
    echo "FAILED: no picture $p.png"
    failures=$((failures + 1))
  fi
done
exit $((failures > 0))
