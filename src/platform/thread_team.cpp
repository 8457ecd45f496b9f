#include "platform/thread_team.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local bool insideLoop = false;

// How long a reading of the free cores stands.
constexpr std::chrono::milliseconds kFreeCoresFor{5};

struct Loop {
  const std::function<void(int, int)>* body = nullptr;
  std::atomic<int> next{0};
  int last = 0;
  int grain = 1;
  int wanted = 0;   // helpers still welcome; guarded by the pool's mutex
  int working = 0;  // helpers inside the loop; guarded by the pool's mutex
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
    done_.wait(lock, [&] { return loop.working == 0; });
  }

 private:
  void Start() {
    if (threads_ != 0) return;
    threads_ = std::max(1u, std::thread::hardware_concurrency()) - 1;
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
      if (--loop->working == 0 && !loop->open) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Loop*> loops_;
  unsigned threads_ = 0;
};

// Never destroyed: the helpers sleep in it until the process ends.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

int TeamSize(int64_t work, int share, int freeCores) {
  const int most = std::max(1, std::min({share, freeCores, kTeamCap}));
  return static_cast<int>(std::clamp<int64_t>(work / kWorkPerThread, 1, most));
}

int FreeCores() {
  static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  static std::atomic<int64_t> readAt{-kFreeCoresFor.count()};
  static std::atomic<int> lastFree{cores};
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count();
  int64_t seen = readAt.load(std::memory_order_relaxed);
  // One thread reads while the others take the last reading.
  if (now - seen < kFreeCoresFor.count() ||
      !readAt.compare_exchange_strong(seen, now, std::memory_order_relaxed))
    return lastFree.load(std::memory_order_relaxed);
  int free = cores;
  // The fourth field of /proc/loadavg is "runnable/total"; the reader itself is one of them.
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    double averages[3];
    int running = 0, total = 0;
    if (std::fscanf(f, "%lf %lf %lf %d/%d", &averages[0], &averages[1], &averages[2], &running, &total) == 5 &&
        running > 0)
      free = std::clamp(cores - (running - 1), 1, cores);
    std::fclose(f);
  }
  lastFree.store(free, std::memory_order_relaxed);
  return free;
}

int TeamFor(int64_t work) {
  if (insideLoop || omp_in_parallel()) return 1;
  if (work / kWorkPerThread < 2) return 1;
  return TeamSize(work, omp_get_max_threads(), FreeCores());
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
