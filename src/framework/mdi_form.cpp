/*
 * Ties a document window's life to its resource item: the item's GUID names the window's section,
 * and destruction notifies first the item, then the host. Either host callback may be empty, so
 * each is tested before use.
 */
#include "framework/mdi_form.h"

#include "model/resource_item.h"
#include "model/value_encoding.h"

namespace {
QString SectionOf(TResourceItem* aResource)
{
    return aResource ? GUIDToString(aResource->GUID()) : QString();
}
} // namespace

TMDIHost& MDIHost()
{
    static TMDIHost host;
    return host;
}

TMDIForm::TMDIForm(TResourceItem* aResource, QWidget* aParent)
    : TBaseMDIForm(aParent, SectionOf(aResource))
    , fResource(aResource)
{
    // Closing deletes the object, so the destructor's notifications run then too; it must be
    // created with new.
    setAttribute(Qt::WA_DeleteOnClose);
}

TMDIForm::~TMDIForm()
{
    DestroyForm();
    if (fResource)
        fResource->Notification(NotificationCode::WindowClosed, nullptr, fResource, nullptr);
    if (const auto& changed = MDIHost().DocumentsChanged)
        changed();
}

void TMDIForm::CreateMDIForm()
{
    if (const auto& add = MDIHost().AddDocument)
        add(this);
    CreateForm();
    // Pure virtual in this class, hence the call from the descendant's constructor and not from
    // this one.
    UpdateCaption();
    if (const auto& changed = MDIHost().DocumentsChanged)
        changed();
}

void TMDIForm::BringToFront()
{
    QWidget* placed = PlacementWidget();
    placed->show();
    placed->raise();
    placed->activateWindow();
    setFocus();
}
