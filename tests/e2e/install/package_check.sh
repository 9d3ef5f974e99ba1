#!/usr/bin/env bash
# package_check.sh SOURCE_DIR BUILD_DIR WORK_DIR: the install and the Debian package of a
# built tree, checked without running the program (install_test.cpp runs what this leaves in
# WORK_DIR: prefix/, root/ and the package).
#
# - `cmake --install` into a prefix whose name has blanks and bytes above 127: the layout, the
#   fonts as copies, bin/brimlow a relative link to the program.
# - scripts/package.sh twice: the same file list both times; Depends from dpkg-shlibdeps and the
#   two font packages; the conffile.
# - The package unpacked with dpkg-deb -x: the same layout with the fonts as links into
#   fonts-pc and fonts-pc-extra, Brimlow.ini a link to the conffile of four empty lines.
#   The font packages' files are then linked into the unpacked root, as installing the
#   package's dependencies would put them there.
# - The packaged program hardened: hardening-check says yes to every property (two of them
#   checked in the code instead, see hardening_yes); lintian, with its pedantic and
#   informational tags shown and explained, shows no hardening tag, no unneeded section and no
#   error.
# - desktop-file-validate, groff -ww on the manual page, and the manual page found by `man -k`
#   after mandb.
# - The menu entry as a folder handler: after update-desktop-database on the unpacked
#   applications folder (what desktop-file-utils' trigger does on install), GLib lists it
#   among the handlers of inode/directory.
set -euo pipefail
src=$1
build=$2
work=$3

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check() {  # check DESCRIPTION COMMAND...: runs the command, a failure is counted
  local what=$1
  shift
  "$@" || fail "$what"
}

# The names the program loads, and the files of fonts-pc and fonts-pc-extra they come from.
fonts=(
  MxPlus_ToshibaTxL2_8x16.ttf:Px_ToshibaLCD_8x16.ttf
  Mx437_FMTowns_re_8x16.ttf:Px_IBM_VGA8.ttf
  Mx437_FMTowns_re_8x16-2x.ttf:Px_IBM_VGA8-2x.ttf
  Mx437_CL_Stingray_8x16.ttf:Px_Verite_8x16.ttf
  Px437_DOS-V_re_JPN12.ttf:Px_TandyNew_225.ttf
  Px437_CompaqThin_8x16.ttf:Px_CompaqThin_8x16.ttf
  Px437_Cordata_PPC-400.ttf:Px_Wyse700a-2y.ttf
  Mx437_ToshibaTxL2_8x8.ttf:Px_ToshibaLCD_8x8.ttf
  Px437_Portfolio_6x8.ttf:Px_ATI_SmallW_6x8.ttf
  Mx437_DOS-V_re_JPN24.ttf:Px_VGA_SquarePx.ttf
)

lacks() {  # lacks EXTENDED_REGEX FILE: no line of FILE matches
  ! grep -qE "$1" "$2"
}

# hardening_yes REPORT BINARY: every property of hardening-check's report says yes, but for
# two the tool cannot see on Debian 12, which the binary is checked for instead:
# - "Control flow integrity" reads the IBT and SHSTK property note, which the linker gives only
#   when every object linked has it; the C start files (Scrt1.o, crti.o) of Debian 12's libc
#   lack it, so no program linked there has the note. Accepted only while they lack it; the
#   program's own code must then carry the endbr64 landing pads of -fcf-protection.
# - "Stack clash protection" is recognised only in the probe loop of a variable-sized stack
#   allocation, which the program has none of; its fixed frames of a page or more must then
#   carry -fstack-clash-protection's probes (sub rsp,0x1000 then or QWORD PTR [rsp],0x0).
hardening_yes() {
  local report=$1 binary=$2 line ok=0 code
  code=$(objdump -d --no-show-raw-insn -M intel "$binary")
  [ "$(grep -c ': ' <"$report")" -ge 7 ] || { echo "  a short report"; ok=1; }
  while IFS= read -r line; do
    case $line in
      *": yes"*) ;;
      " Control flow integrity: "*)
        if readelf -n "$(gcc -print-file-name=Scrt1.o)" | grep -q 'x86 feature: IBT, SHSTK'; then
          echo "  not yes: $line"
          ok=1
        elif [ "$(grep -c $'\tendbr64' <<<"$code")" -lt 100 ]; then
          echo "  no -fcf-protection landing pads (endbr64)"
          ok=1
        fi
        ;;
      " Stack clash protection: unknown"*)
        if ! grep -A1 $'\tsub    rsp,0x1000' <<<"$code" | grep -q $'\tor     QWORD PTR \\[rsp\\],0x0'; then
          echo "  no stack clash probes"
          ok=1
        fi
        ;;
      *) echo "  not yes: $line"; ok=1 ;;
    esac
  done < <(tail -n +2 "$report")
  return "$ok"
}

is_link_to() {  # is_link_to PATH TARGET
  [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ]
}

png_size() {  # png_size FILE: "WIDTH HEIGHT" from the PNG header
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8})) $((16#${hex:8:8}))"
}

# The files both layouts share, under the prefix PREFIX.
check_shared_files() {
  local prefix=$1
  check "$prefix/lib/brimlow/brimlow is an executable file" \
    test -f "$prefix/lib/brimlow/brimlow" -a -x "$prefix/lib/brimlow/brimlow"
  check "$prefix/bin/brimlow links to ../lib/brimlow/brimlow" \
    is_link_to "$prefix/bin/brimlow" ../lib/brimlow/brimlow
  check "$prefix/bin/brimlow resolves to the program" \
    test "$(readlink -f "$prefix/bin/brimlow")" = "$(readlink -f "$prefix/lib/brimlow/brimlow")"
  check "the desktop entry" test -f "$prefix/share/applications/brimlow.desktop"
  check "the 48 px icon is 48 x 48" \
    test "$(png_size "$prefix/share/icons/hicolor/48x48/apps/brimlow.png")" = "48 48"
  check "the 128 px icon is 128 x 128" \
    test "$(png_size "$prefix/share/icons/hicolor/128x128/apps/brimlow.png")" = "128 128"
  check "the scalable icon is an SVG" \
    grep -q '<svg ' "$prefix/share/icons/hicolor/scalable/apps/brimlow.svg"
  check "the manual page" gzip -t "$prefix/share/man/man1/brimlow.1.gz"
  check "the copyright names the fonts' licence" \
    grep -q '^License: CC-BY-SA-4.0' "$prefix/share/doc/brimlow/copyright"
  check "the copyright names the program's licence and gives its text" \
    test "$(grep -c '^License: Expat$' "$prefix/share/doc/brimlow/copyright")" -eq 2
}

rm -rf "$work"
mkdir -p "$work"

# ---- cmake --install ----
prefix="$work/prefix dir é"$'\xff'
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
check_shared_files "$prefix"
for pair in "${fonts[@]}"; do
  name=${pair%%:*}
  check "$name is a font file in the installed folder" \
    test -f "$prefix/lib/brimlow/$name" -a ! -L "$prefix/lib/brimlow/$name"
done
check "no Brimlow.ini in the installed folder (the defaults)" \
  test ! -e "$prefix/lib/brimlow/Brimlow.ini"
# The prefix without its odd name, for install_test.cpp.
ln -s "$prefix" "$work/prefix"

# ---- the package, twice ----
deb=$(bash "$src/scripts/package.sh" --out "$work/package" "$build" 2>"$work/package.err") || {
  cat "$work/package.err"
  fail "scripts/package.sh"
  exit 1
}
again=$(bash "$src/scripts/package.sh" --out "$work/package-again" "$build" 2>>"$work/package.err")
# Type, permissions, owner, name and link target of every entry.
listing() { dpkg-deb -c "$1" | awk '{ $3 = ""; $4 = ""; $5 = ""; print }'; }
check "a package made twice in a row holds the same files" \
  diff <(listing "$deb") <(listing "$again")
cp "$deb" "$work/brimlow.deb"

fields=$(dpkg-deb -f "$deb" Package Depends)
echo "$fields"
for dep in 'fonts-pc,' 'fonts-pc-extra' 'libc6 (>= ' 'libfreetype6' 'libx11-6'; do
  check "Depends names $dep" grep -qF "$dep" <<<"$fields"
done
check "the conffile is /etc/brimlow/Brimlow.ini" \
  test "$(dpkg-deb -I "$deb" conffiles)" = /etc/brimlow/Brimlow.ini

# ---- the package unpacked ----
root="$work/root"
dpkg-deb -x "$deb" "$root"
check_shared_files "$root/usr"
check "changelog.Debian.gz" gzip -t "$root/usr/share/doc/brimlow/changelog.Debian.gz"
for pair in "${fonts[@]}"; do
  name=${pair%%:*}
  file=${pair##*:}
  check "$name links to $file of the font packages" \
    is_link_to "$root/usr/lib/brimlow/$name" "../../share/fonts/pc/$file"
  check "the font packages hold $file" test -f "/usr/share/fonts/pc/$file"
done
check "Brimlow.ini links to the conffile" \
  is_link_to "$root/usr/lib/brimlow/Brimlow.ini" /etc/brimlow/Brimlow.ini
check "the conffile is four empty lines" \
  cmp -s "$root/etc/brimlow/Brimlow.ini" <(printf '\n\n\n\n')
# What the font packages put in place when the package is installed.
mkdir -p "$root/usr/share/fonts/pc"
for pair in "${fonts[@]}"; do
  ln -sf "/usr/share/fonts/pc/${pair##*:}" "$root/usr/share/fonts/pc/"
done

# ---- hardening, lintian, desktop-file-validate, groff, man -k ----
hardening-check "$root/usr/lib/brimlow/brimlow" >"$work/hardening.txt" 2>&1 || true
sed 's/^/  /' "$work/hardening.txt"
check "hardening-check says yes to every property (or the binary has it, see hardening_yes)" \
  hardening_yes "$work/hardening.txt" "$root/usr/lib/brimlow/brimlow"
lintian --pedantic --display-info --info --fail-on error "$deb" >"$work/lintian.txt" 2>&1 ||
  fail "lintian reports errors"
echo "lintian:"
sed 's/^/  /' "$work/lintian.txt"
readelf -SW "$root/usr/lib/brimlow/brimlow" >"$work/sections.txt"
check "the packaged program has no symbol, debug or comment section" \
  lacks '\] \.(symtab|strtab|debug_[a-z_]+|comment) ' "$work/sections.txt"
check "lintian finds the program hardened" lacks '^[A-Z]: brimlow[^ ]*: hardening-' "$work/lintian.txt"
check "lintian finds no unneeded section" \
  lacks '^[A-Z]: brimlow[^ ]*: binary-has-unneeded-section' "$work/lintian.txt"
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/brimlow.desktop"
zcat "$root/usr/share/man/man1/brimlow.1.gz" >"$work/brimlow.1"
groff -ww -man -z "$work/brimlow.1" 2>"$work/groff.txt"
check "groff -ww -man -z prints no warning" test ! -s "$work/groff.txt"
cat "$work/groff.txt"
mkdir -p "$work/man/man1"
cp "$root/usr/share/man/man1/brimlow.1.gz" "$work/man/man1/"
mandb -q "$work/man" >/dev/null 2>&1
check "man -k brimlow finds the page" \
  grep -q '^brimlow (1) *- ' <(man -M "$work/man" -k brimlow 2>/dev/null)

# ---- the menu entry as the handler of folders ----
apps="$root/usr/share/applications"
check "the menu entry declares inode/directory" \
  grep -qx 'MimeType=inode/directory;' "$apps/brimlow.desktop"
update-desktop-database "$apps"
check "mimeinfo.cache names the entry for inode/directory" \
  grep -qx 'inode/directory=brimlow.desktop;' "$apps/mimeinfo.cache"
# Only the unpacked package's share folder, none of this machine's settings.
mkdir -p "$work/xdg/config" "$work/xdg/data"
XDG_DATA_DIRS="$root/usr/share" XDG_DATA_HOME="$work/xdg/data" \
  XDG_CONFIG_DIRS="$work/xdg/config" XDG_CONFIG_HOME="$work/xdg/config" \
  gio mime inode/directory >"$work/handlers.txt" 2>&1 || true
echo "gio mime inode/directory:"
sed 's/^/  /' "$work/handlers.txt"
check "gio lists brimlow.desktop among the handlers of folders" \
  grep -qE '^[[:space:]]+brimlow\.desktop$' "$work/handlers.txt"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "install and package: all checks passed"
