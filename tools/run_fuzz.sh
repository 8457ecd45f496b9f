#!/bin/sh
# Long libFuzzer run of one fuzz target (clang, AddressSanitizer, UBSan), built in build/fuzz.
#   tools/run_fuzz.sh [target=profiles] [seconds=600] [work folder=/tmp/vellora-fuzz-TARGET]
# Targets: profiles (JPEG and TIFF ICC readers), load (picture loading), exif (EXIF orientation),
# probe (header probe), settings (settings reader), panel (panel files). The corpus grows in the work folder; crashes
# are written there too. Extra libFuzzer flags come from FUZZ_FLAGS (for example -jobs=1).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh" bench
target=${1:-profiles}
seconds=${2:-600}
work=${3:-/tmp/vellora-fuzz-$target}
case $target in
  profiles) seeds=icc_seeds; max_len=262144 ;;
  load) seeds=fuzz_seeds/load; max_len=65536 ;;
  exif) seeds=fuzz_seeds/exif; max_len=4096 ;;
  probe) seeds=fuzz_seeds/probe; max_len=8192 ;;
  settings) seeds=fuzz_seeds/settings; max_len=4096 ;;
  heif) seeds=fuzz_seeds/heif; max_len=65536 ;;
  metadata) seeds=fuzz_seeds/metadata; max_len=8192 ;;
  panel) seeds=fuzz_seeds/panel; max_len=4096 ;;
  *) echo "run_fuzz.sh: unknown target $target" >&2; exit 2 ;;
esac
build=$here/build/fuzz
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORA_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-8}" --target "fuzz_$target"
mkdir -p "$work/corpus"
cd "$work"
# The offscreen platform lets the picture decoders run without a display.
QT_QPA_PLATFORM=offscreen exec "$build/tests/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
  -print_final_stats=1 -artifact_prefix="$work/" ${FUZZ_FLAGS:-} corpus "$here/tests/fixtures/$seeds"
