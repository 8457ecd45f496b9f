#!/usr/bin/env bash
# Installs the Debian packages Vellora needs to build, run, test and benchmark.
# Idempotent: apt-get runs only when a package is missing. Runs as root, or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins
  liblcms2-dev liblcms2-utils libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libcanberra-dev zlib1g-dev
  libheif-dev libde265-0 libdav1d6 libaom3 libexiv2-dev
  fonts-ipafont fonts-noto-cjk
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils imagemagick libheif-examples libimage-exiftool-perl
  libopencv-dev libopencv-contrib-dev libvips-tools
  clang libclang-rt-14-dev libomp-dev
  icc-profiles-free colord-data
  time hyperfine bc
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
