#include "platform/HeapTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv {

void keepFreedHeapForReuse() {
#if defined(__GLIBC__)
  // Setting the trim threshold also fixes the mmap threshold at its default
  // (128 KB): large blocks still come from and go back to the system at once.
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
}

void returnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orv
