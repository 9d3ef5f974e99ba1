#!/usr/bin/env bash
# run.sh [DIR]: installs what is missing, builds the program, and runs Brimlow in DIR (default:
# the current directory).
#
# With an X display the program opens its window there. Without one it runs on a virtual
# display: the script waits until the program shows its list (at most 10 minutes, for a large
# tree), saves a picture of the program's window, closes the window as a window manager would
# and says where the picture is.
#
# Either way the program's standard output, one line per entry of the tree while it counts the
# tree at start-up, goes to a file in the build folder (build-release/brimlow-output.txt),
# never to the terminal; the script names the file.
#
# Installing and building are quiet: one progress line each, and the full logs (apt's in
# build-release/deps.log, the build's in build-release/build.log) are named only when that step
# fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$(cd "${1:-.}" && pwd)
build="$root/build-release"
bin="$build/bin"
log="$build/build.log"
shot="$root/brimlow-screenshot.png"
output="$build/brimlow-output.txt"
wait_limit=600  # seconds for start-up, the tree walk included

mkdir -p "$build"
bash "$root/scripts/deps.sh" --log "$build/deps.log"

have_display() { [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; }

# ---- build: the program, its fonts and (without a display) the window closer ----
targets=(brimlow brimlow_fonts)
have_display || targets+=(xtest-send)

build_failed() {
  echo
  echo "The build failed. Its last lines:"
  tail -n 25 "$log"
  echo "The full build log: $log"
  exit 1
}

# Reads ninja's "[n/m] ..." lines and keeps one line of progress: rewritten in place on a
# terminal, otherwise a line at each quarter.
progress() {
  local line step=0 total=0 quarter=0
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]] || continue
    step=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    if [ -t 1 ]; then
      printf '\rBuilding Brimlow: %d of %d steps' "$step" "$total"
    elif [ $((step * 4 / total)) -gt "$quarter" ]; then
      quarter=$((step * 4 / total))
      printf 'Building Brimlow: %d of %d steps\n' "$step" "$total"
    fi
  done
  # Ninja's last line is step m of m when the build succeeded.
  if [ "$step" -eq 0 ]; then
    [ -t 1 ] && printf '\r\033[K'
    echo "Building Brimlow: up to date"
  elif [ -t 1 ]; then
    [ "$step" -eq "$total" ] && printf ', done'
    echo
  fi
}

: >"$log"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=OFF \
  >>"$log" 2>&1 || build_failed
cmake --build "$build" -j2 --target "${targets[@]}" 2>&1 | tee -a "$log" | progress ||
  build_failed

if have_display; then
  echo "Brimlow's standard output (a line per entry of the tree) goes to $output"
  cd "$target" && exec "$bin/brimlow" >"$output"
fi

# ---- no display: a virtual one ----
work=$(mktemp -d)
xvfb=""
app=""
cleanup() {
  if [ -n "$app" ] && kill -0 "$app" 2>/dev/null; then
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to fd 3; what it prints goes to its log.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Could not start a virtual X display (Xvfb):"
  cat "$work/xvfb.log"
  exit 1
fi
export DISPLAY=":$(head -n 1 "$work/display")"

# The program prints one line per tree entry while it counts the tree: into the output file,
# whose first lines show that the start-up animation is over and the reading has begun. What it
# reports on standard error is kept for when something goes wrong.
: >"$output"
(cd "$target" && exec "$bin/brimlow" >"$output" 2>"$work/brimlow.log") &
app=$!

# Wait for the final title, "Brimlow, <size>, revision <r>; Directory: <dir>" (the start-up
# title names the "Current Directory" instead). Until then a key press every second ends the
# wait for a window resize that precedes the list (Right: it does nothing once the list shows).
# A dot a second: first while the window opens (without a row count in Brimlow.ini, with the
# start-up animation: about ten seconds on a virtual display), then while the program reads
# the tree.
printf 'Starting Brimlow in %s: its window opens' "$target"
window=""
title=""
reading=""
started=$SECONDS
while :; do
  if [ -z "$reading" ] && [ -s "$output" ]; then
    reading=1
    printf ', reading the tree'
  fi
  if ! kill -0 "$app" 2>/dev/null; then
    status=0
    wait "$app" || status=$?
    app=""
    echo
    echo "Brimlow ended before it showed its list (exit status $status)."
    cat "$work/brimlow.log"
    exit 1
  fi
  if [ -z "$window" ]; then
    window=$(xdotool search --name '^Brimlow, ' 2>/dev/null | head -n 1) || window=""
  fi
  if [ -n "$window" ]; then
    title=$(xdotool getwindowname "$window" 2>/dev/null) || title=""
    case "$title" in
      *"; Directory: "*) break ;;
    esac
    xdotool windowfocus "$window" 2>/dev/null || true
    "$bin/xtest-send" key Right 2>/dev/null || true
  fi
  if [ $((SECONDS - started)) -ge "$wait_limit" ]; then
    echo
    echo "Brimlow did not show its list within $wait_limit seconds; ending it."
    exit 1
  fi
  dots=$((SECONDS - started))
  if [ "$dots" -gt 0 ] && [ $((dots % 60)) -eq 0 ]; then
    printf ' %d s, %d entries counted\n' "$dots" "$(wc -l <"$output")"
  else
    printf '.'
  fi
  sleep 1
done
echo "; the list shows after $((SECONDS - started)) s."
echo "Brimlow's standard output (a line per entry of the tree) is in $output"
sleep 1  # the first frame of the list follows the title at once

import -window "$window" "$shot" 2>>"$work/xvfb.log" || {
  echo "Could not take the picture:"
  cat "$work/xvfb.log"
  exit 1
}

# Close the window as a window manager does (WM_DELETE_WINDOW): the program ends by itself.
"$bin/xtest-send" close "$window" || true
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
status=0
if kill -0 "$app" 2>/dev/null; then
  echo "Brimlow did not end when its window was closed; stopping it."
  status=1
fi
if [ "$status" -eq 0 ]; then
  wait "$app" || status=$?
  app=""
  if [ "$status" -ne 0 ]; then
    echo "Brimlow ended with status $status:"
    cat "$work/brimlow.log"
  fi
fi
echo "Picture of Brimlow's window in $target: $shot"
exit "$status"
