#!/usr/bin/env bash
# Installs what is missing from Debian's packages, builds, and runs one of:
#   example   the example host on its built-in scene
#   test      every test
#   sanitize  every test again, built with address and undefined-behaviour sanitizers
#   fuzz      each libFuzzer target for a bounded time (clang)
#   bench     the benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-test}
jobs=$(nproc)

packages=(g++ cmake ninja-build ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
          libpng-dev libmagickcore-6.q16-dev locales)
case $what in
  fuzz) packages+=(clang libclang-rt-14-dev) ;;
  bench) packages+=(libmeshoptimizer-dev libosmesa6-dev) ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

configure() {  # configure DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

case $what in
  example)
    configure build -DZV_BUILD_TESTS=OFF
    cmake --build build --target zview_example -j "$jobs"
    ./build/examples/zview_example "${@:2}"
    ;;
  test)
    configure build
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  sanitize)
    configure build-asan -DZV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DZV_BUILD_EXAMPLES=OFF
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
  fuzz)
    configure build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZV_BUILD_FUZZ=ON \
      -DZV_BUILD_TESTS=OFF -DZV_BUILD_EXAMPLES=OFF
    cmake --build build-fuzz -j "$jobs"
    seconds=${FUZZ_SECONDS:-30}
    found=0
    for target in build-fuzz/fuzz/*; do
      [ -x "$target" ] && [ -f "$target" ] || continue
      name=$(basename "$target")
      corpus=build-fuzz/corpus/$name; mkdir -p "$corpus"
      seeds=()
      [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
      echo "fuzzing $name for ${seconds}s"
      findings=build-fuzz/findings/$name; mkdir -p "$findings"
      # The outer limit catches a target that hangs (libFuzzer's own limits stop at the last input).
      if ! timeout "$((seconds + 120))" "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
           -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" > "build-fuzz/$name.log" 2>&1; then
        found=$((found + 1))
        echo "FUZZ FINDING in $name (inputs in $findings):"
        grep -E "ERROR|SUMMARY|#[0-9]+ 0x" "build-fuzz/$name.log" | head -n 20
      fi
      tail -n 1 "build-fuzz/$name.log"
    done
    # A new finding is printed for the developers; only FUZZ_STRICT=1 turns it into a failure, so that
    # a random discovery does not fail a run whose tests passed.
    if [ "$found" -gt 0 ] && [ "${FUZZ_STRICT:-0}" = 1 ]; then exit 1; fi
    ;;
  bench)
    configure build-bench -DZV_BUILD_BENCH=ON -DZV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    cmake --build build-bench -j "$jobs"
    for b in build-bench/bench/*; do
      [ -x "$b" ] && [ -f "$b" ] && "$b" "${@:2}"
    done
    ;;
  *)
    echo "usage: scripts/dev.sh example|test|sanitize|fuzz|bench" >&2; exit 2 ;;
esac
