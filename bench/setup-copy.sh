#!/usr/bin/env bash
# The installer copying COUNT files of 1 GiB each (5 unless given): where no
# target exists, against `cp` of the same files followed by one `sync`, on
# the same disk; and replacing COUNT existing 1 GiB files, where each
# backup is a second name of the original (a hard link) and only the new
# bytes are written, against the same `cp` + `sync`. The package carries its
# manifest (setup.sums), as made by scripts/make-update-package.sh: every
# package file is written ahead beside its target before the first change,
# hashed as it is written and compared with it; a last run installs the new
# files from a package without one (the copies are still hashed, for the
# record).
#
# Run by hand: bench/setup-copy.sh [count] [build folder]   (ROUNDS=5 pairs
# of runs unless set; needs bc; about 3 x COUNT GiB free in $TMPDIR, which
# must be on the disk to be measured; everything it writes is removed at
# the end)
set -euo pipefail
cd "$(dirname "$0")/.."
count=5
if [[ ${1:-} =~ ^[0-9]+$ ]]; then
  count=$1
  shift
fi
build=${1:-build}
program=$(realpath "$build/setup/setup")
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-copy-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/package" "$work/ini" "$work/ep/Data" "$work/old"
cp "$program" "$work/package/setup"
printf '[CORVALE]\nEP=%s\n' "$work/ep" >"$work/ini/corvale.ini"
list='[Data]\nFOLDER=Data\n'
echo "writing $((2 * count)) files of 1 GiB of random bytes ..."
for i in $(seq 1 "$count"); do
  list+=$(printf 'FILE%02d=Big%d.bin\\n' "$i" "$i")
  head -c 1G /dev/urandom >"$work/package/Big$i.bin"
  head -c 1G /dev/urandom >"$work/old/Big$i.bin"
done
printf "$list" >"$work/package/setup.ini"
(
  cd "$work/package"
  echo "# package bench 1"
  for i in $(seq 1 "$count"); do echo "# size $((1 << 30)) Big$i.bin"; done
  sha256sum Big*.bin
) >"$work/package/setup.sums"
sync

export KXWINIPATH="$work/ini"
targets="$work/ep/Data"
setup="printf 'ok\nok\n' | $work/package/setup >/dev/null"
copies="cp $work/package/Big*.bin $targets/ && sync"
# Each run starts from a disk with nothing waiting to be written.
clear_targets="rm -f $targets/*; sync"
old_targets="rm -f $targets/*; cp $work/old/Big*.bin $targets/; sync"

# The two commands in turn, `rounds` times, after a warm-up of each: a
# shared machine's speed drifts over minutes (here a page-cache copy took
# from 5 to 25 s for the same 5 GiB), so each setup run is set against the
# reference run just before it, and the middle of those ratios is the
# figure.
rounds=${ROUNDS:-5}
seconds() {
  local start=$EPOCHREALTIME
  bash -c "$1"
  echo "$EPOCHREALTIME - $start" | bc
}
in_turn() {
  local prepare=$1 ratios=() references=() runs=()
  bash -c "$prepare"; bash -c "$copies"
  bash -c "$prepare"; bash -c "$setup"
  for round in $(seq 1 "$rounds"); do
    bash -c "$prepare"; local reference; reference=$(seconds "$copies")
    bash -c "$prepare"; local run; run=$(seconds "$setup")
    local ratio; ratio=$(printf '%.3f' "$(echo "scale=4; $run / $reference" | bc)")
    printf '  round %d: cp + sync %6.2f s   setup %6.2f s   setup / cp + sync %s\n' \
      "$round" "$reference" "$run" "$ratio"
    references+=("$reference") runs+=("$run") ratios+=("$ratio")
  done
  middle() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
  printf '  median: cp + sync %.2f s, setup %.2f s, setup / cp + sync %s\n' \
    "$(middle "${references[@]}")" "$(middle "${runs[@]}")" "$(middle "${ratios[@]}")"
}

echo
echo "== installing $count files of 1 GiB where no target exists =="
in_turn "$clear_targets"

echo
echo "== replacing $count files of 1 GiB (backups by link) =="
in_turn "$old_targets"
for i in $(seq 1 "$count"); do cmp "$work/package/Big$i.bin" "$targets/Big$i.bin"; done
echo "installed files verified"

echo
echo "== installing $count files of 1 GiB where no target exists, package without setup.sums =="
mv "$work/package/setup.sums" "$work/setup.sums"
in_turn "$clear_targets"
