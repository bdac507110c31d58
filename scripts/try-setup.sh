#!/usr/bin/env bash
# Tries setup on copies of the bundled update package and installation, in a
# fresh temporary folder, and lists the installation afterwards. The boxes
# are answered on this terminal, or from stdin: printf 'ok\n' | scripts/try-setup.sh
# The temporary folder is removed at the end; --keep keeps it and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=false
[ "${1:-}" = --keep ] && keep=true
[ -x build/setup/setup ] && [ -f build/setup/setup-qt.so ] || ./scripts/build.sh --target setup

work=$(mktemp -d "${TMPDIR:-/tmp}/try-setup.XXXXXX")
if $keep; then
  trap 'echo "The copies are kept in $work."' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cp -r examples/update-package "$work/update-package"
cp -r examples/installation "$work/installation"
cp build/setup/setup "$work/update-package/setup"
# Its windows, where a display answers.
install -m 0755 build/setup/setup-qt.so "$work/update-package/setup-qt.so"
# The installation's corvale.ini names the installation itself, as it does on
# the server it comes from.
sed -i "s|^EP=.*|EP=$work/installation\r|" "$work/installation/corvale.ini"
# Installed files are often read-only; the update makes them writable.
chmod a-w "$work/installation/Bin/Payroll.exe"

status=0
KXWINIPATH="$work/installation" "$work/update-package/setup" || status=$?

echo "setup ended with exit status $status. The installation, $work/installation:"
(cd "$work/installation" && find . -type f | sort | while read -r file; do
  printf '  %-22s %s\n' "${file#./}" "$(head -n 1 "$file" | tr -d '\r')"
done)
exit "$status"
