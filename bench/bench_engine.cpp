// Speed and memory of the effects engine: loading a camera-sized JPEG beside vipsthumbnail, cached renders.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "base/random.h"
#include "platform/thread_team.h"
#include "platform/usable_cores.h"

namespace {

namespace fs = std::filesystem;

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("vellora_bench_engine_" + std::to_string(::getpid()));
  return dir;
}

// A 6000 x 4000 camera-like JPEG made once from a corpus photo scaled up.
const std::string& BigJpeg() {
  static const std::string path = [] {
    fs::create_directories(WorkDir());
    const std::string out = (WorkDir() / "camera_6000x4000.jpg").string();
    CImageEx photo, big;
    if (!photo.Load(std::string(VELLORA_CORPUS) + "/photo/iphone_hdr_NO.jpg")) {
      std::fprintf(stderr, "corpus photo missing\n");
      std::exit(1);
    }
    ResizeTo(photo, big, 6000, 4000, 24);
    if (!big.Save(out)) {
      std::fprintf(stderr, "cannot write %s\n", out.c_str());
      std::exit(1);
    }
    return out;
  }();
  return path;
}

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

// Argument 0 of the thread-count benchmarks means every core.
int Threads(const benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  return n > 0 ? n : UsableCores();
}

void LoadPicture(benchmark::State& state) {
  const int threads = Threads(state);
  SetThreadShare(threads);
  CRandom random;
  CVelloraImg engine(random);
  const std::string& path = BigJpeg();
  for (auto _ : state) {
    if (!engine.LoadPicture(path, 800)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(engine.WorkLab.LowestAddress());
  }
  state.counters["threads"] = threads;
  SetThreadShare(UsableCores());
}

// The decode alone, with the same size hint: what of LoadPicture is the codec's share.
void DecodeWithHint(benchmark::State& state) {
  const std::string& path = BigJpeg();
  for (auto _ : state) {
    CImageEx raster;
    LoadInfo info;
    if (!raster.Load(path, 800, &info)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(raster.LowestAddress());
  }
}

// The same load as a whole process: start-up, engine construction, one load, exit.
void LoadPictureProcess(benchmark::State& state) {
  const int threads = Threads(state);
  const std::string command = "OMP_NUM_THREADS=" + std::to_string(threads) + " QT_QPA_PLATFORM=offscreen " +
                              SelfPath() + " --load-once " + BigJpeg() + " 800 >/dev/null";
  for (auto _ : state) {
    if (RunCommand(command) != 0) state.SkipWithError("driver failed");
  }
  state.counters["threads"] = threads;
}

// The peer: vipsthumbnail of the same file to 800 pixels, as a whole process.
void VipsThumbnail(benchmark::State& state) {
  const int threads = Threads(state);
  const std::string out = (WorkDir() / "vips_800.jpg").string();
  const std::string command = "VIPS_CONCURRENCY=" + std::to_string(threads) + " vipsthumbnail " + BigJpeg() +
                              " -s 800 -o " + out + " >/dev/null 2>&1";
  for (auto _ : state) {
    if (RunCommand(command) != 0) state.SkipWithError("vipsthumbnail failed");
  }
  state.counters["threads"] = threads;
}

// A cached variant at alternating frames (one mask pass into alpha) or output sizes (one stretch);
// 2 and 3: a 640-wide preview with a 300 x 40 memo box, cropped to 5:3 (the overlay layer is stretched
// beside the picture) or fitted (the overlay is composed on a copy before the stretch).
void RenderCached(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const bool newSize = mode == 1;
  CRandom random;
  CVelloraImg engine(random);
  if (!engine.LoadPicture(BigJpeg(), 800)) {
    state.SkipWithError("load failed");
    return;
  }
  const int w = engine.WorkWidth, h = engine.WorkHeight;
  if (mode >= 2) {
    CImageEx& memo = engine.Overlays.MemoMask;
    memo.Create(8, 300, 40, false);
    memo.SetGreyPalette();
    engine.Overlays.MemoBoxColour = static_cast<int32_t>(0xFFFFFFFFu);
    engine.Overlays.MemoPlace = 4;
  }
  int i = 0;
  for (auto _ : state) {
    if (mode >= 2) {
      CImageEx* shown = mode == 2 ? engine.Render({0, {1}, 2, 640, 384, w, w * 3 / 5})
                                  : engine.Render({0, {1}, 2, 640, 640 * h / w, w, h});
      benchmark::DoNotOptimize(shown);
      continue;
    }
    CImageEx* shown = newSize ? engine.Render({0, {1}, 2, (i & 1) ? 640 : 400, (i & 1) ? 480 : 300, 710, 533})
                              : engine.Render({0, {1}, 1 + (i & 1), w, h, w, h});
    benchmark::DoNotOptimize(shown);
    ++i;
  }
}

BENCHMARK(LoadPicture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(9)->DisplayAggregatesOnly(true);
BENCHMARK(DecodeWithHint)->Unit(benchmark::kMillisecond)->Repetitions(9)->DisplayAggregatesOnly(true);
BENCHMARK(LoadPictureProcess)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK(VipsThumbnail)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true);
BENCHMARK(RenderCached)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

int LoadOnce(const char* path, int size) {
  const long before = PeakRssKiB();
  CRandom random;
  CVelloraImg engine(random);
  const long constructed = PeakRssKiB();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = engine.LoadPicture(path, size);
  const auto loaded = std::chrono::steady_clock::now();
  // The program's first preview: the unaltered look fitted into a 480-pixel preview box.
  const int pw = engine.WorkWidth >= engine.WorkHeight ? 480 : 320;
  const int ph = engine.WorkWidth >= engine.WorkHeight ? 320 : 480;
  const bool shown = ok && engine.Render({0, {0}, 0, pw, ph, engine.WorkWidth, engine.WorkHeight}) != nullptr;
  const auto end = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(loaded - start).count();
  const double previewMs = std::chrono::duration<double, std::milli>(end - start).count();
  const long peak = PeakRssKiB();
  std::printf("load %s: %s %dx%d in %.1f ms; first preview %.1f ms; peak RSS %.1f MB (%.1f MB at start, %.1f MB "
              "after construction)\n",
              path, ok && shown ? "ok" : "FAILED", engine.WorkWidth, engine.WorkHeight, ms, previewMs, peak / 1024.0,
              before / 1024.0, constructed / 1024.0);
  return ok ? 0 : 1;
}

}  // namespace

// bench_engine [benchmark flags] runs the benchmarks; bench_engine --load-once FILE SIZE loads one
// picture in this fresh process and prints its time and peak resident memory (the whole-process
// benchmark runs itself that way).
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--load-once") == 0) return LoadOnce(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BigJpeg();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("peak RSS of this benchmark process: %.1f MB\n", PeakRssKiB() / 1024.0);
  std::error_code ignored;
  fs::remove_all(WorkDir(), ignored);
  return 0;
}
