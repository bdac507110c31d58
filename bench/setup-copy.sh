#!/usr/bin/env bash
# The installer copying one 1 GiB file: where no target exists, against `cp`
# followed by `sync` of the same file on the same disk; and replacing an
# existing 1 GiB file (backup, install, backup deleted at the end), against
# the same two copies by `cp`, each made durable by a `sync` before the next
# step, as the installer makes its backup durable before it installs.
#
# Run by hand: bench/setup-copy.sh [build folder]   (needs hyperfine; about
# 4 GiB free in $TMPDIR, which must be on the disk to be measured)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program=$(realpath "$build/setup/setup")
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-copy-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/package" "$work/ini" "$work/ep/Data"
cp "$program" "$work/package/setup"
printf '[CORVALE]\nEP=%s\n' "$work/ep" >"$work/ini/corvale.ini"
printf '[Data]\nFOLDER=Data\nFILE01=Big.bin\n' >"$work/package/setup.ini"
echo "writing two 1 GiB files of random bytes ..."
head -c 1G /dev/urandom >"$work/package/Big.bin"
head -c 1G /dev/urandom >"$work/old.bin"
sync

export KXWINIPATH="$work/ini"
target="$work/ep/Data/Big.bin"
setup="printf 'ok\nok\n' | $work/package/setup >/dev/null"

echo
echo "== installing where no target exists =="
hyperfine --warmup 1 --runs 15 --prepare "rm -f $target; sync" \
  -n "cp + sync" "cp $work/package/Big.bin $target && sync" \
  -n "setup" "$setup"

echo
echo "== replacing an existing file (backup + install) =="
hyperfine --warmup 1 --runs 8 --prepare "rm -f $work/ep/Data/*; cp $work/old.bin $target; sync" \
  -n "cp backup + sync + cp + sync" \
  "cp $target $work/ep/Data/OLDBig.bin && sync && cp $work/package/Big.bin $target && sync && rm $work/ep/Data/OLDBig.bin" \
  -n "setup" "$setup"
cmp "$work/package/Big.bin" "$target" && echo "installed file verified"
