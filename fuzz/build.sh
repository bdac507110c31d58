#!/usr/bin/env bash
# Builds the fuzz target into build-fuzz/ with clang, libFuzzer, ASan and
# UBSan (every library it links is built so too). Not part of CI's build.
#   fuzz/build.sh && fuzz/run.sh 1200
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DQUILLMARK_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"${JOBS:-2}" --target export_to_pdf_fuzzer
