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

# n type 1 records of 78 fields with realistic, varying values.
generate_payg() {
  awk -v n="$1" 'BEGIN {
    split("MARSHALL NGUYEN O'"'"'BRIEN DE\\ SILVA KOWALSKI PAPADOPOULOS SMITH WILLIAMS", surnames, " ")
    split("Helen Thanh Patrick Anjali Marek Eleni John Grace", firsts, " ")
    split("BELLBROOK KEMPSEY FREDERICKTON SOUTH\\ WEST\\ ROCKS CRESCENT\\ HEAD", towns, " ")
    for (i = 1; i <= n; i++) {
      gross = 15000 + (i * 7919) % 60000
      tax = int(gross * 0.21)
      line = "1\t2008\t53 004 085 616\t001\t\tBellbrook Heights Bowling Club Ltd"
      line = line sprintf("\t%03d %03d %03d\t%d", i % 1000, (i * 7) % 1000, (i * 13) % 1000, 1000 + i)
      s = surnames[1 + i % 8]; gsub(/\\/, "", s)
      t = towns[1 + i % 5]; gsub(/\\/, "", t)
      line = line "\t" s "\t" firsts[1 + i % 8] "\t\t" (1 + i % 90) " Wattle Grove\t" t "\tNSW\t2440"
      line = line "\t01/07/2007\t30/06/2008\t" sprintf("%d.00", tax) "\t\t\t\t\t\t" sprintf("%d.%02d", gross, i % 100)
      line = line "\t\t\t\t\t" sprintf("%.2f", gross * 0.09) "\tJoan Pettigrew\t14/07/2008"
      for (k = 0; k < 15; k++)
        line = line (k < 3 ? sprintf("\tAllowances\tItem %d\t%d.00", k + 1, 50 + (i + k) % 400) : "\t\t\t")
      line = line "\t462.00\t"
      printf "%s\r\n", line
    }
  }'
}

# n type 3 records of 34 fields with varying values; the death-benefit code
# takes its three outcomes in turn.
generate_etp() {
  awk -v n="$1" 'BEGIN {
    split("KELLY WHITFIELD TRAN MARSHALL NGUYEN KOWALSKI PAPADOPOULOS WILLIAMS", surnames, " ")
    split("Graham Norman Minh Helen Thanh Marek Eleni Grace", firsts, " ")
    split("ALDAVILLA SMITHTOWN KEMPSEY BELLBROOK FREDERICKTON", towns, " ")
    codes[0] = " "; codes[1] = "T"; codes[2] = "N"
    for (i = 1; i <= n; i++) {
      gross = 8000 + (i * 7919) % 90000
      tax = int(gross * 0.17)
      pre = (i * 31) % 5000
      line = "3\t53 004 085 616\t001\tBellbrook Heights Bowling Club Ltd\t"
      line = line "\tCnr Belgrave & Smith Streets\tPO Box 212\tKEMPSEY\tNSW\t2440"
      line = line sprintf("\t%03d %03d %03d", i % 1000, (i * 7) % 1000, (i * 13) % 1000)
      line = line "\t" surnames[1 + i % 8] "\t" firsts[1 + i % 8] "\t\t" (1 + i % 90) " Sherwood Road\t"
      line = line "\t" towns[1 + i % 5] "\tNSW\t2440"
      line = line sprintf("\t%02d/%02d/19%02d", 1 + i % 28, 1 + i % 12, 40 + i % 40)
      line = line sprintf("\t%02d/%02d/2008\t%02d/%02d/19%02d", 1 + i % 28, 1 + i % 6, 1 + i % 28, 1 + i % 12, 70 + i % 25)
      line = line sprintf("\t%d\t%d", (i * 17) % 1600, 5000 + (i * 13) % 4000)
      line = line sprintf("\t%d.00\t\t\t%d.%02d\t%d.00\t%d.00", pre, gross, i % 100, tax, gross - pre)
      line = line "\t" codes[i % 3] "\tMargaret Dunn\t02 6562 4011\t30/06/2008"
      printf "%s\r\n", line
    }
  }'
}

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
