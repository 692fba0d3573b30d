#pragma once
// Outside effects of the item model (dialogs, message boxes, clipboard, the
// main window's event list) go through these replaceable services, so that
// tests can script them and the windows install the real ones.
#include "model/vesk_types.h"
#include <QString>
#include <functional>

class QMetaObject;
class TResourceItem;
class TResourceItemCollection;

// Raised by a clipboard service while another program holds the clipboard.
class EClipboardBusy : public std::runtime_error
{
public:
    EClipboardBusy() : std::runtime_error("Clipboard busy") {}
};

struct TModelServices
{
    // Shows the editor dialog of a class for an item; True unless cancelled.
    std::function<bool(const QMetaObject* aFormClass, TResourceItem* aItem, bool aCanCancel, TDefaultResourceType aType)> EditDialog;
    // The removal confirmation dialog; True when confirmed with OK.
    std::function<bool(TResourceItemCollection* aReferring, TResourceItem* aItem, TResourceItem* aReplacement)> ConfirmRemoval;
    // A warning box with an OK button.
    std::function<void(const QString& aText)> Warning;
    // Appends a row (time, function, event, state) to the main window's event list.
    std::function<void(const QString&, const QString&, const QString&, const QString&)> LogRow;
    // Clipboard text; may raise EClipboardBusy.
    std::function<void(const QString& aText)> SetClipboardText;
    std::function<QString()> GetClipboardText;
};

// The services in use; defaults use the system clipboard and accept every removal.
TModelServices& ModelServices();
