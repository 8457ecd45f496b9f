// How the process keeps the memory it frees: the C library's thresholds for mapped blocks.
#include "platform/memory_policy.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void KeepFreedPictureMemory() {
#if defined(__GLIBC__)
  // 32 MiB is the largest threshold the allocator takes on 64-bit systems: every raster of a
  // 3840 x 2160 working copy comes from the heap. The heap is trimmed only past 256 MiB of free
  // space at its top.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}
