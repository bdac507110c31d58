#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/: every
# target, or only those named (build.sh --target quillmark).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build "$@"
