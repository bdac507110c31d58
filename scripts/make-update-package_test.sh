#!/usr/bin/env bash
# make-update-package.sh as an administrator uses it: the package it makes
# from a folder of files is one the installer in it installs, on a terminal,
# file for file; a folder it cannot make a sound package of is refused with
# one line and nothing written.
#   make-update-package_test.sh INSTALLER_DIR SOURCE_DIR
# shellcheck disable=SC2317  # the cases' functions are called through refused
set -euo pipefail
installer_dir=$(realpath "$1")
script="$(realpath "$2")/scripts/make-update-package.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/make-update-package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
make_package() { "$script" --installer-dir "$installer_dir" "$@"; }

# A folder of files as they go into the installation, and the installation
# with an older file in the place of one of them.
files="$work/files"
mkdir -p "$files/Reports" "$files/Bin" "$files/Help/En"
echo "report library 3.1" >"$files/Reports/Rep.dll"
echo "report help 3.1" >"$files/Reports/Rep.hlp"
echo "payroll 3.1" >"$files/Bin/Payroll.exe"
chmod 0750 "$files/Bin/Payroll.exe"
echo "guide" >"$files/Help/En/User Guide.hlp"
echo "read me" >"$files/Readme.txt"
# A folder the server names by an environment variable.
mkdir -p "$files/%TARNWICK_SYSTEM%/Lib"
echo "grid control" >"$files/%TARNWICK_SYSTEM%/Lib/Grid.ocx"
# What the administrator set on a file: an extended attribute, and (as
# root) an owner and group of the file's own.
attributes=false
if setfattr -n user.origin -v build-7 "$files/Reports/Rep.dll" 2>/dev/null; then attributes=true; fi
if [ "$(id -u)" -eq 0 ]; then
  chown 4242:4343 "$files/Bin/Payroll.exe" "$files/Readme.txt"
  chmod 4644 "$files/Readme.txt"
fi
# setup installs into folders the installation has; it makes none.
mkdir -p "$work/inst/Reports" "$work/inst/Bin" "$work/inst/Help/En" "$work/system/Lib"
echo "report library 3.0" >"$work/inst/Reports/Rep.dll"
printf '[CORVALE]\r\nEP=%s\r\n' "$work/inst" >"$work/inst/corvale.ini"

make_package --name update --version 3.1 "$files" "$work/pkg" >/dev/null 2>"$work/make.stderr" \
  || fail "no package made: $(cat "$work/make.stderr")"
if [ "$(id -u)" -eq 0 ]; then
  [ ! -s "$work/make.stderr" ] || fail "warnings as root: $(cat "$work/make.stderr")"
else
  # Not root: the one file of another owner is named, and only it.
  [ "$(wc -l <"$work/make.stderr")" -le 1 ] || fail "more than one warning: $(cat "$work/make.stderr")"
fi
for own in setup setup-qt.so setup.ini setup.sums; do
  [ -f "$work/pkg/$own" ] || fail "the package has no $own"
done
[ "$(stat -c %a "$work/pkg/setup-qt.so")" = 755 ] || fail "the module is not 0755"
for own in setup setup-qt.so; do
  file "$work/pkg/$own" | grep -q ', stripped' || fail "$own is not stripped: $(file "$work/pkg/$own")"
  [ "$(stat -c %s "$work/pkg/$own")" -lt "$(stat -c %s "$installer_dir/$own")" ] \
    || fail "$own is no smaller than the one it was copied from"
done

# The manifest: the package's name and version, then each file's size and
# digest; sha256sum checks it as it stands.
head -n 1 "$work/pkg/setup.sums" | grep -qx '# package update 3.1' \
  || fail "no package line: $(head -n 1 "$work/pkg/setup.sums")"
(cd "$work/pkg" && sha256sum --strict --quiet -c setup.sums) || fail "sha256sum -c refuses the manifest"
for file in Reports/Rep.dll Reports/Rep.hlp Bin/Payroll.exe "Help/En/User Guide.hlp" Readme.txt \
  %TARNWICK_SYSTEM%/Lib/Grid.ocx; do
  name=${file##*/}
  grep -qxF "# size $(stat -c %s "$files/$file") $name" "$work/pkg/setup.sums" \
    || fail "no size line for $name"
  grep -qxF "$(sha256sum <"$files/$file" | cut -d' ' -f1)  $name" "$work/pkg/setup.sums" \
    || fail "no digest line for $name"
done
[ "$(grep -vc '^#' "$work/pkg/setup.sums")" -eq 6 ] || fail "not one digest line per file"
grep -q '^FOLDER=%TARNWICK_SYSTEM%/Lib' "$work/pkg/setup.ini" || fail "no %NAME% folder in the list"

if $attributes; then
  [ "$(getfattr --only-values -n user.origin "$work/pkg/Rep.dll" 2>/dev/null)" = build-7 ] \
    || fail "an extended attribute was dropped"
fi
if [ "$(id -u)" -eq 0 ]; then
  [ "$(stat -c %u:%g "$work/pkg/Payroll.exe")" = 4242:4343 ] || fail "owner and group were dropped"
  [ "$(stat -c %a "$work/pkg/Readme.txt")" = 4644 ] || fail "the set-user-ID bit went with the owner"
else
  grep -q "Bin/Payroll.exe: owner and group" "$work/make.stderr" || fail "a lost owner went unsaid"
fi

status=0
output=$(printf 'ok\nok\n' | env -u DISPLAY -u WAYLAND_DISPLAY KXWINIPATH="$work/inst" \
  TARNWICK_SYSTEM="$work/system" "$work/pkg/setup" 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || fail "setup ended with $status: $output $(cat "$work/stderr")"
grep -q 'Your update has completed successfully.' <<<"$output" || fail "no success box: $output"
for file in Reports/Rep.dll Reports/Rep.hlp Bin/Payroll.exe "Help/En/User Guide.hlp" Readme.txt; do
  cmp -s "$files/$file" "$work/inst/$file" || fail "$file was not installed"
done
cmp -s "$files/%TARNWICK_SYSTEM%/Lib/Grid.ocx" "$work/system/Lib/Grid.ocx" \
  || fail "the %NAME% folder's file was not installed"
[ "$(stat -c %a "$work/inst/Bin/Payroll.exe")" = 750 ] || fail "a new file lost its mode"

make_package --no-window "$files" "$work/terminal-only" >/dev/null || fail "no package without window"
[ ! -e "$work/terminal-only/setup-qt.so" ] || fail "--no-window packed the module"
cmp -s "$work/pkg/setup.ini" "$work/terminal-only/setup.ini" || fail "--no-window changed the list"

# What the script refuses: each case prepares a folder of files in $1 (and
# the package folder $2), and names what the one stderr line must say.
refused() {
  local name=$1 expected=$2 prepare=$3
  local case_dir="$work/refused/$name"
  mkdir -p "$case_dir/files"
  echo one >"$case_dir/files/one.dll"
  $prepare "$case_dir/files" "$case_dir/pkg"
  local before
  before=$(cd "$case_dir" && find . | sort)
  if make_package "$case_dir/files" "$case_dir/pkg" >/dev/null 2>"$case_dir.stderr"; then
    fail "$name: made a package"
  fi
  [ "$(wc -l <"$case_dir.stderr")" -eq 1 ] && grep -qF "$expected" "$case_dir.stderr" \
    || fail "$name: stderr is not one line with '$expected': $(cat "$case_dir.stderr")"
  [ "$(cd "$case_dir" && find . | sort)" = "$before" ] || fail "$name: files were written"
}
same_name() { mkdir "$1/Bin"; echo two >"$1/Bin/one.dll"; }
own_name() { echo list >"$1/setup.ini"; }
manifest_name() { echo sums >"$1/setup.sums"; }
open_variable() { mkdir "$1/%SYSTEM"; echo x >"$1/%SYSTEM/x.ocx"; }
same_section() { mkdir -p "$1/%Lib%" "$1/Lib"; echo a >"$1/%Lib%/a"; echo b >"$1/Lib/b"; }
a_link() { ln -s one.dll "$1/link.dll"; }
too_long() { echo x >"$1/$(printf 'n%.0s' {1..127})"; }
backup_name() { echo x >"$1/OLDone.dll"; }
case_only() { mkdir "$1/bin" "$1/Bin"; echo a >"$1/bin/a"; echo b >"$1/Bin/b"; }
package_in_use() { mkdir "$2"; echo x >"$2/left"; }
too_many() { for n in $(seq 1 101); do echo "$n" >"$1/f$n"; done; }
refused same-name "would be the same file of the package" same_name
refused own-name "has the name of the package's own setup.ini" own_name
refused manifest-name "has the name of the package's own setup.sums" manifest_name
refused open-variable "begins with % but its first name is not %NAME%" open_variable
refused same-section "would both be the section Lib" same_section
refused link "link.dll is not a regular file" a_link
refused too-long "is longer than 126 characters" too_long
refused backup-name "./OLDone.dll is the backup name of ./one.dll" backup_name
refused case-only "differ only in case" case_only
refused package-in-use "exists and is not an empty folder" package_in_use
refused too-many "more than 101 files" too_many

[ "$failures" -eq 0 ] && echo "make-update-package ok"
exit "$failures"
