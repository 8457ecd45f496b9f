#!/usr/bin/env bash
# Whole vellora-batch calls per rendering: one photo to an 800 x 600 JPEG, level 2, -j 1 on one
# core (taskset) and one thread, each look in the specified, vivid and artist renderings,
# interleaved (specified, vivid, artist, specified, ...), medians, and the ratio of each
# rendering's call to the specified look's (target at most 2.5). The face search alone is shown by
# look 0 with the subject crop (which looks for faces) beside look 0 centred (which does not).
# Usage: bench/rendering_calls.sh [BUILD_DIR] [REPETITIONS] [CORE] [PHOTO...]
#   (default build/release, 7, the last core, the astronaut portrait and a landscape photo)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
reps=${2:-7}
core=${3:-$(($(nproc) - 1))}
shift $(($# < 3 ? $# : 3))
photos=("$@")
[ ${#photos[@]} -gt 0 ] || photos=(tests/data/portrait/astronaut.jpg tests/data/photo/Landscape_6.jpg)
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (cmake --build $build)"; exit 1; }
for tool in taskset bc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/common.sh

call=(taskset -c "$core" env OMP_NUM_THREADS=1 "$batch" --no-settings -q -j 1 --overwrite --size 800x600
      --level 2 --format jpg -o "$work/out")
renderings=(specified vivid artist)

# times NAME ARGS...: appends one timing of a call with ARGS to $work/NAME.
times() {
  local name=$1 s m
  shift
  read -r s m < <(run "${call[@]}" "$@")
  echo "$s" >> "$work/$name"
}

echo "$(nproc) cores, measured on core $core, $reps interleaved runs, load average at start: $(load)"
printf '%-16s %-12s %9s %9s %9s %7s %7s\n' photo look specified vivid artist "vivid/" "artist/"
worst=0
for photo in "${photos[@]}"; do
  name=$(basename "$photo")
  for look in 1 2 3 4 5; do
    for r in "${renderings[@]}"; do : > "$work/$r"; done
    for _ in $(seq "$reps"); do
      for r in "${renderings[@]}"; do times "$r" --look "$look" --rendering "$r" "$photo"; done
    done
    s=$(median < "$work/specified"); v=$(median < "$work/vivid"); a=$(median < "$work/artist")
    rv=$(ratio "$v" "$s"); ra=$(ratio "$a" "$s")
    printf '%-16s %-12s %9.3f %9.3f %9.3f %7s %7s\n' "$name" "look $look" "$s" "$v" "$a" "$rv" "$ra"
    for x in "$rv" "$ra"; do [ "$(echo "$x > $worst" | bc -l)" = 1 ] && worst=$x; done
  done
  : > "$work/centre"; : > "$work/subject"
  for _ in $(seq "$reps"); do
    times centre --look 0 --clip --crop centre "$photo"
    times subject --look 0 --clip --crop subject "$photo"
  done
  c=$(median < "$work/centre"); f=$(median < "$work/subject")
  printf '%-16s %-12s look 0 cropped: centre %.3f s, on faces %.3f s (the subject search %.3f s)\n' \
    "$name" "faces" "$c" "$f" "$(echo "$f - $c" | bc -l)"
done
echo "largest ratio: $worst (target: at most 2.5)"

# The face search part by part, in a process of its own each time (configure with
# -DVELLORA_BENCH=ON to build face_parts): loading the module with OpenCV, the first search, a
# later search of the same picture (ms, medians).
parts="$build/bench/face_parts"
if [ -x "$parts" ]; then
  for photo in "${photos[@]}"; do
    : > "$work/parts"
    for _ in $(seq "$reps"); do taskset -c "$core" env OMP_NUM_THREADS=1 "$parts" "$photo" >> "$work/parts"; done
    printf '%-16s module %s ms, first search %s ms, later search %s ms, %s faces\n' "$(basename "$photo")" \
      "$(cut -d' ' -f1 "$work/parts" | median)" "$(cut -d' ' -f2 "$work/parts" | median)" \
      "$(cut -d' ' -f3 "$work/parts" | median)" "$(cut -d' ' -f4 "$work/parts" | median)"
  done
fi
echo "load average at the end: $(load)"
