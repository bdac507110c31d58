#!/usr/bin/env bash
# The core of quillmark (reading, documents, jobs, fonts, PDF files) uses no
# Qt: fails, naming the lines, when a source in a core folder includes a Qt
# header or names a Qt type. Qt stays in ui/ and the printer list.
set -euo pipefail
cd "$(dirname "$0")"
found=$(grep -rnE --include='*.h' --include='*.cc' \
  '#include *<Q|\bQ(String|ByteArray|Char|Font|RawFont|List|Vector|Cryptographic|Json|Xml|File|Point|Rect)[A-Za-z]*\b|\bqsizetype\b' \
  reader forms job fonts pdf || true)
if [ -n "$found" ]; then
  echo "Qt in the core:" >&2
  echo "$found" >&2
  exit 1
fi
