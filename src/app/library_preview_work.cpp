/*
 * Splits a list of entries into runs and lets its own threads and outside callers draw them side
 * by side. Begin groups the runs by library under the lock and wakes the waiting threads; each
 * drawer then takes and draws runs until none is left or the work is stopped. An exception met by
 * a thread is kept, stops the work and is raised again by Finish.
 */
#include "app/library_preview_work.h"

#include "app/library_classes.h"
#include "design/resource_library.h"
#include "model/item.h"

#include <QString>

#include <system_error>
#include <unordered_map>

void FillInLibraryPreviewReferences(const QList<TResourceItem*>& aEntries)
{
    for (TResourceItem* entry : aEntries)
        if (entry && entry->InheritsClass(&TResourceLibraryPage::staticMetaObject))
            static_cast<TResourceLibraryPage*>(entry)->FillInDrawingReferences();
}

TLibraryPreviewWork::TLibraryPreviewWork(const QList<TResourceItem*>& aEntries, int aRunSize)
{
    Begin(aEntries, aRunSize);
}

void TLibraryPreviewWork::Begin(const QList<TResourceItem*>& aEntries, int aRunSize)
{
    std::unique_lock<std::mutex> lock(fLock);
    // A second call changes nothing: threads may already read the entries without the lock.
    if (fHasEntries)
        return;
    fEntries.assign(aEntries.begin(), aEntries.end());
    const int runSize = std::max(aRunSize, 1);
    // Entries that are no library page draw nothing: they share one group.
    std::unordered_map<const TItem*, int> libraryIndex;
    int last = -1;
    // With a run size of 2, the list A A A B A gives library A the runs {0,2}, {2,1} and {4,1} and
    // library B the run {3,1}.
    for (int i = 0; i < int(fEntries.size()); ++i) {
        TResourceItem* entry = fEntries[size_t(i)];
        const TItem* library = nullptr;
        if (entry && entry->InheritsClass(&TResourceLibraryPage::staticMetaObject))
            library = static_cast<TResourceLibraryPage*>(entry)->GetLibrary();
        const auto [found, added] = libraryIndex.try_emplace(library, int(fLibraries.size()));
        if (added)
            fLibraries.emplace_back();
        std::vector<TRun>& runs = fLibraries[size_t(found->second)].Runs;
        // A run goes on while the list stays in its library.
        if (found->second == last && runs.back().Count < runSize)
            ++runs.back().Count;
        else
            runs.push_back({ i, 1 });
        last = found->second;
    }
    fHasEntries = true;
    lock.unlock();
    fBegun.notify_all();
}

TLibraryPreviewWork::~TLibraryPreviewWork()
{
    Stop();
    for (std::thread& thread : fThreads)
        if (thread.joinable())
            thread.join();
}

void TLibraryPreviewWork::StartThreads(int aCount)
{
    for (int n = 0; n < aCount; ++n) {
        // The system may refuse a thread; those already started stay in use.
        try {
            fThreads.emplace_back([this] { ThreadMain(); });
        } catch (const std::system_error&) {
            return; // the others draw it all
        }
    }
}

bool TLibraryPreviewWork::TakeRun(int& aLibrary, TRun& aRun)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fStopped)
        return false;
    int chosen = -1;
    // The first pass looks at libraries nobody draws, the second at all. An idle library with 2
    // runs left goes before a busy one with 5.
    for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
        size_t most = 0;
        for (size_t l = 0; l < fLibraries.size(); ++l) {
            const TLibrary& library = fLibraries[l];
            // Since most starts at 0, a used-up library is never chosen; on a tie the earlier one
            // stays.
            if (library.Left() > most && (pass == 1 || library.Drawing == 0)) {
                most = library.Left();
                chosen = int(l);
            }
        }
    }
    if (chosen < 0)
        return false;
    TLibrary& library = fLibraries[size_t(chosen)];
    aRun = library.Runs[library.Next++];
    ++library.Drawing;
    aLibrary = chosen;
    return true;
}

void TLibraryPreviewWork::DrawRun(const TRun& aRun)
{
    const TThumbnailBatch thumbnails;
    for (int i = aRun.First; i < aRun.First + aRun.Count; ++i)
        RenderLibraryEntryPreview(fEntries[size_t(i)]);
}

bool TLibraryPreviewWork::DrawNextRun(int& aFirst, int& aCount, bool aRecord)
{
    TRun run {};
    int library = -1;
    if (!TakeRun(library, run))
        return false;
    // Gives the library free again on return and also when drawing throws.
    struct TDone
    {
        TLibraryPreviewWork* fWork;
        int fLibrary;
        ~TDone()
        {
            std::lock_guard<std::mutex> lock(fWork->fLock);
            --fWork->fLibraries[size_t(fLibrary)].Drawing;
        }
    } done { this, library };
    DrawRun(run);
    aFirst = run.First;
    aCount = run.Count;
    // This lock ends with the block: done takes the same non-recursive mutex on return.
    if (aRecord) {
        std::lock_guard<std::mutex> lock(fLock);
        fRecorded.emplace_back(run.First, run.Count);
    }
    return true;
}

void TLibraryPreviewWork::ThreadMain()
{
    {
        std::unique_lock<std::mutex> lock(fLock);
        // The condition is tested before waiting, so a Begin or Stop that came earlier is not
        // missed.
        fBegun.wait(lock, [this] { return fHasEntries || fStopped; });
    }
    int first = 0, count = 0;
    try {
        while (DrawNextRun(first, count, true)) {
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(fLock);
        // The first exception is kept; fStopped lets the other drawers end after their present
        // run.
        if (!fError)
            fError = std::current_exception();
        fStopped = true;
    }
}

void TLibraryPreviewWork::Stop()
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStopped = true;
    }
    fBegun.notify_all();
}

void TLibraryPreviewWork::Finish()
{
    // Joined first, so no thread can still set fError when it is read.
    for (std::thread& thread : fThreads)
        if (thread.joinable())
            thread.join();
    fThreads.clear();
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Taken out, so a second Finish does not raise it again.
        error = std::exchange(fError, nullptr);
    }
    if (error)
        std::rethrow_exception(error);
}

std::vector<std::pair<int, int>> TLibraryPreviewWork::TakeRecordedRuns()
{
    std::lock_guard<std::mutex> lock(fLock);
    // Leaves the list empty: each recorded run is handed out once.
    return std::exchange(fRecorded, {});
}
