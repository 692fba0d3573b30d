#include "platform/heap_growth.h"

#include <cstdint>

#if defined(__linux__) && defined(__GLIBC__) && !defined(VESK_HEAP_GROWTH_OFF)
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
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
std::atomic<bool> FillAhead{true};

bool OnFirstThread()
{
    return gettid() == getpid();
}

// The end of the heap as glibc keeps it: for the first thread only, which
// grows the heap, and without a system call.
std::uintptr_t HeapEnd()
{
    void* End = sbrk(0);
    return End == reinterpret_cast<void*>(-1) ? 0 : reinterpret_cast<std::uintptr_t>(End);
}

// The kernel's own end of the heap, for any thread.
std::uintptr_t KernelHeapEnd()
{
    const long End = syscall(SYS_brk, 0);
    return End <= 0 ? 0 : std::uintptr_t(End);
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

// Faults in the heap just ahead of the first thread, on a thread of its own,
// while the outermost scope is open.
class THeapFiller
{
public:
    ~THeapFiller() { Stop(); }

    void Start()
    {
        FStop = false;
        FFilledEnd = 0;
        try {
            FThread = std::thread([this] { Run(); });
            // Named here rather than by the thread, so that it carries the
            // name from the moment the scope has opened.
            pthread_setname_np(FThread.native_handle(), "heap fill");
        } catch (const std::system_error&) {
            // No thread to spare: the heap just grows as without one.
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
    // How often the frontier is looked at: parsing allocates well under a
    // megabyte in this time, inside the lead. Each look holds malloc's lock
    // for some microseconds.
    static constexpr auto Interval = std::chrono::milliseconds(2);

    void Run()
    {
        std::unique_lock<std::mutex> Guard(FLock);
        while (!FStop) {
            Guard.unlock();
            const bool Refused = !FillOnce();
            Guard.lock();
            if (Refused)
                return;
            FWake.wait_for(Guard, Interval, [this] { return FStop; });
        }
    }

    // One look at the frontier and the pages up to FillLead beyond it.
    // False when the kernel refuses to populate at all.
    bool FillOnce()
    {
        // The top chunk ends at the heap's end; where it begins, the first
        // thread writes next. mallinfo2 reads its size under malloc's lock;
        // a growth between the reads leaves the two apart: look again later.
        const std::uintptr_t End = KernelHeapEnd();
        const size_t Top = mallinfo2().keepcost;
        if (End == 0 || KernelHeapEnd() != End || Top >= End)
            return true;
        AdviseUpTo(End);
        // The kernel faults in huge pages whole: stop at one's start so that
        // the lead stays within FillLead.
        const std::uintptr_t Frontier = (End - Top) & ~(PageSize - 1);
        const std::uintptr_t Target =
            std::min(End & ~(PageSize - 1), (Frontier + THeapGrowthScope::FillLead) & ~(HugePage - 1));
        std::uintptr_t From = std::max(std::min(FFilledEnd, End), Frontier);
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
    mallopt(M_TOP_PAD, int(Step));
    if (FillAhead.load())
        Filler.Start();
}

THeapGrowthScope::~THeapGrowthScope()
{
    if (!FActive)
        return;
    AdviseHeapGrowth();
    if (--OpenScopes == 0) {
        Filler.Stop();
        mallopt(M_TOP_PAD, DefaultTopPad);
    }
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

#endif
