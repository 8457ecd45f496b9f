// The looks at 800 x 533, LoadPicture of a 6000 x 4000 JPEG and whole vellora-batch calls (one
// and four such photos to 800 x 600) while every core is busy with a competing load, on one
// thread and on the default threads: the default must never be the slower.
// The load is a child process running one busy thread bound to each core the bench may use, so
// that every core has exactly one competitor whatever the scheduler's placement; it starts before
// the first case and ends with the program. Run with repetitions and interleaving, for example
//   bench_contended --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//                   --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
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

// One busy thread bound to each core of the affinity mask, in a child process that dies with its
// parent. Unbound, the scheduler may leave one thread of the bench a core of its own and double
// up two of the load's, which decides a case's time more than its threads do.
void StartBurner() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) != 0) return;
  const pid_t parent = ::getpid();
  burner = ::fork();
  if (burner != 0) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) std::_Exit(0);
  static std::atomic<unsigned> sink{0};
  std::vector<std::thread> threads;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &mask)) continue;
    threads.emplace_back([cpu] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      ::sched_setaffinity(0, sizeof one, &one);
      for (unsigned v = 0;; ++v) sink.store(v, std::memory_order_relaxed);
    });
  }
  for (std::thread& t : threads) t.join();
  std::_Exit(0);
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

// A 6000 x 4000 camera-like JPEG and a 1200 x 800 PNG, both made once from a corpus photo, and
// folders of one and of four copies of the camera picture.
struct Pictures {
  std::string camera, small, one, four;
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
    one = (WorkDir() / "one").string();
    four = (WorkDir() / "four").string();
    fs::create_directories(one);
    fs::create_directories(four);
    fs::copy_file(camera, fs::path(one) / "p1.jpg");
    for (int i = 1; i <= 4; ++i) fs::copy_file(camera, fs::path(four) / ("p" + std::to_string(i) + ".jpg"));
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

// Runs the program with the arguments and its environment plus `extra`; true when it ended with 0.
bool RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (const std::string& e : extra) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Arguments: pictures (1 or 4), threads (1: one job of one thread, OMP_NUM_THREADS=1; 0: the
// defaults; 2: one job, -j 1, on the default threads, which decodes each next picture ahead).
void BM_BatchCallContended(benchmark::State& state) {
  const bool four = state.range(0) == 4;
  const bool single = state.range(1) == 1;
  const bool oneJob = state.range(1) == 2;
  const std::string out = (WorkDir() / "out").string();
  std::vector<std::string> args = {VELLORA_BATCH_PATH, "--no-settings", "-q", "--overwrite", "--size", "800x600",
                                   "-o", out};
  std::vector<std::string> extra;
  if (single || oneJob) args.insert(args.begin() + 1, {"-j", "1"});
  if (single) extra.push_back("OMP_NUM_THREADS=1");
  args.push_back(four ? Shared().four : Shared().one);
  for (auto _ : state) {
    if (!RunProcess(args, extra)) state.SkipWithError("vellora-batch failed");
  }
  state.SetLabel(std::string(four ? "4 pictures, " : "1 picture, ") +
                 (single ? "1 thread" : oneJob ? "-j 1, default threads" : "default threads"));
}
BENCHMARK(BM_BatchCallContended)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({4, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
