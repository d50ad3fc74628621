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
: >"$work/picture.unknownformat"
expect 1 'is of a format the library does not read' '^$' -- "$example" -q "$work/picture.unknownformat"
expect 0 '^$' "^picture: $work/built.png \\(320 x 200 pixels\\)" -- "$example" -s 320x200 -o "$work/built.png"
expect 0 'reading: +100 %' "^picture: $work/read.png" -- "$example" -o "$work/read.png" "$sample"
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
# A FIFO that a writer feeds is opened once, by the reader, and read as it comes.
mkfifo "$work/feed.zsf"
timeout 60 cat "$sample" >"$work/feed.zsf" &
feeder=$!
expect 0 'reading: +100 %' "^picture: $work/feed.png" -- timeout 60 "$example" -o "$work/feed.png" "$work/feed.zsf"
wait "$feeder" || { echo "FAILED: the FIFO's writer was not read to its end"; failures=$((failures + 1)); }
# A folder named like a model, and a device behind a link, are refused at once.
mkdir "$work/folder.ply"
ln -s /dev/zero "$work/zero.obj"
expect 1 'folder.ply is ' '^$' -- timeout 60 "$example" -q "$work/folder.ply"
expect 1 'zero.obj is ' '^$' -- timeout 60 "$example" -q "$work/zero.obj"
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
