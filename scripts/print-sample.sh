#!/usr/bin/env bash
# Installs what is missing, builds, and prints the bundled sample export as
# PDF files in ./out/, answering the printer dialog with entry 1, the PDF
# printer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
mkdir -p out
cd out
echo 1 | ../build/quillmark/quillmark ../examples/payroll-export.txt
