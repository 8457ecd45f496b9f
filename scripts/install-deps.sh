#!/usr/bin/env bash
# Installs the Debian 12 packages of one role; each role includes the ones before it:
#   run    (default) building the two programs and running them; used by ./run.sh
#   test   the test suite, the desktop-file and AppStream checks; used by ./test.sh
#   bench  the benchmarks beside their peers, and fuzzing; used by bench/ and tools/ scripts
# Usage: scripts/install-deps.sh [run|test|bench] [--list]
# --list prints the packages of the role and stops. Nothing is installed when all are present.
# Installing needs root, or sudo; without either the script names what to install and stops.
set -euo pipefail

role=run
list=false
for arg in "$@"; do
  case $arg in
    run | test | bench) role=$arg ;;
    --list) list=true ;;
    -h | --help)
      sed -n '2,8s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    *)
      echo "install-deps: unknown argument '$arg' (use run, test or bench)" >&2
      exit 2
      ;;
  esac
done

# The compiler, CMake and dpkg-shlibdeps (for the .deb, through build-essential's dpkg-dev), Qt 6
# with its X11 platform plugin, the TIFF/WebP image plugins and the translation tools that build
# the catalogues (lupdate, lrelease and their CMake functions), Little CMS, the JPEG, PNG, TIFF
# and WebP libraries the streaming decoders use, libheif with its HEVC and AV1 decoders, FFmpeg's
# faster HEVC decoder (its headers; the library is loaded when a HEIC picture is decoded), libjxl, exiv2 for
# the metadata kept in saved files, the error sound, Qt's own Japanese texts, the Japanese
# fonts the program draws its texts with, and OpenCV with the face cascades of opencv-data for
# the subject-aware crop.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-tools-dev qt6-l10n-tools
  liblcms2-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libwebp-dev libcanberra-dev zlib1g-dev
  libheif-dev libde265-0 libdav1d6 libaom3 libavcodec-dev libjxl-dev libexiv2-dev libgif-dev libhwy-dev libicu-dev
  fonts-ipafont fonts-noto-cjk qt6-translations-l10n
  libopencv-dev opencv-data
)
# GoogleTest; Xvfb, xdotool, ImageMagick and openbox for the end-to-end run; transicc, which the
# colour tests compare against (their ICC profiles travel in tests/data); the validators of the
# desktop entry and metainfo; heif-convert and exiftool, which the HEIF and metadata tests compare
# against; lintian, which checks the Debian package.
test_packages=(
  libgtest-dev
  xvfb xdotool imagemagick openbox
  liblcms2-utils
  desktop-file-utils appstream lintian
  libheif-examples libimage-exiftool-perl
)
# Google Benchmark, OpenCV (with the contrib modules) and libvips as peers, GNU time and bc for
# bench/batch_peers.sh, clang with its sanitizer runtimes for the fuzz build
# (tools/run_fuzz.sh), and OpenCV's Python module with NumPy and G'MIC for the contact sheets
# of bench/contact_sheet.py.
bench_packages=(
  libbenchmark-dev libopencv-dev libopencv-contrib-dev libvips-tools
  time bc
  python3-opencv python3-numpy gmic
  clang libclang-rt-14-dev
  nodejs libcairo2-dev libpango1.0-dev libpixman-1-dev librsvg2-dev
)
# bench/panel_peers.sh runs the npm e-paper converter (its canvas module builds against Cairo and
# Pango); a Node.js that brings its own npm needs no npm package.
command -v npm >/dev/null 2>&1 || bench_packages+=(npm)

packages=("${run_packages[@]}")
case $role in
  test) packages+=("${test_packages[@]}") ;;
  bench) packages+=("${test_packages[@]}" "${bench_packages[@]}") ;;
esac

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages for '$role' present"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    {
      echo "install-deps: these Debian packages are missing for '$role':"
      echo "  ${missing[*]}"
      echo "install-deps: run this script as root, or install them as root with:"
      echo "  apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  SUDO=(sudo)
fi
echo "install-deps: installing for '$role': ${missing[*]}"
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
