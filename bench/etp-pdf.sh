#!/usr/bin/env bash
# Benchmark: ETP payment summaries (two pages each) to PDF files, one file per
# record, through the built program as a user runs it (terminal dialog
# answered with 1). Prints milliseconds per record and peak memory for each
# count.
#
#   bench/etp-pdf.sh [counts...]      (default: 1000 10000)
set -euo pipefail
cd "$(dirname "$0")/.."
program="$PWD/build/quillmark/quillmark"
[ -x "$program" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# n type 3 records of 34 fields with varying values; the death-benefit code
# takes its three outcomes in turn.
generate() {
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
  generate "$n" > "$work/$n/payroll.txt"
  (cd "$work/$n" && echo 1 | /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$program" payroll.txt >/dev/null)
  read -r seconds user sys kb < "$work/time"
  files=$(find "$work/$n" -name 'payroll-*.pdf' | wc -l)
  [ "$files" -eq "$n" ] || { echo "expected $n PDF files, found $files" >&2; exit 1; }
  awk -v n="$n" -v s="$seconds" -v cpu="$user $sys" -v kb="$kb" 'BEGIN {
    split(cpu, c, " ")
    printf "%8d %10.2f %12.2f %16.2f %11.1f MB\n", n, s, s * 1000 / n, (c[1] + c[2]) * 1000 / n, kb / 1024
  }'
  rm -rf "${work:?}/$n"
done
