#!/usr/bin/env bash
# The artist looks at 800 x 600, level 2, first render, beside the closest OpenCV filter on the same
# picture, everything on one core (taskset) and one thread: medians of interleaved repetitions,
# the ratio ours / peer (target at most 0.5) and the load average before and after.
#   soft - edgePreservingFilter, oil - xphoto oilPainting, watercolour - stylization,
#   pencil - pencilSketch
# Usage: bench/artist_peers.sh [BUILD_DIR] [REPETITIONS] [CORE]   (build/release, 9, the last core)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
reps=${2:-9}
core=${3:-$(($(nproc) - 1))}
exe="$build/bench/bench_looks"
[ -x "$exe" ] || { echo "build $exe first (configure with -DVELLORA_BENCH=ON)"; exit 1; }
command -v bc >/dev/null || { echo "missing bc (scripts/install-deps.sh bench installs it)"; exit 1; }
export LC_ALL=C
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "core $core, load average at start: $(load)"
csv=$(OMP_NUM_THREADS=1 taskset -c "$core" "$exe" \
  --benchmark_filter='BM_Look/[1-4]/0/1/2/|BM_OpenCV/[0-3]/1/' \
  --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null | grep '_median')
median_of() { echo "$csv" | grep "$1" | cut -d, -f3; }
printf '%-12s %10s   %-22s %10s %7s\n' look "ours ms" peer "peer ms" ratio
for pair in "1 soft 3 edgePreservingFilter" "2 oil 2 oilPainting" "3 watercolour 0 stylization" \
            "4 pencil 1 pencilSketch"; do
  read -r look name peer peerName <<< "$pair"
  ours=$(median_of "BM_Look/$look/0/1/2/")
  theirs=$(median_of "BM_OpenCV/$peer/1/")
  printf '%-12s %10.1f   %-22s %10.1f %7.2f\n' "$name" "$ours" "$peerName" "$theirs" \
    "$(echo "scale=3; $ours / $theirs" | bc -l)"
done
echo "load average at the end: $(load)"
