#!/usr/bin/env bash
# Uses the library the way a host does. Installs it into a temporary prefix, moves the prefix (so that
# nothing may depend on where it was installed), then builds the example host as an outside project
# against it, with CMake and with pkg-config; and as a parent project that adds the source tree with
# add_subdirectory; and the README's host program, taken from the README text itself with the compile
# line it gives, so that the guide cannot drift from the library. Each host must start and write its
# picture; the installed tools must run.
# Needs: g++ cmake ninja-build pkg-config zlib1g-dev libpng-dev libfreetype-dev libfontconfig-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/zview-install-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
step() { echo "install-check: $*"; }
# The file exists and begins with the PNG signature.
picture_written() {
  if [ "$(head -c 4 "$1" 2>/dev/null | tail -c 3)" != PNG ]; then
    echo "install-check: FAILED: no picture at $1" >&2
    exit 1
  fi
}
warnings=(-Wall -Wextra -Werror)

# The library is installed from the plain build folder the other commands share, so that it is not
# compiled once more; a folder of its own is made only when there is none yet.
step "building and installing"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DZV_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build -j "$jobs" >/dev/null
cmake --install build --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/prefix"
prefix=$work/prefix

step "an outside CMake project (find_package)"
cmake -S examples -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="${warnings[*]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/zview_example" -q -s 320x240 -o "$work/cmake.png" >/dev/null
picture_written "$work/cmake.png"

step "a pkg-config build"
pc=$(find "$prefix" -name zview.pc -print -quit)
export PKG_CONFIG_PATH=${pc%/zview.pc}
libdir=$(pkg-config --variable=libdir zview)
# shellcheck disable=SC2046
c++ -std=c++17 "${warnings[@]}" examples/zview_example.cpp -o "$work/pkgconfig_example" \
  $(pkg-config --cflags --libs zview) -Wl,-rpath,"$libdir"
"$work/pkgconfig_example" -q -o "$work/pkgconfig.png" >/dev/null
picture_written "$work/pkgconfig.png"

step "the README's host program"
# The fenced block after the README's host-program marker, exactly as a reader copies it.
mkdir -p "$work/readme"
awk '/<!-- host-program/ { marked = 1; next }
     marked && !inside && /^```/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' README.md > "$work/readme/host.cpp"
if ! grep -q 'int main' "$work/readme/host.cpp"; then
  echo "install-check: FAILED: no host program after the host-program marker in README.md" >&2
  exit 1
fi
# Built with the compile line its comment gives, as a reader types it (warnings as errors added), and
# run without LD_LIBRARY_PATH, so that a line that builds a program which cannot start fails here.
compile=$(sed -n 's|^//[[:space:]]*\(c++ .*host\.cpp.*\)$|\1|p' "$work/readme/host.cpp" | head -n 1)
if [ -z "$compile" ]; then
  echo "install-check: FAILED: the README's host program gives no compile line" >&2
  exit 1
fi
(cd "$work/readme" && eval "$compile ${warnings[*]}")
if ! (cd "$work/readme" && env -u LD_LIBRARY_PATH ./host "$src/fuzz/seeds/fuzz_model_file_read/scene.zsf") \
    > "$work/readme/log" 2>&1; then
  cat "$work/readme/log" >&2
  echo "install-check: FAILED: the README's host program did not run" >&2
  exit 1
fi
picture_written "$work/readme/picture.png"
if [ ! -s "$work/readme/copy.zsf" ]; then
  echo "install-check: FAILED: the README's host program wrote no copy.zsf" >&2
  exit 1
fi

step "the installed tools"
"$prefix/bin/zview_example" -q -o "$work/installed.png" >/dev/null
picture_written "$work/installed.png"
"$prefix/bin/zsfdump" --help >/dev/null

step "a parent project (add_subdirectory)"
mkdir -p "$work/parent"
cat > "$work/parent/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(parent LANGUAGES C CXX)
add_subdirectory("$src" zview)
add_executable(host "$src/examples/zview_example.cpp")
target_link_libraries(host PRIVATE zview::zview)
CMAKE
# The library compiles here a second time, under the parent's folders (the compiler cache cannot share
# objects whose include paths differ): unoptimised and without debug information, which is what
# this check needs and takes half the time.
cmake -S "$work/parent" -B "$work/parent-build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 \
  -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
if cmake --build "$work/parent-build" --target help | grep -q '_tests'; then
  echo "install-check: FAILED: a parent project builds the library's tests" >&2
  exit 1
fi
cmake --build "$work/parent-build" -j "$jobs" --target host >/dev/null
"$work/parent-build/host" -q -o "$work/parent.png" >/dev/null
picture_written "$work/parent.png"
step "passed"
