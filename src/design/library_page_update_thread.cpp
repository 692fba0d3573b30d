/*
 * Steps the animations of the library pages a viewer lists and has the thumbnails of changed pages
 * rebuilt. Execute walks the list by index through ProcessEntry, which holds the viewer's lock and
 * then the page's structure lock for one entry only. A rebuild goes to the main thread after both
 * are released. After a pass the thread waits for a trigger or for the time worked out from the
 * next due step.
 */
#include "design/library_page_update_thread.h"
#include "design/resource_library.h"
#include "model/preview_images.h"
#include "platform/tick_count.h"

TLibraryViewerSource::~TLibraryViewerSource() = default;

void RefreshLibraryPageThumbnail(TResourceLibraryPage* aPage)
{
    if (!aPage)
        return;
    // The rebuild comes first, as the preview slot is given the bitmap it produces.
    aPage->UpdateImageListBitmap();
    if (TPreviewImages* images = GetPreviewImages())
        images->UpdateReference(aPage, aPage->GetImageListBitmap(), aPage->GetBackgroundColor());
}

TLibraryPageUpdateThread::TLibraryPageUpdateThread(TLibraryViewerSource* aLibraryUIControl)
    : TBasePageUpdateThread(QStringLiteral("TLibraryPageUpdateThread")), fLibraryUIControl(aLibraryUIControl)
{
    // Started last, since Execute reads fLibraryUIControl as soon as it runs.
    Start();
}

TLibraryPageUpdateThread::~TLibraryPageUpdateThread()
{
    // Waits here because Execute uses members of this class, which are gone once this destructor
    // has finished.
    WaitForEnd();
}

bool TLibraryPageUpdateThread::ProcessEntry(int aIndex, quint32 aTick, quint32& aNextDueTick, TResourceLibraryPage*& aPage,
                                            bool& aRebuild)
{
    // The binding changes its list only under this lock; the page's tree only
    // under its structure lock.
    std::lock_guard<std::recursive_mutex> viewer(fLibraryUIControl->SourceItemCollectionLock());
    TResourceItemCollection* collection = fLibraryUIControl->GetSourceItemCollection();
    aPage = nullptr;
    aRebuild = false;
    if (!collection || aIndex >= collection->Count())
        return false;
    auto* page = dynamic_cast<TResourceLibraryPage*>(collection->Get(aIndex));
    // An entry of another kind is skipped; False would end the whole pass.
    if (!page)
        return true;
    TStructureLockGuard structure(page);
    aPage = page;
    fProcessingPage = page;
    // Flags set by the main thread from here on wait for the next pass.
    TGraphicUpdateFlags taken = page->fAnimationUpdateFlags.exchange(0);
    if (page->GetIsHot() || (taken & (gufIsHotChange | gufContentChange)))
        aNextDueTick = MinNonZero(aNextDueTick, page->UpdateAnimations(aTick, page->GetAnimationDatasetList(), taken));
    aRebuild = (taken & gufContentChange) != 0;
    return true;
}

void TLibraryPageUpdateThread::Execute()
{
    NameThreadForDebugging(QStringLiteral("TLibraryPageUpdateThread"));
    TLibraryViewerSource* source = fLibraryUIControl;
    while (!Terminated()) {
        const quint32 tick = GetTickCount32();
        quint32 nextDue = 0;
        for (int i = 0; !Terminated(); ++i) {
            TResourceLibraryPage* page = nullptr;
            bool rebuild = false;
            if (!ProcessEntry(i, tick, nextDue, page, rebuild))
                break;
            // ProcessEntry has released its locks by now, so the main thread can take the viewer's
            // lock in the callback.
            if (rebuild)
                Synchronize([this, source, page] {
                    if (Terminated())
                        return;
                    // The page may have left the list since the step.
                    std::lock_guard<std::recursive_mutex> viewer(source->SourceItemCollectionLock());
                    TResourceItemCollection* collection = source->GetSourceItemCollection();
                    // The pointer is only compared until the list is known to hold it.
                    if (collection && collection->IndexOf(page) >= 0) {
                        RefreshLibraryPageThumbnail(page);
                        // The restart a new thumbnail asks for was done by the rebuild itself.
                        page->fAnimationUpdateFlags.fetch_and(TGraphicUpdateFlags(~gufRestartAnimation));
                    }
                });
        }
        fProcessingPage = nullptr;
        fPasses.fetch_add(1);
        if (!Terminated())
            WaitForTrigger(PageUpdateWaitTime(nextDue, tick));
    }
}
