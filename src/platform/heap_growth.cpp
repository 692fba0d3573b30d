#include "platform/heap_growth.h"

#include <cstdint>

#if defined(__linux__) && defined(__GLIBC__) && !defined(VESK_HEAP_GROWTH_OFF)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// glibc's own top pad (mallopt(3)): what the heap keeps beyond a request.
constexpr int DefaultTopPad = 128 * 1024;
constexpr std::uintptr_t PageSize = 4096;
constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

// Open scopes of this thread: only the first thread opens any.
thread_local int OpenScopes = 0;
// Whether the program's start is open (first thread only).
bool StartOpen = false;

// The top pad for what is open now.
void ApplyTopPad()
{
    mallopt(M_TOP_PAD, OpenScopes > 0 ? int(THeapGrowthScope::Step) : StartOpen ? int(StartHeapStep) : DefaultTopPad);
}
std::atomic<bool> FillAhead{true};

bool OnFirstThread()
{
    return gettid() == getpid();
}

// The end of the heap as glibc keeps it, without a system call or a lock: a
// word that only the first thread changes, read as it stands by the filler.
std::uintptr_t HeapEnd()
{
    void* End = sbrk(0);
    return End == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<std::uintptr_t>(End);
}

// The end of the heap as last advised for huge pages; both the first thread
// and the filler advise, whichever sees a growth first.
std::mutex AdviceLock;
std::uintptr_t AdvisedEnd = 0;

void AdviseUpTo(std::uintptr_t aEnd)
{
    const std::lock_guard<std::mutex> Guard(AdviceLock);
    if (aEnd < AdvisedEnd)
        AdvisedEnd = aEnd; // trimmed meanwhile
    if (aEnd - AdvisedEnd < PageSize)
        return;
    const std::uintptr_t Begin = AdvisedEnd & ~(PageSize - 1);
    // Only advice: a kernel without huge pages refuses it and nothing changes.
    madvise(reinterpret_cast<void*>(Begin), aEnd - Begin, MADV_HUGEPAGE);
    AdvisedEnd = aEnd;
}

// Where the first thread last found its heap's top chunk to begin (0: not
// yet in this scope). It publishes, the filler reads: no lock is shared.
std::atomic<std::uintptr_t> Frontier{0};
std::atomic<bool> Filling{false};

// The first thread reads where its heap's top chunk begins: the end of the
// heap less the top chunk's size (mallinfo2's keepcost). That walks malloc's
// free lists for some microseconds, so at most every PublishInterval, and on
// the thread that allocates: the filler never holds malloc's locks against it.
// Parsing allocates well under a megabyte in that time, inside the lead.
constexpr auto PublishInterval = std::chrono::milliseconds(4);
std::chrono::steady_clock::time_point LastPublished;

void PublishFrontier()
{
    const auto Now = std::chrono::steady_clock::now();
    if (Now - LastPublished < PublishInterval)
        return;
    LastPublished = Now;
    const std::uintptr_t End = HeapEnd();
    const size_t Top = mallinfo2().keepcost;
    // A growth can only come from this thread, so End still holds.
    if (End != 0 && Top < End)
        Frontier.store((End - Top) & ~(PageSize - 1), std::memory_order_relaxed);
}

// Faults in the heap just ahead of the first thread, on a thread of its own,
// while the outermost scope is open.
class THeapFiller
{
public:
    ~THeapFiller() { Stop(); }

    // False when no thread could be had.
    bool Start()
    {
        FStop = false;
        FFilledEnd = 0;
        try {
            FThread = std::thread([this] { Run(); });
            // Named here rather than by the thread, so that it carries the
            // name from the moment the scope has opened.
            pthread_setname_np(FThread.native_handle(), "heap fill");
            return true;
        } catch (const std::system_error&) {
            // No thread to spare: the heap just grows as without one.
            return false;
        }
    }

    void Stop()
    {
        if (!FThread.joinable())
            return;
        {
            const std::lock_guard<std::mutex> Guard(FLock);
            FStop = true;
        }
        FWake.notify_one();
        FThread.join();
    }

private:
    // How often the frontier is looked at, twice per publishing: a look
    // reads two words and the residence of one page.
    static constexpr auto Interval = std::chrono::milliseconds(2);

    void Run()
    {
        std::unique_lock<std::mutex> Guard(FLock);
        while (!FStop) {
            Guard.unlock();
            const bool Refused = !FillOnce();
            Guard.lock();
            if (Refused) {
                Filling.store(false, std::memory_order_relaxed);
                return;
            }
            FWake.wait_for(Guard, Interval, [this] { return FStop; });
        }
    }

    // One look at the frontier and the pages up to FillLead beyond it.
    // False when the kernel refuses to populate at all.
    bool FillOnce()
    {
        // Both words may move meanwhile: the kernel populates only what is
        // mapped, so a heap that shrank since costs a refused call.
        const std::uintptr_t Front = Frontier.load(std::memory_order_relaxed);
        const std::uintptr_t End = HeapEnd();
        if (Front == 0 || End == 0 || Front >= End)
            return true;
        AdviseUpTo(End);
        // The kernel faults in huge pages whole: stop at one's start so that
        // the lead stays within FillLead.
        const std::uintptr_t Target =
            std::min(End & ~(PageSize - 1), (Front + THeapGrowthScope::FillLead) & ~(HugePage - 1));
        std::uintptr_t From = std::max(std::min(FFilledEnd, End), Front);
        if (From == FFilledEnd && From > Front && !Resident(From - PageSize)) {
            // What was faulted in is gone: the heap shrank (and grew again)
            // between two looks.
            From = Front;
        }
        while (From < Target) {
            // A huge page at a time, so that a growth of the heap (which
            // waits for the address space) never waits long.
            const std::uintptr_t To = std::min(Target, (From & ~(HugePage - 1)) + HugePage);
            if (madvise(reinterpret_cast<void*>(From), To - From, MADV_POPULATE_WRITE) != 0) {
                // Refused: a kernel without the advice, or a sandbox. Else
                // the heap shrank meanwhile or a signal came: next time.
                return errno != EINVAL && errno != ENOSYS && errno != EPERM;
            }
            From = FFilledEnd = To;
        }
        return true;
    }

    static bool Resident(std::uintptr_t aPage)
    {
        unsigned char In = 0;
        return mincore(reinterpret_cast<void*>(aPage), PageSize, &In) == 0 && (In & 1);
    }

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false;
    // Where this thread stopped faulting in; only it uses this while it runs.
    std::uintptr_t FFilledEnd = 0;
};

THeapFiller Filler;

} // namespace

THeapGrowthScope::THeapGrowthScope(size_t aInputBytes)
{
    if (aInputBytes < LargeFrom || !OnFirstThread())
        return;
    FActive = true;
    if (OpenScopes++ > 0)
        return;
    {
        const std::lock_guard<std::mutex> Guard(AdviceLock);
        AdvisedEnd = HeapEnd();
    }
    ApplyTopPad();
    Frontier.store(0, std::memory_order_relaxed);
    LastPublished = {};
    if (FillAhead.load())
        Filling.store(Filler.Start(), std::memory_order_relaxed);
}

THeapGrowthScope::~THeapGrowthScope()
{
    if (!FActive)
        return;
    AdviseHeapGrowth();
    if (--OpenScopes == 0) {
        Filling.store(false, std::memory_order_relaxed);
        Filler.Stop();
        ApplyTopPad();
    }
}

// The start's first step, taken at once and advised for huge pages: the
// first thread builds the windows in it (it grows by one step in a start).
// Blocks small enough for the heap are taken until it grows and given back
// at once; they return to the top chunk, which the wide pad keeps.
namespace {
void GrowStartStep()
{
    const std::uintptr_t Before = HeapEnd();
    if (Before == 0)
        return;
    constexpr size_t Block = 64 * 1024;
    constexpr int MostBlocks = 256;
    void* Blocks[MostBlocks];
    int Count = 0;
    while (Count < MostBlocks && HeapEnd() == Before) {
        void* P = std::malloc(Block);
        if (!P)
            break;
        Blocks[Count++] = P;
    }
    while (Count > 0)
        std::free(Blocks[--Count]);
    const std::uintptr_t After = HeapEnd();
    // Only advice: a kernel without huge pages refuses it and nothing changes.
    if (After > Before)
        madvise(reinterpret_cast<void*>(Before & ~(PageSize - 1)), After - (Before & ~(PageSize - 1)), MADV_HUGEPAGE);
}
} // namespace

void BeginStartHeapGrowth()
{
    if (StartOpen || !OnFirstThread())
        return;
    StartOpen = true;
    if (OpenScopes == 0) {
        ApplyTopPad();
        GrowStartStep();
    }
}

void EndStartHeapGrowth()
{
    if (!StartOpen || !OnFirstThread())
        return;
    StartOpen = false;
    if (OpenScopes == 0)
        ApplyTopPad();
}

void THeapGrowthScope::SetFillAhead(bool aOn)
{
    FillAhead.store(aOn);
}

void AdviseHeapGrowth()
{
    if (OpenScopes == 0)
        return;
    const std::uintptr_t End = HeapEnd();
    if (End != 0)
        AdviseUpTo(End);
    if (Filling.load(std::memory_order_relaxed))
        PublishFrontier();
}

#else

THeapGrowthScope::THeapGrowthScope(size_t aInputBytes)
{
    (void)aInputBytes;
}

THeapGrowthScope::~THeapGrowthScope() = default;

void THeapGrowthScope::SetFillAhead(bool aOn)
{
    (void)aOn;
}

void AdviseHeapGrowth() {}

void BeginStartHeapGrowth() {}

void EndStartHeapGrowth() {}

#endif
