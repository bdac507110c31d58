# shellcheck shell=bash
# Export files for the benchmarks, sourced by them: generate_payg N and
# generate_etp N write N records of one document to stdout, with realistic
# values that vary from record to record.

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
