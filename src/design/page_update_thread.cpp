/*
 * Steps the animations of a page list on a background thread, one pass after another. A pass takes
 * a single tick and visits the pages by index, holding the list's structure lock for one page at a
 * time. Each visit yields the page's change flags and may bring the next due tick forward.
 * Previews are rendered and the window is updated through Synchronize, outside that lock, before
 * the thread sleeps until the due tick or a trigger.
 */
#include "design/page_update_thread.h"

#include "design/resource_page_list.h"
#include "platform/tick_count.h"

qint64 PageUpdateWaitTime(quint32 aNextDueTick, quint32 aTick)
{
    // A tick of 0 means nothing is due. At tick 1000, a due tick of 1250 gives 250, while 1004 and
    // 900 both give 10.
    if (aNextDueTick == 0)
        return -1;
    if (aNextDueTick > aTick)
        return std::max<qint64>(aNextDueTick - aTick, 10);
    return 10;
}

TResourcePageUpdateThread::TResourcePageUpdateThread(TResourcePageList* aResourcePages)
    : TBasePageUpdateThread(QStringLiteral("TResourcePageUpdateThread")), fResourcePages(aResourcePages)
{
    // The caption is read here, on the main thread that changes it.
    fDebugName = QStringLiteral("%1 (%2)").arg(ThreadClassName(), aResourcePages->GetCaption(ctNameAndHintSingleLine));
    // Started last, because Execute reads fDebugName and fResourcePages.
    Start();
}

TResourcePageUpdateThread::~TResourcePageUpdateThread()
{
    // Execute uses the fields of this object, so the thread has to end before they are destroyed.
    WaitForEnd();
}

bool TResourcePageUpdateThread::ProcessPage(int aIndex, quint32 aTick, quint32& aNextDueTick, TResourcePage*& aPage,
                                            bool& aActive, TGraphicUpdateFlags& aTaken)
{
    // Pages, graphics and datasets change only under this lock on the main thread.
    std::lock_guard<std::recursive_mutex> structure(*fResourcePages->GetStructureLock());
    // The count is read again for each page, since the list can change between two steps; running
    // past its end finishes the pass.
    if (aIndex >= fResourcePages->Count())
        return false;
    TResourcePage* page = fResourcePages->Get(aIndex);
    aPage = page;
    fProcessingPage = page;
    aActive = page == fResourcePages->ActivePage();
    std::atomic<TGraphicUpdateFlags>& flags = page->PageUpdateFlags;
    if (aActive)
        flags.fetch_or(gufCalculateSimpleAnimations);
    else
        flags.fetch_and(TGraphicUpdateFlags(~gufCalculateSimpleAnimations));
    const TGraphicUpdateFlags now = flags.load();
    // A restart is processed even while the window is hidden; the other reasons need a visible
    // window.
    const bool process =
        (now & gufRestartAnimation) ||
        (fResourcePages->MDIFormVisible() &&
         ((fResourcePages->AnimateAllPages() && page->InheritsClassName("TSwitchDesignPage")) ||
          (now & (gufCalculateNextAccess | gufCalculateSimpleAnimations | gufRecalcRequired))));
    aTaken = 0;
    if (!process)
        return true;
    // Only a recalculation asked for again by this pass survives it.
    flags.fetch_and(TGraphicUpdateFlags(~gufRecalcRequired));
    TGraphicUpdateFlags work = flags.load();
    aNextDueTick = MinNonZero(aNextDueTick, page->UpdateAnimations(aTick, nullptr, work));
    // Merged rather than stored, so bits set by others during the update are kept.
    flags.fetch_or(work);
    // Takes all bits at once and leaves only a requested recalculation for the next pass.
    aTaken = flags.fetch_and(gufRecalcRequired);
    return true;
}

void TResourcePageUpdateThread::Execute()
{
    NameThreadForDebugging(fDebugName);
    {
        std::lock_guard<std::recursive_mutex> structure(*fResourcePages->GetStructureLock());
        // Gives every page a reason to be processed in the first pass, whatever the window shows.
        for (int i = 0; i < fResourcePages->Count(); ++i)
            fResourcePages->Get(i)->PageUpdateFlags.fetch_or(gufRestartAnimation);
    }
    TResourcePageList* list = fResourcePages;
    while (!Terminated()) {
        quint32 nextDue = 0;
        const quint32 tick = GetTickCount32();
        for (int i = 0; !Terminated(); ++i) {
            TResourcePage* page = nullptr;
            bool active = false;
            TGraphicUpdateFlags taken = 0;
            if (!ProcessPage(i, tick, nextDue, page, active, taken))
                break;
            if (taken & gufContentChange)
                Synchronize([this, list, page] {
                    // The page may have left the list since the step.
                    if (!Terminated() && list->IndexOf(page) >= 0)
                        page->RenderPreviewBitmap();
                });
            // Collected over all pages, so the window is updated at most once per pass.
            if (taken & (gufContentChange | gufSelectionChange))
                fMDIUpdateFlags |= active ? TMDIUpdateFlags(mufAnyPage | mufActivePage) : TMDIUpdateFlags(mufAnyPage);
            if ((taken & gufLEDColorChange) && active)
                fMDIUpdateFlags |= mufLEDColors;
        }
        fProcessingPage = nullptr;
        if (!Terminated() && fMDIUpdateFlags != 0) {
            const TMDIUpdateFlags flags = fMDIUpdateFlags;
            Synchronize([this, list, flags] {
                if (!Terminated())
                    if (TDocumentWindow* window = list->GetMDIForm(false))
                        window->UpdateMDIForm(flags);
            });
            fMDIUpdateFlags = 0;
        }
        fPasses.fetch_add(1);
        if (!Terminated())
            WaitForTrigger(PageUpdateWaitTime(nextDue, tick));
    }
}
