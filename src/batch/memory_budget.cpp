// The batch's memory budget.
#include "batch/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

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

size_t MemoryBudget::ProbeNeedOf(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<size_t>(std::min<uintmax_t>(size, uintmax_t(256) << 20));
}

size_t MemoryBudget::NeedOf(const std::string& path, int workSize) {
  PictureHeader header;
  // A refused header costs nothing: the decoder refuses it again at once.
  if (!ProbePictureHeader(path, header)) return 0;
  // The decoder's figure counts the working copy as at 800 pixels. A frame's own resolution
  // grows the copy, its maps, layers, variant and square textures with the square of the side:
  // about 24 bytes per pixel of a workSize square (100 MiB measured at 1920, 323 at 3840).
  const uint64_t large = uint64_t(std::max(0, workSize)) * uint64_t(std::max(0, workSize)) * 24;
  const uint64_t counted = uint64_t(24) << 20;
  return DecodeMemoryNeed(header, workSize) + static_cast<size_t>(large > counted ? large - counted : 0);
}
