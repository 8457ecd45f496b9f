// Render time of the five looks at 800 x 600 in each rendering (specified, vivid, artist), beside
// OpenCV's stylization, pencil sketch, oil painting and edge-preserving filter on the same picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "effects/looks.h"
#include "effects/painterly_layers.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "base/random.h"

#ifdef VELLORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/photo.hpp>
#include <opencv2/xphoto.hpp>
#include "platform/thread_team.h"
#include "platform/usable_cores.h"
#endif

namespace {

// A 1200 x 900 picture made from a corpus photo, loaded at working size 800: 800 x 600.
struct Fixture {
  CRandom random;
  CVelloraImg engine{random};
  bool ready = false;
  Fixture() {
    CImageEx photo, picture;
    const std::string source = std::string(VELLORA_CORPUS) + "/photo/iphone_hdr_NO.jpg";
    if (!photo.Load(source)) return;
    ResizeTo(photo, picture, 1200, 900, 32);
    const std::string path = (std::filesystem::temp_directory_path() / "vellora_bench_looks.png").string();
    if (!picture.Save(path)) return;
    ready = engine.LoadPicture(path, 800);
    std::filesystem::remove(path);
  }
};

Fixture& Shared() {
  // Built at the first call and then shared, so the picture is loaded once, but engine settings
  // made by one run are still there in the next.
  static Fixture fixture;
  return fixture;
}

// Arguments: look 1-5, whether the layers are made beforehand, the thread count (0 = all cores),
// the rendering (a value of Rendering).
void BM_Look(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("no picture");
    return;
  }
  const int look = static_cast<int>(state.range(0));
  const bool layersMade = state.range(1) != 0;
  const int threads = state.range(2) == 0 ? UsableCores() : static_cast<int>(state.range(2));
  SetThreadShare(threads);
  CVelloraImg& e = f.engine;
  const Rendering rendering = static_cast<Rendering>(state.range(3));
  for (auto _ : state) {
    state.PauseTiming();
    e.CacheHead.Destroy();  // every request a miss
    if (!layersMade) e.BaseLevel = e.LineStrength = -1;
    state.ResumeTiming();
    CImageEx* out = e.Render({look, {2, rendering}, 0, e.WorkWidth, e.WorkHeight, e.WorkWidth, e.WorkHeight});
    benchmark::DoNotOptimize(out);
  }
  state.SetLabel(std::string(Looks[look].batchName) + " " + kRenderingNames[static_cast<int>(rendering)] +
                 (layersMade ? " layers made" : " first render") + " " +
                 std::to_string(threads) + " threads " + std::to_string(e.WorkWidth) + "x" +
                 std::to_string(e.WorkHeight));
}

void LookArgs(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 0})
    for (int made : {0, 1})
      for (int look = 1; look <= 5; ++look)
        for (int rendering = 0; rendering < kRenderingCount; ++rendering) b->Args({look, made, threads, rendering});
}
BENCHMARK(BM_Look)->Apply(LookArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The adaptive blur alone, as the base layer (strength 2) and the line layer (strength 3) use it.
void BM_AdaptiveBlur(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ready) {
    state.SkipWithError("no picture");
    return;
  }
  const int strength = static_cast<int>(state.range(0));
  const int threads = state.range(1) == 0 ? UsableCores() : static_cast<int>(state.range(1));
  SetThreadShare(threads);
  CImageEx image;
  for (auto _ : state) {
    image.CopyFrom(f.engine.WorkLab);
    AdaptiveBlur(image, strength, f.engine.DetailMap, f.engine.KernelTable);
  }
  state.SetLabel("strength " + std::to_string(strength) + " " + std::to_string(threads) + " threads");
}
BENCHMARK(BM_AdaptiveBlur)->ArgsProduct({{2, 3}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VELLORA_HAVE_OPENCV
cv::Mat PictureAsMat() {
  Fixture& f = Shared();
  CVelloraImg& e = f.engine;
  CImageEx* rgb = e.Render({0, {0}, 0, e.WorkWidth, e.WorkHeight, e.WorkWidth, e.WorkHeight});
  cv::Mat mat(e.WorkHeight, e.WorkWidth, CV_8UC3);
  for (int y = 0; y < e.WorkHeight; ++y)
    for (int x = 0; x < e.WorkWidth; ++x) {
      const uint8_t* p = rgb->Row(y) + 4 * x;
      mat.at<cv::Vec3b>(y, x) = cv::Vec3b(p[0], p[1], p[2]);
    }
  return mat;
}

// Arguments: peer 0 stylization, 1 pencilSketch, 2 oilPainting (size 7, ratio 1), 3
// edgePreservingFilter (recursive); thread count.
void BM_OpenCV(benchmark::State& state) {
  if (!Shared().ready) {
    state.SkipWithError("no picture");
    return;
  }
  const cv::Mat src = PictureAsMat();
  const int peer = static_cast<int>(state.range(0));
  const int threads = state.range(1) == 0 ? UsableCores() : static_cast<int>(state.range(1));
  cv::setNumThreads(threads);
  cv::Mat dst, grey;
  for (auto _ : state) {
    if (peer == 0)
      cv::stylization(src, dst);
    else if (peer == 1)
      cv::pencilSketch(src, grey, dst);
    else if (peer == 2)
      cv::xphoto::oilPainting(src, dst, 7, 1);
    else
      cv::edgePreservingFilter(src, dst, cv::RECURS_FILTER);
    benchmark::DoNotOptimize(dst.data);
  }
  const char* names[] = {"stylization", "pencilSketch", "oilPainting", "edgePreservingFilter"};
  state.SetLabel(std::string(names[peer]) + " " + std::to_string(threads) + " threads " + std::to_string(src.cols) +
                 "x" + std::to_string(src.rows));
}
BENCHMARK(BM_OpenCV)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);
#endif

}  // namespace

// Stands outside the unnamed namespace, since a main defined in there would not be the program's
// entry point.
BENCHMARK_MAIN();
