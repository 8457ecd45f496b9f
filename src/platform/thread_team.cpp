#include "platform/thread_team.h"

#include "platform/usable_cores.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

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

// How long the calling thread waits awake at a loop's end for helpers' runs still under way.
constexpr std::chrono::microseconds kAwakeWait{200};

// Tells the core that this thread is waiting on memory another one writes.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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
    if (loop.working.load(std::memory_order_acquire) == 0) return;
    // The runs still under way are one each at most, so usually short: waiting for them awake
    // keeps this thread's core, which on a busy machine it might not get back soon after sleeping.
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kAwakeWait;
    for (int spins = 1; loop.working.load(std::memory_order_acquire) != 0; ++spins) {
      Relax();
      if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) {
        lock.lock();
        done_.wait(lock, [&] { return loop.working.load(std::memory_order_acquire) == 0; });
        return;
      }
    }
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

int TeamFor(int64_t work) {
  if (insideLoop) return 1;
  return TeamSize(work, std::min(ThreadShare(), ProcessCores()));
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
