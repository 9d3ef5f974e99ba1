#!/usr/bin/env bash
# monkey.sh SECONDS [BUILD_DIR]: a soak of the monkey for SECONDS of wall time. Builds the
# sanitizer configuration into BUILD_DIR (default build-asan), then runs random scripts over
# a hostile tree with seeds from the clock, checking the program after every step. Failing
# scripts are shrunk and saved in monkey-failures/ (the full script, the shrunk one and a log
# per seed); the last line counts the scripts, steps, passes and frames run. Exits 1 if any
# script failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: monkey.sh SECONDS [BUILD_DIR]}
build=${2:-$root/build-asan}
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DBRIMLOW_SANITIZE=ON \
    -DBRIMLOW_BENCH=OFF -DBRIMLOW_WINDOW=OFF
else
  cmake --build "$build" -j2 --target brimlow-monkey brimlow-headless
fi
first=$(date +%s)
echo "monkey: $seconds s from seed $first, failures into $root/monkey-failures"
exec "$build/bin/brimlow-monkey" run --headless "$build/bin/brimlow-headless" \
  --seconds "$seconds" --first-seed "$first" --save "$root/monkey-failures"
