#!/usr/bin/env bash
# Builds quillmark and its Debian package into dist/:
#   ./scripts/package.sh
#   sudo apt-get install ./dist/quillmark_*_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --target quillmark
mkdir -p dist
(cd build && cpack -G DEB -B "$PWD/../dist" >/dev/null)
rm -rf dist/_CPack_Packages
ls dist/quillmark_*_amd64.deb
