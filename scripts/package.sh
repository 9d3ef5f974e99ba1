#!/usr/bin/env bash
# package.sh [--out DIR] [BUILD_DIR]: makes Brimlow's Debian package and prints its path (the
# only line on standard output; progress goes to standard error).
#
# Without BUILD_DIR it makes the release build in build-release/ (the one run.sh uses); with
# it, it packages what that build folder holds (configured already, e.g. build/). Only what the
# package holds is built: the program, its fonts, the icons and the manual page. The package
# goes into DIR (default BUILD_DIR/package), the build and CPack's output into DIR/package.log.
#
#   sudo apt install "$(bash scripts/package.sh)"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=""
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    -*) echo "usage: package.sh [--out DIR] [BUILD_DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done

bash "$root/scripts/deps.sh" >&2

if [ -z "$build" ]; then
  build="$root/build-release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=OFF >/dev/null
fi
build=$(cd "$build" && pwd)
out=${out:-$build/package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
log="$out/package.log"
rm -f "$out"/brimlow_*.deb

failed() {
  echo "Making the package failed; the last lines of $log:" >&2
  tail -n 25 "$log" >&2
  exit 1
}

echo "Building what the package holds in $build" >&2
cmake --build "$build" -j2 --target brimlow brimlow_fonts brimlow_desktop >"$log" 2>&1 || failed
echo "Packaging (CPack)" >&2
(cd "$build" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out") >>"$log" 2>&1 || failed

debs=("$out"/brimlow_*.deb)
[ -f "${debs[0]}" ] || failed
echo "${debs[0]}"
