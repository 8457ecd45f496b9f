#!/usr/bin/env bash
# Times one 12 MP HEIC (4032 x 3024, as phones write them) decoded and reduced to a 640 x 480
# JPEG by vellora-batch beside heif-convert decoding the same file (to Y4M, the cheapest output,
# and to JPEG), whole processes, best of five, with every core.
# Usage: bench/heif_peers.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (./run.sh or cmake --build $build)"; exit 1; }
for tool in heif-enc heif-convert convert bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/convert tests/data/photo/iphone_hdr_NO.jpg -resize '4032x3024!' -quality 92 "$work/photo.jpg"
heif-enc -q 80 "$work/photo.jpg" -o "$work/photo.heic" >/dev/null

best() {
  local best=999999
  for _ in 1 2 3 4 5; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    local start end secs
    start=$(date +%s.%N)
    "$@" >/dev/null 2>"$work/stderr" || { echo "failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
    end=$(date +%s.%N)
    secs=$(echo "$end - $start" | bc -l)
    if (( $(echo "$secs < $best" | bc -l) )); then best=$secs; fi
  done
  echo "$best"
}

echo "12 MP HEIC ($(stat -c %s "$work/photo.heic") bytes), $(nproc) cores, best of 5"
ours=$(best "$batch" --no-settings -q --look 0 --size 640x480 --format jpg -o "$work/out" "$work/photo.heic")
# OpenMP's idle threads spin after each parallel region; on a busy machine they take cores from
# the single-threaded HEVC decoder, so the run is also timed with them sleeping.
passive=$(best env OMP_WAIT_POLICY=passive "$batch" --no-settings -q --look 0 --size 640x480 --format jpg -o "$work/out" "$work/photo.heic")
y4m=$(best heif-convert "$work/photo.heic" "$work/out/photo.y4m")
jpg=$(best heif-convert "$work/photo.heic" "$work/out/photo.jpg")
printf '%-46s %7.3f s\n' "vellora-batch decode + reduce to 640x480 JPEG" "$ours"
printf '%-46s %7.3f s\n' "  the same with OMP_WAIT_POLICY=passive" "$passive"
printf '%-46s %7.3f s\n' "heif-convert to Y4M (decode only)" "$y4m"
printf '%-46s %7.3f s\n' "heif-convert to JPEG" "$jpg"
printf 'vellora-batch / heif-convert Y4M: %.2fx (passive %.2fx)\n' "$(echo "$ours / $y4m" | bc -l)" \
  "$(echo "$passive / $y4m" | bc -l)"
