#!/usr/bin/env bash
# self_check.sh MONKEY HEADLESS DIR: the monkey's checks must see what a faulty program does.
# Each case replays a script of DIR through a stand-in driver that runs the real one and
# misbehaves as a faulty program would (or rewrites what the driver wrote, as a program whose
# screen or state went wrong would show it); the monkey must fail with that fault. Every fault
# kind the monkey can report (`brimlow-monkey kinds`) must be seen at least once, and the real
# driver must pass every script.
set -uo pipefail
monkey=$1 headless=$2 dir=$3
steps=$dir/script.txt quit=$dir/quit.txt long=$dir/long_work.txt
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
# The monkey links the fonts of its driver's folder into the program's home: the stand-ins'
# folder gets the real driver's, so they run the program as it runs there.
for font in "$(cd "$(dirname "$headless")" && pwd)"/*.ttf; do [ -e "$font" ] && ln -s "$font" "$work/"; done
# Short bounds, so that the stretch and hang cases take seconds: a stretch over 4 s is a slow
# pass, the watchdog ends one at 12 s, a script may take 60 s.
bounds=(--bound 4 --hang 12 --script-timeout 60)
extra=()
fails=0
seen=" "

# The stand-in's prologue: the driver's arguments as variables (out: its --out file, start:
# its --start folder, root: the hostile tree, script: the script file).
prologue='start=""; out=""; prev=""
for a in "$@"; do
  [ "$prev" = --start ] && start=$a
  [ "$prev" = --out ] && out=$a
  prev=$a
done
script=${!#}
root=$(dirname "$start")
real() { "$HEADLESS" "$@"; }'

# expect NAME FAULT SCRIPT BODY: a stand-in driver with BODY (after the prologue; it must
# end with the driver's status) must make the monkey report FAULT on SCRIPT (and, where
# `detail` is set, mention it).
detail=""
expect() {
  local name=$1 fault=$2 script=$3 body=$4 out
  { echo '#!/usr/bin/env bash'; echo "HEADLESS='$headless'"; echo "$prologue"; echo "$body"; } \
    > "$work/$name"
  chmod +x "$work/$name"
  out=$("$monkey" replay --headless "$work/$name" "${bounds[@]}" ${extra[@]+"${extra[@]}"} "$script" 2>&1)
  if echo "$out" | grep -q "FAIL .*: $fault after" && echo "$out" | grep -qF -- "$detail"; then
    echo "ok: $name seen as $fault"
    seen="$seen$fault "
  else
    echo "MISSED: $name was not seen as $fault:"; echo "$out" | head -40; fails=$((fails + 1))
  fi
}
# after NAME FAULT SCRIPT BODY: BODY runs after the real driver ended.
after() { expect "$1" "$2" "$3" 'real "$@"; status=$?
'"$4"'
exit $status'; }
# rewrite NAME FAULT SCRIPT PERL: the real driver, then its output rewritten by a Perl
# substitution run over each line.
rewrite() { after "$1" "$2" "$3" "perl -i -pe '$4' \"\$out\""; }
# stall NAME FAULT SECONDS TIMES: the real driver, stopped TIMES times for SECONDS of wall time
# each (as a program stuck in a loop would be) and resumed. The script it is given idles for
# two virtual minutes after the first step's checks, and the stops come once those checks are
# written in full (the state line, then the frame's rows and its colours, each ended by
# "----"), so they fall in that idle stretch of passes. A stop that lands inside a frame or a
# sleep stalls no stretch; that is rare, and a second stop makes a miss rarer still.
stall() {
  expect "$1" "$2" "$steps" 'perl -pe "\$_ .= qq(wait 120\n) if /^dump colors/ && !\$n++" "$script" > "$script.idle"
args=("$@"); args[$#-1]="$script.idle"
"$HEADLESS" "${args[@]}" & pid=$!
until [ "$(grep -c "^----\$" "$out" 2>/dev/null)" -ge 2 ] || ! kill -0 $pid 2>/dev/null; do sleep 0.001; done
for ((i = 0; i < '"$4"'; i++)); do
  sleep 0.05; kill -STOP $pid; sleep '"$3"'; kill -CONT $pid
done
wait $pid; exit $?'
}

# The tree: written into, its time stamps touched, a file inside an unreadable directory
# changed (the difference must name that file).
after writes tree-changed "$steps" 'echo x >> "$start/written-by-the-program"'
after touches tree-changed "$steps" 'touch -d "2001-01-01" "$start"'
# (The driver runs without the rights to override permissions, and so does its stand-in.)
detail=root/locked/hidden.txt
after writes-unreadable tree-changed "$steps" 'chmod u+rwx "$root/locked"; echo y >> "$root/locked/hidden.txt"
chmod 0 "$root/locked"'
detail=""
# The process: sanitizer reports, a crash, a failing status, a refused script.
after sanitizer sanitizer "$steps" 'echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow" >&2'
after ubsan sanitizer "$steps" 'echo "x.cpp:1:2: runtime error: signed integer overflow" >&2'
after crashes crash "$steps" 'kill -SEGV $$'
after fails exit-status "$steps" 'status=3'
expect refuses script-refused "$steps" 'echo "brimlow-headless: bad line" >&2; exit 2'
# Time: a pass past the stretch bound, one past the watchdog, a script past its time.
stall stalls slow-pass 5 2
stall hangs hang 16 1
extra=(--script-timeout 15)
after never-ends timeout "$steps" 'sleep 600'
extra=()
# The monkey itself stopped by a signal while the script runs.
after interrupted interrupted "$steps" 'kill -TERM $PPID; sleep 5'
# What the frames and states show: a title of no known form, the status row moved, CRY off
# by one, the inverse line blanked (background 3 in the colour dumps), no state at a pass's
# end, the output stopping after the first step.
rewrite retitles title "$steps" 's/title="Brimlow, /title="Brimlow /'
rewrite moves-status status-row "$steps" 's/^\[Status: / [Status:/'
rewrite miscounts view-state "$steps" 's/ CRY=(\d+)/" CRY=".($1+1)/e'
rewrite no-inverse inverse-line "$steps" 'if (/^(?:[0-9a-f]{2})+$/) { s/([0-9a-f])([0-9a-f])/$1.($2 eq "3" ? "0" : $2)/ge }'
rewrite no-limit-state unchecked "$steps" 's/^state at=limit /state at=delay /'
after stops-early cut-short "$steps" 'perl -i -ne "\$n++ if /^state /; print if \$n < 2" "$out"'
# Ends: an exit nobody asked for, and a quit chord whose "Terminating..." is missing.
after quits unexpected-exit "$steps" 'echo exit >> "$out"'
rewrite quits-silently unexpected-exit "$quit" 's/Terminating\.\.\./Finished......./'
# Long work: a close of the window the program does not answer, and a command stopped with
# Esc that leaves the filter's count changed.
expect ignores-close close-ignored "$long" 'perl -ni -e "print unless /^close\$/" "$script"; real "$@"'
after stop-moves stop-changed "$long" "perl -0pi -e 's/^(state [^\n]* FILECOUNT_FILTER=)(\d+)([^\n]*(?:\n(?!state )[^\n]*)*?\n\[Status: DONE[^\n]*stopped with Esc)/\$1.(\$2+1).\$3/gme' \"\$out\""

# The real driver passes every script.
for script in "$steps" "$quit" "$long"; do
  if "$monkey" replay --headless "$headless" "${bounds[@]}" "$script" > "$work/real.txt" 2>&1; then
    echo "ok: the real driver passes $(basename "$script")"
  else
    echo "MISSED: the real driver fails $(basename "$script"):"; cat "$work/real.txt"; fails=$((fails + 1))
  fi
done
# Every fault kind was seen.
while IFS=$'\t' read -r kind meaning; do
  case "$seen" in
    *" $kind "*) echo "seen: $kind ($meaning)" ;;
    *) echo "MISSED: no stand-in showed \"$kind\" ($meaning)"; fails=$((fails + 1)) ;;
  esac
done < <("$monkey" kinds)
exit $fails
