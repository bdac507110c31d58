#!/usr/bin/env bash
# Installs every Debian package that building, testing and running both
# programs needs. Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev hyperfine time
  # printer surface, fonts, printers, windows
  qt6-base-dev libgl-dev fonts-liberation2 fontconfig libcups2-dev
  # the PDF writer: fallback faces from fontconfig, Chinese, Japanese and
  # Korean with TrueType outlines to embed, and compression
  libfontconfig-dev fonts-wqy-zenhei libdeflate-dev
  # asking whether an X display answers before Qt would abort on it: the
  # display check loads libX11 at run time, so nothing links it
  libx11-6
  # looking at real output
  poppler-utils qpdf liblcms2-utils xvfb xauth x11-utils imagemagick xdotool
  # the window front end on a Wayland-only desktop
  qt6-wayland
  # a private print spooler for the end-to-end print test
  cups cups-client cups-bsd cups-filters
)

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
