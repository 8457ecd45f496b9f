// The cost of decoding in the helper process against decoding in this one, per picture: the
// helper is kept running, so this is the price of the socket and of copying the result.
// With VELLORA_BENCH_HEIC naming a HEIC file, its decoding for 640 x 480 too (bench/sizes.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/decoder_process.h"

namespace {

const std::string kPhotos = std::string(VELLORA_CORPUS) + "/photo/";

void DecodePath(benchmark::State& state, const std::string& path, bool apart, int hint) {
  UseDecoderProcess(apart ? VELLORA_DECODER_PATH : "");
  for (auto _ : state) {
    DecodeResult result = DecodePictureApart(path, hint);
    if (!result.Ok()) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(result.picture.block);
  }
  UseDecoderProcess("");
}

void Decode(benchmark::State& state, const char* file, bool apart) { DecodePath(state, kPhotos + file, apart, 800); }

void DecodeHeic(benchmark::State& state, bool apart) {
  const char* heic = std::getenv("VELLORA_BENCH_HEIC");
  if (!heic || !*heic) {
    state.SkipWithError("VELLORA_BENCH_HEIC names no file");
    return;
  }
  DecodePath(state, heic, apart, 640);
}

void BM_SmallHere(benchmark::State& s) { Decode(s, "flower.jpg", false); }
void BM_SmallApart(benchmark::State& s) { Decode(s, "flower.jpg", true); }
void BM_CameraHere(benchmark::State& s) { Decode(s, "iphone_hdr_NO.jpg", false); }
void BM_CameraApart(benchmark::State& s) { Decode(s, "iphone_hdr_NO.jpg", true); }
void BM_HeicHere(benchmark::State& s) { DecodeHeic(s, false); }
void BM_HeicApart(benchmark::State& s) { DecodeHeic(s, true); }
BENCHMARK(BM_SmallHere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallApart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraHere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraApart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeicHere)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeicApart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
