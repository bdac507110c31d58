#!/usr/bin/env bash
# Builds the Debian package of quillmark from a built tree and checks what a
# user of it gets: the files where Debian puts them, a stripped program,
# compressed manual page and changelog, the export's own file type,
# dependencies that agree with the runtime list of scripts/install-deps.sh,
# a valid desktop entry, and no error from lintian.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$work"/quillmark_*_amd64.deb)

# Where everything lands.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' > "$work/contents"
for path in /usr/bin/quillmark /usr/share/man/man1/quillmark.1.gz \
            /usr/share/applications/quillmark.desktop \
            /usr/share/mime/packages/quillmark.xml \
            /usr/share/icons/hicolor/scalable/apps/quillmark.svg \
            /usr/share/doc/quillmark/copyright /usr/share/doc/quillmark/changelog.gz; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package"
done
# setup is a component of its own and never in quillmark's package.
grep -q 'setup' "$work/contents" && fail "setup's files are in quillmark's package"

dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/bin/quillmark" | grep -q ', stripped' || fail "the program is not stripped"
gzip -t "$work/root/usr/share/man/man1/quillmark.1.gz" || fail "the manual page is not gzip"
zcat "$work/root/usr/share/man/man1/quillmark.1.gz" | grep -q '^\.TH "*quillmark"* "*1"*' \
  || fail "the manual page has no troff title"
zcat "$work/root/usr/share/doc/quillmark/changelog.gz" | head -1 | grep -q '^quillmark (' \
  || fail "the changelog is not a Debian changelog"
desktop-file-validate "$work/root/usr/share/applications/quillmark.desktop" \
  || fail "the desktop entry does not validate"
# The desktop entry opens the export's own type, the one the package
# declares, and never claims every text file.
mime_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' \
  "$work/root/usr/share/mime/packages/quillmark.xml")
grep -qx "MimeType=$mime_type;" "$work/root/usr/share/applications/quillmark.desktop" \
  || fail "the desktop entry does not open $mime_type alone"

# The package's dependencies and the runtime list name the same packages
# (the C and C++ runtimes aside, which every Debian system has).
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*//; s/ //g' \
  | grep -vxE 'libc6|libgcc-s1|libstdc\+\+6' | sort -u)
runtime=$("$source/scripts/install-deps.sh" --runtime --print | tr ' ' '\n' | sort -u)
missing=$(comm -23 <(echo "$depends") <(echo "$runtime"))
[ -z "$missing" ] || fail "the package needs what --runtime does not install: $missing"

lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }
grep -E '^E:' "$work/lintian.log" && fail "lintian reports errors"

[ "$failures" -eq 0 ] && echo "package ok: $(basename "$deb")"
exit "$failures"
