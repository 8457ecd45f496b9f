#!/usr/bin/env bash
# Speed at every size, each row beside its peer, one core each side (taskset), medians of
# interleaved runs, ratios ours / peer (below 1 = faster), with the load average before and after:
#   1. a 6000 x 4000 JPEG to a 3840 x 2160 JPEG, look 0: vipsthumbnail, time and peak memory;
#   2. a 6000 x 4000 deflate TIFF to 640 x 480: vipsthumbnail;
#   3. PNG output at 800 x 600 (from a 1000 x 750 JPEG): vipsthumbnail writing PNG;
#   4. a 64 x 43 JPEG to 640 x 480, start-up included: vipsthumbnail;
#   5. the 6000 x 4000 JPEG to 640 x 480: the decode floor, djpeg -scale 1/8, also less the
#      tiny file's whole run (start-up and a trivial picture, both processes);
#   6. a 12 MP HEIC to 640 x 480: heif-convert writing Y4M, and the decoding alone (in this
#      process and in the helper vellora-decoder, bench_decoder of a VELLORA_BENCH=ON build);
#      the same picture stored as phones store it, a grid of 512 x 512 tiles turned a quarter;
#   7. the threads a default run starts under a two-core affinity mask, for a folder of 8 photos.
# Usage: bench/sizes.sh [BUILD_DIR] [REPETITIONS] [CORE]   (default build/release, 7, the last core)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
reps=${2:-7}
core=${3:-$(($(nproc) - 1))}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (cmake --build $build)"; exit 1; }
for tool in vips vipsthumbnail djpeg heif-enc heif-convert taskset /usr/bin/convert /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/common.sh

photo=tests/data/photo/iphone_hdr_NO.jpg
vips resize "$photo" "$work/p24.v" 1.8383 --vscale 1.634
vips copy "$work/p24.v" "$work/photo24.jpg[Q=92]"
vips copy "$work/p24.v" "$work/photo24.tif[compression=deflate]"
rm -f "$work/p24.v"
vips thumbnail "$photo" "$work/mid.jpg[Q=92]" 1000
vips thumbnail "$photo" "$work/tiny.jpg[Q=92]" 64
/usr/bin/convert "$photo" -resize '4032x3024!' -quality 92 "$work/photo12.jpg"
heif-enc -q 80 "$work/photo12.jpg" -o "$work/photo12.heic" >/dev/null
python3 tools/make_heic_grid.py "$work/photo12.jpg" 8 6 512 512 "$work/grid12.heic" irot=1
mkdir -p "$work/folder"
for i in 1 2 3 4 5 6 7 8; do cp "$work/photo24.jpg" "$work/folder/p$i.jpg"; done

one=(taskset -c "$core")
ours1=("${one[@]}" env OMP_NUM_THREADS=1 "$batch" --no-settings -q -j 1 --overwrite -o "$work/out")

# row NAME TARGET -- OUR COMMAND... -- PEER COMMAND...: interleaved medians of both, the ratio.
row() {
  local name=$1 target=$2 ours=() peer=() s m
  shift 3
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  : > "$work/a.s"; : > "$work/a.m"; : > "$work/b.s"; : > "$work/b.m"
  for _ in $(seq "$reps"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    read -r s m < <(run "${ours[@]}"); echo "$s" >> "$work/a.s"; echo "$m" >> "$work/a.m"
    rm -rf "$work/out"; mkdir -p "$work/out"
    read -r s m < <(run "${peer[@]}"); echo "$s" >> "$work/b.s"; echo "$m" >> "$work/b.m"
  done
  local as am bs bm
  as=$(median < "$work/a.s"); am=$(median < "$work/a.m"); bs=$(median < "$work/b.s"); bm=$(median < "$work/b.m")
  last_peer=$bs
  printf '%-34s ours %7.3f s %5d MiB   peer %7.3f s %5d MiB   time %5s  memory %5s  (target %s)\n' \
    "$name" "$as" "$am" "$bs" "$bm" "$(ratio "$as" "$bs")" "$(ratio "$am" "$bm")" "$target"
  last_ours=$as
  last_peer=$bs
}

vips1=("${one[@]}" env VIPS_CONCURRENCY=1 vipsthumbnail)
echo "$(nproc) cores, measured on core $core, $reps interleaved runs, load average at start: $(load)"
row "24 MP JPEG -> 3840x2160, look 0" "time < 0.8, memory < 1.2" \
  -- "${ours1[@]}" --size 3840x2160 --format jpg "$work/photo24.jpg" \
  -- "${vips1[@]}" "$work/photo24.jpg" --size 3840x2160 -o "$work/out/%s.jpg"
row "24 MP deflate TIFF -> 640x480" "time < 0.8" \
  -- "${ours1[@]}" --size 640x480 --format jpg "$work/photo24.tif" \
  -- "${vips1[@]}" "$work/photo24.tif" --size 640x480 -o "$work/out/%s.jpg"
row "1000x750 JPEG -> 800x600 PNG" "time < 0.8" \
  -- "${ours1[@]}" --size 800x600 --format png "$work/mid.jpg" \
  -- "${vips1[@]}" "$work/mid.jpg" --size 800x600 -o "$work/out/%s.png"
row "64x43 JPEG, start-up included" "time < 0.35" \
  -- "${ours1[@]}" --size 640x480 --format jpg "$work/tiny.jpg" \
  -- "${vips1[@]}" "$work/tiny.jpg" --size 640x480 -o "$work/out/%s.jpg"
startup=$last_ours
row "24 MP JPEG -> 640x480 vs djpeg 1/8" "time < 1.3 (next 1.15)" \
  -- "${ours1[@]}" --size 640x480 --format jpg "$work/photo24.jpg" \
  -- "${one[@]}" djpeg -scale 1/8 -outfile "$work/out/floor.ppm" "$work/photo24.jpg"
# The same without the start-up: the tiny file's whole run taken off ours.
rest=$(echo "$last_ours - $startup" | bc -l)
printf '%-34s ours %7.3f s            peer %7.3f s            time %5s\n' \
  "  the same less the tiny file's run" "$rest" "$last_peer" "$(ratio "$rest" "$last_peer")"
row "12 MP HEIC -> 640x480" "time < 0.9" \
  -- "${ours1[@]}" --size 640x480 --format jpg "$work/photo12.heic" \
  -- "${one[@]}" heif-convert "$work/photo12.heic" "$work/out/photo.y4m"
heic_peer=$last_peer
row "12 MP HEIC grid, turned -> 640x480" "time < 0.9" \
  -- "${ours1[@]}" --size 640x480 --format jpg "$work/grid12.heic" \
  -- "${one[@]}" heif-convert "$work/grid12.heic" "$work/out/grid.y4m"
decoder_bench="$build/bench/bench_decoder"
if [ -x "$decoder_bench" ]; then
  csv=$("${one[@]}" env OMP_NUM_THREADS=1 VELLORA_BENCH_HEIC="$work/photo12.heic" "$decoder_bench" \
    --benchmark_filter=Heic --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null)
  here=$(echo "$csv" | grep '"BM_HeicHere/real_time_median"' | cut -d, -f3)
  apart=$(echo "$csv" | grep '"BM_HeicApart/real_time_median"' | cut -d, -f3)
  here_s=$(echo "scale=3; $here / 1000" | bc -l); apart_s=$(echo "scale=3; $apart / 1000" | bc -l)
  printf '%-34s here %6.3f s  in vellora-decoder %6.3f s   heif-convert (whole) %7.3f s   time %5s / %5s\n' \
    "12 MP HEIC, the decoding alone" "$here_s" "$apart_s" "$heic_peer" "$(ratio "$here_s" "$heic_peer")" \
    "$(ratio "$apart_s" "$heic_peer")"
else
  echo "12 MP HEIC, the decoding alone: build with -DVELLORA_BENCH=ON for bench_decoder"
fi

# The most threads alive at once during a default run (no -j) on two cores.
rm -rf "$work/out"; mkdir -p "$work/out"
taskset -c 0,1 "$batch" --no-settings -q -o "$work/out" "$work/folder" &
pid=$!
most=0
while kill -0 "$pid" 2>/dev/null; do
  threads=$(awk '/^Threads/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  [ "${threads:-0}" -gt "$most" ] && most=$threads
  sleep 0.01
done
wait "$pid"
echo "default run of 8 photos under a two-core mask: at most $most threads (target: a few)"
echo "load average at the end: $(load)"
