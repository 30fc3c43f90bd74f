#!/usr/bin/env bash
# Checks the layer order of the modules' includes, installs the dependencies, builds, runs the
# test suite, then builds and runs it again under AddressSanitizer+UndefinedBehaviorSanitizer and
# under ThreadSanitizer, and finally runs every fuzz target for a short time (scripts/fuzz.sh).
# Any failure, sanitizer report or fuzzing finding fails the script.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

"$here/scripts/check-layers.sh"
"$here/scripts/install-deps.sh"

jobs=$(nproc)
export ASAN_OPTIONS="abort_on_error=1:halt_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=66"

run_suite() {  # name, cmake options...
  local name=$1; shift
  local dir="$here/build/$name"
  echo "=== $name: configure and build"
  cmake -S "$here" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== $name: tests"
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600)
}

run_suite release -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== release: benchmarks (smoke run)"
for b in "$here"/build/release/bench/bench_*; do
  [ -x "$b" ] || continue
  "$b" --benchmark_min_time=0.01 >/dev/null
done
run_suite asan -DCMAKE_BUILD_TYPE=Debug -DQLBY_SANITIZE=address -DQLBY_BENCH=OFF
run_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLBY_SANITIZE=thread -DQLBY_BENCH=OFF
"$here/scripts/fuzz.sh"
echo "=== all suites passed"
