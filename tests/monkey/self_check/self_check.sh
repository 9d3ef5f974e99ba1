#!/usr/bin/env bash
# self_check.sh MONKEY HEADLESS SCRIPT: the monkey's checks must see what a faulty program
# does. Each case runs the monkey on SCRIPT through a stand-in driver that runs the real one
# and then misbehaves as a faulty program would; the monkey must fail with that fault.
set -uo pipefail
monkey=$1 headless=$2 script=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
# expect NAME FAULT BODY: a stand-in driver whose BODY runs after the real driver ("$@").
expect() {
  local name=$1 fault=$2 body=$3
  cat > "$work/$name" <<STANDIN
#!/usr/bin/env bash
start=""; prev=""
for a in "\$@"; do [ "\$prev" = --start ] && start=\$a; prev=\$a; done
"$headless" "\$@"; status=\$?
$body
exit \$status
STANDIN
  chmod +x "$work/$name"
  local out
  out=$("$monkey" replay --headless "$work/$name" "$script" 2>&1)
  if echo "$out" | grep -q "FAIL .*: $fault after"; then
    echo "ok: $name seen as $fault"
  else
    echo "MISSED: $name was not seen as $fault:"; echo "$out"; fails=$((fails + 1))
  fi
}
expect writes tree-changed 'echo x >> "$start/written-by-the-program"'
expect touches tree-changed 'touch -d "2001-01-01" "$start"'
expect sanitizer sanitizer 'echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow" >&2'
expect ubsan sanitizer 'echo "x.cpp:1:2: runtime error: signed integer overflow" >&2'
expect crashes crash 'kill -SEGV $$'
expect fails exit-status 'status=3'
expect quits unexpected-exit 'status=0; echo exit >> "$(for a in "$@"; do [ "$p" = --out ] && echo "$a"; p=$a; done)"'
# And the real driver passes.
if "$monkey" replay --headless "$headless" "$script" > "$work/real.txt" 2>&1; then
  echo "ok: the real driver passes"
else
  echo "MISSED: the real driver fails:"; cat "$work/real.txt"; fails=$((fails + 1))
fi
exit $fails
