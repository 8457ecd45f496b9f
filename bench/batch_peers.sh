#!/usr/bin/env bash
# Times converting a folder of 24 photos of 6000 x 4000 to 640 x 480 JPEGs with vellora-batch,
# ImageMagick (mogrify with a size hint) and vipsthumbnail, at one thread per photo and for the
# whole folder with every core, and reports photos per second and peak memory.
# Usage: bench/batch_peers.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh bench
build=${1:-build/release}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (./run.sh or cmake --build $build)"; exit 1; }
for tool in mogrify vipsthumbnail /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=tests/data/photo

# 24 camera-sized photos made from the bundled test photos.
mkdir -p "$work/in"
sources=("$photos"/iphone_hdr_NO.jpg "$photos"/Landscape_6.jpg "$photos"/exif-72dpi-int.jpg "$photos"/junk_jpeg_header.jpg)
for i in $(seq 0 23); do
  src=${sources[$((i % ${#sources[@]}))]}
  convert "$src" -resize '6000x4000!' -quality 92 "$work/in/photo_$(printf %02d "$i").jpg"
done

# seconds and peak kilobytes of one command, best of three
measure() {
  local best=999999 peak=0
  for _ in 1 2 3; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    local start end secs
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/peak" -f '%M' "$@" >/dev/null 2>"$work/stderr" || {
      echo "failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
    end=$(date +%s.%N)
    [ "$(find "$work/out" -name '*.jpg' | wc -l)" -eq 24 ] || { echo "not 24 outputs: $*" >&2; exit 1; }
    secs=$(echo "$end - $start" | bc -l)
    if (( $(echo "$secs < $best" | bc -l) )); then best=$secs; fi
    peak=$(tail -1 "$work/peak")
  done
  echo "$best $peak"
}

report() {
  local name=$1 secs=$2 kb=$3
  printf '%-44s %8.2f s %8.2f photos/s %8d MB peak\n' "$name" "$secs" "$(echo "24 / $secs" | bc -l)" $((kb / 1024))
}

echo "24 photos of 6000 x 4000 to 640 x 480 JPEG, $cores cores"
for jobs in 1 "$cores"; do
  echo "--- $jobs thread(s) ---"
  read -r s kb < <(measure env OMP_NUM_THREADS=1 "$batch" --no-settings -q -j "$jobs" --look 0 --size 640x480 --format jpg -o "$work/out" "$work/in")
  report "vellora-batch look 0" "$s" "$kb"
  read -r s kb < <(measure bash -c "find '$work/in' -name '*.jpg' | sort | MAGICK_THREAD_LIMIT=1 xargs -P $jobs -n 1 mogrify -path '$work/out' -define jpeg:size=1280x960 -resize 640x480")
  report "ImageMagick mogrify -define jpeg:size" "$s" "$kb"
  read -r s kb < <(measure bash -c "find '$work/in' -name '*.jpg' | sort | VIPS_CONCURRENCY=1 xargs -P $jobs -n 1 vipsthumbnail --size 640x480 -o '$work/out/%s.jpg'")
  report "vipsthumbnail --size 640x480" "$s" "$kb"
  read -r s kb < <(measure env OMP_NUM_THREADS=1 "$batch" --no-settings -q -j "$jobs" --look 2 --size 640x480 --format jpg -o "$work/out" "$work/in")
  report "vellora-batch look 2 (oil)" "$s" "$kb"
done
