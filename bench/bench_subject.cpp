// The blurred margins of fit mode at frame sizes (the echo made on a small copy, then the fitted
// picture laid over it) beside a full-size Gaussian blur, and the subject crop's face search.
#include <benchmark/benchmark.h>

#include <string>

#include "base/random.h"
#include "effects/vellora_img.h"
#include "image/image_ex.h"
#include "output/output_picture.h"
#include "output/subject_crop.h"

#ifdef VELLORA_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A fitted upright picture inside a landscape frame: height of the frame, 9:16 wide.
void FillPicture(CImageEx& picture, int width, int height) {
  picture.Create(32, width, height, true);
  CRandom random;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Row32(y)[x] = 0xFF000000u | ((x * 255 / width) << 16) | ((y * 255 / height) << 8) | (random.Next() & 63);
}

void BM_BlurredMargins(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  CImageEx picture;
  FillPicture(picture, height * 9 / 16, height);
  CImageEx out;
  for (auto _ : state) {
    MakeBlurredEcho(picture, width, height, kDefaultBlurStrength, out);
    LayOverEcho(out, picture, (width - picture.GetWidth()) / 2, 0);
    benchmark::DoNotOptimize(out.GetBits());
  }
}
BENCHMARK(BM_BlurredMargins)->Args({1920, 1080})->Args({3840, 2160})->Args({8192, 4608})->Unit(benchmark::kMillisecond);

#ifdef VELLORA_HAVE_OPENCV
// The peer: the same softness by a Gaussian blur of the full-size fill.
void BM_OpenCvGaussianFill(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  cv::Mat fill(height, width, CV_8UC4, cv::Scalar(90, 120, 150, 255)), blurred;
  for (auto _ : state) {
    cv::GaussianBlur(fill, blurred, cv::Size(0, 0), width / 40.0);
    benchmark::DoNotOptimize(blurred.data);
  }
}
BENCHMARK(BM_OpenCvGaussianFill)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
#endif

// The faces of a picture at the preview's working size (the cascades loaded once before).
void BM_FaceSearch(benchmark::State& state) {
  CRandom random;
  CVelloraImg engine(random);
  const std::string path = std::string(VELLORA_CORPUS) + "/subject/faces_far_1400x600.jpg";
  if (!engine.LoadPicture(path, static_cast<int>(state.range(0)))) {
    state.SkipWithError("test picture missing");
    return;
  }
  FacesOf(engine);
  for (auto _ : state) benchmark::DoNotOptimize(FacesOf(engine).size());
}
BENCHMARK(BM_FaceSearch)->Arg(640)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
