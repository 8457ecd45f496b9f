#!/usr/bin/env bash
# Panel pictures beside the npm e-paper converter (@aitjcize/epaper-image-convert, its balanced
# preset, Floyd-Steinberg to the Spectra 6 inks) and beside plain Floyd-Steinberg to the named
# colours (ImageMagick -remap): for every photo, cut to 800 x 480, the measure of
# bench/panel_measure (blur in linear light, lightness squeezed, mean CIEDE2000; lower is closer)
# and the whole-process seconds of one picture (median of three runs, one job).
# Usage: bench/panel_peers.sh [BUILD_DIR] [PHOTO_FOLDER]   (default build/release, tests/data/photo)
# The build needs -DVELLORA_BENCH=ON (for panel_measure). The converter is installed once into
# ~/.cache/vellora-bench/epaper.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh bench
build=${1:-build/release}
photos=${2:-tests/data/photo}
batch="$build/src/vellora-batch"
measure="$build/bench/panel_measure"
for exe in "$batch" "$measure"; do
  [ -x "$exe" ] || { echo "build $exe first (cmake -DVELLORA_BENCH=ON, then cmake --build $build)"; exit 1; }
done
for tool in convert npm node bc; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/common.sh

peer_dir=${VELLORA_BENCH_CACHE:-$HOME/.cache/vellora-bench}/epaper
peer="$peer_dir/node_modules/.bin/epaper-image-convert"
if [ ! -e "$peer_dir/node_modules/canvas/build/Release/canvas.node" ]; then
  mkdir -p "$peer_dir"
  (cd "$peer_dir" && npm install --no-audit --no-fund @aitjcize/epaper-image-convert@0.1.20 >/dev/null &&
     npm rebuild canvas --foreground-scripts >/dev/null)
fi

mkdir -p "$work/ref" "$work/ours" "$work/npm" "$work/plain"
convert xc:'#000000' xc:'#ffffff' xc:'#ffff00' xc:'#ff0000' xc:'#0000ff' xc:'#00ff00' +append "$work/inks.png"
for f in "$photos"/*.jpg "$photos"/*.png; do
  [ -e "$f" ] || continue
  name=$(basename "${f%.*}")
  convert "$f" -auto-orient -resize '800x480^' -gravity center -extent 800x480 -strip "$work/ref/$name.png" 2>/dev/null ||
    continue
done

median_of_three() { for _ in 1 2 3; do run "$@" | cut -d' ' -f1; done | median; }

echo "load: $(load)"
printf '%-28s %8s %8s %8s %9s %9s\n' photo vellora npm plain-fs vellora-s npm-s
for ref in "$work"/ref/*.png; do
  name=$(basename "$ref")
  ours_s=$(median_of_three "$batch" --no-settings -q -j 1 --overwrite --size 800x480 --clip --panel spectra6 \
    -o "$work/ours" "$ref")
  npm_s=$(median_of_three node "$peer" -f png -p balanced "$ref" "$work/npm/$name")
  convert "$ref" -dither FloydSteinberg -remap "$work/inks.png" "$work/plain/$name"
  m_ours=$("$measure" spectra6 "$ref" "$work/ours/$name" | tail -1 | cut -d' ' -f2)
  m_npm=$("$measure" spectra6 "$ref" "$work/npm/$name" | tail -1 | cut -d' ' -f2)
  m_plain=$("$measure" spectra6 "$ref" "$work/plain/$name" | tail -1 | cut -d' ' -f2)
  printf '%-28s %8s %8s %8s %9s %9s\n' "$name" "$m_ours" "$m_npm" "$m_plain" "$ours_s" "$npm_s"
  echo "$m_ours $m_npm $m_plain $ours_s $npm_s" >> "$work/rows"
done
awk '{for (i = 1; i <= 5; ++i) s[i] += $i; n++}
     END {printf "%-28s %8.2f %8.2f %8.2f %9.3f %9.3f\n", "mean", s[1]/n, s[2]/n, s[3]/n, s[4]/n, s[5]/n;
          printf "measure: %.0f %% below the npm converter; time: %.2f of its\n", 100 * (1 - s[1]/s[2]), s[4]/s[5]}' \
  "$work/rows"
echo "load: $(load)"
