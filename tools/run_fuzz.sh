#!/bin/sh
# Long libFuzzer run of the JPEG and TIFF profile readers (clang, AddressSanitizer, UBSan).
#   tools/run_fuzz.sh [seconds=600] [work folder=/tmp/vellora-fuzz]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
work=${2:-/tmp/vellora-fuzz}
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DVELLORA_FUZZING -I"$here/src" -I"$here/tests" $(pkg-config --cflags lcms2) \
  "$here/tests/color/fuzz_profiles.cpp" "$here/src/color/embedded_profile.cpp" \
  "$here/src/platform/colour_service.cpp" "$here/src/base/text_util.cpp" \
  $(pkg-config --libs lcms2) -o "$work/fuzz_profiles"
# Real pictures with and without profiles join the synthetic seeds.
for f in jpeg/flower2.jpg jpeg/testorig.jpg tiff/hopper.iccprofile.tif bad/truncated_jpeg.jpg \
         bad/crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif bad/test_ifd_loop_to_first.tif; do
  [ -f "$here/../shared/corpus/$f" ] && cp "$here/../shared/corpus/$f" "$work/corpus/" || true
done
cd "$work"
exec ./fuzz_profiles -max_total_time="$seconds" -max_len=262144 -print_final_stats=1 \
  corpus "$here/tests/fixtures/icc_seeds"
