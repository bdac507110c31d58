#!/usr/bin/env bash
# Builds quillmark, its tests and the common tests with ASan and UBSan into
# build-asan/ and runs both suites there; any report fails the run (exit
# status not 0). Leak reports are off: Qt and fontconfig keep caches for
# the life of the process, which LeakSanitizer would count.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan ${JOBS:+-j"$JOBS"} --target quillmark quillmark_tests common_tests
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
build-asan/common/common_tests
# The window tests run in a second run of the binary on an X server of
# their own, as in the ordinary suite. A test that bounds the program's
# memory is left to that suite: the sanitizers' own bookkeeping is what it
# would measure here.
QT_QPA_PLATFORM=offscreen build-asan/quillmark/quillmark_tests \
  --gtest_filter='-QtWindowOnXvfb.*:ProgramTest.SingleFileOfManyRecordsTakesNoMoreMemoryThanAFew'
