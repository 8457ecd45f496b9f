// The batch's memory budget.
#include "batch/memory_budget.h"

#include <unistd.h>

#include "platform/codecs.h"

size_t DefaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return size_t(2) << 30;
  return static_cast<size_t>(pages) * static_cast<size_t>(pageSize) / 2;
}

size_t MemoryBudget::Acquire(size_t need) {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return used_ == 0 || used_ + need <= total_; });
  used_ += need;
  return need;
}

void MemoryBudget::Release(size_t taken) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= taken;
  }
  freed_.notify_all();
}

size_t MemoryBudget::NeedOf(const std::string& path, int workSize) {
  PictureHeader header;
  // A refused header costs nothing: the decoder refuses it again at once.
  if (!ProbePictureHeader(path, header)) return 0;
  return DecodeMemoryNeed(header, workSize);
}
