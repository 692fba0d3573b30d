#include "platform/heap_growth.h"

#include <cstdint>

#if defined(__linux__) && defined(__GLIBC__) && !defined(VESK_HEAP_GROWTH_OFF)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// glibc's own top pad (mallopt(3)): what the heap keeps beyond a request.
constexpr int DefaultTopPad = 128 * 1024;
constexpr std::uintptr_t PageSize = 4096;

// Open scopes of this thread: only the first thread opens any. The end of
// the heap as last advised belongs to that thread.
thread_local int OpenScopes = 0;
std::uintptr_t AdvisedEnd = 0;

bool OnFirstThread()
{
    return gettid() == getpid();
}

std::uintptr_t HeapEnd()
{
    void* End = sbrk(0);
    return End == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<std::uintptr_t>(End);
}

} // namespace

THeapGrowthScope::THeapGrowthScope(size_t aInputBytes)
{
    if (aInputBytes < LargeFrom || !OnFirstThread())
        return;
    FActive = true;
    if (OpenScopes++ > 0)
        return;
    AdvisedEnd = HeapEnd();
    mallopt(M_TOP_PAD, int(Step));
}

THeapGrowthScope::~THeapGrowthScope()
{
    if (!FActive)
        return;
    AdviseHeapGrowth();
    if (--OpenScopes == 0)
        mallopt(M_TOP_PAD, DefaultTopPad);
}

void AdviseHeapGrowth()
{
    if (OpenScopes == 0)
        return;
    const std::uintptr_t End = HeapEnd();
    if (End == 0)
        return;
    if (End < AdvisedEnd)
        AdvisedEnd = End; // trimmed meanwhile
    if (End - AdvisedEnd < PageSize)
        return;
    const std::uintptr_t Begin = AdvisedEnd & ~(PageSize - 1);
    // Only advice: a kernel without huge pages refuses it and nothing changes.
    madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE);
    AdvisedEnd = End;
}

#else

THeapGrowthScope::THeapGrowthScope(size_t aInputBytes)
{
    (void)aInputBytes;
}

THeapGrowthScope::~THeapGrowthScope() = default;

void AdviseHeapGrowth() {}

#endif
