#include "framework/ui_manager.h"
#include "design/resource_sound.h"
#include "framework/general_helpers.h"
#include "model/rtti_property.h"
#include "model/resource_item_collection.h"
#include "platform/vesk_error.h"
#include <QAction>
#include <algorithm>
#include <QWidget>

namespace
{
TUIManager* gUIManager = nullptr;
} // namespace

TUIManager* GetUIManager() { return gUIManager; }

namespace
{
TResourceItem* ItemOfVariant(const QVariant& aValue)
{
    if (!aValue.isValid())
        return nullptr;
    const QMetaType t = aValue.metaType();
    if (!(t.flags() & QMetaType::PointerToGadget))
        return nullptr;
    const QMetaObject* mo = t.metaObject();
    if (!mo || !mo->inherits(&TItem::staticMetaObject))
        return nullptr;
    // Items are single-inheritance gadgets: the pointer is the item's address.
    auto* item = static_cast<TItem*>(*static_cast<void* const*>(aValue.constData()));
    return dynamic_cast<TResourceItem*>(item);
}

TUIManager*& Manager() { return gUIManager; }
} // namespace

// TUIControl ---------------------------------------------------------------------------

TUIControl::TUIControl(QWidget* aControl, bool aDragable, TResourceItem* aPropertyOwner, const QString& aPropertyName,
                       TUIControlFlags aUIControlFlags)
    : fDragable(aDragable), fControl(aControl), fPropertyOwner(aPropertyOwner), fUIControlFlags(aUIControlFlags)
{
    if (aPropertyOwner)
        fProperty = GetRttiProperty(aPropertyOwner, aPropertyName, true);
}

TUIControl::~TUIControl()
{
    if (TUIManager* m = Manager())
        m->Unregister(this);
}

int TUIControl::GetViewKind() const { return 0; }
TResourceItemCollection* TUIControl::GetSourceItemCollection() const { return fSourceItemCollection; }
bool TUIControl::IsTreeView() const { return false; }

void TUIControl::UpdateControl(TValueControlUpdateFlags aUpdateFlags)
{
    if (fOnChangeLock > 0)
        return;
    TUIManager* m = Manager();
    if (m && m->IsLocked()) {
        fUpdateFlags |= aUpdateFlags;
        return;
    }
    fUpdateFlags = 0;
    PutPropertyIntoControl(aUpdateFlags);
}

void TUIControl::FlushPendingUpdate()
{
    if (!fUpdateFlags)
        return;
    const TValueControlUpdateFlags flags = fUpdateFlags;
    fUpdateFlags = 0;
    if (fOnChangeLock > 0)
        return;
    PutPropertyIntoControl(flags);
}

void TUIControl::SetSourceItemCollection(TResourceItemCollection* aCollection)
{
    fSourceItemCollection = aCollection;
    if (fProperty.isValid() || !aCollection || aCollection->Count() == 0 || (fUIControlFlags & uicfNilIsSelectable))
        fTempPropertyValue = QVariant::fromValue<TResourceItem*>(nullptr);
    else
        fTempPropertyValue = QVariant::fromValue(aCollection->FirstItem());
}

void TUIControl::RegisterProperty(const QString& aPropertyName)
{
    const QMetaProperty p = GetRttiProperty(fPropertyOwner, aPropertyName, true);
    if (p.isValid())
        fAdditionalProperties.append(p);
}

bool TUIControl::IsBoundTo(const TResourceItem* aItem, const QMetaProperty& aProperty) const
{
    if (fPropertyOwner == aItem && fProperty.isValid() && SameRttiProperty(fProperty, aProperty))
        return true;
    if (!fAdditionalProperties.isEmpty()) {
        for (const QMetaProperty& p : fAdditionalProperties)
            if (SameRttiProperty(p, aProperty))
                return true;
        return false;
    }
    if (IsTreeView())
        return aProperty.isValid() && qstrcmp(aProperty.name(), "EditName") == 0;
    return false;
}

bool TUIControl::ShowsItem(const TResourceItem* aItem) const
{
    TResourceItemCollection* c = GetSourceItemCollection();
    if (!c || !aItem)
        return false;
    if (c == aItem || c == aItem->Owner() || c->IndexOf(aItem) >= 0)
        return true;
    return c->InheritsClassName("TResourceGraphic") && aItem->IsOwnedBy(c);
}

QVariant TUIControl::GetCurrentValue() const
{
    if (fPropertyOwner && fProperty.isValid())
        return ReadRttiProperty(fPropertyOwner, fProperty);
    return fTempPropertyValue;
}

TResourceItem* TUIControl::GetCurrentItem() const { return ItemOfVariant(GetCurrentValue()); }

void TUIControl::StoreValue(const QVariant& aValue)
{
    if (fPropertyOwner && fProperty.isValid())
        WriteRttiProperty(fPropertyOwner, fProperty, aValue);
    else
        fTempPropertyValue = aValue;
}

void TUIControl::SetValue(const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    StoreValue(aValue);
    PutPropertyIntoControl(aUpdateFlags);
}

const QMetaObject* TUIControl::GetChildItemClass() const
{
    TResourceItemCollection* c = GetSourceItemCollection();
    return c ? c->GetChildItemClass() : nullptr;
}

QString TUIControl::UniqueControlName() const
{
    if (!fUniqueControlNameKnown) {
        fUniqueControlName = GetUniqueControlName(fControl);
        fUniqueControlNameKnown = true;
    }
    return fUniqueControlName;
}

// TUIManager ------------------------------------------------------------------------------

TUIManager::TUIManager()
{
    gUIManager = this;
    SetBindingRefresher(this);
    SetCountedObjects(this);
    fPlaySoundThread = std::make_unique<TPlaySoundThread>();
}

TUIManager::~TUIManager()
{
    fDestroying = true;
    if (fPlaySoundThread) {
        fPlaySoundThread->Terminate();
        fPlaySoundThread.reset();
    }
    if (!fControls.isEmpty() && OnErrorMessage)
        OnErrorMessage(QStringLiteral("TUIManager.DestroyAll: %1 Controls not unregistred!").arg(fControls.size()));
    while (!fControls.isEmpty()) {
        TUIControl* c = fControls.takeFirst();
        delete c;
    }
    for (const QPointer<QAction>& entry : std::as_const(fLibraryMenuEntries))
        delete entry.data();
    fLibraryMenuEntries.clear();
    if (gUIManager == this)
        gUIManager = nullptr;
    if (GetBindingRefresher() == this)
        SetBindingRefresher(nullptr);
    if (GetCountedObjects() == this)
        SetCountedObjects(nullptr);
}

void TUIManager::PlaySound(const TSoundSample& aSound, quint16 aRepeats, double aPause)
{
    if (fPlaySoundThread)
        fPlaySoundThread->Play(aSound, aRepeats, aPause);
}

void TUIManager::PlaySound(TResourceItem* aSound, int aRepeatCount, double aPause)
{
    if (auto* sound = dynamic_cast<TResourceSound*>(aSound))
        PlaySound(sound->GetSoundSample(), quint16(std::clamp(aRepeatCount, 0, 0xFFFF)), aPause);
}

void TUIManager::StopSound()
{
    if (fPlaySoundThread)
        fPlaySoundThread->Stop();
}

TUIControl* TUIManager::Open(TUIControl* aUIControl)
{
    if (!aUIControl)
        return nullptr;
    VerifyExistingUIControl(aUIControl->fControl);
    fControls.append(aUIControl);
    return aUIControl;
}

void TUIManager::Close(QWidget* aControl)
{
    if (TUIControl* c = FindByControl(aControl, false))
        delete c; // unregisters itself
}

void TUIManager::VerifyExistingUIControl(QWidget* aControl)
{
    TUIControl* existing = FindByControl(aControl, false);
    if (!existing)
        return;
    if (OnErrorMessage) {
        const QString owner = aControl && aControl->parent() ? aControl->parent()->objectName() : QString();
        OnErrorMessage(QStringLiteral("TUIManager.VerifyExistingUIControl: Control %1.%2 already opened!")
                           .arg(owner, aControl ? aControl->objectName() : QString()));
    }
    delete existing;
}

void TUIManager::Unregister(TUIControl* aUIControl) { fControls.removeOne(aUIControl); }

TUIControl* TUIManager::FindByControl(QWidget* aControl, bool aMustBeDragable) const
{
    for (TUIControl* c : fControls)
        if (c->fControl == aControl && (!aMustBeDragable || c->fDragable))
            return c;
    return nullptr;
}

TUIControl* TUIManager::FindByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, const QString& aUniqueControlName) const
{
    if (!aProperty.isValid())
        return nullptr;
    for (TUIControl* c : fControls)
        if (c->fPropertyOwner == aPropertyOwner && c->fProperty.isValid() && SameRttiProperty(c->fProperty, aProperty) &&
            (aUniqueControlName.isEmpty() || c->UniqueControlName() == aUniqueControlName))
            return c;
    return nullptr;
}

TUIControl* TUIManager::FindBySourceItemCollection(TResourceItemList* aResourceItemList) const
{
    if (!aResourceItemList)
        return nullptr;
    for (TUIControl* c : fControls)
        if (c->GetSourceItemCollection() == aResourceItemList)
            return c;
    return nullptr;
}

TUIControl* TUIManager::FindBySourceAndControlName(TResourceItem* aResourceItem, const QString& aUniqueControlName) const
{
    if (!aResourceItem)
        return nullptr;
    for (TUIControl* c : fControls) {
        TResourceItemCollection* source = c->GetSourceItemCollection();
        if (!source && c->UniqueControlName() == aUniqueControlName)
            return c;
        if (source && source == aResourceItem->Owner() && (aUniqueControlName.isEmpty() || c->UniqueControlName() == aUniqueControlName))
            return c;
    }
    return nullptr;
}

void TUIManager::Unlock()
{
    if (fUpdateLock <= 0)
        return;
    if (--fUpdateLock > 0)
        return;
    // Each binding once, with the union of what was asked for meanwhile.
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (fControls.contains(c))
            c->FlushPendingUpdate();
    if (fUpdateNodeClassListRequired)
        UpdateNodeClassList();
    if (fUpdatestatusBarRequired)
        UpdateStatusBar();
}

void TUIManager::UpdateByControl(QWidget* aControl, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aControl)
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (c->fControl == aControl)
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateByProperty(TResourceItem* aPropertyOwner, const QMetaProperty& aProperty, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aPropertyOwner || !aPropertyOwner->GetRepository() || fControls.isEmpty())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (c->IsBoundTo(aPropertyOwner, aProperty))
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateByResource(TResourceItem* aResource, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aResource || !aResource->GetRepository() || fControls.isEmpty())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (c->ShowsItem(aResource))
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateByResourceAndProperty(TResourceItem* aResourceAndPropertyOwner, const QMetaProperty& aProperty,
                                             TValueControlUpdateFlags aUpdateFlags)
{
    if (!aResourceAndPropertyOwner || !aResourceAndPropertyOwner->GetRepository() || fControls.isEmpty())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (c->IsBoundTo(aResourceAndPropertyOwner, aProperty) || c->ShowsItem(aResourceAndPropertyOwner))
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::UpdateBySourceItemCollection(TResourceItemCollection* aSourceItemCollection, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aSourceItemCollection)
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (c->GetSourceItemCollection() == aSourceItemCollection)
            c->UpdateControl(aUpdateFlags);
}

void TUIManager::SetValue(TResourceItem* aResource, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aResource || !aResource->GetRepository())
        return;
    const QList<TUIControl*> controls = fControls;
    for (TUIControl* c : controls)
        if (c->ShowsItem(aResource))
            c->SetValue(aValue, aUpdateFlags);
}

void TUIManager::SetValue(QWidget* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    if (!aControl)
        return;
    if (TUIControl* c = FindByControl(aControl, false))
        c->SetValue(aValue, aUpdateFlags);
}

void TUIManager::UpdateControl(QObject* aControl, TValueControlUpdateFlags aUpdateFlags)
{
    UpdateByControl(qobject_cast<QWidget*>(aControl), aUpdateFlags);
}

void TUIManager::SetControlValue(QObject* aControl, const QVariant& aValue, TValueControlUpdateFlags aUpdateFlags)
{
    SetValue(qobject_cast<QWidget*>(aControl), aValue, aUpdateFlags);
}

QObject* TUIManager::GetBindingControl(void* aBinding) const
{
    // Drag and drop hands the bindings of this manager around.
    auto* binding = static_cast<TUIControl*>(aBinding);
    return binding && fControls.contains(binding) ? binding->fControl : nullptr;
}

bool TUIManager::FindControlBinding(QObject* aControl, TControlBindingInfo& aInfo) const
{
    const TUIControl* c = FindByControl(qobject_cast<QWidget*>(aControl), false);
    if (!c)
        return false;
    aInfo.PropertyOwner = c->fPropertyOwner;
    aInfo.DefaultResourceType = c->fDefaultResourceType;
    aInfo.UIControlFlags = c->fUIControlFlags;
    aInfo.ChildItemClass = c->GetChildItemClass();
    aInfo.CurrentItem = c->GetCurrentItem();
    return true;
}

void TUIManager::UpdateLibraryMenuEntry(TResourceItem* aItem, QObject* aParent)
{
    if (!aItem || !aParent)
        return;
    QPointer<QAction>& entry = fLibraryMenuEntries[aItem];
    if (!entry) {
        entry = new QAction(aParent);
        entry->setCheckable(true);
        QObject::connect(entry.data(), &QAction::triggered,
                         [aItem]() { aItem->SetDisabledInLibraryManager(!aItem->DisabledInLibraryManager()); });
    }
    entry->setText(aItem->GetCaption(ctCaption));
    entry->setChecked(!aItem->DisabledInLibraryManager());
}

bool TUIManager::RemoveLibraryMenuEntry(TResourceItem* aItem)
{
    const auto it = fLibraryMenuEntries.find(aItem);
    if (it == fLibraryMenuEntries.end())
        return false;
    delete it->data();
    fLibraryMenuEntries.erase(it);
    return true;
}

QAction* TUIManager::LibraryMenuEntry(TResourceItem* aItem) const
{
    return fLibraryMenuEntries.value(aItem).data();
}

void TUIManager::ReplaceTempPropertyValue(const QVariant& aOldValue, const QVariant& aNewValue)
{
    for (TUIControl* c : fControls) {
        bool same = false;
        try {
            same = SameValue(c->fTempPropertyValue, aOldValue);
        } catch (const EVeskError&) {
            same = false; // values of a kind SameValue cannot compare are not the same
        }
        if (same)
            c->StoreValue(aNewValue);
    }
}

void TUIManager::UpdateLibraryViewer(TValueControlUpdateFlags aUpdateFlags)
{
    if (OnUpdateLibraryViewer)
        OnUpdateLibraryViewer(aUpdateFlags);
}

void TUIManager::NodesChanged()
{
    UpdateNodeClassList();
    if (OnNodesChanged)
        OnNodesChanged();
}

void TUIManager::UpdateNodeClassList()
{
    if (IsLocked()) {
        fUpdateNodeClassListRequired = true;
        return;
    }
    fUpdateNodeClassListRequired = false;
    if (OnUpdateNodeClassList)
        OnUpdateNodeClassList();
}

void TUIManager::UpdateStatusBar()
{
    if (IsLocked()) {
        fUpdatestatusBarRequired = true;
        return;
    }
    fUpdatestatusBarRequired = false;
    if (OnUpdateStatusBar)
        OnUpdateStatusBar();
}
