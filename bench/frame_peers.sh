#!/usr/bin/env bash
# Whole-process timings of one 24-megapixel photo saved for today's large frames, beside
# vipsthumbnail, and the fine detail of the results:
#   - oil look at 1920 x 1080 with every core: seconds and peak memory
#   - look 0 at 1920 x 1080 against vipsthumbnail --size 1920x1080 (the same real downscale)
#   - oil look at 3840 x 2160
#   - high-frequency energy (mean absolute Laplacian of the grey picture) of vellora's 1920 x 1080
#     look 0 beside vipsthumbnail's output and beside the 800-pixel copy stretched to 1920 (what
#     the program wrote for such frames before they got their own resolution)
# Each timing is the best of five runs. Usage: bench/frame_peers.sh [BUILD_DIR] [PHOTO]
# (default build/release and a 6000 x 4000 JPEG made from a corpus photo).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh bench
build=${1:-build/release}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (./run.sh or cmake --build $build)"; exit 1; }
for tool in convert vipsthumbnail /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=${2:-}
if [ -z "$photo" ]; then
  photo="$work/photo_24mp.jpg"
  convert tests/data/photo/iphone_hdr_NO.jpg -resize '6000x4000!' -quality 92 "$photo"
fi
mkdir -p "$work/out"

# best seconds and the peak kilobytes of that run, over five runs of a command
measure() {
  local best=999999 peak=0
  for _ in 1 2 3 4 5; do
    local start end secs
    start=$(date +%s.%N)
    /usr/bin/time -o "$work/peak" -f '%M' "$@" >/dev/null 2>"$work/stderr" || {
      echo "failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
    end=$(date +%s.%N)
    secs=$(echo "$end - $start" | bc -l)
    if (( $(echo "$secs < $best" | bc -l) )); then best=$secs; peak=$(tail -1 "$work/peak"); fi
  done
  echo "$best $peak"
}

vellora=("$batch" --no-settings -q --overwrite --format jpg -o "$work/out")
base=$(basename "${photo%.*}")

echo "$(identify -format '%w x %h' "$photo") JPEG, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
read -r oil oilkb < <(measure "${vellora[@]}" --look 2 --clip --size 1920x1080 "$photo")
printf '%-46s %6.3f s %5d MiB   (bound 0.5 s, 250 MiB)\n' "vellora-batch oil 1920x1080" "$oil" $((oilkb / 1024))
read -r zero zerokb < <(measure "${vellora[@]}" --look 0 --fit --size 1920x1080 "$photo")
read -r vips vipskb < <(measure vipsthumbnail --size 1920x1080 -o "$work/out/vips_%s.jpg" "$photo")
printf '%-46s %6.3f s %5d MiB\n' "vellora-batch look 0 1920x1080 (fit)" "$zero" $((zerokb / 1024))
printf '%-46s %6.3f s %5d MiB\n' "vipsthumbnail --size 1920x1080" "$vips" $((vipskb / 1024))
printf '%-46s %6.2f x     (bound 0.8)\n' "look 0 against vipsthumbnail" "$(echo "$zero / $vips" | bc -l)"
read -r big bigkb < <(measure "${vellora[@]}" --look 2 --clip --size 3840x2160 "$photo")
printf '%-46s %6.3f s %5d MiB   (bound 2 s)\n' "vellora-batch oil 3840x2160" "$big" $((bigkb / 1024))

# Fine detail: both real downscales and the old stretch, compared on the same 1620 x 1080 area.
"${vellora[@]}" --look 0 --fit --size 1920x1080 "$photo" 2>/dev/null
convert "$work/out/$base.jpg" -gravity center -crop 1620x1080+0+0 +repage "$work/vellora.png"
vipsthumbnail --size 1920x1080 -o "$work/vips.png" "$photo"
"${vellora[@]}" --look 0 --fit --size 1024x768 "$photo" 2>/dev/null
convert "$work/out/$base.jpg" -gravity center -crop 1152x768+0+0 +repage -resize '1620x1080!' "$work/stretched.png"
energy() {
  convert "$1" -colorspace gray -define convolve:scale='!' -morphology Convolve Laplacian:0 \
    -evaluate abs 0 -format '%[fx:mean*255]' info:
}
printf '%-46s %6.2f\n' "detail energy, vellora look 0 1920x1080" "$(energy "$work/vellora.png")"
printf '%-46s %6.2f\n' "detail energy, vipsthumbnail 1920x1080" "$(energy "$work/vips.png")"
printf '%-46s %6.2f\n' "detail energy, 800 copy stretched to 1920" "$(energy "$work/stretched.png")"
