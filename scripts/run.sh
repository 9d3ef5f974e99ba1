#!/usr/bin/env bash
# run.sh [DIR]: installs what is missing, builds, and runs Brimlow in DIR (default: the current
# directory). Without an X display it runs the program on a virtual one, saves a screenshot
# after start-up, ends the program and says where the picture is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$(cd "${1:-.}" && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DBRIMLOW_BENCH=OFF
bin="$root/build-release/bin/brimlow"
if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  cd "$target" && exec "$bin"
fi
display=:$(( 90 + RANDOM % 100 ))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do DISPLAY=$display xset q >/dev/null 2>&1 && break; sleep 0.1; done
shot="$root/brimlow-screenshot.png"
(cd "$target" && DISPLAY=$display "$bin" >/dev/null) &
app=$!
# Start-up takes a few seconds (the window grows, the tree is read); then a key ends the
# resize wait and the first frame of the list shows.
sleep 6
DISPLAY=$display xdotool key Return 2>/dev/null || true
sleep 2
DISPLAY=$display xwd -root -silent | convert xwd:- "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "Screenshot of Brimlow in $target: $shot"
