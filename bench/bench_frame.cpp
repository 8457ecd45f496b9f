// The steps of saving one 24-megapixel photo for a large frame: loading at the frame's working size
// and rendering a look there, at 800 (the preview), 1920 and 3840.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "effects/looks.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "base/random.h"
#include "platform/memory_policy.h"
#include "platform/thread_team.h"

namespace {

// A 6000 x 4000 JPEG made once from a corpus photo.
const std::string& Photo() {
  static const std::string path = [] {
    const std::string out = (std::filesystem::temp_directory_path() / "vellora_bench_frame_24mp.jpg").string();
    CImageEx photo, big;
    if (photo.Load(std::string(VELLORA_CORPUS) + "/photo/iphone_hdr_NO.jpg")) {
      ResizeTo(photo, big, 6000, 4000, 32);
      if (!big.Save(out)) return std::string();
    }
    return out;
  }();
  return path;
}

// Argument: working size.
void BM_LoadAtWorkSize(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  CRandom random;
  CVelloraImg engine(random);
  engine.OutputOnly = true;
  for (auto _ : state) {
    if (!engine.LoadPicture(Photo(), size)) {
      state.SkipWithError("no picture");
      return;
    }
  }
  state.counters["width"] = engine.WorkWidth;
}
BENCHMARK(BM_LoadAtWorkSize)->Arg(800)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: look 1-5, working size. Every iteration renders afresh, layers included.
void BM_LookAtWorkSize(benchmark::State& state) {
  const int look = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  CRandom random;
  CVelloraImg engine(random);
  engine.OutputOnly = true;
  if (!engine.LoadPicture(Photo(), size)) {
    state.SkipWithError("no picture");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    engine.CacheHead.Destroy();
    engine.BaseLevel = engine.LineStrength = -1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.Render({look, {1}, 0, engine.WorkWidth, engine.WorkHeight, 0, 0}));
  }
  state.SetLabel(Looks[look].batchName);
}
BENCHMARK(BM_LookAtWorkSize)
    ->ArgsProduct({{1, 2, 3, 4, 5}, {800, 1920, 3840}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// As both programs do, so that the figures are theirs.
int main(int argc, char** argv) {
  KeepFreedPictureMemory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
