/*
 * Models a switch layout as a list of pages, each with its own graphics, a button list and an LED
 * per key, and a background borrowed from a design library. The background page is looked up again
 * from library, tile type and tile info for each drawing and animation step, while the datasets
 * for it belong to the switch page. Button lists and LEDs are made on first access, so code that
 * must not create them reads the fields directly. Dropped items are handled by the page when the
 * target is the switch and by the layout when it is a list box. Both classes load, save and assign
 * their plain values through a property table.
 */
#include "design/switch_design.h"
#include "platform/ui_text.h"

#include "design/library_services.h"
#include "design/symbol_library.h"
#include "design/symbol_link.h"
#include "design/vesk_switch.h"
#include "model/binding_refresher.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
#include "model/json_writer.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"
#include "platform/prompt_service.h"

#include <QAbstractItemView>
#include <QCoreApplication>

void RegisterSwitchDesignClasses()
{
    RegisterItemClass<TSwitchDesignPage>();
    RegisterItemClass<TSwitchDesign>();
}

namespace
{
// The real keys; bpNone is not among them. Notifying, saving, loading and assigning all walk this
// array, so a key left out here would be missed by each of them.
constexpr TButtonPosition cKeys[] = {bpTopLeft, bpTopRight, bpBottomLeft, bpBottomRight};
// Shared by the library reference and both tile setters, because each of these three values can
// change which library page is drawn.
constexpr TGraphicUpdateFlags cBackgroundChange = gufContentChange | gufCalculateNextAccess | gufRestartAnimation;

const char* KeyName(TButtonPosition aPosition)
{
    switch (aPosition) {
    case bpTopLeft: return "TopLeft";
    case bpTopRight: return "TopRight";
    case bpBottomLeft: return "BottomLeft";
    case bpBottomRight: return "BottomRight";
    default: return "";
    }
}

// Builds names such as ResourceButton(TopLeft). Loading and saving both use this text, so a change
// to it would no longer match layouts already stored.
std::string ButtonKey(TButtonPosition aPosition)
{
    return std::string("ResourceButton(") + KeyName(aPosition) + ")";
}

std::string LEDKey(TButtonPosition aPosition)
{
    return std::string("ResourceLED(") + KeyName(aPosition) + ")";
}

// Gives null without a refresher or a binding. The callers pass the result to qobject_cast, which
// takes null, so such a drag counts as being on neither a switch nor a list box.
QObject* BindingControl(void* aBinding)
{
    TBindingRefresher* refresher = GetBindingRefresher();
    return refresher && aBinding ? refresher->GetBindingControl(aBinding) : nullptr;
}

// The index of the list box entry under the point; after the last entry when below them.
int ListBoxIndexAt(QObject* aControl, const QPoint& aPoint, int aCount)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(aControl)) {
        const QModelIndex index = view->indexAt(aPoint);
        if (index.isValid() && index.row() <= aCount)
            return index.row();
    }
    return aCount;
}

// The due tick that comes first; 0 is none. Ticks wrap.
quint32 EarlierTick(quint32 a, quint32 b)
{
    if (a == 0)
        return b;
    if (b == 0)
        return a;
    // The signed difference handles the wrap: for a = 0xFFFFFFF0 and b = 0x10 it is -32, so a
    // comes first although its number is larger. This holds while both ticks are less than 2^31
    // apart.
    return qint32(a - b) <= 0 ? a : b;
}
} // namespace

// TSwitchDesignPage ------------------------------------------------------------------------

TSwitchDesignPage::TSwitchDesignPage(TItem* aOwner) : TResourcePage(aOwner), fBackgroundDatasetList(new TResourceDatasetList(this)) {}

TSwitchDesignPage::~TSwitchDesignPage()
{
    ClearReference(fDesignLibrary);
    // Reads the slots directly, since the getters would create the missing objects just to delete
    // them. A slot is null when its key was never accessed. Each child loses its owner before it
    // is deleted.
    for (auto& list : fResourceButtons) {
        if (list)
            list->SetOwner(nullptr);
        delete list;
        list = nullptr;
    }
    for (auto& led : fResourceLED) {
        if (led)
            led->SetOwner(nullptr);
        delete led;
        led = nullptr;
    }
    fBackgroundDatasetList->SetOwner(nullptr);
    delete fBackgroundDatasetList;
    fBackgroundDatasetList = nullptr;
}

const TPropertyTable<TSwitchDesignPage>& TSwitchDesignPage::Properties()
{
    using C = TSwitchDesignPage;
    using P = TPropertyTable<C>;
    // DesignLibrary carries its update flags in the table, so its setter reports nothing itself;
    // TileType and TileInfo have none, and their setters call ModifiedEx.
    static const P table{
        P::Reference("DesignLibrary", &C::fDesignLibrary).Update(cBackgroundChange, true),
        P::Enum("TileType", &C::fTileType),
        P::Enum("TileInfo", &C::fTileInfo),
        P::Enum("SelectedButton", &C::fSelectedButton).Flags(spfRefreshByResource | spfNoModified),
    };
    return table;
}

void TSwitchDesignPage::SetDesignLibrary(TDesignLibrary* aValue)
{
    Properties().Set(*this, &TSwitchDesignPage::fDesignLibrary, aValue);
}

void TSwitchDesignPage::SetTileType(TTileType aValue)
{
    TUIManagerLockGuard lock;
    ThreadLock();
    // Releases the thread lock on every way out, including the early return below. Locals are
    // destroyed in reverse order, so the undo section closes while both locks are still held.
    struct TUnlock
    {
        TSwitchDesignPage* fPage;
        ~TUnlock() { fPage->ThreadUnLock(); }
    } unlock{this};
    TUndoSectionGuard section(this);
    if (!Properties().Set(*this, &TSwitchDesignPage::fTileType, aValue))
        return;
    // Not while loading, cloning, undoing or redoing: then the content comes with the layout.
    if (TUndoRecorder* undo = GetUndoRecorder(); undo && !undo->IsLocked()) {
        // A tile type allows only some tile infos. When the current one is not in the set for the
        // new type, the default of that set replaces it, inside the same undo section as the type.
        // Without an undo recorder this step is skipped too.
        const TTileInfos valid = TDesignLibrary::GetValidTileInfos(aValue);
        if (!(valid & TileInfoBit(fTileInfo)))
            SetTileInfo(TDesignLibrary::GetDefaultTileInfo(valid));
    }
    ModifiedEx(cBackgroundChange, false);
}

void TSwitchDesignPage::SetTileInfo(TTileInfo aValue)
{
    if (Properties().Set(*this, &TSwitchDesignPage::fTileInfo, aValue))
        ModifiedEx(cBackgroundChange, false);
}

void TSwitchDesignPage::SetSelectedButton(TButtonPosition aValue)
{
    ThreadLock();
    struct TUnlock
    {
        TSwitchDesignPage* fPage;
        ~TUnlock() { fPage->ThreadUnLock(); }
    } unlock{this};
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this, nullptr, usfSkipStepOnUndoRedo);
    // Key selection and graphic selection exclude each other.
    ResourceGraphics()->DoSelect(false, true);
    if (Properties().Set(*this, &TSwitchDesignPage::fSelectedButton, aValue))
        ModifiedEx(gufSelectionChange, false);
}

void TSwitchDesignPage::DeselectButton()
{
    // The test protects the graphic selection: SetSelectedButton clears it in any case, even when
    // no key was selected and the value stays bpNone.
    if (fSelectedButton != bpNone)
        SetSelectedButton(bpNone);
}

// Makes the list on first access, also from const methods; the reference to the slot stores it for
// later calls. The const_cast is there because the child needs a changeable owner. bpNone raises,
// so callers with an unchecked position test IsKey first.
TResourceButtonList* TSwitchDesignPage::GetResourceButton(TButtonPosition aButtonPosition) const
{
    if (!IsKey(aButtonPosition))
        throw EVeskError(QStringLiteral("TSwitchDesignPage.GetResourceButton: Invalid ButtonPosition!"));
    TResourceButtonList*& list = fResourceButtons[KeyIndex(aButtonPosition)];
    if (!list)
        list = new TResourceButtonList(const_cast<TSwitchDesignPage*>(this));
    return list;
}

// Works like GetResourceButton: made on first access, raises for a position that is not a key.
TResourceLED* TSwitchDesignPage::GetResourceLED(TButtonPosition aButtonPosition) const
{
    if (!IsKey(aButtonPosition))
        throw EVeskError(QStringLiteral("TSwitchDesignPage.GetResourceLED: Invalid ButtonPosition!"));
    TResourceLED*& led = fResourceLED[KeyIndex(aButtonPosition)];
    if (!led)
        led = new TResourceLED(const_cast<TSwitchDesignPage*>(this));
    return led;
}

TButtonPosition TSwitchDesignPage::ButtonPositionOf(const TItem* aItem) const
{
    // Without this test a null item would equal the first slot not yet filled and be reported as
    // that key. The loop compares the fields directly and so creates nothing.
    if (!aItem)
        return bpNone;
    for (TButtonPosition key : cKeys)
        if (fResourceButtons[KeyIndex(key)] == aItem || fResourceLED[KeyIndex(key)] == aItem)
            return key;
    return bpNone;
}

void TSwitchDesignPage::ButtonEvent(TButtonPosition aButtonPosition, bool aDown)
{
    // A position outside the keys is ignored here; the getter would raise for it.
    if (IsKey(aButtonPosition))
        GetResourceButton(aButtonPosition)->ButtonEvent(aDown);
}

// Overrides ----------------------------------------------------------------------------------

TResourcePage* TSwitchDesignPage::UsedDesignLibraryPage() const
{
    // Not cached, so a change of library, type or info takes effect at the next call. Callers must
    // expect null, either because no library is set or because the lookup found no page.
    return fDesignLibrary ? fDesignLibrary->FindPage(fTileType, fTileInfo) : nullptr;
}

bool TSwitchDesignPage::UsesLEDVariable(TResourceItem* aVariable) const
{
    // A page that is not active answers false even when one of its LEDs uses the variable.
    if (!IsActivePage())
        return false;
    for (TButtonPosition key : cKeys)
        if (GetResourceLED(key)->LEDVariable() == aVariable)
            return true;
    return false;
}

quint32 TSwitchDesignPage::UpdateAnimations(quint32 aTickCount, TResourceDatasetList* aDatasetList, TGraphicUpdateFlags& aUpdateFlags)
{
    quint32 result = TResourcePage::UpdateAnimations(aTickCount, aDatasetList, aUpdateFlags);
    // The library page's graphics advance with this page's dataset list, not with the caller's.
    // Both parts add to the same update flags, and the earlier due tick wins: 0 from the page and
    // 5000 from the library page give 5000.
    if (TResourcePage* design = UsedDesignLibraryPage())
        result = EarlierTick(result, design->ResourceGraphics()->UpdateAnimation(aTickCount, fBackgroundDatasetList, this, aUpdateFlags));
    return result;
}

void TSwitchDesignPage::DoDrawBackground(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                                         TDrawParamData* aDrawParamData)
{
    TResourcePage::DoDrawBackground(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
    if (TResourcePage* design = UsedDesignLibraryPage()) {
        // The library page gets the dataset list that UpdateAnimations advanced, in place of the
        // caller's draw parameters, so the picture matches the animation state. It is drawn after
        // the inherited background and therefore over it.
        TDrawParamData params = TDrawParamData::CreateDataset(fBackgroundDatasetList);
        design->DoDrawBackground(aOffset, aCanvas, aZLayer, aDrawingPage, &params);
    }
}

void TSwitchDesignPage::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourcePage::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fDesignLibrary);
        break;
    case NotificationCode::CollectAffectedPages:
        // A change in the library as a whole affects this page, but of its single pages only the
        // one now used as background does.
        if (aSender && (aSender == fDesignLibrary || aSender == UsedDesignLibraryPage()))
            AddAffectedPage(aCollection);
        break;
    case NotificationCode::CollectAnalytics:
        if (fDesignLibrary)
            if (const auto& collect = LibraryServices().CollectAnalyticsProperty)
                collect(fTileType == ttScreensaver ? VeskLibrary::aptScreenSaver : VeskLibrary::aptDesignLibrary, fDesignLibrary->EditName(), 1);
        break;
    case NotificationCode::ReferenceRemoved:
        // aItem is the replacement. If it is null or no design library, the cast gives null and
        // the reference is cleared. Going through the setter also triggers the background update.
        if (aSender && aSender == fDesignLibrary)
            SetDesignLibrary(dynamic_cast<TDesignLibrary*>(aItem));
        break;
    default:
        break;
    }
    // Reached for every code, which is why the cases above leave with break and not with return.
    // The getters create missing children, so after the first notification all keys have their
    // objects.
    for (TButtonPosition key : cKeys) {
        GetResourceButton(key)->Notification(aCode, aSender, aItem, aCollection);
        GetResourceLED(key)->Notification(aCode, aSender, aItem, aCollection);
    }
    fBackgroundDatasetList->Notification(aCode, aSender, aItem, aCollection);
}

void TSwitchDesignPage::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourcePage::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // Hand-written: the per-key children and the dataset list (objects replacing the made ones).
    auto load = [&](const std::string& aKey, const QMetaObject* aClass, auto*& aField) {
        TItem* child = nullptr;
        if (!LoadClass(this, aJSON, aLoader, aKey, child, aClass))
            return;
        if (aField) {
            aField->SetOwner(nullptr);
            TItem::Free(aField);
        }
        // The cast is unchecked: aClass must be the class of the field passed in the same call.
        aField = static_cast<std::remove_reference_t<decltype(aField)>>(child);
    };
    for (TButtonPosition key : cKeys) {
        load(ButtonKey(key), &TResourceButtonList::staticMetaObject, fResourceButtons[KeyIndex(key)]);
        load(LEDKey(key), &TResourceLED::staticMetaObject, fResourceLED[KeyIndex(key)]);
    }
    load("BackgroundDatasetList", &TResourceDatasetList::staticMetaObject, fBackgroundDatasetList);
}

void TSwitchDesignPage::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourcePage::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
    // Through the getters: all four of each are written, empty ones too.
    for (TButtonPosition key : cKeys)
        WriteObjectToJSON(aJSON, ButtonKey(key), GetResourceButton(key), aParams);
    // A second loop puts all LEDs after all button lists in the output. Loading finds them by name
    // and does not depend on this order.
    for (TButtonPosition key : cKeys)
        WriteObjectToJSON(aJSON, LEDKey(key), GetResourceLED(key), aParams);
    WriteObjectToJSON(aJSON, "BackgroundDatasetList", fBackgroundDatasetList, aParams);
}

void TSwitchDesignPage::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TSwitchDesignPage*>(aSource)) {
        Properties().Assign(*this, *source, aFlags, aCloneList);
        // The getters on both sides create what is missing, so a key never used in the source
        // overwrites the target's key with an empty object instead of leaving the old content.
        for (TButtonPosition key : cKeys) {
            GetResourceButton(key)->Assign(source->GetResourceButton(key), aFlags, aCloneList);
            GetResourceLED(key)->Assign(source->GetResourceLED(key), aFlags, aCloneList);
        }
        fBackgroundDatasetList->Assign(source->fBackgroundDatasetList, aFlags, aCloneList);
    }
    // Runs for any source; one of another class passes on only what the inherited part takes from
    // it.
    TResourcePage::Assign(aSource, aFlags, aCloneList);
}

bool TSwitchDesignPage::TakeDesignLibraryPage(TDesignLibraryPage* aDesignPage)
{
    TDesignLibrary* library = aDesignPage->GetDesignLibrary();
    if (!library)
        return false;
    // The order matters: SetTileType may put a default in place of the tile info, so the info of
    // the design page has to be set last. A design page without a library changes nothing and
    // gives false.
    SetDesignLibrary(library);
    SetTileType(aDesignPage->TileType());
    SetTileInfo(aDesignPage->TileInfo());
    return true;
}

// Serves as question and as action. With aExecute false it only tells whether the source fits, and
// then a class without an object is enough. With aExecute true the change needs the object itself.
// The undo section joins the setters called below, so taking a library page is one section.
bool TSwitchDesignPage::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    ThreadLock();
    struct TUnlock
    {
        TSwitchDesignPage* fPage;
        ~TUnlock() { fPage->ThreadUnLock(); }
    } unlock{this};
    TUndoSectionGuard section(aSource ? aSource : this);
    const bool inherited = TResourcePage::DoApply(aExecute, aSource, aSourceClass);
    // Either the object or the class given alone can decide, and both may be null.
    auto isOf = [&](const QMetaObject* aClass) {
        return (aSource && aSource->InheritsClass(aClass)) || (aSourceClass && aSourceClass->inherits(aClass));
    };
    if (isOf(&TDesignLibrary::staticMetaObject)) {
        if (aExecute)
            if (auto* library = dynamic_cast<TDesignLibrary*>(aSource))
                SetDesignLibrary(library);
        return true;
    }
    if (isOf(&TDesignLibraryPage::staticMetaObject)) {
        if (aExecute)
            if (auto* page = dynamic_cast<TDesignLibraryPage*>(aSource))
                TakeDesignLibraryPage(page);
        return true;
    }
    return inherited;
}

// Needs a dragged item and a TVeskSwitch, both of which DragOverDrop checks before calling. It
// runs while hovering too; then it only sets aAccept and the extra focus.
bool TSwitchDesignPage::DragOntoKey(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                                    int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept, QObject* aSwitch)
{
    auto* control = qobject_cast<TVeskSwitch*>(aSwitch);
    TResourceItem* source = aDragged->GetReference();
    const TButtonPosition key = TVeskSwitch::ClientToButtonPosition(aPoint);
    if (IsKey(key)) {
        aAccept = 3;
        if (aDrop) {
            TUndoSectionGuard section(this, aSwitch);
            // The button list is asked first, so a source that both button and LED could take goes
            // to the button.
            if (TResourceButton::CanApplySource(source)) {
                TResourceButtonList* list = GetResourceButton(key);
                // The list gets the first chance to handle the drop itself; only if it leaves
                // accept at 0 is the source applied as a whole. The separate variable keeps the
                // answer to the caller at 3, whatever the list reports.
                int accept = 0;
                list->DragOverDrop(true, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot, accept);
                if (accept == 0)
                    list->DoApply(true, source, nullptr);
            } else {
                GetResourceLED(key)->DragOverDrop(true, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot,
                                                  aAccept);
            }
            SetSelectedButton(key);
        }
    }
    control->BeginUpdate();
    // Follows the pointer while dragging and is taken away again when it is over no key.
    control->SetExtraFocusButton(IsKey(key) ? key : bpNone);
    control->EndUpdate();
    return false;
}

// The class of the referenced item picks the handler: symbol page, design page, then anything a
// key can take, and the inherited method for the rest. Symbol and design pages return true even
// when switch or modifier do not fit; aAccept then stays as it came in, and the inherited method
// does not see them.
bool TSwitchDesignPage::DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                                     int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept)
{
    TResourceItem* source = aDragged ? aDragged->GetReference() : nullptr;
    QObject* control = BindingControl(aDestinationBinding);
    const bool onSwitch = qobject_cast<TVeskSwitch*>(control) != nullptr;
    if (auto* symbolPage = dynamic_cast<TSymbolLibraryPage*>(source)) {
        if (onSwitch && (aModifierMode == 0 || aModifierMode == 2)) {
            aAccept = 1;
            if (aDrop)
                DropSymbolPage(symbolPage, control, aPoint, aHotSpot);
        }
        return true;
    }
    if (dynamic_cast<TDesignLibraryPage*>(source)) {
        if (onSwitch && aModifierMode == 0) {
            aAccept = 3;
            if (aDrop)
                DoApply(true, source, nullptr);
        }
        return true;
    }
    if (source && onSwitch && aModifierMode == 0 && (TResourceButton::CanApplySource(source) || TResourceLED::CanApplySource(source)))
        return DragOntoKey(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot, aAccept, control);
    return TResourcePage::DragOverDrop(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot, aAccept);
}

void TSwitchDesignPage::DropSymbolPage(TSymbolLibraryPage* aPage, QObject* aSwitch, const QPoint& aPoint, const QPoint& aHotSpot)
{
    TResourceGraphicSymbolLink* link = TResourceGraphicSymbolLink::CreateManual(aPage);
    if (!link)
        return;
    TResourceGraphic* group = ResourceGraphics();
    TUndoSectionGuard section(group, aSwitch);
    // The link has to be in the group and placed before the search below, which compares its
    // centre with those of the others.
    group->AddToEnd(link);
    link->PlaceAtDropPoint(aSwitch, aHotSpot, aPoint);
    TResourceGraphic* placed = link;
    if (auto* existing = group->FindAtSameCenter<TResourceGraphicSymbolLink>(link)) {
        const QString question = TUiText::tr("An dieser Position befindet sich bereits ein Icon! Wollen Sie dieses Icon durch das neue Icon ersetzen?");
        using namespace vesk::platform;
        TPromptRequest request;
        request.kind = TPromptKind::pkInformation;
        request.buttons = TPromptButtons::pbYesNoCancel;
        request.text = question;
        const TPromptResult answer = GetPromptService().MessageBox(request);
        // Yes keeps the existing link object, gives it the new symbol and drops the new link. No
        // leaves both at the same place. Any other answer drops the new link and, with placed
        // null, selects and reports nothing.
        if (answer == TPromptResult::prYes) {
            existing->UpdateSymbol(aPage);
            group->Discard(link);
            placed = existing;
        } else if (answer != TPromptResult::prNo) {
            group->Discard(link);
            placed = nullptr;
        }
    }
    if (placed) {
        group->SetSelectedSingleItem(placed);
        ModifiedEx(gufContentChange | gufCalculateNextAccess | gufCalculateSimpleAnimations, false);
    }
}

bool TSwitchDesignPage::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    // The last page of a layout cannot be removed by the user. A page outside a layout is not
    // bound by this.
    if (aOperation == uoRemove)
        if (auto* design = dynamic_cast<TSwitchDesign*>(Owner()); design && design->Count() == 1)
            return false;
    return TResourcePage::UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

// TSwitchDesign --------------------------------------------------------------------------------

TSwitchDesign::TSwitchDesign(TItem* aOwner) : TResourcePageList(aOwner) {}

const TPropertyTable<TSwitchDesign>& TSwitchDesign::Properties()
{
    using C = TSwitchDesign;
    using P = TPropertyTable<C>;
    // Loading, saving and assigning of the layout's own values all go through this table, so a
    // field without an entry would be skipped by all three. Byte and Word match the 8 and 16 bit
    // fields.
    static const P table{
        P::Enum("SwitchColor", &C::fSwitchColor),
        P::Enum("AssemblyMode", &C::fAssemblyMode),
        P::Byte("ProximitySensorSensibility", &C::fProximitySensorSensibility),
        P::Byte("OperatingBrightness", &C::fOperatingBrightness),
        P::Byte("StandbyBrightness", &C::fStandbyBrightness),
        P::Word("StandbyTime", &C::fStandbyTime),
    };
    return table;
}

TSwitchDesign* TSwitchDesign::CreateManual()
{
    // Held until the return, so making the layout and its first page happens under the undo lock.
    // The layout starts with one active page, in line with the rule that the last one cannot be
    // removed.
    TUndoLockGuard lock;
    auto* design = TItem::CreateManual<TSwitchDesign>();
    auto* page = TItem::CreateManual<TSwitchDesignPage>();
    design->AddToEnd(page);
    design->SetActivePage(page);
    return design;
}

void TSwitchDesign::SetSwitchColor(TSwitchColor aValue)
{
    Properties().Set(*this, &TSwitchDesign::fSwitchColor, aValue);
}

void TSwitchDesign::SetAssemblyMode(TSwitchAssemblyMode aValue)
{
    Properties().Set(*this, &TSwitchDesign::fAssemblyMode, aValue);
}

void TSwitchDesign::SetProximitySensorSensibility(quint8 aValue)
{
    Properties().Set(*this, &TSwitchDesign::fProximitySensorSensibility, aValue);
}

void TSwitchDesign::SetOperatingBrightness(quint8 aValue)
{
    Properties().Set(*this, &TSwitchDesign::fOperatingBrightness, aValue);
}

void TSwitchDesign::SetStandbyBrightness(quint8 aValue)
{
    Properties().Set(*this, &TSwitchDesign::fStandbyBrightness, aValue);
}

void TSwitchDesign::SetStandbyTime(quint16 aValue)
{
    Properties().Set(*this, &TSwitchDesign::fStandbyTime, aValue);
}

const QMetaObject* TSwitchDesign::GetChildItemClass() const
{
    return &TSwitchDesignPage::staticMetaObject;
}

void TSwitchDesign::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourcePageList::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectAnalytics)
        if (const auto& collect = LibraryServices().CollectAnalyticsProperty) {
            // A layout with three pages reports 1 under Count and 3 under PageCount.
            collect(VeskLibrary::aptSwitchDesign, QStringLiteral("Count"), 1);
            collect(VeskLibrary::aptSwitchDesign, QStringLiteral("PageCount"), Count());
        }
}

bool TSwitchDesign::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    // Lets only switch design pages, or classes derived from them, in as children when a layout is
    // loaded.
    return aItem->InheritsClass(&TSwitchDesignPage::staticMetaObject);
}

QString TSwitchDesign::GetCategory() const
{
    return TUiText::tr("Schalterlayout");
}

QString TSwitchDesign::GetDefaultName() const
{
    return TUiText::tr("Neues Schalterlayout");
}

// Covers drops on a list box: a switch page is copied or moved, a design library page becomes a
// new switch page. Anything else, and any other control, goes to the inherited method.
bool TSwitchDesign::DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                                 int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept)
{
    TResourceItem* source = aDragged ? aDragged->GetReference() : nullptr;
    QObject* control = BindingControl(aDestinationBinding);
    const bool onListBox = qobject_cast<QAbstractItemView*>(control) != nullptr;
    TBindingRefresher* refresher = GetBindingRefresher();
    if (auto* page = dynamic_cast<TSwitchDesignPage*>(source); page && onListBox && (aModifierMode == 1 || aModifierMode == 2)) {
        if (aModifierMode == 2 && UserAddItemAllowed(nullptr))
            aAccept = 1;
        // Shift moves the dragged page, which must be one of this layout's.
        else if (aModifierMode == 1 && page->Owner() == this)
            aAccept = 2;
        // Relies on aAccept being 0 on entry, since neither branch above sets it when the drag is
        // refused.
        if (aDrop && aAccept != 0) {
            const int index = ListBoxIndexAt(control, aPoint, Count());
            TUndoSectionGuard section(page, control);
            if (aAccept == 1) {
                // Without a copy nothing is inserted and the selection stays.
                if (auto* copy = page->CloneViaClipboard<TSwitchDesignPage>()) {
                    Insert(copy, index);
                    if (refresher)
                        refresher->SetControlValue(control, QVariant::fromValue(static_cast<TResourceItem*>(copy)), vcufSelection | vcufData);
                }
            } else {
                // A move does not change the number of pages, so the last valid position is
                // Count() - 1: with four pages a drop below the entries gives index 4, which
                // becomes 3.
                Move(page, std::min(index, Count() - 1));
            }
        }
        return true;
    }
    if (dynamic_cast<TDesignLibraryPage*>(source) && onListBox && (aModifierMode == 0 || aModifierMode == 2)) {
        // The drag counts as handled but aAccept is left alone, so the inherited method gets no
        // chance to take it.
        if (!UserAddItemAllowed(nullptr))
            return true;
        aAccept = 1;
        if (aDrop) {
            const int index = ListBoxIndexAt(control, aPoint, Count());
            auto* page = TItem::CreateManual<TSwitchDesignPage>();
            TUndoSectionGuard section(page, control);
            // The new page takes library, type and info before it joins the layout, so it is
            // inserted complete and then selected in the list box.
            page->DoApply(true, source, nullptr);
            Insert(page, index);
            if (refresher)
                refresher->SetControlValue(control, QVariant::fromValue(static_cast<TResourceItem*>(page)), vcufSelection | vcufData);
        }
        return true;
    }
    return TResourcePageList::DragOverDrop(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot, aAccept);
}

void TSwitchDesign::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourcePageList::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TSwitchDesign::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourcePageList::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TSwitchDesign::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // Takes the layout's own values only from another layout; the inherited call runs for any
    // source.
    if (auto* source = dynamic_cast<TSwitchDesign*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourcePageList::Assign(aSource, aFlags, aCloneList);
}
