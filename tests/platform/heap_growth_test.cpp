#include "platform/heap_growth.h"
#include "common/process_mappings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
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
#endif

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
