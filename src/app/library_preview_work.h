#pragma once
// The previews of a list's library entries drawn by several threads at once.
// The list is cut into runs of consecutive entries of one library. A thread
// takes the next run of the library with the most runs left that no thread
// draws: pages of one library draw under its structure lock, so two threads
// in one library wait for each other, and libraries drawn side by side end
// at about the same time. Only when every library left is being drawn does a
// thread take a run of one of them.
#include <QList>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TResourceItem;

// Main thread, before threads draw the previews of aEntries: fills in what
// drawing them fills in on first use, which tells the bindings and so must
// not happen on another thread.
void FillInLibraryPreviewReferences(const QList<TResourceItem*>& aEntries);

class TLibraryPreviewWork
{
public:
    // The entries come with Begin; threads started before wait for them.
    TLibraryPreviewWork() = default;
    // aEntries: the list's entries in its order; runs of at most aRunSize.
    TLibraryPreviewWork(const QList<TResourceItem*>& aEntries, int aRunSize);
    // Stops taking runs and waits for the threads.
    ~TLibraryPreviewWork();
    TLibraryPreviewWork(const TLibraryPreviewWork&) = delete;
    TLibraryPreviewWork& operator=(const TLibraryPreviewWork&) = delete;

    // Threads of their own that draw runs beside the callers of DrawNextRun
    // until none is left; fewer when the system gives fewer.
    void StartThreads(int aCount);
    // Gives the entries to a work made without them, once (see the constructor).
    void Begin(const QList<TResourceItem*>& aEntries, int aRunSize);
    // Draws the next run on the calling thread: its entries aFirst.. (aCount
    // of them). False when no run was left to take. aRecord: the run is kept
    // for TakeRecordedRuns, as the threads' runs are.
    bool DrawNextRun(int& aFirst, int& aCount, bool aRecord);
    // No further run is taken (a failed start-up ends the drawing).
    void Stop();
    // Waits for the threads; raises the first exception one of them met.
    void Finish();
    // The recorded runs (first entry, count) in the order they were drawn.
    std::vector<std::pair<int, int>> TakeRecordedRuns();

private:
    struct TRun
    {
        int First;
        int Count;
    };
    struct TLibrary
    {
        std::vector<TRun> Runs;
        size_t Next = 0; // the first run not taken
        int Drawing = 0; // threads drawing one of its runs
        size_t Left() const { return Runs.size() - Next; }
    };
    // The next run and its library; False when none is left.
    bool TakeRun(int& aLibrary, TRun& aRun);
    void DrawRun(const TRun& aRun);
    void ThreadMain();

    std::vector<TResourceItem*> fEntries; // fixed from Begin on
    std::mutex fLock; // guards what follows
    std::condition_variable fBegun;
    bool fHasEntries = false;
    std::vector<TLibrary> fLibraries;
    bool fStopped = false;
    std::exception_ptr fError;
    std::vector<std::pair<int, int>> fRecorded;
    std::vector<std::thread> fThreads;
};
