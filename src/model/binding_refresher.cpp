/*
 * Keeps the one installed refresher in a global pointer it does not own, and implements the scope
 * guard that locks it.
 */
#include "model/binding_refresher.h"

namespace
{
TBindingRefresher* gBindingRefresher = nullptr;
} // namespace

TBindingRefresher::~TBindingRefresher()
{
    if (gBindingRefresher == this)
        gBindingRefresher = nullptr;
}

TBindingRefresher* GetBindingRefresher() { return gBindingRefresher; }
void SetBindingRefresher(TBindingRefresher* aRefresher) { gBindingRefresher = aRefresher; }

TUIManagerLockGuard::TUIManagerLockGuard() : fRefresher(gBindingRefresher)
{
    if (fRefresher)
        fRefresher->Lock();
}

TUIManagerLockGuard::~TUIManagerLockGuard()
{
    // A refresher destroyed within the scope has cleared the global pointer, so the stale one is
    // not called.
    if (fRefresher && fRefresher == gBindingRefresher)
        fRefresher->Unlock();
}
