#!/usr/bin/env bash
# Installs what the chosen run needs from Debian's packages, builds, and runs one of:
#   example   the example host on its built-in scene (or on a file given after it)
#   test      every test
#   sanitize  every test again, in the instrumented build (clang; address and undefined-behaviour sanitizers)
#   fuzz      each libFuzzer target for a bounded time, in the same instrumented build
#   bench     the benchmarks
#   install-check  the library installed into a temporary prefix and used as a host would
#   docs      the API reference (Doxygen) in build/docs/html, with the count of its warnings
# JOBS sets how many compile and test jobs run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-test}
jobs=${JOBS:-$(nproc)}

# What each run needs, and no more.
packages=(g++ cmake ninja-build ccache pkg-config zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev libfontconfig-dev
          libmagickcore-6.q16-dev libx11-dev libxext-dev)
# Xvfb and XTest: the window tests start an X server of their own and drive it.
tests=(libgtest-dev libgmock-dev locales fonts-dejavu-core assimp-testmodels whitedune-docs qpdf xvfb libxtst-dev ghostscript poppler-utils)
case $what in
  example) packages+=(fonts-dejavu-core) ;;
  test) packages+=("${tests[@]}") ;;
  sanitize) packages+=(clang libclang-rt-14-dev "${tests[@]}") ;;
  fuzz) packages+=(clang libclang-rt-14-dev libgtest-dev libgmock-dev) ;;
  bench) packages+=(libbenchmark-dev fonts-dejavu-core libmeshoptimizer-dev libosmesa6-dev libassimp-dev libtinyobjloader-dev libgif-dev glmark2-data libcoin-dev) ;;
  install-check) ;;
  docs) packages+=(doxygen) ;;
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

# Precompiled headers hit the compiler cache only with these; leaving the build folder out of the hash
# lets a second folder of the same build (the install check's parent project) take the same objects.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

configure() {  # configure DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The instrumented build serves the sanitizer tests and the fuzz targets alike: clang, both sanitizers,
# coverage hooks in the libraries, asserts kept, light optimisation and line tables only.
instrumented() {
  configure build-san -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DZV_SANITIZE=ON -DZV_BUILD_FUZZ=ON -DZV_BUILD_TESTS=ON -DZV_BUILD_EXAMPLES=OFF
  cmake --build build-san -j "$jobs"
}

case $what in
  example)
    # The plain build folder is shared with the test run; its tests stay as the folder has them.
    opts=(-DZV_BUILD_EXAMPLES=ON)
    [ -f build/CMakeCache.txt ] || opts+=(-DZV_BUILD_TESTS=OFF)
    configure build "${opts[@]}"
    cmake --build build --target zview_example -j "$jobs"
    # Files are named from where the user ran this, not from the repository: each argument that is
    # not an option, and the value of each option that names a file, is taken from that folder.
    caller=${OLDPWD:-$PWD}  # the folder the user ran this from: the cd above keeps it there
    args=() next=
    for a in "${@:2}"; do
      if [ "$next" = file ] || { [ -z "$next" ] && [[ $a != -* ]]; }; then
        [[ $a == /* ]] || a=$caller/$a
        next=
      elif [ -n "$next" ]; then
        next=
      else
        case $a in
          -o|--output|--save|--print) next=file ;;
          -s|--size) next=value ;;
        esac
      fi
      args+=("$a")
    done
    ./build/examples/zview_example ${args[@]+"${args[@]}"}
    ;;
  test)
    configure build -DZV_BUILD_TESTS=ON -DZV_BUILD_EXAMPLES=ON
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
    ;;
  sanitize)
    instrumented
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
      ctest --test-dir build-san --output-on-failure --no-tests=error -j "$jobs"
    ;;
  fuzz)
    instrumented
    seconds=${FUZZ_SECONDS:-30}
    # One target per core at a time; each keeps its own time, log and findings.
    fuzz_one() {
      local target=$1 name corpus findings
      name=$(basename "$target")
      corpus=build-san/corpus/$name; mkdir -p "$corpus"
      findings=build-san/findings/$name; mkdir -p "$findings"
      local seeds=()
      [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
      local dict=()
      [ -f "fuzz/$name.dict" ] && dict=("-dict=fuzz/$name.dict")
      # The outer limit catches a target that hangs (libFuzzer's own limits stop at the last input).
      # A run of seconds is spent better on inputs than on the entropic schedule's bookkeeping, which
      # costs more than a whole input where one input drives a view; nor on naming each new function.
      if UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
           timeout "$((seconds + 120))" "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
           -malloc_limit_mb=512 -entropic=0 -print_funcs=0 -artifact_prefix="$findings/" "${dict[@]}" "$corpus" "${seeds[@]}" > "build-san/$name.log" 2>&1
      then echo ok > "build-san/$name.result"
      else echo found > "build-san/$name.result"
      fi
    }
    targets=()
    for target in build-san/fuzz/*; do
      [ -x "$target" ] && [ -f "$target" ] && targets+=("$target")
    done
    echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
    running=0
    for target in "${targets[@]}"; do
      if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
      fuzz_one "$target" &
      running=$((running + 1))
    done
    wait || true
    found=0
    for target in "${targets[@]}"; do
      name=$(basename "$target")
      if [ "$(cat "build-san/$name.result" 2>/dev/null)" != ok ]; then
        found=$((found + 1))
        echo "FUZZ FINDING in $name (inputs in build-san/findings/$name):"
        grep -E "ERROR|SUMMARY|runtime error|#[0-9]+ 0x" "build-san/$name.log" | head -n 20
      fi
      # Executions per second from libFuzzer's closing "Done N runs in S second(s)"; a run that stopped
      # early (a finding, a crash) has no such line.
      rate=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "build-san/$name.log" | tail -n 1 |
             awk '{ if ($2 > 0) printf "%d exec/s", $1 / $2; else printf "%d runs", $1 }')
      echo "$name: ${rate:-no rate} | $(tail -n 1 "build-san/$name.log")"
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
  install-check)
    bash scripts/install-check.sh
    ;;
  docs)
    # The plain build folder, as for the example; the reference needs nothing compiled.
    opts=()
    [ -f build/CMakeCache.txt ] || opts+=(-DZV_BUILD_TESTS=OFF -DZV_BUILD_EXAMPLES=OFF)
    configure build "${opts[@]}"
    cmake --build build --target docs
    log=build/docs/warnings.log
    # Undocumented classes are what a user misses most: those are listed, the rest counted.
    grep 'Compound .* is not documented' "$log" || true
    echo "API reference: build/docs/html/index.html"
    echo "Doxygen warnings: $(grep -c 'warning:' "$log" || true), of which undocumented classes:" \
      "$(grep -c 'Compound .* is not documented' "$log" || true) (all in $log)"
    ;;
  *)
    echo "usage: scripts/dev.sh example|test|sanitize|fuzz|bench|install-check|docs" >&2; exit 2 ;;
esac
