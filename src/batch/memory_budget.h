// The memory the parallel jobs of a batch may take together: a job whose picture would not fit
// beside the running ones waits until enough of them have finished.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

// Default budget: half the machine's physical memory.
size_t DefaultMemoryBudget();

class MemoryBudget {
 public:
  explicit MemoryBudget(size_t bytes) : total_(bytes) {}

  // Blocks until need fits beside what the running jobs hold; a need larger than the whole
  // budget runs alone. Returns the amount taken, to be given back with Release.
  size_t Acquire(size_t need);
  void Release(size_t taken);

  // What converting the picture at path at the working size is expected to take.
  static size_t NeedOf(const std::string& path, int workSize);
  // What reading the picture's header takes: its file, read whole.
  static size_t ProbeNeedOf(const std::string& path);

 private:
  std::mutex mutex_;
  std::condition_variable freed_;
  size_t total_;
  size_t used_ = 0;
};

// Holds a share of the budget for one job.
class MemoryReservation {
 public:
  MemoryReservation(MemoryBudget& budget, size_t need) : budget_(budget), taken_(budget.Acquire(need)) {}
  ~MemoryReservation() { budget_.Release(taken_); }
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

 private:
  MemoryBudget& budget_;
  size_t taken_;
};
