#include "platform/HeapTuning.h"

#if defined(__GLIBC__)
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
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
  heapInHugePages();
#endif
}

void heapInHugePages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  // The heap's top is grown by 24 MB (address space only: nothing is touched)
  // and that span asked to be backed by 2 MB pages where the system does so
  // on request (transparent huge pages, "madvise"). The start makes and
  // touches some 10 MB of heap: with 4 KB pages that is thousands of first
  // touches, each a fault, and a fault costs 13 to 15 µs in this virtual
  // machine; a 2 MB page is one. What the app uses grows resident in 2 MB
  // steps (about 1 MB more in the first seconds, as glibc's own "hugetlb"
  // setting gives; the same after a minute, once the freed heap went back).
  // Freed, the block stays the top of the heap (below the trim threshold)
  // for what comes next.
  constexpr std::size_t kSpan = 24u << 20;
  constexpr std::uintptr_t kHuge = 2u << 20;
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // this once from the heap, not a mapping of its own
  void* block = std::malloc(kSpan);
  // The heap hands out its top from the low end: a filler up to the next
  // 2 MB boundary, kept and never touched (so never resident), makes what
  // comes next start on it, in the huge pages, not in the 4 KB pages below.
  if (block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t pad = ((at + kHuge - 1) & ~(kHuge - 1)) - at;
    if (pad >= 64) {
      std::free(block);
      // A block of pad - 8 bytes takes a chunk of pad bytes (its 8-byte size
      // word included, rounded to 16), so the next chunk's bytes begin on the boundary.
      [[maybe_unused]] void* filler = std::malloc(pad - 8);
      block = std::malloc(kSpan);
    }
  }
  mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
  if (!block) return;
  const auto from = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  std::free(block);
#endif
}

#if defined(__GLIBC__)
namespace {
int releaseReadOnlySegments(dl_phdr_info* info, size_t, void* done) {
  // The first object listed is the executable itself.
  if (*static_cast<bool*>(done)) return 1;
  *static_cast<bool*>(done) = true;
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    // Segments never written: no copy-on-write page is lost.
    if (ph.p_type != PT_LOAD || (ph.p_flags & (PF_W | PF_X))) continue;
    const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    // Whole pages inside the segment only.
    const std::uintptr_t from = (start + page - 1) & ~(page - 1);
    const std::uintptr_t to = (start + ph.p_filesz) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  }
  return 1;
}
}  // namespace
#endif

void releaseStartPages() {
#if defined(__GLIBC__)
  bool done = false;
  dl_iterate_phdr(releaseReadOnlySegments, &done);
#endif
}

void returnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orv
