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

#if defined(__linux__) && defined(__GLIBC__)
// The start's wide step, alone and around a scope of large work; glibc's
// small steps again once the start ends.
TEST(HeapGrowth, TheStartGrowsTheHeapInWideStepsUntilItEnds)
{
    if (!HeapGrowthWorks)
        GTEST_SKIP() << "the sanitizer's allocator has no brk heap";
    std::vector<void*> Blocks;
    // The list below the blocks, or the heap could not shrink past it.
    Blocks.reserve(4096);
    FreeAll(Blocks);
    const std::uintptr_t Before = HeapEnd();
    BeginStartHeapGrowth();
    // Its first step is there at once, advised for huge pages (which a
    // kernel built without them refuses).
    EXPECT_GE(HeapEnd() - Before, StartHeapStep);
    if (std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good()) {
        EXPECT_NE(VmFlagsAt(reinterpret_cast<void*>(HeapEnd() - 1)).find(" hg "), std::string::npos)
            << VmFlagsAt(reinterpret_cast<void*>(HeapEnd() - 1));
    }
    BeginStartHeapGrowth(); // once only: one end closes it
    EXPECT_LT(HeapEnd() - Before, StartHeapStep * 2);
    EXPECT_GE(AllocateInBlocks(Blocks, StartHeapStep * 2), StartHeapStep);
    FreeAll(Blocks);
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        EXPECT_GE(AllocateInBlocks(Blocks, size_t(8) << 20), THeapGrowthScope::Step);
    }
    FreeAll(Blocks);
    // The scope's end leaves the start's step, not glibc's.
    EXPECT_GE(AllocateInBlocks(Blocks, StartHeapStep * 2), StartHeapStep);
    FreeAll(Blocks);
    // Another thread neither begins nor ends it.
    std::thread([] { EndStartHeapGrowth(); }).join();
    EXPECT_GE(AllocateInBlocks(Blocks, StartHeapStep * 2), StartHeapStep);
    FreeAll(Blocks);
    EndStartHeapGrowth();
    EXPECT_LT(AllocateInBlocks(Blocks, size_t(8) << 20), size_t(1) << 20);
    FreeAll(Blocks);
    std::thread([] { BeginStartHeapGrowth(); }).join();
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
namespace {

constexpr size_t HugePage = size_t(2) << 20;

// Where the first thread allocates next: the start of the heap's top chunk.
std::uintptr_t TopChunkStart()
{
    return HeapEnd() - mallinfo2().keepcost;
}

// Tells the filler where the work stands, as the work's next advice after a
// pause would.
void AdviseAfterAPause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    AdviseHeapGrowth();
}

// Waits until aBytes of [aLo, aHi) are in memory; how many are.
size_t ResidentBecomes(std::uintptr_t aLo, std::uintptr_t aHi, size_t aBytes, std::vector<unsigned char>& aFlags)
{
    for (int Tries = 0; Tries < 200 && ResidentBytes(aLo, aHi, aFlags) < aBytes; ++Tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ResidentBytes(aLo, aHi, aFlags);
}

// Work on the first thread's heap with the filler at hand; Blocks is the
// work's, freed (and the heap trimmed) before and after.
class HeapGrowthFillAhead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HeapGrowthWorks)
            GTEST_SKIP() << "the sanitizer's allocator has no brk heap";
        if (!KernelPopulates())
            GTEST_SKIP() << "the kernel does not fault in on request";
        Blocks.reserve(4096);
        FreeAll(Blocks);
    }
    void TearDown() override { FreeAll(Blocks); }

    std::vector<void*> Blocks;
    std::vector<unsigned char> Flags = std::vector<unsigned char>(2 * THeapGrowthScope::Step / 4096);
};

} // namespace

TEST_F(HeapGrowthFillAhead, LargeWorkFindsTheHeapFaultedInALeadAheadAndNoFurther)
{
    const long RssBefore = RssKiB();
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        // Fresh work, then the same after the heap shrank under the open
        // scope (a trim), which leaves the filler's last frontier beyond it.
        for (const bool Trimmed : {false, true}) {
            SCOPED_TRACE(Trimmed ? "after a trim" : "fresh");
            if (Trimmed)
                FreeAll(Blocks);
            // A little work takes a whole step of heap, nearly all of it free.
            AllocateInBlocks(Blocks, size_t(1) << 20);
            AdviseAfterAPause();
            const std::uintptr_t End = HeapEnd();
            const std::uintptr_t Frontier = TopChunkStart();
            ASSERT_GE(End - Frontier, THeapGrowthScope::Step / 2);

            // The pages just beyond the frontier come in without being written...
            const std::uintptr_t LeadEnd = Frontier + THeapGrowthScope::FillLead;
            EXPECT_GE(ResidentBecomes(Frontier, LeadEnd, THeapGrowthScope::FillLead / 2, Flags),
                      THeapGrowthScope::FillLead / 2);

            // ...and no more than the lead (and the huge page the frontier is
            // in), however long the work then pauses.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_LE(ResidentBytes(Frontier, End, Flags), THeapGrowthScope::FillLead + HugePage);
            if (!Trimmed) {
                EXPECT_LT(RssKiB() - RssBefore,
                          long(THeapGrowthScope::FillLead + 2 * HugePage + (size_t(1) << 20)) / 1024);
            }
        }
    }
}

TEST_F(HeapGrowthFillAhead, StopsAtTheHeapsEnd)
{
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        // Work that has used its step up to less than a lead from the end...
        AllocateInBlocks(Blocks, size_t(1) << 20);
        const std::uintptr_t End = HeapEnd();
        AllocateInBlocks(Blocks, End - TopChunkStart() - THeapGrowthScope::FillLead / 4);
        ASSERT_EQ(HeapEnd(), End);
        const std::uintptr_t Frontier = TopChunkStart();
        ASSERT_LT(End - Frontier, THeapGrowthScope::FillLead / 2);

        // ...with memory of someone else's right behind the heap.
        void* Neighbour = mmap(reinterpret_cast<void*>(End), THeapGrowthScope::FillLead, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (Neighbour != reinterpret_cast<void*>(End)) {
            if (Neighbour != MAP_FAILED)
                munmap(Neighbour, THeapGrowthScope::FillLead);
            GTEST_SKIP() << "the address behind the heap is taken";
        }
        AdviseAfterAPause();
        // The rest of the heap comes in; the neighbour stays untouched.
        EXPECT_GE(ResidentBecomes(Frontier, End, (End - Frontier) / 2, Flags), (End - Frontier) / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(ResidentBytes(End, End + THeapGrowthScope::FillLead, Flags), 0u);
        EXPECT_EQ(HeapEnd(), End);
        munmap(Neighbour, THeapGrowthScope::FillLead);
    }
}

TEST_F(HeapGrowthFillAhead, ServesOnlyTheFirstThread)
{
    {
        const THeapGrowthScope Large(THeapGrowthScope::LargeFrom * 4);
        AllocateInBlocks(Blocks, size_t(1) << 20);
        AdviseAfterAPause();
        const std::uintptr_t Frontier = TopChunkStart();

        // A second thread loading a large page of its own, in its own heap,
        // while the first thread's work pauses: no second filler, and the
        // first thread's lead is left where it was.
        std::uintptr_t OtherLast = 0;
        std::thread([&] {
            const THeapGrowthScope Other(THeapGrowthScope::LargeFrom * 4);
            std::vector<void*> Mine;
            Mine.reserve(1024);
            AllocateInBlocks(Mine, size_t(16) << 20);
            AdviseAfterAPause();
            OtherLast = reinterpret_cast<std::uintptr_t>(Mine.back());
            EXPECT_EQ(ThreadsNamed(FillThread), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Its heap beyond what it wrote did not come in (a lead would
            // bring megabytes; its heap's own bookkeeping is a few pages).
            EXPECT_LT(ResidentBytes(OtherLast + 64 * 1024, OtherLast + 64 * 1024 + HugePage, Flags), HugePage / 8);
            for (void* P : Mine)
                std::free(P);
        }).join();
        EXPECT_NE(OtherLast, 0u);
        EXPECT_EQ(TopChunkStart(), Frontier);
        EXPECT_LE(ResidentBytes(Frontier, HeapEnd(), Flags), THeapGrowthScope::FillLead + HugePage);

        // The first thread's work goes on and is served as before.
        AllocateInBlocks(Blocks, size_t(8) << 20);
        AdviseAfterAPause();
        const std::uintptr_t Later = TopChunkStart();
        EXPECT_GE(ResidentBecomes(Later, Later + THeapGrowthScope::FillLead, THeapGrowthScope::FillLead / 2, Flags),
                  THeapGrowthScope::FillLead / 2);
    }
}
#endif
