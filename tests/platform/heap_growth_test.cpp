#include "platform/heap_growth.h"
#include "common/process_mappings.h"
#include "common/process_threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__) && defined(__GLIBC__)
std::uintptr_t HeapEnd()
{
    return reinterpret_cast<std::uintptr_t>(sbrk(0));
}

// The kernel's flags of the mapping that holds aAddress ("hg": advised for
// huge pages); empty when none holds it.
std::string VmFlagsAt(const void* aAddress)
{
    const auto A = reinterpret_cast<std::uintptr_t>(aAddress);
    std::string Found;
    ForEachProcessMapping([&](std::uintptr_t Lo, std::uintptr_t Hi, const std::string&, const std::string& Flags) {
        if (Lo <= A && A < Hi)
            Found = Flags;
    });
    return Found;
}

// Allocates aBytes in blocks small enough for the heap (never mapped apart),
// advising as the work would. Returns the largest single growth of the heap.
std::uintptr_t AllocateInBlocks(std::vector<void*>& aBlocks, size_t aBytes)
{
    constexpr size_t Block = 32 * 1024;
    std::uintptr_t Largest = 0;
    for (size_t Done = 0; Done < aBytes; Done += Block) {
        const std::uintptr_t Before = HeapEnd();
        aBlocks.push_back(std::malloc(Block));
        if (HeapEnd() > Before)
            Largest = std::max(Largest, HeapEnd() - Before);
        AdviseHeapGrowth();
    }
    return Largest;
}

void FreeAll(std::vector<void*>& aBlocks)
{
    for (void* P : aBlocks)
        std::free(P);
    aBlocks.clear();
    malloc_trim(0);
}

// Whether this kernel faults in on request (Linux 5.14 on).
bool KernelPopulates()
{
    void* Page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Page == MAP_FAILED)
        return false;
    const bool Works = madvise(Page, 4096, MADV_POPULATE_WRITE) == 0;
    munmap(Page, 4096);
    return Works;
}

// Bytes of [aLo, aHi) in memory; aFlags is the caller's, made before the
// heap's frontier was read, so that counting allocates nothing.
size_t ResidentBytes(std::uintptr_t aLo, std::uintptr_t aHi, std::vector<unsigned char>& aFlags)
{
    constexpr std::uintptr_t Page = 4096;
    aLo &= ~(Page - 1);
    const size_t Pages = (aHi - aLo + Page - 1) / Page;
    if (Pages > aFlags.size() || mincore(reinterpret_cast<void*>(aLo), Pages * Page, aFlags.data()) != 0)
        return SIZE_MAX;
    size_t Resident = 0;
    for (size_t I = 0; I < Pages; ++I)
        Resident += (aFlags[I] & 1) ? Page : 0;
    return Resident;
}

long RssKiB()
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0)
            return std::stol(Line.substr(6));
    return 0;
}
#endif

const std::string FillThread = "heap fill";

} // namespace

TEST(HeapGrowth, OnlyLargeWorkOnTheFirstThreadOpensAScope)
{
    EXPECT_FALSE(THeapGrowthScope(THeapGrowthScope::LargeFrom - 1).Active());
    bool OtherThread = true;
    std::thread([&] { OtherThread = THeapGrowthScope(THeapGrowthScope::LargeFrom * 4).Active(); }).join();
    EXPECT_FALSE(OtherThread);
    if (!HeapGrowthWorks)
        return;
#if defined(__linux__) && defined(__GLIBC__)
    EXPECT_TRUE(THeapGrowthScope(THeapGrowthScope::LargeFrom).Active());
#endif
}

#if defined(__linux__) && defined(__GLIBC__)
TEST(HeapGrowth, LargeWorkGrowsTheHeapInAdvisedStepsSmallWorkAsBefore)
{
    if (!HeapGrowthWorks)
        GTEST_SKIP() << "the sanitizer's allocator has no brk heap";
    std::vector<void*> Blocks;

    // Small work: the heap grows in glibc's small steps, nothing advised.
    FreeAll(Blocks);
    {
        const THeapGrowthScope Small(THeapGrowthScope::LargeFrom / 2);
        EXPECT_LT(AllocateInBlocks(Blocks, size_t(8) << 20), size_t(1) << 20);
        EXPECT_EQ(VmFlagsAt(Blocks.back()).find(" hg "), std::string::npos);
    }
    FreeAll(Blocks);

    // Large work, nested as a page inside a page: big steps, each advised,
    // also those taken after the inner scope closed.
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        {
            const THeapGrowthScope Inner(THeapGrowthScope::LargeFrom);
            EXPECT_GE(AllocateInBlocks(Blocks, size_t(8) << 20), THeapGrowthScope::Step);
        }
        AllocateInBlocks(Blocks, THeapGrowthScope::Step + (size_t(8) << 20));
        // A kernel built without huge pages refuses the advice.
        if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good())
            for (const void* P : {Blocks[Blocks.size() / 4], Blocks.back()})
                EXPECT_NE(VmFlagsAt(P).find(" hg "), std::string::npos) << VmFlagsAt(P);
    }
    FreeAll(Blocks);

    // Closed: small steps again.
    EXPECT_LT(AllocateInBlocks(Blocks, size_t(8) << 20), size_t(1) << 20);
    FreeAll(Blocks);
}
#endif

TEST(HeapGrowth, OnlyOpenLargeWorkHasAThreadFaultingInAhead)
{
    EXPECT_EQ(ThreadsNamed(FillThread), 0);
    {
        const THeapGrowthScope Small(THeapGrowthScope::LargeFrom / 2);
        EXPECT_EQ(ThreadsNamed(FillThread), 0);
    }
#if defined(__linux__) && defined(__GLIBC__)
    // Where the kernel refuses, the thread ends by itself at once.
    const bool Populates = HeapGrowthWorks && KernelPopulates();
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        {
            const THeapGrowthScope Inner(THeapGrowthScope::LargeFrom);
            if (Populates) {
                EXPECT_EQ(ThreadsNamed(FillThread), 1);
            }
        }
        if (Populates) {
            EXPECT_EQ(ThreadsNamed(FillThread), 1) << "the outer scope is still open";
        }
    }
    EXPECT_TRUE(ThreadsNamedBecome(FillThread, 0));

    // Work that fails: the scope closes on the way out and the thread ends.
    try {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        if (Populates) {
            EXPECT_EQ(ThreadsNamed(FillThread), 1);
        }
        throw std::runtime_error("the page is broken");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(ThreadsNamedBecome(FillThread, 0));

    THeapGrowthScope::SetFillAhead(false);
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        EXPECT_EQ(ThreadsNamed(FillThread), 0);
    }
    THeapGrowthScope::SetFillAhead(true);
#endif
}

#if defined(__linux__) && defined(__GLIBC__)
TEST(HeapGrowth, LargeWorkFindsTheHeapFaultedInALeadAheadAndNoFurther)
{
    if (!HeapGrowthWorks)
        GTEST_SKIP() << "the sanitizer's allocator has no brk heap";
    if (!KernelPopulates())
        GTEST_SKIP() << "the kernel does not fault in on request";
    std::vector<void*> Blocks;
    Blocks.reserve(1024);
    FreeAll(Blocks);
    std::vector<unsigned char> Flags(2 * THeapGrowthScope::Step / 4096);
    const long RssBefore = RssKiB();
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        // A little work takes a whole step of heap, nearly all of it free.
        AllocateInBlocks(Blocks, size_t(1) << 20);
        const std::uintptr_t End = HeapEnd();
        const std::uintptr_t Frontier = End - mallinfo2().keepcost;
        ASSERT_GE(End - Frontier, THeapGrowthScope::Step / 2);

        // The pages just beyond the frontier come in without being written...
        const std::uintptr_t LeadEnd = Frontier + THeapGrowthScope::FillLead;
        for (int Tries = 0; Tries < 200 && ResidentBytes(Frontier, LeadEnd, Flags) < THeapGrowthScope::FillLead / 2;
             ++Tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(ResidentBytes(Frontier, LeadEnd, Flags), THeapGrowthScope::FillLead / 2);

        // ...and no more than the lead (and the huge page the frontier is in),
        // however long the work then pauses.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        constexpr size_t HugePage = size_t(2) << 20;
        EXPECT_LE(ResidentBytes(Frontier, End, Flags), THeapGrowthScope::FillLead + HugePage);
        EXPECT_LT(RssKiB() - RssBefore, long(THeapGrowthScope::FillLead + 2 * HugePage + (size_t(1) << 20)) / 1024);
    }
    FreeAll(Blocks);
}
#endif
