#!/usr/bin/env bash
# The installer's attribute scan over 100,000 files in 1,000 folders, against
# `chmod -R u+w` on the same tree; with every file read-only (each one is
# changed) and with every file writable (the usual case: nothing to change),
# and with stdout on a terminal (through `script`) and redirected.
#
# Run by hand: bench/setup-scan.sh [build folder]   (needs hyperfine, script)
# The whole program runs, with an update list that names no file, so the
# figures include its start-up (welcome box, configuration, lock) as well.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$(realpath "$build/setup/setup")
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-scan-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/package" "$work/ini" "$work/ep"
cp "$program" "$work/package/setup"
printf '[CORVALE]\nEP=%s\n' "$work/ep" >"$work/ini/corvale.ini"
printf '[Reports]\nFOLDER=Reports\n' >"$work/package/setup.ini"

echo "building 1,000 folders of 100 files ..."
for top in $(seq -w 0 9); do
  mkdir -p "$work/ep/d$top"
  (cd "$work/ep/d$top" && touch $(printf 'file%03d.dll ' $(seq 0 99)))
  for sub in $(seq -w 1 99); do
    mkdir "$work/ep/d$top/s$sub"
    (cd "$work/ep/d$top/s$sub" && touch $(printf 'file%03d.dll ' $(seq 0 99)))
  done
done
echo "folders: $(find "$work/ep" -mindepth 1 -type d | wc -l), files: $(find "$work/ep" -type f | wc -l)"

export KXWINIPATH="$work/ini"
setup="printf 'ok\nok\n' | $work/package/setup"
read_only="find $work/ep -type f -exec chmod a-w {} +"

# Each case once with the program's stdout redirected, and once with it on a
# terminal: hyperfine then runs inside `script` and lets the program write to
# the pseudo-terminal; its table goes to a file.
scan() {
  local title=$1 runs=$2 prepare=$3
  echo
  echo "== $title =="
  hyperfine --warmup 1 --runs "$runs" --prepare "$prepare" --export-markdown "$work/piped.md" \
    -n "chmod -R u+w" "chmod -R u+w $work/ep" \
    -n "setup, stdout redirected" "$setup >/dev/null" >/dev/null
  script -qec "hyperfine --warmup 1 --runs $runs --prepare \"$prepare\" --output=inherit \
    --export-markdown $work/terminal.md -n 'setup, stdout a terminal' \"$setup\"" \
    /dev/null >/dev/null
  cat "$work/piped.md"
  tail -n 1 "$work/terminal.md"
}

scan "every file read-only" 10 "$read_only"
scan "every file writable" 10 "true"
