// The looks at 800 x 533 and LoadPicture of a 6000 x 4000 JPEG while every core is busy with a
// competing load, on one thread and on all cores: the parallel path must never be the slower.
// The load is a child process running one busy thread per core, started before the first case
// and ended with the program. Run with repetitions and interleaving, for example
//   bench_contended --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/random.h"
#include "effects/looks.h"
#include "effects/vellora_img.h"
#include "image/geometry.h"
#include "platform/thread_team.h"
#include "platform/usable_cores.h"

namespace {

namespace fs = std::filesystem;

pid_t burner = -1;

// One busy thread per core in a child process; the child dies with its parent.
void StartBurner() {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const pid_t parent = ::getpid();
  burner = ::fork();
  if (burner != 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) std::_Exit(0);
  std::vector<std::thread> threads;
  static std::atomic<unsigned> sink{0};
  for (int i = 1; i < cores; ++i)
    threads.emplace_back([] {
      for (unsigned v = 0;; ++v) sink.store(v, std::memory_order_relaxed);
    });
  for (unsigned v = 0;; ++v) sink.store(v, std::memory_order_relaxed);
}

void StopBurner() {
  if (burner <= 0) return;
  ::kill(burner, SIGKILL);
  ::waitpid(burner, nullptr, 0);
  burner = -1;
}

const fs::path& WorkDir() {
  static const fs::path dir = fs::temp_directory_path() / ("vellora_bench_contended_" + std::to_string(::getpid()));
  return dir;
}

// Argument 0 of the thread-count arguments means every core.
int Threads(int64_t n) { return n > 0 ? static_cast<int>(n) : UsableCores(); }

// A 6000 x 4000 camera-like JPEG and a 1200 x 800 PNG, both made once from a corpus photo.
struct Pictures {
  std::string camera, small;
  Pictures() {
    fs::create_directories(WorkDir());
    CImageEx photo, big, picture;
    if (!photo.Load(std::string(VELLORA_CORPUS) + "/photo/iphone_hdr_NO.jpg")) {
      std::fprintf(stderr, "corpus photo missing\n");
      std::exit(1);
    }
    camera = (WorkDir() / "camera_6000x4000.jpg").string();
    small = (WorkDir() / "picture_1200x800.png").string();
    ResizeTo(photo, big, 6000, 4000, 24);
    ResizeTo(photo, picture, 1200, 800, 32);
    if (!big.Save(camera) || !picture.Save(small)) {
      std::fprintf(stderr, "cannot write into %s\n", WorkDir().c_str());
      std::exit(1);
    }
  }
};

const Pictures& Shared() {
  static const Pictures pictures;
  return pictures;
}

// Arguments: look 1-5 (first render, the layers made anew), thread count.
void BM_LookContended(benchmark::State& state) {
  static CRandom random;
  static CVelloraImg engine(random);
  static const bool ready = engine.LoadPicture(Shared().small, 800);
  if (!ready) {
    state.SkipWithError("no picture");
    return;
  }
  const int look = static_cast<int>(state.range(0));
  const int threads = Threads(state.range(1));
  SetThreadShare(threads);
  for (auto _ : state) {
    state.PauseTiming();
    engine.CacheHead.Destroy();
    engine.BaseLevel = engine.LineStrength = -1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.Render({look, {2}, 0, engine.WorkWidth, engine.WorkHeight, engine.WorkWidth, engine.WorkHeight}));
  }
  state.SetLabel(std::string(Looks[look].batchName) + " " + std::to_string(threads) + " threads");
}
BENCHMARK(BM_LookContended)->ArgsProduct({{1, 2, 3, 4, 5}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: thread count.
void BM_LoadPictureContended(benchmark::State& state) {
  const int threads = Threads(state.range(0));
  SetThreadShare(threads);
  CRandom random;
  CVelloraImg engine(random);
  for (auto _ : state) {
    if (!engine.LoadPicture(Shared().camera, 800)) state.SkipWithError("load failed");
  }
  state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_LoadPictureContended)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Shared();  // the pictures are made before the load starts
  StartBurner();
  benchmark::RunSpecifiedBenchmarks();
  StopBurner();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(WorkDir(), ignored);
  return 0;
}
