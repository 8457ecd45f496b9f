// Halftone stretch speed beside OpenCV's resize: 24 MP reduced to 800 x 533, 320 x 320 enlarged
// to 640 x 427, on one thread and on all cores (argument 0); the engine's final crop-and-stretch.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "image/geometry.h"
#include "platform/surface.h"

#ifdef VELLORA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include "platform/thread_team.h"
#endif

namespace {

// Read once at program start, before a case calls SetThreadShare, so it holds the initial share:
// the count that argument 0 stands for and that the cases put back when they end.
const int kAllCores = ThreadShare();

// Builds a source picture on first use and keeps it for later calls. There are two slots, chosen
// by width alone, and a filled slot ignores w and h: 6000 x 4000 and 320 x 320 can live side by
// side, but a second size on the same side of 1000 would get the first one's block.
PixelBlock& Source(int w, int h) {
  static PixelBlockPtr big, small;
  PixelBlockPtr& b = w > 1000 ? big : small;
  if (!b) {
    b = CreatePixelBlock(w, h, 32);
    uint32_t s = 12345;
    // Smooth gradients with noise: a photograph's statistics matter little to a fixed filter.
    for (int y = 0; y < h; ++y) {
      uint8_t* row = b->Row(y);
      for (int x = 0; x < w; ++x) {
        s = s * 1664525u + 1013904223u;
        // The noise is 0 to 15 and the sum wraps: in the last column of 6000 the gradient is 254,
        // and 254 + 15 = 269 is stored as 13.
        row[4 * x] = static_cast<uint8_t>((x * 255 / w + (s >> 28)) & 0xFF);
        row[4 * x + 1] = static_cast<uint8_t>((y * 255 / h + (s >> 24)) & 0xFF);
        // The shifted noise is at most 63, so the XOR changes only the low six bits and stays
        // within the byte.
        row[4 * x + 2] = static_cast<uint8_t>(((x + y) & 0xFF) ^ (s >> 26));
        row[4 * x + 3] = 255;
      }
    }
  }
  return *b;
}

// Reads range(0), so each case must take its thread count as the first argument.
int Threads(const benchmark::State& state) { return state.range(0) == 0 ? kAllCores : static_cast<int>(state.range(0)); }

// Source and target are made before the loop, so only StretchBlock is timed.
void Stretch(benchmark::State& state, int sw, int sh, int dw, int dh) {
  PixelBlock& src = Source(sw, sh);
  PixelBlockPtr dst = CreatePixelBlock(dw, dh, 32);
  SetThreadShare(Threads(state));
  for (auto _ : state) {
    StretchBlock(src, 0, 0, sw, sh, *dst, dw, dh);
    benchmark::DoNotOptimize(dst->bits);
  }
  SetThreadShare(kAllCores);
  // Reports the resolved count, since the argument in the case's name may be 0.
  state.counters["threads"] = Threads(state);
}

void BM_StretchReduce24MP(benchmark::State& state) { Stretch(state, 6000, 4000, 800, 533); }
void BM_StretchEnlarge320(benchmark::State& state) { Stretch(state, 320, 320, 640, 427); }

// The same reduction through the image interface, as the engine calls it (target allocation included).
void BM_ResizeToFit24MP(benchmark::State& state) {
  PixelBlock& src = Source(6000, 4000);
  CImageEx image;
  // Attach takes the block over, while the one from Source must stay in its slot for the other
  // cases, so the image gets its own copy.
  PixelBlockPtr copy = CreatePixelBlock(src.width, src.height, 32);
  std::copy(src.bits, src.bits + src.size, copy->bits);
  image.Attach(std::move(copy));
  SetThreadShare(Threads(state));
  CImageEx target;
  for (auto _ : state) {
    ResizeToFit(image, 800, target, 32);
    benchmark::DoNotOptimize(target.GetBits());
  }
  SetThreadShare(kAllCores);
  state.counters["threads"] = Threads(state);
}

// Wall time is used because the main thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_StretchReduce24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ResizeToFit24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_StretchEnlarge320)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);

// The engine's final resize of a cached 800 x 533 variant with a frame mask in its alpha: the
// preview (whole picture to 640 x 427), a 640 x 480 crop output and an 800 x 600 crop output.
struct CropCase {
  int width, height, cropWidth, cropHeight;
};
// The second benchmark argument indexes this table. At full height a 4:3 crop is 533 * 4 / 3 =
// 710.7 wide, hence 710 and 711. Only the 800 x 600 case enlarges.
constexpr CropCase kCropCases[] = {{640, 427, 800, 533}, {640, 480, 710, 533}, {800, 600, 711, 533}, {400, 300, 710, 533}};

void BM_StretchCropWithAlpha(benchmark::State& state) {
  const CropCase& c = kCropCases[state.range(1)];
  // Filled by the first case that runs and reused by the others, so its drawing is never timed.
  static CImageEx variant;
  if (variant.IsNull()) {
    variant.Create(32, 800, 533, true);
    uint32_t s = 99;
    for (int y = 0; y < 533; ++y) {
      uint8_t* row = variant.Row(y);
      for (int x = 0; x < 800; ++x) {
        s = s * 1664525u + 1013904223u;
        row[4 * x] = static_cast<uint8_t>(x + (s >> 29));
        row[4 * x + 1] = static_cast<uint8_t>(y + (s >> 27));
        row[4 * x + 2] = static_cast<uint8_t>((x ^ y) + (s >> 30));
        // A soft-edged oval, like a frame mask.
        const int dx = x - 400, dy = y - 266;
        const int d = (dx * dx) / 160 + (dy * dy) / 71;
        // Alpha is 255 up to d = 1000 and 0 from d = 1255. The middle of the left edge has dx =
        // -400, d = 1000, still opaque; the top left corner has d = 1000 + 996 and is clear.
        row[4 * x + 3] = static_cast<uint8_t>(std::clamp(1255 - d, 0, 255));
      }
    }
  }
  SetThreadShare(Threads(state));
  CImageEx target;
  for (auto _ : state) {
    StretchCropWithAlpha(target, variant, c.width, c.height, c.cropWidth, c.cropHeight);
    benchmark::DoNotOptimize(target.GetBits());
  }
  SetThreadShare(kAllCores);
  state.counters["threads"] = Threads(state);
  state.SetLabel(std::to_string(c.width) + "x" + std::to_string(c.height) + " from " + std::to_string(c.cropWidth) +
                 "x" + std::to_string(c.cropHeight));
}

BENCHMARK(BM_StretchCropWithAlpha)
    ->ArgsProduct({{1, 0}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

#ifdef VELLORA_HAVE_OPENCV
void OpenCv(benchmark::State& state, int sw, int sh, int dw, int dh, int interpolation) {
  PixelBlock& src = Source(sw, sh);
  // The Mat only wraps the pixels of the shared source, with its row stride, and neither copies
  // nor frees them.
  const cv::Mat in(sh, sw, CV_8UC4, src.bits, static_cast<size_t>(src.RowBytes()));
  // Already has the size and type that resize needs, so no allocation falls into the timing.
  cv::Mat out(dh, dw, CV_8UC4);
  cv::setNumThreads(Threads(state));
  for (auto _ : state) {
    cv::resize(in, out, cv::Size(dw, dh), 0, 0, interpolation);
    benchmark::DoNotOptimize(out.data);
  }
  // A negative count returns OpenCV to its default number of threads.
  cv::setNumThreads(-1);
  state.counters["threads"] = Threads(state);
}

void BM_OpenCvAreaReduce24MP(benchmark::State& state) { OpenCv(state, 6000, 4000, 800, 533, cv::INTER_AREA); }
void BM_OpenCvLinearEnlarge320(benchmark::State& state) { OpenCv(state, 320, 320, 640, 427, cv::INTER_LINEAR); }

BENCHMARK(BM_OpenCvAreaReduce24MP)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_OpenCvLinearEnlarge320)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
#endif

}  // namespace

BENCHMARK_MAIN();
