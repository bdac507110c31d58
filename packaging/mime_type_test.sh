#!/usr/bin/env bash
# The export file's type as a desktop sees it: the package's shared-mime-info
# file and desktop entry installed into a private data folder beside the
# system's own type database, then asked through xdg-mime as a GNOME desktop
# asks (gio). An export is of quillmark's type by its name or by its first
# bytes; any other text file stays text/plain, and quillmark opens its own
# type and never becomes the program for text files.
#   mime_type_test.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/mime-type-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

data=$work/data
mkdir -p "$data/mime/packages" "$data/applications" "$work/home" "$work/files"
cp /usr/share/mime/packages/freedesktop.org.xml "$data/mime/packages/"
cp "$source/packaging/quillmark-mime.xml" "$data/mime/packages/quillmark.xml"
cp "$source/packaging/quillmark.desktop" "$data/applications/"
update-mime-database "$data/mime" >/dev/null 2>&1 || fail "update-mime-database"
update-desktop-database "$data/applications" || fail "update-desktop-database"
export XDG_DATA_HOME=$work/home XDG_DATA_DIRS=$data XDG_CONFIG_HOME=$work/home
export XDG_CONFIG_DIRS=$work/home XDG_CURRENT_DESKTOP=GNOME
export_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$source/packaging/quillmark-mime.xml")

# file name, contents (printf format), the type it must have
cases=(
  "payroll-export.txt|@sample|$export_type"
  "payroll.txt|@sample|$export_type"
  "yearend|1\tpayee\r\n|$export_type"
  "records|3\t53 004 085 616\r\n|$export_type"
  "notes.txt|Shopping: milk, eggs\n|text/plain"
  "notes|Shopping: milk, eggs\n|text/plain"
  "tally.txt|1\tfirst\n|text/plain"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name contents want <<<"$c"
  if [ "$contents" = "@sample" ]; then
    cp "$source/examples/payroll-export.txt" "$work/files/$name"
  else
    printf "$contents" >"$work/files/$name"
  fi
  got=$(xdg-mime query filetype "$work/files/$name")
  [ "$got" = "$want" ] || fail "$name is $got, not $want"
done

[ "$(xdg-mime query default "$export_type")" = quillmark.desktop ] \
  || fail "quillmark does not open $export_type"
[ "$(xdg-mime query default text/plain)" != quillmark.desktop ] \
  || fail "quillmark opens every text file"

[ "$failures" -eq 0 ] && echo "mime type ok: $export_type"
exit "$failures"
