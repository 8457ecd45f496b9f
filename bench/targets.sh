#!/usr/bin/env bash
# The speed targets side by side in one run, as ratios ours / peer (below 1 = faster), from the
# medians of interleaved runs, with the machine's load average before and after:
#   1. 6000 x 4000 JPEG, PNG, TIFF and WebP to 640 x 480 JPEG, whole process, one thread: vellora-batch
#      beside vipsthumbnail and ImageMagick (/usr/bin/convert, -define jpeg:size for JPEG), time and
#      peak memory;
#   2. the first preview of the 6000 x 4000 JPEG (load and render, the computing part), fresh process;
#   3. each look at 800 x 533 and LoadPicture with a competing load on every core, all cores
#      against one thread (bench_contended);
#   4. a folder of 24 such photos with every core: photos per second beside the peers run as one
#      process per core.
# Usage: bench/targets.sh [BUILD_DIR] [REPETITIONS]   (default build/release, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
reps=${2:-5}
batch="$build/src/vellora-batch"
for exe in "$batch" "$build/bench/bench_engine" "$build/bench/bench_contended"; do
  [ -x "$exe" ] || { echo "build $exe first (cmake --build $build)"; exit 1; }
done
for tool in vips vipsthumbnail /usr/bin/convert /usr/bin/time bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)"; exit 1; }
done
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
corpus=tests/data/photo

vips resize "$corpus/iphone_hdr_NO.jpg" "$work/p24.v" 1.8383 --vscale 1.634
vips copy "$work/p24.v" "$work/photo24.jpg[Q=92]"
vips copy "$work/p24.v" "$work/photo24.png"
vips copy "$work/p24.v" "$work/photo24.tif[compression=lzw]"
vips copy "$work/p24.v" "$work/photo24.webp[Q=90]"
rm -f "$work/p24.v"
mkdir -p "$work/folder"
for i in $(seq -w 1 24); do cp "$work/photo24.jpg" "$work/folder/photo$i.jpg"; done

. bench/common.sh

echo "$cores cores, load average at start: $(load)"
echo
echo "== 1. 6000 x 4000 to 640 x 480 JPEG, one thread, median of $reps interleaved =="
printf '%-14s %-9s %9s %9s\n' input tool seconds "peak MiB"
for input in photo24.jpg photo24.png photo24.tif photo24.webp; do
  one_thread_peers "$work/$input" "$reps"
  echo "  ratio to the faster peer: $(ratio "$ours" "$peer") (target < 0.8); peak $ours_mib MiB (target < 60)"
done

echo
echo "== 2. first preview of the 6000 x 4000 JPEG, fresh process, median of $reps =="
for threads in 1 "$cores"; do
  : > "$work/preview"
  for _ in $(seq "$reps"); do
    OMP_NUM_THREADS=$threads "$build/bench/bench_engine" --load-once "$work/photo24.jpg" 800 |
      sed -n 's/.*first preview \([0-9.]*\) ms.*/\1/p' >> "$work/preview"
  done
  echo "  $threads thread(s): $(median < "$work/preview") ms (target <= 200)"
done

echo
echo "== 3. looks at 800 x 533 and LoadPicture with every core busy, median of $reps interleaved =="
"$build/bench/bench_contended" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_median' > "$work/contended"
for case in soft oil watercolour pencil nostalgic LoadPicture; do
  case $case in
    LoadPicture) one=$(grep 'LoadPictureContended/1/' "$work/contended" | cut -d, -f3)
                 all=$(grep 'LoadPictureContended/0/' "$work/contended" | cut -d, -f3) ;;
    *) one=$(grep "\"$case 1 threads\"" "$work/contended" | cut -d, -f3)
       all=$(grep "\"$case $cores threads\"" "$work/contended" | cut -d, -f3) ;;
  esac
  printf '  %-12s one thread %8.1f ms, all cores %8.1f ms, ratio %s (target <= 1.0)\n' "$case" "$one" "$all" "$(ratio "$all" "$one")"
done

echo
echo "== 4. folder of 24 photos of 6000 x 4000, $cores cores, median of 3 interleaved =="
for tool in vellora vips magick; do : > "$work/$tool.s"; done
for _ in 1 2 3; do
  for tool in vellora vips magick; do
    rm -rf "$work/out"; mkdir -p "$work/out"
    case $tool in
      vellora) read -r s m < <(run "$batch" --no-settings -q -j "$cores" --size 640x480 --format jpg -o "$work/out" "$work/folder") ;;
      vips) read -r s m < <(run bash -c "ls '$work/folder'/*.jpg | VIPS_CONCURRENCY=1 xargs -P $cores -n 1 vipsthumbnail --size 640x480 -o '$work/out/%s.jpg'") ;;
      magick) read -r s m < <(run bash -c "ls '$work/folder'/*.jpg | MAGICK_THREAD_LIMIT=1 xargs -P $cores -I{} sh -c '/usr/bin/convert -define jpeg:size=1280x960 \"\$1\" -resize 640x480 \"$work/out/\$(basename \"\$1\")\"' _ {}") ;;
    esac
    echo "$s" >> "$work/$tool.s"
  done
done
for tool in vellora vips magick; do
  printf '  %-9s %6.2f s %7.1f photos/s\n' "$tool" "$(median < "$work/$tool.s")" "$(echo "24 / $(median < "$work/$tool.s")" | bc -l)"
done
ours=$(median < "$work/vellora.s")
peer=$(printf '%s\n%s\n' "$(median < "$work/vips.s")" "$(median < "$work/magick.s")" | sort -g | head -1)
echo "  photos per second against the faster peer: $(ratio "$peer" "$ours")x (target >= 1.3)"
echo
echo "load average at the end: $(load)"
