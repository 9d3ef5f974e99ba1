#!/bin/sh
# Runs every libFuzzer target of a fuzz build (see CMakeLists.txt here) for a bounded time.
# usage: tests/fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET]   (default 30 seconds)
# Each target grows its corpus in a temporary folder that is removed afterwards; extra options
# (a dictionary, say) come from NAME.args beside the executable. Exits non-zero on the
# first target that finds a crash, leak, sanitizer report or timeout; the reproducer file
# (crash-..., leak-..., timeout-...) is left in the current directory.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS_PER_TARGET]" >&2
    exit 2
fi
build=$1
seconds=${2:-30}

targets=$(find "$build/bin" -maxdepth 1 -type f -name 'fuzz_*' ! -name '*.args' -perm -u+x 2>/dev/null | sort)
if [ -z "$targets" ]; then
    echo "$0: no fuzz_* executables in $build/bin (configure with -DBRIMLOW_FUZZ=ON and build" \
         "the brimlow_fuzzers target)" >&2
    exit 2
fi

corpus_root=$(mktemp -d)
trap 'rm -rf "$corpus_root"' EXIT INT TERM

for target in $targets; do
    name=$(basename "$target")
    corpus="$corpus_root/$name"
    mkdir -p "$corpus"
    args=""
    [ -f "$target.args" ] && args=$(cat "$target.args")
    echo "== $name: $seconds s"
    # shellcheck disable=SC2086  # the .args file holds one option per line
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 $args "$corpus"
done
echo "== all fuzz targets ran without findings"
