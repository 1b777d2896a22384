#pragma once
// How the process's heap hands memory back to the system. glibc gives the
// free top of the heap back as soon as it passes 128 KB, so a screen that
// loads thousands of cards, drops them and loads them again pays for fresh
// pages (and the allocator's slow path) on every load. The app keeps up to
// 32 MB of freed top-of-heap memory for reuse instead; memory above that is
// still returned. Called once at start-up (and by the benchmarks, which
// measure what the app does).
namespace orv {

void keepFreedHeapForReuse();
// Puts the heap's next 24 MB in huge pages where the system allows it
// (keepFreedHeapForReuse does this too).
void heapInHugePages();
// Hands the free pages of the heap back to the system now: for a screen that
// has just dropped pictures it no longer draws.
void returnFreedHeap();
// Unmaps the pages the process has read from the files of its own binary
// and its libraries (their segments never written: code and read-only data)
// and of the font files FreeType reads, from its page tables: the loader's
// symbol and relocation tables, read once, the faces and pictures read while
// starting, the code that only the start runs. They stay in the page cache,
// and what the process reads again comes back on its first touch (a minor
// fault). For once the start's work is done; written pages (the relocated
// data) are not touched. The executable's own code stays (it is mostly the
// code that runs again).
void releaseStartPages();

}  // namespace orv
