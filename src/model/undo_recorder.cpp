/*
 * Holds the one current recorder as a plain pointer without ownership; the guards pair Lock with
 * UnLock and section enter with leave over a scope.
 */
#include "model/undo_recorder.h"
#include "model/resource_item.h"

namespace
{
TUndoRecorder* gUndoRecorder = nullptr;
} // namespace

TUndoRecorder::~TUndoRecorder()
{
    // Only the installed recorder clears the pointer, so destroying a replaced one leaves its
    // successor in place.
    if (gUndoRecorder == this)
        gUndoRecorder = nullptr;
}

TUndoRecorder* GetUndoRecorder() { return gUndoRecorder; }
void SetUndoRecorder(TUndoRecorder* aRecorder) { gUndoRecorder = aRecorder; }

TUndoLockGuard::TUndoLockGuard() : fRecorder(gUndoRecorder)
{
    if (fRecorder)
        fRecorder->Lock();
}

TUndoLockGuard::~TUndoLockGuard()
{
    // A recorder replaced or gone meanwhile is not touched.
    if (fRecorder && fRecorder == gUndoRecorder)
        fRecorder->UnLock();
}

TUndoSectionGuard::TUndoSectionGuard(TResourceItem* aItem, QObject* aControl, TUndoSectionFlags aFlags, const void* aMethodAddr)
    : fItem(aItem)
{
    fItem->UndoSectionEnterEx(aControl, aFlags, aMethodAddr);
}

TUndoSectionGuard::~TUndoSectionGuard() { fItem->UndoSectionLeave(); }
