// Loading a 6000 x 4000 camera JPEG for the engine: Load with a size hint (plus the fit to 800
// pixels) against a full decode and against vipsthumbnail's whole process, with peak memory.
//   bench_load [benchmark flags]      timings (medians of repetitions), then the memory figures
//   bench_load --peak FILE HINT       one load (+ fit when HINT > 0); prints nothing
//   bench_load --make FILE            writes the 6000 x 4000 test JPEG
#include <benchmark/benchmark.h>

#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/geometry.h"
#include "image/image_ex.h"

namespace {

std::string gDir;
std::string gJpeg;

// Writes the test file: a corpus photo scaled up to 6000 x 4000 (run in a child process so that
// its 100 MB of pixels never count towards the peaks measured here).
int MakeLargeJpeg(const char* file) {
  QImageReader reader(QString(VELLORA_CORPUS) + "/photo/iphone_hdr_NO.jpg");
  QImage photo = reader.read();
  if (photo.isNull()) return 1;
  QImage large = photo.scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QImageWriter writer(QString::fromStdString(file), "jpeg");
  writer.setQuality(90);
  return writer.write(large) ? 0 : 1;
}

struct ChildResult {
  bool ok = false;
  double seconds = 0;
  long peakKb = 0;
};

// Runs a program to its end; wall time and the child's peak resident memory. fork rather than
// posix_spawn: a vfork-style child shares our memory map, and Linux would carry our peak into the
// child's figure across exec.
ChildResult RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildResult result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid > 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      result.peakKb = usage.ru_maxrss;
    }
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

std::vector<std::string> VipsCommand() {
  return {"/usr/bin/vipsthumbnail", gJpeg, "-s", "800", "-o", gDir + "/vips_%s.jpg"};
}

void BM_LoadFull(benchmark::State& state) {
  for (auto _ : state) {
    CImageEx img;
    if (!img.Load(gJpeg)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(img.GetBits());
  }
}

void BM_LoadHint800(benchmark::State& state) {
  for (auto _ : state) {
    CImageEx img;
    if (!img.Load(gJpeg, 800)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(img.GetBits());
  }
}

void BM_LoadHint800AndFit(benchmark::State& state) {
  for (auto _ : state) {
    CImageEx img, fitted;
    if (!img.Load(gJpeg, 800)) state.SkipWithError("load failed");
    ResizeToFit(img, 800, fitted);
    if (fitted.GetWidth() != 800 || fitted.GetHeight() != 533) state.SkipWithError("unexpected fit size");
    benchmark::DoNotOptimize(fitted.GetBits());
  }
}

void BM_VipsthumbnailProcess(benchmark::State& state) {
  const std::vector<std::string> command = VipsCommand();
  for (auto _ : state) {
    if (!RunProcess(command).ok) state.SkipWithError("vipsthumbnail failed");
  }
}

int PeakMode(const char* file, int hint) {
  CImageEx img;
  if (!img.Load(file, hint)) return 1;
  if (hint > 0) {
    CImageEx fitted;
    ResizeToFit(img, hint, fitted);
    if (fitted.IsNull()) return 1;
  }
  return 0;
}

}  // namespace

BENCHMARK(BM_LoadFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadHint800)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LoadHint800AndFit)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_VipsthumbnailProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) return PeakMode(argv[2], std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return MakeLargeJpeg(argv[2]);
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return 1;
  char pattern[] = "/tmp/vellora-bench-load-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  gDir = pattern;
  gJpeg = gDir + "/large_6000x4000.jpg";
  if (!RunProcess({exe, "--make", gJpeg}).ok) {
    std::fprintf(stderr, "cannot make the 6000 x 4000 test JPEG\n");
    return 1;
  }
  // Peak memory of whole processes first, while this process is still small.
  const ChildResult hinted = RunProcess({exe, "--peak", gJpeg, "800"});
  const ChildResult full = RunProcess({exe, "--peak", gJpeg, "0"});
  const ChildResult vips = RunProcess(VipsCommand());

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("peak memory (whole process, max RSS):\n");
  std::printf("  Load hint 800 + fit to 800x533: %6.1f MB  %.0f ms  (%s)\n", hinted.peakKb / 1024.0,
              hinted.seconds * 1000, hinted.ok ? "ok" : "FAILED");
  std::printf("  Load full size:                 %6.1f MB  %.0f ms  (%s)\n", full.peakKb / 1024.0,
              full.seconds * 1000, full.ok ? "ok" : "FAILED");
  std::printf("  vipsthumbnail -s 800:           %6.1f MB  %.0f ms  (%s)\n", vips.peakKb / 1024.0,
              vips.seconds * 1000, vips.ok ? "ok" : "FAILED");
  std::error_code ec;
  std::filesystem::remove_all(gDir, ec);
  return 0;
}
