#!/usr/bin/env bash
# test.sh: installs what is missing, builds, and runs every test: unit, integration and e2e
# tests; then the unit and integration tests again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, with the monkey's short run (fixed seeds, about a minute) and its
# regression scripts; the walks and the statistics count on helper threads and the echo in a
# build with ThreadSanitizer; then each fuzz target for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"

echo "== build and run all tests"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOW_BENCH=ON
(cd "$root/build" && ctest --output-on-failure -j2 --timeout 600 -LE monkey)

echo "== sanitizer build: unit, integration and monkey tests"
bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DBRIMLOW_SANITIZE=ON \
  -DBRIMLOW_BENCH=OFF -DBRIMLOW_WINDOW=OFF
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j2 -L 'unit|integration|monkey' --timeout 900)

echo "== thread sanitizer build: the walks and the statistics count on helper threads, the echo's writer"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIMLOW_TSAN=ON \
  -DBRIMLOW_BENCH=OFF -DBRIMLOW_WINDOW=OFF >/dev/null
cmake --build "$root/build-tsan" -j2 --target scan_test list_stats_test
# The chain thousands of levels deep is left out: one thread walks all but its first levels.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  "$root/build-tsan/bin/scan_test" --gtest_filter='ParallelWalk*:Workers*:Echo*:-*PathsPastTheBuffer*'
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$root/build-tsan/bin/list_stats_test"

if [ -x "$root/tests/fuzz/run.sh" ] || [ -f "$root/tests/fuzz/run.sh" ]; then
  echo "== fuzz targets"
  CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$root/build-fuzz" -DCMAKE_BUILD_TYPE=Debug \
    -DBRIMLOW_FUZZ=ON -DBRIMLOW_BENCH=OFF -DBRIMLOW_WINDOW=OFF
  bash "$root/tests/fuzz/run.sh" "$root/build-fuzz" 20
fi
echo "All tests passed."
