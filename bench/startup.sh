#!/usr/bin/env bash
# Start-up, one core each side (taskset), medians of interleaved runs, ratios ours / peer:
#   1. a 64 x 43 JPEG to a 640 x 480 JPEG, start-up included: vipsthumbnail (the tiny-file row of
#      bench/sizes.sh);
#   2. the batch tool's start alone (--version) beside vipsthumbnail's (--vips-version);
#   3. the decoder helper's start alone (its socket closed at once: exec, libraries, namespaces);
#   4. the libraries each of them loads at its start (ldd), and the modules loaded on first use;
#   5. what binding every symbol at start (-z now, the package's hardening) costs a program that
#      links the libraries vellora-batch links: the same empty program linked -z now and -z lazy.
# Usage: bench/startup.sh [BUILD_DIR] [REPETITIONS] [CORE]   (default build/release, 21, the last core)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
reps=${2:-21}
core=${3:-$(($(nproc) - 1))}
batch="$build/src/vellora-batch"
[ -x "$batch" ] || { echo "build $batch first (cmake --build $build)"; exit 1; }
modules=$(dirname "$(find "$build/lib" -name vellora-decoder -type f | head -1)")
helper=$modules/vellora-decoder
[ -x "$helper" ] || { echo "no vellora-decoder under $build/lib"; exit 1; }
for tool in vips vipsthumbnail taskset /usr/bin/time bc cc readelf ldd; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh bench installs it)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. bench/common.sh

vips thumbnail tests/data/photo/iphone_hdr_NO.jpg "$work/tiny.jpg[Q=92]" 64
one=(taskset -c "$core")

# pair NAME -- OUR COMMAND... -- PEER COMMAND...: interleaved medians of both and the ratio.
pair() {
  local name=$1 ours=() peer=() s m
  shift 2
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  : > "$work/a"; : > "$work/b"
  for _ in $(seq "$reps"); do
    rm -rf "$work/out"; mkdir -p "$work/out"
    read -r s m < <(run_any "${ours[@]}"); echo "$s" >> "$work/a"
    rm -rf "$work/out"; mkdir -p "$work/out"
    read -r s m < <(run_any "${peer[@]}"); echo "$s" >> "$work/b"
  done
  local a b
  a=$(median < "$work/a"); b=$(median < "$work/b")
  printf '%-40s ours %7.3f s   peer %7.3f s   ratio %5s\n' "$name" "$a" "$b" "$(ratio "$a" "$b")"
}

echo "$(nproc) cores, measured on core $core, $reps interleaved runs, load average at start: $(load)"
pair "64x43 JPEG -> 640x480, start included" \
  -- "${one[@]}" env OMP_NUM_THREADS=1 "$batch" --no-settings -q -j 1 --overwrite -o "$work/out" \
     --size 640x480 --format jpg "$work/tiny.jpg" \
  -- "${one[@]}" env VIPS_CONCURRENCY=1 vipsthumbnail "$work/tiny.jpg" --size 640x480 -o "$work/out/%s.jpg"
pair "start alone (--version)" \
  -- "${one[@]}" "$batch" --version -- "${one[@]}" vipsthumbnail --vips-version
# The helper reads its requests from its standard input: with none it ends after its set-up.
pair "helper start (peer: taskset alone)" \
  -- "${one[@]}" "$helper" -- "${one[@]}" true

for program in "$batch" "$helper"; do
  echo "$(basename "$program") loads $(ldd "$program" | wc -l) shared objects at its start:" \
    "$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
done
echo "modules loaded on first use: $(cd "$modules" && ls -- *.so | tr '\n' ' ')"

# The cost of -z now: an empty program linked with what vellora-batch links, bound at start and
# bound lazily.
libs=$(readelf -d "$batch" | sed -n 's/.*(NEEDED).*\[lib\(.*\)\.so.*\]/-l\1/p' | grep -vx -e '-lc' | tr '\n' ' ')
echo 'int main(void) { return 0; }' > "$work/empty.c"
# shellcheck disable=SC2086
cc "$work/empty.c" -o "$work/now" -Wl,--no-as-needed -Wl,-z,relro -Wl,-z,now $libs 2>/dev/null &&
  cc "$work/empty.c" -o "$work/lazy" -Wl,--no-as-needed -Wl,-z,relro -Wl,-z,lazy $libs 2>/dev/null &&
  pair "the batch tool's libraries, -z now / lazy" -- "${one[@]}" "$work/now" -- "${one[@]}" "$work/lazy" ||
  echo "-z now: could not link the empty programs with $libs"
echo "load average at the end: $(load)"
