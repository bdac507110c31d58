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
# setup installs into folders the installation has; it makes none.
mkdir -p "$work/inst/Reports" "$work/inst/Bin" "$work/inst/Help/En"
echo "report library 3.0" >"$work/inst/Reports/Rep.dll"
printf '[CORVALE]\r\nEP=%s\r\n' "$work/inst" >"$work/inst/corvale.ini"

make_package "$files" "$work/pkg" >/dev/null || fail "no package made"
for own in setup setup-qt.so setup.ini; do
  [ -f "$work/pkg/$own" ] || fail "the package has no $own"
done
[ "$(stat -c %a "$work/pkg/setup-qt.so")" = 755 ] || fail "the module is not 0755"

status=0
output=$(printf 'ok\nok\n' | env -u DISPLAY -u WAYLAND_DISPLAY KXWINIPATH="$work/inst" \
  "$work/pkg/setup" 2>"$work/stderr") || status=$?
[ "$status" -eq 0 ] || fail "setup ended with $status: $output $(cat "$work/stderr")"
grep -q 'Your update has completed successfully.' <<<"$output" || fail "no success box: $output"
for file in Reports/Rep.dll Reports/Rep.hlp Bin/Payroll.exe "Help/En/User Guide.hlp" Readme.txt; do
  cmp -s "$files/$file" "$work/inst/$file" || fail "$file was not installed"
done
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
a_link() { ln -s one.dll "$1/link.dll"; }
too_long() { echo x >"$1/$(printf 'n%.0s' {1..127})"; }
backup_name() { echo x >"$1/OLDone.dll"; }
case_only() { mkdir "$1/bin" "$1/Bin"; echo a >"$1/bin/a"; echo b >"$1/Bin/b"; }
package_in_use() { mkdir "$2"; echo x >"$2/left"; }
too_many() { for n in $(seq 1 101); do echo "$n" >"$1/f$n"; done; }
refused same-name "would be the same file of the package" same_name
refused own-name "has the name of the package's own setup.ini" own_name
refused link "link.dll is not a regular file" a_link
refused too-long "is longer than 126 characters" too_long
refused backup-name "./OLDone.dll is the backup name of ./one.dll" backup_name
refused case-only "differ only in case" case_only
refused package-in-use "exists and is not an empty folder" package_in_use
refused too-many "more than 101 files" too_many

[ "$failures" -eq 0 ] && echo "make-update-package ok"
exit "$failures"
