#include "platform/HeapTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orv {

void keepFreedHeapForReuse() {
#if defined(__GLIBC__)
  // Setting the trim threshold also fixes the mmap threshold, which would
  // stay at its default (128 KB): pictures up to 2 MB (a shadow being
  // blurred, a card, their trimmed copies) come from the heap too, so one
  // freed is reused by the next instead of each being fresh pages from the
  // system (a first touch is dear, and a start makes and drops many).
  // The background's sweep hands what stays free back (returnFreedHeap).
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
#endif
}

void returnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orv
