/*
 * Makes an anonymous private mapping start on a 2 MiB boundary by asking for 2 MiB more than
 * needed and unmapping what lies before and after the aligned part.
 */
#include "model/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

void* MapHugePageAligned(std::size_t aBytes, bool aReserveOnly)
{
#if defined(__linux__)
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    // Keeps the rounding to whole pages and the extra huge page from wrapping around; a zero size
    // is refused as well.
    if (aBytes == 0 || aBytes > SIZE_MAX - 2 * hugePage)
        return nullptr;
    aBytes = (aBytes + page - 1) & ~(page - 1);
    // A huge page more than needed, then the unaligned head and tail go back.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (aReserveOnly ? MAP_NORESERVE : 0);
    void* raw = mmap(nullptr, aBytes + hugePage, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    // A start at 0x300000 moves up to 0x400000: 1 MiB goes back in front and 1 MiB behind.
    const std::uintptr_t aligned = (begin + hugePage - 1) & ~std::uintptr_t(hugePage - 1);
    if (aligned > begin)
        munmap(raw, aligned - begin);
    const std::uintptr_t end = begin + aBytes + hugePage;
    if (end > aligned + aBytes)
        munmap(reinterpret_cast<void*>(aligned + aBytes), end - (aligned + aBytes));
    void* p = reinterpret_cast<void*>(aligned);
    madvise(p, aBytes, MADV_HUGEPAGE); // only advice: small pages otherwise
    return p;
#else
    (void)aBytes;
    (void)aReserveOnly;
    return nullptr;
#endif
}
