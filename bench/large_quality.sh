#!/usr/bin/env bash
# How close the large-frame road stays to good resamplers: the 24 MP JPEG of bench/sizes.sh
# fitted to 3840 x 2560 (frame 0, fit, PNG, so that the working copy is the file), its PSNR
# against ImageMagick's Lanczos resize and vips' resize of the same decode. Higher is closer.
# Usage: bench/large_quality.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (cmake --build $build)"; exit 1; }
for tool in vips /usr/bin/convert /usr/bin/compare; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

photo=tests/data/photo/iphone_hdr_NO.jpg
vips resize "$photo" "$work/p24.v" 1.8383 --vscale 1.634
vips copy "$work/p24.v" "$work/photo24.jpg[Q=92]"
rm -f "$work/p24.v"
/usr/bin/convert "$work/photo24.jpg" -filter Lanczos -resize '3840x2560!' "$work/lanczos.png"
vips resize "$work/photo24.jpg" "$work/vips.v" 0.64
vips copy "$work/vips.v" "$work/vips.png"
mkdir -p "$work/out"
"$batch" --no-settings -q -j 1 -o "$work/out" --size 3840x2560 --fit --frame 0 --format png "$work/photo24.jpg"
psnr() { /usr/bin/compare -metric PSNR "$1" "$2" null: 2>&1 || true; }
echo "24 MP JPEG -> 3840x2560, PSNR against ImageMagick Lanczos $(psnr "$work/out/photo24.png" "$work/lanczos.png") dB, against vips resize $(psnr "$work/out/photo24.png" "$work/vips.png") dB"
