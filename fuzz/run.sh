#!/usr/bin/env bash
# Runs the fuzz target for SECONDS (default 1200, twenty minutes) from the
# seed corpus: the bundled sample export and fuzz/seeds/. It goes on after
# a failing input (each one tried runs in a child process), so that one
# fault does not hide the next. New inputs go to build-fuzz/corpus/,
# failing ones to build-fuzz/crash-* (those of an earlier run are moved to
# build-fuzz/earlier/ first), the log to build-fuzz/fuzz.log. Exits
# non-zero when an input failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-1200}"
mkdir -p build-fuzz/corpus build-fuzz/earlier
cp -n examples/*.txt fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
for earlier in build-fuzz/crash-* build-fuzz/timeout-* build-fuzz/oom-*; do
  [ -e "$earlier" ] && mv "$earlier" build-fuzz/earlier/
done
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=64:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
set +e
build-fuzz/fuzz/export_to_pdf_fuzzer -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
  -ignore_ooms=1 -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
  -artifact_prefix=build-fuzz/ -dict=fuzz/export.dict build-fuzz/corpus >build-fuzz/fuzz.log 2>&1
status=$?
set -e
# The last progress line holds the totals (inputs run, coverage, failures).
grep -E '^#[0-9]+: cov' build-fuzz/fuzz.log | tail -1
grep -E '^(INFO: fuzzed for|SUMMARY)' build-fuzz/fuzz.log | sort | uniq -c
failed=$(find build-fuzz -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'timeout-*' \
  -o -maxdepth 1 -name 'oom-*' | wc -l)
echo "fuzz target: exit status $status, $failed failing inputs in build-fuzz/"
[ "$status" -eq 0 ] && [ "$failed" -eq 0 ]
