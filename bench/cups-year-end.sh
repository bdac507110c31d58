#!/usr/bin/env bash
# Benchmark: a year end into a real spooler that keeps its stock job limit
# (CUPS's MaxJobs, 500). A private spooler (scripts/capture-spooler.sh) gets
# N PAYG records on its queue, which is stopped when the run starts and
# started STOPPED seconds later, its backend then taking DELAY seconds a job:
# the run must wait at the limit and go on. Prints the run's time, its exit
# status and closing line, the most of its jobs the queue held, whether the
# progress line said it was waiting, and how many jobs the backend received.
#
#   bench/cups-year-end.sh [N [STOPPED [DELAY]]]     defaults 4000 30 0.02
#
# Run as root (cupsd runs its backend as lp). QUILLMARK=path runs another
# build of the program.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${QUILLMARK:-$PWD/build/quillmark/quillmark}
[ -x "$program" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
records=${1:-4000}
stopped=${2:-30}
delay=${3:-0.02}

source bench/export-generators.sh

work=$(mktemp -d)
spooler=$work/spooler
scripts/capture-spooler.sh start "$spooler" >/dev/null
cupsd=$(cat "$spooler/cupsd.pid.bg")
# cupsd writes its state as it goes down: the folder goes after it.
trap 'scripts/capture-spooler.sh stop "$spooler"
      while kill -0 "$cupsd" 2>/dev/null; do sleep 0.1; done
      rm -rf "$work"' EXIT
export CUPS_SERVER=$spooler/cups.sock
cupsdisable -r "toner low" Capture
generate_payg "$records" > "$work/payroll.txt"

# The progress line shows on a terminal only: the run gets one of its own.
start=$(date +%s.%N)
(cd "$work" && script -qefc "'$program' --printer Capture payroll.txt; echo \"exit \$?\"" \
  "$work/terminal" >/dev/null) &
run=$!

most=0
enabled=false
while kill -0 "$run" 2>/dev/null; do
  queued=$(lpstat -o | wc -l)
  [ "$queued" -gt "$most" ] && most=$queued
  if ! $enabled && [ "$(echo "$(date +%s.%N) - $start >= $stopped" | bc)" = 1 ]; then
    echo "$delay" > "$spooler/delay"
    cupsenable Capture
    enabled=true
  fi
  sleep 0.5
done
wait "$run" || true
seconds=$(echo "$(date +%s.%N) - $start" | bc)
# A run that never reached the limit ended before the queue was started.
$enabled || { echo "$delay" > "$spooler/delay"; cupsenable Capture; }

# The backend's last jobs may still be printing.
while [ -n "$(lpstat -o)" ]; do sleep 0.5; done
received=$(find "$spooler/jobs" -name 'job-*.pdf' | wc -l)
terminal=$(tr '\r' '\n' < "$work/terminal")

echo "records:        $records (queue stopped for ${stopped} s, then ${delay} s a job)"
printf 'run:            %.1f s, %s\n' "$seconds" "$(grep -o 'exit [0-9]*' <<< "$terminal" | tail -1)"
echo "closing line:   $(grep -m1 -o 'Sent .*' <<< "$terminal" || echo none)"
echo "most queued:    $most jobs"
echo "said waiting:   $(grep -m1 -o 'waiting for Capture to take more jobs ([^)]*)' <<< "$terminal" \
  || echo no)"
echo "backend got:    $received jobs"
[ "$received" -eq "$records" ]
