// How the process keeps the memory it frees: the C library's thresholds for mapped blocks.
#include "platform/memory_policy.h"

// Any C library header defines __GLIBC__; without one the settings below were never compiled.
#include <cstdlib>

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

void LimitMallocArenas(int count) {
#if defined(__GLIBC__)
  if (count > 0) mallopt(M_ARENA_MAX, count);
#else
  (void)count;
#endif
}

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
