#!/usr/bin/env bash
# Installs the Debian packages the programs need. Safe to run again: packages
# already present are left alone.
#
#   install-deps.sh            what building, testing and running need
#   install-deps.sh --runtime  only what running quillmark and setup needs
#   ... --print                prints the list instead of installing it
set -euo pipefail

# Running: what the programs load (quillmark's package depends on the same),
# and the fonts they find by name. setup itself needs none of it, only the C
# and C++ runtimes: the Qt libraries are for quillmark and for setup's window
# module, which a server without them does without.
runtime=(
  libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6svg6 libcups2
  libfontconfig1 libdeflate0
  # faces, shaping, subsets, text direction, the colour profile, Unicode text
  libharfbuzz0b libharfbuzz-subset0 libfribidi0 liblcms2-2 libglib2.0-0
  # Times New Roman's widths, and Chinese, Japanese and Korean with
  # TrueType outlines for the PDF writer to embed
  fonts-liberation2 fontconfig fonts-wqy-zenhei
  # asking whether an X display answers before Qt would abort on it: the
  # display check loads libX11 at run time, so nothing links it
  libx11-6
)

build=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev hyperfine time
  # a mount namespace without /proc for setup's test of that (unshare)
  util-linux
  # SHA-256 for setup's manifest check, linked statically (libcrypto.a)
  libssl-dev
  # extended attributes and ACLs on the recovery tests' files, and looking at them
  acl attr
  # a file capability on a replaced file in setup's tests (setcap)
  libcap2-bin
  # running the shipped installer as the fake service account (setpriv)
  util-linux
  # printer surface, fonts, printers, windows
  qt6-base-dev qt6-svg-dev libgl-dev libcups2-dev
  # the PDF writer: fallback faces from fontconfig, faces, shaping and
  # subsets from HarfBuzz, text direction from fribidi, the colour profile
  # from Little CMS, compression, and glib for Unicode text and digests
  libfontconfig-dev libdeflate-dev libharfbuzz-dev libfribidi-dev liblcms2-dev libglib2.0-dev
  # a face with CFF outlines for the tests
  fonts-cantarell
  # looking at real output
  poppler-utils qpdf liblcms2-utils xvfb xauth x11-utils imagemagick xdotool
  # a second PDF reader, the one CUPS's filters print with
  ghostscript
  # the fuzz target (fuzz/build.sh): clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  # the window front end on a Wayland-only desktop
  qt6-wayland
  # a private print spooler for the end-to-end print test; the sample PostScript
  # driver's PPD made with ppdc, for a queue with real filters
  cups cups-client cups-bsd cups-filters cups-ppdc
  # a driverless printer for the margin test (ippeveprinter), which wants a
  # DNS-SD daemon on a message bus to start at all
  cups-ipp-utils avahi-daemon dbus-daemon
  # a free port for it
  iproute2
  # the year-end benchmark: a terminal for its progress line, its sums
  bsdutils bc
  # manual pages, the Debian package and its checks
  scdoc dpkg-dev file lintian desktop-file-utils man-db
  # the export file's type as a desktop sees it: the type database, and
  # xdg-mime asking through gio as a GNOME desktop does
  shared-mime-info xdg-utils libglib2.0-bin
  # stripping the installer that goes into an update package
  binutils
)

packages=("${runtime[@]}")
runtime_only=false
print=false
for arg in "$@"; do
  case "$arg" in
    --runtime) runtime_only=true ;;
    --print) print=true ;;
    *) echo "usage: install-deps.sh [--runtime] [--print]" >&2; exit 2 ;;
  esac
done
$runtime_only || packages+=("${build[@]}")
if $print; then
  echo "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
else
  sudo=""
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
