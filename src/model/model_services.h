#pragma once
// Outside effects of the item model (dialogs, message boxes, clipboard, the
// main window's event list) go through these replaceable services, so that
// tests can script them and the windows install the real ones.
#include "model/vesk_types.h"
#include <QString>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

class QMetaObject;
class TResourceItem;
class TResourceItemCollection;

// Raised by a clipboard service while another program holds the clipboard.
class EClipboardBusy : public std::runtime_error
{
public:
    EClipboardBusy() : std::runtime_error("Clipboard busy") {}
};

// A handler set on the main thread that other threads call (items loaded on
// a worker thread log through it). Each call
// runs a copy taken under the lock, so a handler replaced meanwhile is never
// half-written when read.
template<class Signature> class TSharedHandler
{
public:
    TSharedHandler() = default;
    TSharedHandler(const TSharedHandler& aOther) : fCall(aOther.Get()) {}
    TSharedHandler& operator=(const TSharedHandler& aOther)
    {
        if (this != &aOther)
            Set(aOther.Get());
        return *this;
    }
    template<class F>
        requires(!std::is_same_v<std::decay_t<F>, TSharedHandler> && !std::is_same_v<std::decay_t<F>, std::nullptr_t>)
    TSharedHandler& operator=(F&& aCall)
    {
        Set(std::function<Signature>(std::forward<F>(aCall)));
        return *this;
    }
    TSharedHandler& operator=(std::nullptr_t)
    {
        Set(nullptr);
        return *this;
    }
    explicit operator bool() const { return bool(Get()); }
    template<class... A> void operator()(A&&... aArgs) const
    {
        if (const std::function<Signature> call = Get())
            call(std::forward<A>(aArgs)...);
    }

private:
    std::function<Signature> Get() const
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fCall;
    }
    void Set(std::function<Signature> aCall)
    {
        std::function<Signature> old;
        {
            std::lock_guard<std::mutex> lock(fLock);
            old = std::exchange(fCall, std::move(aCall));
        }
        // The old handler goes outside the lock: its captures may log.
    }

    mutable std::mutex fLock;
    std::function<Signature> fCall;
};

struct TModelServices
{
    // Shows the editor dialog of a class for an item; True unless cancelled.
    std::function<bool(const QMetaObject* aFormClass, TResourceItem* aItem, bool aCanCancel, TDefaultResourceType aType)> EditDialog;
    // The removal confirmation dialog; True when confirmed with OK.
    std::function<bool(TResourceItemCollection* aReferring, TResourceItem* aItem, TResourceItem* aReplacement)> ConfirmRemoval;
    // A warning box with an OK button.
    std::function<void(const QString& aText)> Warning;
    // Appends a row (time, function, event, state) to the main window's event
    // list; called from any thread.
    TSharedHandler<void(const QString&, const QString&, const QString&, const QString&)> LogRow;
    // Clipboard text; may raise EClipboardBusy.
    std::function<void(const QString& aText)> SetClipboardText;
    std::function<QString()> GetClipboardText;
};

// The services in use; defaults use the system clipboard and accept every removal.
TModelServices& ModelServices();
