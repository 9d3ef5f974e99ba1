#!/usr/bin/env bash
# bench_idle_cost.sh [DIR]: the CPU the real window uses while nobody touches it, at the full
# pass rate of the first idle minute (505 passes a second; an unchanged frame presents
# nothing). Starts a private Xvfb, runs brimlow (186 x 49 cells) in DIR (default: the current
# directory), lets start-up finish, then measures the program's user + system CPU time over
# 10 seconds. Target: under 10% of one core.
set -euo pipefail
bin=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "${1:-.}" && pwd)
home=$(mktemp -d)
trap 'kill ${app:-0} ${xvfb:-0} 2>/dev/null || true; rm -rf "$home"' EXIT
cp "$bin/brimlow" "$home/"
for f in "$bin"/*.ttf; do ln -s "$f" "$home/"; done
printf '\n186\n48\n' > "$home/Brimlow.ini"
for n in $(seq 70 89); do [ -e "/tmp/.X$n-lock" ] || { display=:$n; break; }; done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
(cd "$dir" && DISPLAY=$display exec "$home/brimlow" >/dev/null) &
app=$!
sleep 5
ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
sleep 10
t1=$(ticks)
awk -v d=$((t1 - t0)) -v hz="$hz" \
  'BEGIN { printf "idle window at the full pass rate: %.1f%% of one core over 10 s (target < 10%%)\n", 100 * d / hz / 10 }'
