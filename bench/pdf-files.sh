#!/usr/bin/env bash
# Benchmark: one document to PDF files, one file per record, through the
# built program as a user runs it (terminal dialog answered with 1). Prints
# milliseconds per record and peak memory for each count.
#
#   bench/pdf-files.sh payg|etp [counts...] [-- options...]
#
# counts default to 1000 10000; the options go to quillmark before the
# export file, e.g. `bench/pdf-files.sh payg 1000 10000 -- --names payee`.
# With --single-file the one file payroll.pdf is looked for instead, and
# its size shown. QUILLMARK=path runs another build of the program.
#
# payg: PAYG payment summaries, one page each; etp: ETP payment summaries,
# two pages each.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${QUILLMARK:-$PWD/build/quillmark/quillmark}
[ -x "$program" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
document=${1:-}
case "$document" in
  payg|etp) shift ;;
  *) echo "usage: bench/pdf-files.sh payg|etp [counts...]" >&2; exit 2 ;;
esac
counts=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do counts+=("$1"); shift; done
[ $# -gt 0 ] && shift
options=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/export-generators.sh

printf '%8s %10s %12s %16s %14s\n' records seconds ms/record "CPU ms/record" "peak memory"
for n in "${counts[@]}"; do
  mkdir -p "$work/$n"
  "generate_$document" "$n" > "$work/$n/payroll.txt"
  (cd "$work/$n" && echo 1 | /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$program" "${options[@]}" payroll.txt >/dev/null)
  read -r seconds user sys kb < "$work/time"
  if [[ " ${options[*]} " == *" --single-file "* ]]; then
    [ -f "$work/$n/payroll.pdf" ] || { echo "expected payroll.pdf" >&2; exit 1; }
    echo "payroll.pdf: $(($(stat -c %s "$work/$n/payroll.pdf") / 1024)) KB"
  else
    files=$(find "$work/$n" -name 'payroll-*.pdf' | wc -l)
    [ "$files" -eq "$n" ] || { echo "expected $n PDF files, found $files" >&2; exit 1; }
  fi
  awk -v n="$n" -v s="$seconds" -v cpu="$user $sys" -v kb="$kb" 'BEGIN {
    split(cpu, c, " ")
    printf "%8d %10.2f %12.2f %16.2f %11.1f MB\n", n, s, s * 1000 / n, (c[1] + c[2]) * 1000 / n, kb / 1024
  }'
  rm -rf "${work:?}/$n"
done
