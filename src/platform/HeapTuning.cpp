#include "platform/HeapTuning.h"

#if defined(__GLIBC__)
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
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
struct Span {
  std::uintptr_t from, to;
};
struct Segments {
  std::vector<Span> spans;
  int objects = 0;
};

int listReadOnlySegments(dl_phdr_info* info, size_t, void* out) {
  auto& [spans, objects] = *static_cast<Segments*>(out);
  // The first object listed is the executable itself; the kernel's vDSO
  // (not a file) is left as it is.
  const bool executable = objects++ == 0;
  if (!executable && (!info->dlpi_name || !*info->dlpi_name || std::strstr(info->dlpi_name, "linux-vdso")))
    return 0;
  // An object whose code the loader relocated in place has written pages there.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
         d->d_tag != DT_NULL; ++d)
      if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return 0;
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    // Segments never written (the relocated data, read-only after
    // relocation, lies in the written segment). The executable's code stays:
    // most of it runs again within the minute, and the kernel maps the 16
    // pages around each touch back.
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || (executable && (ph.p_flags & PF_X))) continue;
    const std::uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    spans.push_back({start, start + ph.p_filesz});
  }
  return 0;
}

bool isFontFile(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return std::strncmp(path, "/usr/share/fonts/", 17) == 0 && dot &&
         (std::strncmp(dot, ".ttf", 4) == 0 || std::strncmp(dot, ".otf", 4) == 0 || std::strncmp(dot, ".ttc", 4) == 0);
}
}  // namespace
#endif

void releaseStartPages() {
#if defined(__GLIBC__)
  Segments segments;
  dl_iterate_phdr(listReadOnlySegments, &segments);
  const std::vector<Span>& spans = segments.spans;
  // Each mapping the system lists is taken only when it is a mapping of a
  // file that cannot be written and holds no page of its own (Anonymous and
  // Swap 0): then every page is the file's, and one read again is the same.
  // The font files FreeType reads are taken whole: the glyphs drawn are in
  // Qt's caches, and a new one reads its outline again.
  FILE* smaps = std::fopen("/proc/self/smaps", "re");
  if (!smaps) return;
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const auto drop = [page](std::uintptr_t from, std::uintptr_t to) {
    from = (from + page - 1) & ~(page - 1);
    to &= ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  };
  const auto release = [&](std::uintptr_t start, std::uintptr_t end, bool font) {
    if (font) return drop(start, end);
    for (const Span& s : spans) drop(std::max(start, s.from), std::min(end, s.to));
  };
  char line[4096];
  std::uintptr_t start = 0, end = 0;
  bool candidate = false, font = false;
  while (std::fgets(line, sizeof line, smaps)) {
    unsigned long from = 0, to = 0, inode = 0;
    char perms[5] = {};
    int pathAt = 0;
    if (std::sscanf(line, "%lx-%lx %4s %*s %*s %lu %n", &from, &to, perms, &inode, &pathAt) >= 4) {
      start = from;
      end = to;
      candidate = inode != 0 && perms[1] == '-';
      font = candidate && pathAt > 0 && isFontFile(line + pathAt);
      continue;
    }
    // Anonymous comes before Swap (a page of its own written out to swap).
    unsigned long kb = 0;
    if (candidate && std::sscanf(line, "Anonymous: %lu kB", &kb) == 1 && kb != 0) candidate = false;
    if (candidate && std::sscanf(line, "Swap: %lu kB", &kb) == 1) {
      if (kb == 0) release(start, end, font);
      candidate = false;
    }
  }
  std::fclose(smaps);
#endif
}

void returnFreedHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orv
