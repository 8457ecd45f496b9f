// The cost of decoding in the helper process against decoding in this one, per picture: the
// helper is kept running, so this is the price of the socket and of copying the result.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/decoder_process.h"

namespace {

const std::string kPhotos = std::string(VELLORA_CORPUS) + "/photo/";

void Decode(benchmark::State& state, const char* file, bool apart) {
  UseDecoderProcess(apart ? VELLORA_DECODER_PATH : "");
  const std::string path = kPhotos + file;
  for (auto _ : state) {
    DecodeResult result = DecodePictureApart(path, 800);
    if (!result.Ok()) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(result.picture.block);
  }
  UseDecoderProcess("");
}

void BM_SmallHere(benchmark::State& s) { Decode(s, "flower.jpg", false); }
void BM_SmallApart(benchmark::State& s) { Decode(s, "flower.jpg", true); }
void BM_CameraHere(benchmark::State& s) { Decode(s, "iphone_hdr_NO.jpg", false); }
void BM_CameraApart(benchmark::State& s) { Decode(s, "iphone_hdr_NO.jpg", true); }
BENCHMARK(BM_SmallHere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallApart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraHere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraApart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
