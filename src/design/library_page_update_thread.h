#pragma once
// The thread of the library viewer: advances the animations of the listed
// library pages that are hot or changed and has their thumbnails and preview
// image slots rebuilt on the main thread.
#include "design/page_update_thread.h"
#include <atomic>
#include <mutex>

class TResourceItemCollection;
class TResourceLibraryPage;

// What the thread needs of the library viewer's binding: the listed items and
// the lock the binding holds while it changes that list.
class TLibraryViewerSource
{
public:
    virtual ~TLibraryViewerSource();
    virtual TResourceItemCollection* GetSourceItemCollection() const = 0;
    virtual std::recursive_mutex& SourceItemCollectionLock() const = 0;
};

class TLibraryPageUpdateThread : public TBasePageUpdateThread
{
public:
    explicit TLibraryPageUpdateThread(TLibraryViewerSource* aLibraryUIControl);
    ~TLibraryPageUpdateThread() override;

    quint64 Passes() const { return fPasses.load(); }

protected:
    void Execute() override;

private:
    // One step on the entry at aIndex under the viewer's lock; False past the end.
    bool ProcessEntry(int aIndex, quint32 aTick, quint32& aNextDueTick, TResourceLibraryPage*& aPage, bool& aRebuild);

    std::atomic<TResourceLibraryPage*> fProcessingPage{nullptr};
    TLibraryViewerSource* fLibraryUIControl; // Not owned.
    std::atomic<quint64> fPasses{0};
};

// Rebuilds the page's thumbnail and puts it into the page's preview image slot. Main thread.
void RefreshLibraryPageThumbnail(TResourceLibraryPage* aPage);
