#pragma once
// The threads that advance the animations of pages: one per page list whose
// window is open. Each pass steps the pages that have work, has changed
// previews re-rendered on the main thread and tells the window what to repaint.
#include "design/base_thread.h"
#include "model/vesk_types.h"

class TResourcePage;
class TResourcePageList;

class TBasePageUpdateThread : public TBaseThread
{
protected:
    using TBaseThread::TBaseThread;
};

// How long a pass waits for the next one: -1 without time-out when nothing is
// due, else until the due tick but at least 10 ms (compared unsigned).
qint64 PageUpdateWaitTime(quint32 aNextDueTick, quint32 aTick);

class TResourcePageUpdateThread : public TBasePageUpdateThread
{
public:
    explicit TResourcePageUpdateThread(TResourcePageList* aResourcePages);
    ~TResourcePageUpdateThread() override;

    // Passes made so far.
    quint64 Passes() const { return fPasses.load(); }

protected:
    void Execute() override;

private:
    // One step of the pass on the page at aIndex, under the list's structure
    // lock; False when there is no such page any more.
    bool ProcessPage(int aIndex, quint32 aTick, quint32& aNextDueTick, TResourcePage*& aPage, bool& aActive,
                     TGraphicUpdateFlags& aTaken);

    TMDIUpdateFlags fMDIUpdateFlags = 0;
    std::atomic<TResourcePage*> fProcessingPage{nullptr};
    TResourcePageList* fResourcePages; // Not owned.
    QString fDebugName;
    std::atomic<quint64> fPasses{0};
};
