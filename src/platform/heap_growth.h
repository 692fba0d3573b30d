#pragma once
// The one place where the program changes how malloc's heap grows.
//
// Building a large document allocates hundreds of megabytes in small pieces,
// each fresh 4 KiB page faulting in on its first write. Where guest memory is
// mapped by shadow page tables such a fault costs microseconds, a fifth of the
// whole load of a large page. Huge pages fault once per 2 MiB, but the kernel
// gives them only to ranges advised for them, and the heap grows in steps of
// about 128 KiB that are written before anyone could advise them.
//
// While a scope for a large piece of work is open, the heap grows in big steps
// (malloc's top pad) and every step is advised for huge pages as soon as
// AdviseHeapGrowth sees it. Below the threshold nothing changes, so small
// pages keep the memory they had.
//
// Even in huge pages, the kernel zeroing fresh memory on its first write is
// a fifth of a large load on a slow guest. So while a scope is open, a thread
// of its own faults in the pages just beyond where the heap's top chunk
// begins (where the first thread allocates next) before they are needed
// (MADV_POPULATE_WRITE: absent pages come in as a write would bring them, no
// contents change), and the zeroing runs on another core. The first thread
// tells it where that is at each AdviseHeapGrowth, so the two share no lock
// (malloc's least of all). It keeps FillLead ahead of what it was told and
// never more, so the rest of a step stays untouched and a load's
// peak grows by about one huge page. The thread exists only while a scope is
// open; where the kernel refuses the advice (before 5.14) it ends at once.
//
// Only the process's first thread allocates from the heap that brk grows;
// other threads have heaps of their own, which this leaves alone. Under a
// sanitizer, which brings its own allocator, the scope does nothing.
//
// Side effect, once per process: setting the top pad stops glibc from raising
// its mmap threshold further as large blocks are freed; the threshold keeps
// the value it had reached. The top pad itself goes back to glibc's default.
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VESK_HEAP_GROWTH_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VESK_HEAP_GROWTH_OFF 1
#endif

// False where the scope does nothing: under a sanitizer or outside glibc.
#if defined(__linux__) && defined(__GLIBC__) && !defined(VESK_HEAP_GROWTH_OFF)
inline constexpr bool HeapGrowthWorks = true;
#else
inline constexpr bool HeapGrowthWorks = false;
#endif

class THeapGrowthScope
{
public:
    // Work of aInputBytes of input; from LargeFrom on the heap grows in big
    // steps until the scope closes. Scopes nest.
    explicit THeapGrowthScope(size_t aInputBytes);
    ~THeapGrowthScope();
    THeapGrowthScope(const THeapGrowthScope&) = delete;
    THeapGrowthScope& operator=(const THeapGrowthScope&) = delete;

    bool Active() const { return FActive; }

    static constexpr size_t LargeFrom = size_t(2) << 20;
    // How far the heap grows at once while a scope is open.
    static constexpr size_t Step = size_t(64) << 20;
    // How far beyond the first thread's frontier the heap is faulted in.
    static constexpr size_t FillLead = size_t(4) << 20;

    // Whether scopes opened from now on fault in ahead (the default); off
    // for tests and measurements that compare with plain growth.
    static void SetFillAhead(bool aOn);

private:
    bool FActive = false;
};

// Advises what the heap grew by since the last call for huge pages, and
// tells the filler where the heap grows next. Cheap (no system call unless
// the heap grew, one allocation freed at once): call it often while an open
// scope's work allocates. Does nothing when no scope is open or off the first thread.
void AdviseHeapGrowth();

// The program's start: many threads allocate at once (the shared library's
// build, the reads ahead, the drawing ahead). glibc grows the heap of each of
// those threads in page-sized steps, each an mprotect that holds the address
// space's lock against every other thread's page faults: some 1,300 of them in
// a start with a large shared library. While the start is open, the top pad is
// wide, so every heap made meanwhile gets it in one step (address space only:
// nothing is written until used) and the first thread's heap grows in wide
// steps. Its first step is taken as the start begins and advised for huge
// pages: the windows are built in it, and where a page fault costs
// microseconds, one fault per 2 MiB instead of 512 shortens the start.
// Ended once the main window shows (back to glibc's default, or to an open
// scope's). First thread only; nothing under a sanitizer. The side
// effect on the mmap threshold comes with the start: the threshold stays at
// glibc's initial 128 KiB (larger blocks are mapped apart, as glibc does
// before it adapts).
void BeginStartHeapGrowth();
void EndStartHeapGrowth();
// The top pad while the start is open.
inline constexpr size_t StartHeapStep = size_t(8) << 20;

