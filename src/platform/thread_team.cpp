#include "platform/thread_team.h"

#include "platform/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

thread_local bool insideLoop = false;
thread_local int threadShare = 0;  // 0: not set, all the process's cores

// Read once: the mask and quota a process starts with are the ones it keeps in practice.
// OMP_NUM_THREADS, the customary limit of a program's threads, may lower the count (the
// benchmarks time one thread with it).
int ProcessCores() {
  static const int cores = [] {
    int n = UsableCores();
    if (const char* limit = std::getenv("OMP_NUM_THREADS")) {
      const int asked = std::atoi(limit);
      if (asked > 0) n = std::min(n, asked);
    }
    return n;
  }();
  return cores;
}

// How long a reading of the idle cores stands: the load a render meets changes little over a
// few of its loops, and a reading costs a few microseconds.
constexpr std::chrono::milliseconds kIdleReadingLife{4};

struct Loop {
  const std::function<void(int, int)>* body = nullptr;
  std::atomic<int> next{0};
  int last = 0;
  int grain = 1;
  int wanted = 0;   // helpers still welcome; guarded by the pool's mutex
  std::atomic<int> working{0};  // helpers inside the loop; changed under the pool's mutex
  bool open = true;

  void TakeRuns() {
    for (;;) {
      const int begin = next.fetch_add(grain, std::memory_order_relaxed);
      if (begin >= last) return;
      (*body)(begin, std::min(last, begin + grain));
    }
  }
};

// Helper threads, started on first use and kept asleep between loops. Several loops (the jobs of
// vellora-batch) may be open at once; a woken helper joins the first that still wants help.
class Pool {
 public:
  void Run(Loop& loop, int helpers) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Start();
      loop.wanted = std::min<int>(helpers, static_cast<int>(threads_));
      loops_.push_back(&loop);
    }
    for (int i = 0; i < loop.wanted; ++i) wake_.notify_one();
    loop.TakeRuns();
    std::unique_lock<std::mutex> lock(mutex_);
    loop.open = false;
    loops_.erase(std::find(loops_.begin(), loops_.end(), &loop));
    // The runs still under way are one per helper at most.
    done_.wait(lock, [&] { return loop.working.load(std::memory_order_acquire) == 0; });
  }

 private:
  void Start() {
    if (started_) return;
    started_ = true;
    threads_ = static_cast<unsigned>(ProcessCores() - 1);
    for (unsigned i = 0; i < threads_; ++i) std::thread([this] { Serve(); }).detach();
  }

  void Serve() {
    insideLoop = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Loop* loop = nullptr;
      wake_.wait(lock, [&] {
        for (Loop* l : loops_)
          if (l->open && l->wanted > 0) return (loop = l) != nullptr;
        return false;
      });
      --loop->wanted;
      ++loop->working;
      lock.unlock();
      loop->TakeRuns();
      lock.lock();
      // The loop may end the moment working reaches 0: nothing of it is read after that.
      const bool closed = !loop->open;
      if (loop->working.fetch_sub(1, std::memory_order_acq_rel) == 1 && closed) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Loop*> loops_;
  unsigned threads_ = 0;
  bool started_ = false;
};

// Never destroyed: the helpers sleep in it until the process ends.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

int TeamSize(int64_t work, int share) {
  const int most = std::max(1, std::min(share, kTeamCap));
  return static_cast<int>(std::clamp<int64_t>(work / kWorkPerThread, 1, most));
}

void SetThreadShare(int threads) { threadShare = std::max(1, threads); }

int ThreadShare() { return threadShare > 0 ? threadShare : ProcessCores(); }

int TeamCores() { return ProcessCores(); }

int IdleCoresOf(const char* loadavg, int onlineCpus) {
  double load1, load5, load15;
  int running = 0, total = 0;
  if (!loadavg || std::sscanf(loadavg, "%lf %lf %lf %d/%d", &load1, &load5, &load15, &running, &total) != 5 ||
      running < 1 || onlineCpus < 1)
    return 0;
  return std::max(0, onlineCpus - running);
}

int IdleCores() {
  using Clock = std::chrono::steady_clock;
  static std::atomic<int64_t> readAt{0};  // 0: never read
  static std::atomic<int> idle{0};
  const int64_t now = Clock::now().time_since_epoch().count();
  const int64_t life = std::chrono::duration_cast<Clock::duration>(kIdleReadingLife).count();
  int64_t last = readAt.load(std::memory_order_relaxed);
  // One thread reads while the others keep the last figure.
  if ((last != 0 && now - last < life) || !readAt.compare_exchange_strong(last, now, std::memory_order_relaxed))
    return idle.load(std::memory_order_relaxed);
  char line[128] = {};
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    line[n > 0 ? n : 0] = 0;
    ::close(fd);
  }
  const int online = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  // Unreadable (no /proc): as if every core were idle, as before the reading existed.
  const int reading = fd >= 0 ? IdleCoresOf(line, online) : std::max(0, online - 1);
  idle.store(reading, std::memory_order_relaxed);
  return reading;
}

int TeamFor(int64_t work) {
  if (insideLoop) return 1;
  const int team = TeamSize(work, std::min(ThreadShare(), ProcessCores()));
  return team <= 1 ? 1 : std::min(team, 1 + IdleCores());
}

void ParallelRuns(int first, int last, int grain, int64_t work, const std::function<void(int, int)>& body) {
  if (first >= last) return;
  grain = std::max(1, grain);
  const int runs = (last - first + grain - 1) / grain;
  const int team = std::min(TeamFor(work), runs);
  if (team <= 1) {
    body(first, last);
    return;
  }
  Loop loop;
  loop.body = &body;
  loop.next.store(first, std::memory_order_relaxed);
  loop.last = last;
  loop.grain = grain;
  insideLoop = true;
  ThePool().Run(loop, team - 1);
  insideLoop = false;
}
