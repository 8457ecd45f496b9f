// Speed of the translations into Lab and back (800 x 533, one thread and all cores) beside LittleCMS alone.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "color/colour_manage.h"
#include "image/image_ex.h"
#include "platform/resources.h"
#include "platform/thread_team.h"
#include "platform/usable_cores.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 533;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

// A picture with smooth gradients and every hue, so that no cache of repeated colours helps.
void MakePicture(CImageEx& image) {
  image.Create(32, kWidth, kHeight, false);
  uint32_t state = 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      state = state * 214013u + 2531011u;
      const uint32_t noise = (state >> 16) & 7;
      const uint32_t r = (x * 255 / (kWidth - 1)) ^ noise, g = (y * 255 / (kHeight - 1)) ^ noise,
                     b = ((x + y) * 255 / (kWidth + kHeight - 2)) ^ (noise << 2);
      image.Row32(y)[x] = (r << 16) | (g << 8) | (b & 0xFF);
    }
}

void SetThreads(benchmark::State& state) {
  SetThreadShare(static_cast<int>(state.range(0)));
  state.counters["MP/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TranslateToLab(benchmark::State& state) {
  SetThreads(state);
  CColorManage cm;
  CImageEx work;
  MakePicture(work);
  // Translated in place again and again: after the first pass the words are Lab, which the
  // translation costs the same as RGB (no step depends on the values), and no copy is timed.
  for (auto _ : state) {
    cm.TranslateToLab(work);
    benchmark::DoNotOptimize(work.LowestAddress());
  }
}

// The same through a table-based embedded profile, which goes through LittleCMS unoptimised.
void BM_TranslateToLabTableProfile(benchmark::State& state) {
  SetThreads(state);
  CColorManage cm;
  if (!cm.SetSourceFile(std::string(VELLORA_CORPUS) + "/jpeg/icc_profile_big.jpg")) {
    state.SkipWithError("corpus picture with a table-based profile is missing");
    return;
  }
  CImageEx work;
  MakePicture(work);
  // Translated in place again and again: after the first pass the words are Lab, which the
  // translation costs the same as RGB (no step depends on the values), and no copy is timed.
  for (auto _ : state) {
    cm.TranslateToLab(work);
    benchmark::DoNotOptimize(work.LowestAddress());
  }
}

void BM_TranslateFromLab(benchmark::State& state) {
  SetThreads(state);
  CColorManage cm;
  CImageEx lab, rgb;
  MakePicture(lab);
  cm.TranslateToLab(lab);
  MakePicture(rgb);
  for (auto _ : state) {
    cm.TranslateFromLab(lab, rgb);
    benchmark::DoNotOptimize(rgb.LowestAddress());
  }
}

// LittleCMS alone, one thread, RGB -> 16-bit Lab through the same profiles.
void BM_LittleCmsToLab16(benchmark::State& state) {
  const std::vector<uint8_t> rgbBytes = LoadResourceData(132), labBytes = LoadResourceData(131);
  cmsHPROFILE rgb = cmsOpenProfileFromMem(rgbBytes.data(), static_cast<cmsUInt32Number>(rgbBytes.size()));
  cmsHPROFILE lab = cmsOpenProfileFromMem(labBytes.data(), static_cast<cmsUInt32Number>(labBytes.size()));
  cmsHTRANSFORM xf = cmsCreateTransform(rgb, TYPE_BGRA_8, lab, TYPE_LabV2_16, INTENT_PERCEPTUAL,
                                        static_cast<cmsUInt32Number>(state.range(0)) | cmsFLAGS_NOCACHE);
  CImageEx picture;
  MakePicture(picture);
  std::vector<uint16_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    cmsDoTransform(xf, picture.LowestAddress(), out.data(), kWidth * kHeight);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["MP/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
  cmsDeleteTransform(xf);
  cmsCloseProfile(rgb);
  cmsCloseProfile(lab);
}

const int kAllCores = UsableCores();

// The fastest repetition beside the median: on a busy machine it is the steadier figure.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_TranslateToLab)->Arg(1)->Arg(4)->Arg(kAllCores)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(15)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);
BENCHMARK(BM_TranslateFromLab)->Arg(1)->Arg(4)->Arg(kAllCores)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(15)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);
BENCHMARK(BM_TranslateToLabTableProfile)->Arg(1)->Arg(kAllCores)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Repetitions(3)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);
// Argument: LittleCMS flags (0 optimised, 0x100 not optimised, 0x400 high-resolution tables).
BENCHMARK(BM_LittleCmsToLab16)->Arg(0)->Arg(cmsFLAGS_NOOPTIMIZE)->Arg(cmsFLAGS_HIGHRESPRECALC)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", Fastest)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
