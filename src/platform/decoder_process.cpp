// Decoding untrusted picture files in a helper process, as GNOME's loaders do: one helper per
// decoding thread, kept running between pictures, speaking over a socket pair.
#include "platform/decoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/memory_policy.h"
#include "platform/run_modules.h"

namespace {

std::mutex settingsMutex;
std::string helper;  // guarded by settingsMutex
DecoderLimits limits;
std::atomic<unsigned> generation{0};  // changes with every new helper or limit: helpers restart

// A request: the path's length (4 bytes), the path, the size hint, fitAbove and whether a region
// planner answers (4 bytes each). A result: the length of its header (8 bytes), the header
// (SerialiseDecodeHeader), then the block's pixels as they lie in memory, read straight into the
// new block. Before the result the helper may ask the planner once: kQuestion (8 bytes), the
// picture's width and height (4 bytes each); the answer is 1 and the region's eight numbers, or 0
// and eight zeros (4 bytes each).
constexpr size_t kMaxPath = 1 << 16;
// Texts, a profile and metadata: far below this.
constexpr uint64_t kMaxHeader = uint64_t(256) << 20;
constexpr uint64_t kQuestion = ~uint64_t(0);
// Sides a question may name: anything else is answered with the whole copy.
constexpr int32_t kMaxQuestionSide = 1 << 20;

void PackRegion(const OutputRegion& r, bool ok, int32_t (&answer)[9]) {
  const int32_t values[9] = {ok ? 1 : 0, r.copyWidth, r.copyHeight, r.x, r.y, r.width, r.height, r.outWidth, r.outHeight};
  for (int i = 0; i < 9; ++i) answer[i] = ok ? values[i] : 0;
}
// Wall time for one picture beyond its processor time: a helper waiting on nothing is ended too.
constexpr int kWallSeconds = 300;

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly size bytes; with a deadline, fails when it passes.
bool ReadAll(int fd, void* data, size_t size, const std::chrono::steady_clock::time_point* deadline) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd waiting{fd, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
    }
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Helpers told to end and not yet reaped: each is reaped by a later start or stop, so that no one
// waits for a helper to wind down (a killed process still has to be scheduled to end: on a busy
// core that took milliseconds at the end of every run). What is left at exit goes with the
// program.
std::mutex endingMutex;
std::vector<pid_t> ending;  // guarded by endingMutex

void ReapEnded() {
  std::lock_guard<std::mutex> lock(endingMutex);
  std::erase_if(ending, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

// One thread's helper.
class Worker {
 public:
  ~Worker() { Stop(); }

  bool Running() const { return pid_ > 0; }
  unsigned Generation() const { return generation_; }

  bool Start(const std::string& program, const DecoderLimits& l, unsigned gen) {
    Stop();
    ReapEnded();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const std::string cpu = std::to_string(l.cpuSeconds);
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    if (pid == 0) {
      // Only async-signal-safe calls until the exec.
      ::dup2(fds[1], STDIN_FILENO);
      // The socket is the helper's only descriptor besides stderr: none of the program's files
      // or its windows' sockets reaches it.
      ::close_range(STDERR_FILENO + 1, ~0u, 0);
#if !defined(__SANITIZE_ADDRESS__)
      // The sanitizers reserve terabytes of address space: no limit is possible under them.
      const rlimit space{l.addressSpace, l.addressSpace};
      ::setrlimit(RLIMIT_AS, &space);
#endif
      // No file can be written or grow, and a crash leaves no core file.
      const rlimit none{0, 0};
      ::setrlimit(RLIMIT_FSIZE, &none);
      ::setrlimit(RLIMIT_CORE, &none);
      const char* argv[] = {program.c_str(), "--cpu-seconds", cpu.c_str(), nullptr};
      ::execv(program.c_str(), const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::close(fds[1]);
    pid_ = pid;
    fd_ = fds[0];
    generation_ = gen;
    return true;
  }

  // Takes over other's helper (this one's own is ended).
  void TakeOver(Worker& other) {
    Stop();
    pid_ = std::exchange(other.pid_, -1);
    fd_ = std::exchange(other.fd_, -1);
    generation_ = other.generation_;
  }

  void Stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) {
      // Between pictures a helper only waits for its next request: it is ended at once and
      // reaped later.
      ::kill(pid_, SIGKILL);
      std::lock_guard<std::mutex> lock(endingMutex);
      ending.push_back(pid_);
    }
    pid_ = -1;
  }

  // The result for one picture; on any failure the helper is ended and the reason given.
  bool Decode(const std::string& path, int sizeHint, int fitAbove, const RegionPlanner* planner, DecodeResult& out,
              std::string& failure) {
    const uint32_t length = static_cast<uint32_t>(path.size());
    const bool asks = planner && *planner;
    const int32_t numbers[3] = {sizeHint, fitAbove, asks ? 1 : 0};
    const bool sent =
        WriteAll(fd_, &length, 4) && WriteAll(fd_, path.data(), path.size()) && WriteAll(fd_, numbers, sizeof numbers);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
    uint64_t size = 0;
    std::vector<uint8_t> header;
    bool got = sent && ReadAll(fd_, &size, 8, &deadline);
    if (got && size == kQuestion && asks) {
      int32_t side[2] = {0, 0};
      OutputRegion region;
      int32_t answer[9];
      got = ReadAll(fd_, side, sizeof side, &deadline);
      const bool ok = got && side[0] > 0 && side[1] > 0 && side[0] <= kMaxQuestionSide && side[1] <= kMaxQuestionSide &&
                      (*planner)(side[0], side[1], region);
      PackRegion(region, ok, answer);
      got = got && WriteAll(fd_, answer, sizeof answer) && ReadAll(fd_, &size, 8, &deadline);
    }
    got = got && size <= kMaxHeader;
    if (got) {
      try {
        header.resize(static_cast<size_t>(size));
      } catch (const std::bad_alloc&) {
        got = false;
      }
    }
    size_t pixelBytes = 0;
    got = got && ReadAll(fd_, header.data(), header.size(), &deadline) &&
          DeserialiseDecodeHeader(header.data(), header.size(), out, pixelBytes);
    if (got && (pixelBytes == 0 || ReadAll(fd_, out.picture.block->bits, pixelBytes, &deadline))) return true;
    out = DecodeResult{};
    failure = Ended();
    return false;
  }

 private:
  // Ends the helper and says how it ended.
  std::string Ended() {
    ::close(fd_);
    fd_ = -1;
    int status = 0;
    std::string why = "the decoder did not answer in time";
    // A helper that closed its end has ended or is about to.
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) ::usleep(1000);
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    } else if (WIFSIGNALED(status)) {
      const int sig = WTERMSIG(status);
      why = sig == SIGXCPU ? "the decoder ran out of time on it"
                           : std::string("the decoder crashed on it (") + ::strsignal(sig) + ")";
    } else if (WIFEXITED(status)) {
      why = WEXITSTATUS(status) == 127 ? "the decoder could not be started" : "the decoder ended on it";
    }
    pid_ = -1;
    return why;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  unsigned generation_ = 0;
};

// A helper started ahead of the first picture (StartDecoderProcessEarly), taken over by the first
// thread that needs one while the helper and its settings are still those it was started with.
std::mutex spareMutex;
std::unique_ptr<Worker> spare;  // guarded by spareMutex; declared after `ending`, which it uses

struct Settings {
  std::string program;
  DecoderLimits limits;
  unsigned generation = 0;
};

Settings CurrentSettings() {
  std::lock_guard<std::mutex> lock(settingsMutex);
  return Settings{helper, limits, generation.load()};
}

}  // namespace

void StartDecoderProcessEarly() {
  const Settings now = CurrentSettings();
  if (now.program.empty()) return;
  auto worker = std::make_unique<Worker>();
  if (!worker->Start(now.program, now.limits, now.generation)) return;
  std::lock_guard<std::mutex> lock(spareMutex);
  spare = std::move(worker);
}

void UseDecoderProcess(const std::string& helperPath) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  helper = !helperPath.empty() && ::access(helperPath.c_str(), X_OK) == 0 ? helperPath : std::string();
  ++generation;
}

void SetDecoderLimits(const DecoderLimits& l) {
  std::lock_guard<std::mutex> lock(settingsMutex);
  limits = l;
  ++generation;
}

std::string DecoderBesideProgram() {
  const std::string folder = ModuleFolder();
  if (folder.empty()) return {};
  const std::string candidate = folder + "/vellora-decoder";
  return ::access(candidate.c_str(), X_OK) == 0 ? candidate : std::string();
}

DecodeResult DecodePictureApart(const std::string& path, int sizeHint, int fitAbove, const RegionPlanner* planner) {
  const Settings now = CurrentSettings();
  if (now.program.empty() || path.size() > kMaxPath) return DecodePicture(path, sizeHint, fitAbove, planner);
  thread_local Worker worker;
  if (!worker.Running() || worker.Generation() != now.generation) {
    {
      std::lock_guard<std::mutex> lock(spareMutex);
      if (spare && spare->Generation() == now.generation) worker.TakeOver(*spare);
      spare.reset();
    }
    if ((!worker.Running() || worker.Generation() != now.generation) &&
        !worker.Start(now.program, now.limits, now.generation))
      return DecodePicture(path, sizeHint, fitAbove, planner);
  }
  DecodeResult result;
  std::string failure;
  if (worker.Decode(path, sizeHint, fitAbove, planner, result, failure)) return result;
  result = DecodeResult{};
  result.error = failure.find("time") != std::string::npos || failure.find("memory") != std::string::npos
                     ? DecodeError::TooLarge
                     : DecodeError::Damaged;
  result.detail = failure;
  return result;
}

int RunDecoderWorker(int in, int out, int cpuSeconds) {
  cpuSeconds = std::max(1, cpuSeconds);
  for (;;) {
    uint32_t length = 0;
    if (!ReadAll(in, &length, 4, nullptr)) return 0;
    if (length > kMaxPath) return 2;
    std::string path(length, '\0');
    int32_t numbers[3] = {0, 0, 0};
    if (!ReadAll(in, path.data(), length, nullptr) || !ReadAll(in, numbers, sizeof numbers, nullptr)) return 2;
    // Processor time for this picture: the limit moves on with what the helper has used so far.
    rusage used{};
    ::getrusage(RUSAGE_SELF, &used);
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec);
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    cpu.rlim_cur = std::min<rlim_t>(spent + static_cast<rlim_t>(cpuSeconds) + 1, cpu.rlim_max);
    ::setrlimit(RLIMIT_CPU, &cpu);
    // The planner's question goes to the program, once per picture at most.
    bool asked = false;
    const RegionPlanner ask = [&](int width, int height, OutputRegion& region) {
      if (asked) return false;
      asked = true;
      const uint64_t question = kQuestion;
      const int32_t side[2] = {width, height};
      int32_t answer[9] = {};
      if (!WriteAll(out, &question, 8) || !WriteAll(out, side, sizeof side) || !ReadAll(in, answer, sizeof answer, nullptr))
        return false;
      region = {answer[1], answer[2], answer[3], answer[4], answer[5], answer[6], answer[7], answer[8]};
      return answer[0] == 1;
    };
    DecodeResult result = DecodePicture(path, numbers[0], numbers[1], numbers[2] ? &ask : nullptr);
    const std::vector<uint8_t> header = SerialiseDecodeHeader(result);
    const uint64_t size = header.size();
    const PixelBlock* block = result.picture.block.get();
    if (!WriteAll(out, &size, 8) || !WriteAll(out, header.data(), header.size()) ||
        (block && !WriteAll(out, block->bits, block->size)))
      return 0;
    result = DecodeResult{};
    ReturnFreedMemory();
  }
}
