#!/usr/bin/env bash
# Installs what is missing, builds, and prints the bundled sample export as
# PDF files in ./out/, answering the printer dialog with entry 1, the PDF
# printer. The terminal dialog is used even on a desktop, so that the answer
# on stdin reaches it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh --target quillmark
mkdir -p out
cd out
echo 1 | QT_QPA_PLATFORM=offscreen ../build/quillmark/quillmark ../examples/payroll-export.txt
