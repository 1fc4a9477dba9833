#!/usr/bin/env bash
# The one test command: installs what the build and the tests need, then
# builds and runs the whole suite twice (plain, and under AddressSanitizer
# with UndefinedBehaviorSanitizer), builds the 32-bit library whose
# static_asserts check the caller records, runs the fuzz targets for a
# bounded number of inputs, and runs the demo against real agents.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

build() {  # build dir, extra cmake arguments...: configure and build, quiet unless it fails
  local dir=$1; shift
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; exit 1; }
  ninja -C "$dir" >"$dir/build.log" 2>&1 || { tail -60 "$dir/build.log"; exit 1; }
}

run_suite() {  # build dir, extra cmake arguments...
  build "$@"
  ctest --test-dir "$1" --output-on-failure -j "$jobs"
}

echo "== tests"
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_BENCH=ON
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_SANITIZE=ON

echo "== 32-bit build (record layout)"
build build/m32 -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DTARNWICK_HTTPS=OFF -DTARNWICK_TESTS=OFF
echo "32-bit libtarnwick.so built: $(file -bL build/m32/src/libtarnwick.so | cut -d, -f1-2)"

if [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz targets"
  CC=clang CXX=clang++ build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_FUZZ=ON \
    -DTARNWICK_TESTS=OFF -DTARNWICK_EXAMPLES=OFF
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    "$target" -runs=200000 -max_len=1600 >/dev/null 2>"build/fuzz/$(basename "$target").log" ||
      { tail -40 "build/fuzz/$(basename "$target").log"; exit 1; }
    echo "$(basename "$target"): 200000 inputs, no failure"
  done
fi
echo "== demo"
bash scripts/demo.sh >build/demo.log 2>&1 || { cat build/demo.log; exit 1; }
for expected in 'set 1.3.6.1.2.1.1.5.0: 0 (ok)' 'read back 1.3.6.1.2.1.1.5.0: "renamed-by-tarnwick" (type 4)' \
                '3 answer(s) within 2 s' '"tarnwick demo agent 1"'; do
  grep -qF -- "$expected" build/demo.log || { cat build/demo.log; echo "demo output lacks: $expected"; exit 1; }
done
echo "demo: get, set read back and a discovery of three agents answered as expected"
echo "== all passed"
