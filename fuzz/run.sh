#!/usr/bin/env bash
# Runs the fuzz target for SECONDS (default 1200, twenty minutes) from the
# seed corpus: the bundled sample export and fuzz/seeds/. New inputs go to
# build-fuzz/corpus/, a failing one to build-fuzz/crash-*; the log is
# build-fuzz/fuzz.log. Exits non-zero when the target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-1200}"
mkdir -p build-fuzz/corpus
cp -n examples/*.txt fuzz/seeds/* build-fuzz/corpus/ 2>/dev/null || true
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:quarantine_size_mb=64:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
build-fuzz/fuzz/export_to_pdf_fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=30 \
  -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ -dict=fuzz/export.dict \
  build-fuzz/corpus 2>&1 | tee build-fuzz/fuzz.log | grep -E '^(#[0-9]+.*(pulse|DONE)|==|SUMMARY|Done)' || true
exit "${PIPESTATUS[0]}"
