/*
 * Holds the functions of a key and runs them when the key is used. A press or release enters
 * TResourceButtonList::ButtonEvent, which works out click types with two timers and passes each to
 * Execute; that runs the accepting functions of the list, and ExecuteFunction branches by mode
 * into an MQTT command, navigation, sound or a variable change. Setters, JSON loading and saving,
 * and Assign share the one property table returned by Properties. Dropping an item on the list
 * builds a new function from it through DoApply. The last part draws the list view cells and turns
 * mouse clicks on their check boxes back into setter calls.
 */
#include "design/resource_button.h"
#include "platform/ui_text.h"

#include "controls/list_view.h"
#include "controls/list_view_cells.h"
#include "design/switch_design.h"
#include "live/mqtt_capture.h"
#include "live/value_text.h"
#include "model/binding_refresher.h"
#include "model/class_registry.h"
#include "model/counted_objects.h"
#include "model/json_value.h"
#include "model/json_writer.h"
#include "model/project.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "model/undo_recorder.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMetaEnum>
#include <QPainter>
#include <QTimer>
#include <QTreeView>
#include <cmath>

void RegisterButtonClasses()
{
    RegisterItemClass<TResourceButton>();
    RegisterItemClass<TResourceButtonList>();
}

namespace
{

// "ClickTypes": an array of value names in enumeration order; names that are
// no value are skipped.
struct TClickTypesCodec
{
    using TValue = TButtonClickTypes;
    // The set is cleared before the array check, so a key that is missing or holds no array leaves
    // 0. AcceptsClickTypes treats that empty set as a single click.
    bool Read(const TJSONValue& aJSON, std::string_view aKey, TButtonClickTypes& aValue) const
    {
        aValue = 0;
        const TJSONValue array = aJSON.Get(aKey);
        if (!array.IsArray())
            return false;
        const QMetaEnum names = QMetaEnum::fromType<TButtonClickType>();
        array.ForEachElement([&](const TJSONValue& aElement) {
            std::string_view text;
            // The return leaves only the lambda: an element that is no string, or is 64 characters
            // or longer, is skipped and the next one is read.
            if (!aElement.GetString(text) || text.size() >= 64)
                return;
            for (int i = 0; i < names.keyCount(); ++i) {
                const char* key = names.key(i);
                // The lengths are compared first because qstrnicmp looks at no more than the
                // length of the text; without that, a mere beginning of a name would match. Upper
                // and lower case are treated alike.
                if (std::strlen(key) == text.size() && qstrnicmp(key, text.data(), qsizetype(text.size())) == 0)
                    aValue |= ClickTypeBit(TButtonClickType(names.value(i)));
            }
        });
        return true;
    }
    // An empty set is written as an empty array, which Read turns back into 0.
    void Write(TJSONWriter& aJSON, std::string_view aKey, const TButtonClickTypes& aValue) const
    {
        const QMetaEnum names = QMetaEnum::fromType<TButtonClickType>();
        aJSON.Key(aKey);
        aJSON.BeginArray();
        for (int i = 0; i < names.keyCount(); ++i)
            if (aValue & ClickTypeBit(TButtonClickType(names.value(i))))
                aJSON.StringUtf8(names.key(i));
        aJSON.EndArray();
    }
};
} // namespace

// TResourceButton -----------------------------------------------------------------------

TResourceButton::TResourceButton(TItem* aOwner) : TResourceItem(aOwner), fDirectMQTTCommandTopic(new TResourceMQTTTopic(this)) {}

// The broker, variable, sound and page belong to others and are only released. The topic was
// created by the constructor, so it is detached from this owner and then deleted here.
TResourceButton::~TResourceButton()
{
    ClearReference(fDirectMQTTCommandBroker);
    ClearReference(fVariable);
    ClearReference(fSound);
    ClearReference(fNavigationCustomPage);
    fDirectMQTTCommandTopic->SetOwner(nullptr);
    delete fDirectMQTTCommandTopic;
}

// The table is a local static, built once at the first call and shared by all functions. The
// custom page is written only while GetNavigationCustomPage still returns one, so a page from
// another layout does not reach the JSON.
const TPropertyTable<TResourceButton>& TResourceButton::Properties()
{
    using C = TResourceButton;
    using P = TPropertyTable<C>;
    // What the row of the key's function list shows refreshes every view of
    // the function: the row's detail text follows the payload as it is typed.
    static const P table{
        TPropertyValueRow<C, PropertyTable::TDirect<C, TButtonClickTypes>, TClickTypesCodec>("ClickTypes", {&C::fClickTypes})
            .Flags(spfRefreshByResource),
        P::Boolean("Disabled", &C::fDisabled).Flags(spfRefreshByResource),
        P::Reference("DirectMQTTCommandBroker", &C::fDirectMQTTCommandBroker),
        P::Child("DirectMQTTCommandTopic", &C::fDirectMQTTCommandTopic),
        P::String("DirectMQTTCommandPayload", &C::fDirectMQTTCommandPayload).Flags(spfRefreshByResource),
        P::Reference("Variable", &C::fVariable),
        P::Reference("Sound", &C::fSound),
        P::Reference("NavigationCustomPage", &C::fNavigationCustomPage).WrittenWhen(&C::NavigationCustomPageWritten),
        P::Enum("FunctionMode", &C::fFunctionMode).Flags(spfRefreshByResource),
        P::Enum("NavigationMode", &C::fNavigationMode),
        P::Enum("VariableMode", &C::fVariableMode),
        P::String("VariableCustomValue", &C::fVariableCustomValue),
        // A missing key reads as 0, as the documents of the first versions hold them.
        P::Byte("SoundVolume", &C::fSoundVolume).Default(0),
        P::Word("SoundRepeats", &C::fSoundRepeats).Default(0),
        P::Float("SoundDelay", &C::fSoundDelay),
    };
    return table;
}

TResourceButton* TResourceButton::CreateManual()
{
    return TItem::CreateManual<TResourceButton>();
}

// The page is checked only when the function has a project and lies in a switch layout; until then
// the stored page is returned unchecked. The check wants the page's direct owner to be that
// layout. Since the member is changed from a const method, even GetDetailText or saving can drop
// the reference.
TResourcePage* TResourceButton::GetNavigationCustomPage() const
{
    if (fNavigationCustomPage && GetProject()) {
        TSwitchDesign* design = OwningSwitchDesign();
        if (design && fNavigationCustomPage->Owner() != design)
            const_cast<TResourceButton*>(this)->ClearReference(fNavigationCustomPage);
    }
    return fNavigationCustomPage;
}

TSwitchDesign* TResourceButton::OwningSwitchDesign() const
{
    return FindOwnerOfClass<TSwitchDesign>();
}

// The reference setters call this because their table rows carry no refresh flag. The views of the
// function come first, then those of the list that holds it, if it is in one.
void TResourceButton::ReferenceChanged()
{
    TBindingRefresher* refresher = GetBindingRefresher();
    if (!refresher)
        return;
    refresher->UpdateByResource(this, vcufData);
    if (auto* list = dynamic_cast<TResourceItemCollection*>(Owner()))
        refresher->UpdateBySourceItemCollection(list, vcufSelection | vcufData);
}

// Bits outside cAllClickTypes are masked off, so this setter stores known click types only.
void TResourceButton::SetClickTypes(TButtonClickTypes aValue)
{
    Properties().Set(*this, &TResourceButton::fClickTypes, TButtonClickTypes(aValue & cAllClickTypes));
}

void TResourceButton::SetDisabled(bool aValue)
{
    Properties().Set(*this, &TResourceButton::fDisabled, aValue);
}

// Only the mode changes. The broker, sound, variable and page chosen for other modes stay stored
// and count again when their mode returns; IsReferenceActive tells which of them is in use.
void TResourceButton::SetFunctionMode(TButtonFunctionMode aValue)
{
    Properties().Set(*this, &TResourceButton::fFunctionMode, aValue);
}

// The lock is held over both the change and the refresh that follows it. The refresh runs only
// when Set returns true. The other reference setters follow the same pattern.
void TResourceButton::SetDirectMQTTCommandBroker(TResourceMQTTBroker* aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, &TResourceButton::fDirectMQTTCommandBroker, aValue))
        ReferenceChanged();
}

void TResourceButton::SetDirectMQTTCommandPayload(const QString& aValue)
{
    Properties().Set(*this, &TResourceButton::fDirectMQTTCommandPayload, aValue);
}

void TResourceButton::SetVariable(TResourceVariable* aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, &TResourceButton::fVariable, aValue))
        ReferenceChanged();
}

void TResourceButton::SetSound(TResourceSound* aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, &TResourceButton::fSound, aValue))
        ReferenceChanged();
}

void TResourceButton::SetNavigationMode(TButtonNavigationMode aValue)
{
    Properties().Set(*this, &TResourceButton::fNavigationMode, aValue);
}

// Any page is taken here, even one of another layout; GetNavigationCustomPage sorts such a page
// out when it is next read.
void TResourceButton::SetNavigationCustomPage(TResourcePage* aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, &TResourceButton::fNavigationCustomPage, aValue))
        ReferenceChanged();
}

void TResourceButton::SetVariableMode(TButtonVariableMode aValue)
{
    Properties().Set(*this, &TResourceButton::fVariableMode, aValue);
}

void TResourceButton::SetVariableCustomValue(const QString& aValue)
{
    Properties().Set(*this, &TResourceButton::fVariableCustomValue, aValue);
}

void TResourceButton::SetSoundVolume(quint8 aValue)
{
    Properties().Set(*this, &TResourceButton::fSoundVolume, aValue);
}

void TResourceButton::SetSoundRepeats(quint16 aValue)
{
    Properties().Set(*this, &TResourceButton::fSoundRepeats, quint16(aValue == 0 ? 1 : aValue));
}

void TResourceButton::SetSoundDelay(double aValue)
{
    Properties().Set(*this, &TResourceButton::fSoundDelay, aValue);
}

// Running -------------------------------------------------------------------------------

bool TResourceButton::AcceptsClickTypes(TButtonClickTypes aClickTypes) const
{
    if (fDisabled)
        return false;
    // One common bit is enough: a function set to double click accepts a query for double or
    // triple click.
    if (fClickTypes & aClickTypes)
        return true;
    // A function without any click type reacts to the single click. Asked for double, triple or
    // long click alone it answers false, so it does not make ButtonEvent wait for the click timer.
    return fClickTypes == 0 && (aClickTypes & ClickTypeBit(bctSingleClick));
}

// Outside a function list no click type is offered. Inside one the answer depends on the
// neighbours too, so the list gives it.
TButtonClickTypes TResourceButton::GetAvailableClickTypes() const
{
    if (auto* list = dynamic_cast<TResourceButtonList*>(Owner()))
        return list->GetAvailableClickTypes();
    return 0;
}

double TResourceButton::UsedVariableCustomValue() const
{
    // The project's number reading: a decimal comma or point, whatever the
    // user's regional settings are.
    double value = 0;
    // Infinity and NaN are refused like unreadable text. ExecuteVariable therefore gets a finite
    // number, but with bvmSetToCustomValue a text that is no number sets the variable to 1.
    if (!VariableTryTextToFloat(fVariableCustomValue, value) || !std::isfinite(value))
        return 1;
    return value;
}

// Execute has already left out disabled functions; the check here covers direct calls. A mode
// whose broker or sound is not set does nothing.
void TResourceButton::ExecuteFunction()
{
    if (fDisabled)
        return;
    switch (fFunctionMode) {
    case bfmDirectMQTTCommand:
        if (fDirectMQTTCommandBroker)
            fDirectMQTTCommandBroker->Publish(fDirectMQTTCommandTopic, fDirectMQTTCommandPayload);
        break;
    case bfmNavigation:
        ExecuteNavigation();
        break;
    case bfmPlaySound:
        if (fSound)
            if (TBindingRefresher* refresher = GetBindingRefresher())
                refresher->PlaySound(fSound, fSoundRepeats, fSoundDelay);
        break;
    case bfmStopSound:
        // This goes to the refresher without looking at fSound, so the mode works with no sound
        // chosen.
        if (TBindingRefresher* refresher = GetBindingRefresher())
            refresher->StopSound();
        break;
    case bfmVariable:
        ExecuteVariable();
        break;
    }
}

void TResourceButton::ExecuteNavigation()
{
    TSwitchDesign* design = OwningSwitchDesign();
    if (!design)
        return;
    TResourcePage* target = nullptr;
    const int active = design->IndexOf(design->ActivePage());
    switch (fNavigationMode) {
    case bnmFirstPage:
        target = design->FirstPage();
        break;
    case bnmLastPage:
        target = design->LastPage();
        break;
    case bnmNextPage:
        // Without an active page the neighbour is the first page; after the last none.
        target = active < 0 ? design->FirstPage() : design->Get(active + 1);
        break;
    // The index is not checked against the ends here: with the first page active, index 0, Get is
    // asked for -1.
    case bnmPrevPage:
        target = active < 0 ? design->LastPage() : design->Get(active - 1);
        break;
    case bnmCustomPage:
        // The getter is used instead of the field, so a page that belongs to another layout is
        // dropped and not navigated to.
        target = GetNavigationCustomPage();
        if (!target)
            return;
        break;
    }
    // Only the custom page mode checks its target beforehand. The other modes pass on what the
    // lookup returned, which may be null.
    design->SetActivePage(target);
}

void TResourceButton::ExecuteVariable()
{
    // Only MQTT variables can be changed by a key; for any other kind, or none, the function does
    // nothing.
    auto* variable = dynamic_cast<TResourceMQTTVariable*>(fVariable);
    if (!variable)
        return;
    // Sending repeats the variable's present source data and needs neither limits nor step, so it
    // is handled before the calculation.
    if (fVariableMode == bvmSendOnly) {
        variable->DoValueChange(variable->SourceData(), false);
        return;
    }
    const double f = variable->Value().FloatValue;
    const double step = UsedVariableCustomValue();
    const double minimum = variable->UsedAnalogLimitMinimum();
    const double maximum = variable->UsedAnalogLimitMaximum();
    double n = minimum;
    switch (fVariableMode) {
    case bvmSetToMin: n = minimum; break;
    case bvmSetToMax: n = maximum; break;
    // Only a value exactly equal to the minimum goes to the maximum. With limits 0 and 100, 0
    // becomes 100, while 100 and also 40 become 0.
    case bvmToggleMinMax: n = f == minimum ? maximum : minimum; break;
    // No limit is applied in this method: from 5 with step 10 and minimum 0, DoValueChange is
    // given -5.
    case bvmDecrementWithoutOverflowByCustomValue: n = f - step; break;
    case bvmIncrementWithoutOverflowByCustomValue: n = f + step; break;
    // NaN compares false: the overflow value is taken.
    case bvmDecrementWithOverflowByCustomValue: n = minimum <= f - step ? f - step : maximum; break;
    // The limit itself can still be reached. With limits 0 and 100 and step 10, 90 becomes 100,
    // but 95 would give 105 and so becomes 0.
    case bvmIncrementWithOverflowByCustomValue: n = f + step <= maximum ? f + step : minimum; break;
    case bvmSetToCustomValue: n = step; break;
    // This mode returned above; the case only completes the list of values.
    case bvmSendOnly: break;
    }
    variable->DoValueChange(n, true);
}

// A null source fits nothing, because dynamic_cast of null yields null. DragOverDrop of the list
// relies on this when nothing is dragged.
bool TResourceButton::CanApplySource(const TResourceItem* aSource)
{
    return dynamic_cast<const TResourceMQTTBroker*>(aSource) || dynamic_cast<const TSwitchDesignPage*>(aSource) ||
           dynamic_cast<const TResourceSound*>(aSource) || dynamic_cast<const TResourceMQTTCapture*>(aSource);
}

// Overrides ----------------------------------------------------------------------------------

void TResourceButton::InitDefaults(TBaseRepository* aRepository)
{
    TResourceItem::InitDefaults(aRepository);
    // The setter is called even when there is no default broker, and then stores null. With
    // another kind of repository the broker stays untouched.
    if (auto* repository = dynamic_cast<TRepository*>(aRepository))
        SetDirectMQTTCommandBroker(dynamic_cast<TResourceMQTTBroker*>(repository->DefaultBroker()));
}

// With aExecute false this only tells whether the source fits and sets nothing of its own. The
// inherited result counts only for sources that CanApplySource refuses.
bool TResourceButton::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    // One undo section spans all the setters called below for a single source.
    TUndoSectionGuard section(this);
    const bool inherited = TResourceItem::DoApply(aExecute, aSource, aSourceClass);
    if (!CanApplySource(aSource))
        return inherited;
    if (!aExecute)
        return true;
    if (auto* broker = dynamic_cast<TResourceMQTTBroker*>(aSource)) {
        SetFunctionMode(bfmDirectMQTTCommand);
        SetDirectMQTTCommandBroker(broker);
    } else if (auto* page = dynamic_cast<TSwitchDesignPage*>(aSource)) {
        SetFunctionMode(bfmNavigation);
        // The chosen page has an effect only in custom page mode, so both modes are set along with
        // it.
        SetNavigationMode(bnmCustomPage);
        SetNavigationCustomPage(page);
    } else if (auto* sound = dynamic_cast<TResourceSound*>(aSource)) {
        SetFunctionMode(bfmPlaySound);
        SetSound(sound);
    } else if (auto* capture = dynamic_cast<TResourceMQTTCapture*>(aSource)) {
        // A captured message supplies only its topic. Function mode, broker and payload stay as
        // they are.
        fDirectMQTTCommandTopic->SetEditName(capture->GetTopic());
    }
    return true;
}

bool TResourceButton::IsReferenceActive(TResourceItem* aReference) const
{
    // Unset members are null as well: without this check a null reference would equal the first
    // unset one and could be reported as active.
    if (!aReference)
        return false;
    if (aReference == fDirectMQTTCommandBroker || aReference == fDirectMQTTCommandTopic)
        return fFunctionMode == bfmDirectMQTTCommand;
    if (aReference == fVariable)
        return fFunctionMode == bfmVariable;
    if (aReference == fSound)
        return fFunctionMode == bfmPlaySound;
    // A page needs two conditions: it stays inactive while the key navigates to the first, last,
    // next or previous page.
    if (aReference == fNavigationCustomPage)
        return fFunctionMode == bfmNavigation && fNavigationMode == bnmCustomPage;
    return TResourceItem::IsReferenceActive(aReference);
}

void TResourceButton::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fDirectMQTTCommandBroker);
        CollectReference(aSender, aCollection, fVariable);
        CollectReference(aSender, aCollection, fSound);
        CollectReference(aSender, aCollection, fNavigationCustomPage);
        break;
    // The sender is the item that goes away and aItem its replacement. A replacement that is null
    // or of an unsuitable class clears the reference, since the cast then gives null.
    case NotificationCode::ReferenceRemoved:
        // A null sender would match each unset member and fill it with aItem.
        if (!aSender)
            break;
        if (aSender == fDirectMQTTCommandBroker)
            SetDirectMQTTCommandBroker(dynamic_cast<TResourceMQTTBroker*>(aItem));
        if (aSender == fVariable)
            SetVariable(dynamic_cast<TResourceVariable*>(aItem));
        if (aSender == fSound)
            SetSound(dynamic_cast<TResourceSound*>(aItem));
        if (aSender == fNavigationCustomPage)
            SetNavigationCustomPage(dynamic_cast<TSwitchDesignPage*>(aItem));
        break;
    default:
        break;
    }
    // The topic is a child object and gets every code passed on. The breaks above leave only the
    // switch, so this line is reached even for a null sender.
    fDirectMQTTCommandTopic->Notification(aCode, aSender, aItem, aCollection);
}

QString TResourceButton::GetCategory() const
{
    return TUiText::tr("Taste");
}

QString TResourceButton::GetDetailText() const
{
    const QString none = TUiText::tr("(Keine)");
    // Disabled comes before the mode, so the row shows this text whatever the function is set to
    // do.
    if (fDisabled)
        return TUiText::tr("Deaktiviert");
    switch (fFunctionMode) {
    case bfmDirectMQTTCommand:
        // Broker and topic must both be there; an empty payload is allowed and shows as empty
        // quotes.
        if (!fDirectMQTTCommandBroker || fDirectMQTTCommandTopic->EditName().isEmpty())
            return none;
        // The three texts go into one arg call, which replaces all markers in a single pass. With
        // chained calls, a payload containing "%2" would itself be filled in.
        return TUiText::tr("\"%1\" an \"%2\" senden (Broker %3)")
            .arg(fDirectMQTTCommandPayload, fDirectMQTTCommandTopic->EditName(),
                 fDirectMQTTCommandBroker->GetCaption(ctNameAndHintSingleLine));
    case bfmNavigation:
        if (fNavigationMode == bnmCustomPage) {
            TResourcePage* page = GetNavigationCustomPage();
            return page ? page->GetCaption(ctNameAndHintSingleLine) : none;
        }
        return ButtonNavigationModeName(fNavigationMode);
    case bfmPlaySound:
        return fSound ? fSound->GetCaption(ctNameAndHintSingleLine) : none;
    case bfmStopSound:
        return TUiText::tr("Sound anhalten");
    case bfmVariable:
        return fVariable ? fVariable->GetCaption(ctNameAndHintSingleLine) : none;
    }
    return none;
}

bool TResourceButton::DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                                   int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept)
{
    // On the key's function list the list adds a new function instead.
    if (TBindingRefresher* refresher = GetBindingRefresher())
        if (qobject_cast<TListView*>(refresher->GetBindingControl(aDestinationBinding)))
            return true;
    return TResourceItem::DragOverDrop(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot, aAccept);
}

void TResourceButton::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceButton::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

// A source of another class brings over only what the base class can take. Unlike loading and
// saving, the own properties come before the inherited ones.
void TResourceButton::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceButton*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

// TResourceButtonList -------------------------------------------------------------------

TResourceButtonList::TResourceButtonList(TItem* aOwner) : TResourceItemList(aOwner) {}

// The timer callbacks capture this list, so the timers must not outlive it.
TResourceButtonList::~TResourceButtonList()
{
    GetCountedObjects()->FreeTimer(fClickTimer);
    GetCountedObjects()->FreeTimer(fLongtimeTimer);
}

// Get and Execute cast items to TResourceButton without a check, so the list must hold no other
// class.
const QMetaObject* TResourceButtonList::GetChildItemClass() const
{
    return &TResourceButton::staticMetaObject;
}

void TResourceButtonList::ButtonEvent(bool aDown)
{
    // Stored before anything else because both timers later decide by it whether the key is still
    // held.
    fClickDown = aDown;
    if (!aDown) {
        if (AcceptsClickTypes(ClickTypeBit(bctOnRelease)))
            Execute(bctOnRelease);
        return;
    }
    // The press type runs at once and does not affect the click detection that follows.
    if (AcceptsClickTypes(ClickTypeBit(bctOnPress)))
        Execute(bctOnPress);
    // Only if some function wants a double, triple or long click must the single click wait until
    // the timer shows that no more presses follow. Otherwise the else branch runs it directly on
    // the press.
    if (AcceptsClickTypes(ClickTypeBit(bctDoubleCLick) | ClickTypeBit(bctTrippleClick) | ClickTypeBit(bctLongtimeClick))) {
        if (!fClickTimer) {
            fClickTimer = GetCountedObjects()->CreateTimer([this] { ClickTimerEvent(fClickTimer); });
            if (fClickTimer) {
                fClickTimer->setSingleShot(true);
                fClickTimer->setInterval(cClickInterval);
            }
        }
        if (fClickTimer) {
            // A press while the timer runs belongs to the same series; after it has run out a new
            // series starts at 0. Each press restarts the 350 ms. Presses at 0 and 250 ms reach
            // stage 1, and with the key released the double click runs at 600 ms.
            if (fClickTimer->isActive()) {
                fClickTimer->stop();
                ++fClickStage;
            } else {
                fClickStage = 0;
            }
            fClickTimer->start();
        }
    } else {
        Execute(bctSingleClick);
    }
    if (AcceptsClickTypes(ClickTypeBit(bctLongtimeClick))) {
        if (!fLongtimeTimer) {
            fLongtimeTimer = GetCountedObjects()->CreateTimer([this] { ClickTimerEvent(fLongtimeTimer); });
            if (fLongtimeTimer) {
                fLongtimeTimer->setSingleShot(true);
                fLongtimeTimer->setInterval(cLongtimeInterval);
            }
        } else {
            // A second press must end the measurement begun by the first, or holding the key on a
            // double click could also count as a long click.
            fLongtimeTimer->stop();
        }
        // Only the first press of a series starts the long click measurement. Presses at 0 and 400
        // ms are two series, so the 1000 ms then count from the second press.
        if (fLongtimeTimer && fClickStage == 0)
            fLongtimeTimer->start();
    }
}

void TResourceButtonList::ClickTimerEvent(QTimer* aSender)
{
    // The callbacks pass the member itself; a null sender would match a timer that has not been
    // created yet.
    if (!aSender)
        return;
    aSender->stop();
    if (aSender == fClickTimer) {
        // A key still held when the click timer runs out is no click but perhaps a long one. Held
        // for 500 ms, it therefore runs neither a single nor a long click.
        if (fClickDown)
            return;
        switch (fClickStage) {
        case 0: Execute(bctSingleClick); break;
        case 1: Execute(bctDoubleCLick); break;
        case 2: Execute(bctTrippleClick); break;
        // Four or more quick presses reach stage 3 or higher and run no click function.
        default: break;
        }
    } else if (aSender == fLongtimeTimer) {
        // A key released before the 1000 ms are over leaves this timer running, so its state has
        // to be checked here.
        if (fClickDown)
            Execute(bctLongtimeClick);
    }
}

void TResourceButtonList::Execute(TButtonClickType aClickType)
{
    // A function may change the list (a navigation redraws, a variable refreshes bindings):
    // the functions are taken first.
    const QList<TResourceItem*> functions = Items();
    // A function that ran earlier in this loop may have removed a later one. Membership in the
    // list is tested before the pointer is used, so removed functions are skipped.
    for (TResourceItem* item : functions)
        if (IndexOf(item) >= 0)
            if (auto* function = static_cast<TResourceButton*>(item); function->AcceptsClickTypes(ClickTypeBit(aClickType)))
                function->ExecuteFunction();
}

// One accepting function is enough; an empty list accepts nothing.
bool TResourceButtonList::AcceptsClickTypes(TButtonClickTypes aClickTypes) const
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->AcceptsClickTypes(aClickTypes))
            return true;
    return false;
}

TButtonClickTypes TResourceButtonList::GetAvailableClickTypes() const
{
    constexpr TButtonClickTypes clicks = ClickTypeBit(bctSingleClick) | ClickTypeBit(bctDoubleCLick) | ClickTypeBit(bctTrippleClick);
    constexpr TButtonClickTypes pressRelease = ClickTypeBit(bctOnPress) | ClickTypeBit(bctOnRelease);
    // The first function that has a click or a press/release type decides for the whole list, and
    // clicks win if it has both. Empty sets and a set holding only the long click decide nothing.
    // If the first function is empty and the second has bctOnPress, press and release are offered.
    for (int i = 0; i < Count(); ++i) {
        const TButtonClickTypes types = Get(i)->ClickTypes();
        if (types & clicks)
            return clicks;
        if (types & pressRelease)
            return pressRelease;
    }
    return clicks | pressRelease;
}

TButtonPosition TResourceButtonList::GetButtonPosition() const
{
    if (auto* page = dynamic_cast<TSwitchDesignPage*>(Owner()))
        return page->ButtonPositionOf(this);
    return bpNone;
}

// The caller must already have checked that an item may be added and that the source fits; neither
// is tested again here.
void TResourceButtonList::AddFunctionFor(TResourceItem* aSource, QObject* aControl)
{
    TResourceButton* function = TResourceButton::CreateManual();
    if (!function)
        return;
    {
        // The new function is set up under the undo lock, before the undo section that covers
        // adding it to the list.
        TUndoLockGuard lock;
        function->DoApply(true, aSource, nullptr);
    }
    TUndoSectionGuard section(this, aControl);
    AddToEnd(function);
    if (auto* page = dynamic_cast<TSwitchDesignPage*>(Owner()))
        page->SetSelectedButton(GetButtonPosition());
    if (TBindingRefresher* refresher = GetBindingRefresher()) {
        refresher->UpdateBySourceItemCollection(this, vcufSelection | vcufData);
        // The bindings are refreshed before the control is set to the new function. The cast
        // matters because QVariant records the static pointer type, here TResourceItem*.
        if (aControl)
            refresher->SetControlValue(aControl, QVariant::fromValue(static_cast<TResourceItem*>(function)), vcufSelection | vcufData);
    }
}

bool TResourceButtonList::DragOverDrop(bool aDrop, TResourceItem* aDragged, void* aSourceBinding, void* aDestinationBinding,
                                       int aModifierMode, const QPoint& aPoint, const QPoint& aHotSpot, int& aAccept)
{
    // Without both bindings there is no list to judge, and the base class decides.
    if (!aDestinationBinding || !aSourceBinding)
        return TResourceItem::DragOverDrop(aDrop, aDragged, aSourceBinding, aDestinationBinding, aModifierMode, aPoint, aHotSpot, aAccept);
    QObject* control = nullptr;
    if (TBindingRefresher* refresher = GetBindingRefresher())
        control = refresher->GetBindingControl(aDestinationBinding);
    const bool onListView = qobject_cast<TListView*>(control) != nullptr;
    // A new function is added on the list view, on a key without functions, or with modifier mode
    // 2. In other cases aAccept keeps its value.
    if (onListView || Count() == 0 || aModifierMode == 2) {
        TResourceItem* source = aDragged ? aDragged->GetReference() : nullptr;
        if (UserAddItemAllowed(nullptr) && TResourceButton::CanApplySource(source)) {
            // This is set while hovering too; the list changes only when aDrop is true.
            aAccept = 4;
            if (aDrop)
                AddFunctionFor(source, control);
        }
    }
    return true;
}

// The list view ------------------------------------------------------------------------------

namespace
{
// Columns 0 and 1 are text, 2 to 6 click types and 7 the disabled box. Drawing and mouse handling
// both test these numbers directly, so a new column must be added in both and in the array below.
constexpr int cColumnCount = 8;
// The click types of the check-box columns 2 to 6.
constexpr TButtonClickType cColumnClickTypes[] = {bctSingleClick, bctDoubleCLick, bctTrippleClick, bctOnPress, bctOnRelease};

} // namespace

void TResourceButtonList::DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem* aItem, const QRect& aRect, bool aSelected,
                                           bool aHot)
{
    TResourceItemList::DrawListViewItem(aControl, aPainter, aItem, aRect, aSelected, aHot);
    // Without a report view the inherited drawing above is all that happens.
    QTreeView* view = ListViewReport(aControl);
    auto* function = dynamic_cast<TResourceButton*>(aItem);
    if (!view || !aPainter || !function)
        return;
    const TButtonClickTypes available = GetAvailableClickTypes();
    // The header may hold fewer columns than expected; only existing ones are drawn.
    const int columns = std::min(view->header()->count(), cColumnCount);
    for (int column = 0; column < columns; ++column) {
        const QRect cell = ListViewCell(view, column, aRect);
        if (column < 2) {
            DrawListViewCellText(aPainter, cell, column == 0 ? ButtonFunctionModeName(function->FunctionMode()) : function->GetDetailText());
        } else if (column < 7) {
            // Column 2 is the first entry of the array, so column 4 gives index 2, the triple
            // click.
            const TButtonClickType type = cColumnClickTypes[column - 2];
            const bool byDefault = function->ClickTypes() == 0 && type == bctSingleClick;
            const bool checked = byDefault || (function->ClickTypes() & ClickTypeBit(type)) != 0;
            // The default single click of an empty set is shown ticked and greyed.
            const bool enabled = !function->Disabled() && (available & ClickTypeBit(type)) && !byDefault;
            DrawListViewCellCheckBox(aPainter, view, cell, checked, enabled);
        } else {
            // This box stays enabled even for a disabled function, as it is the way to switch the
            // function on again.
            DrawListViewCellCheckBox(aPainter, view, cell, function->Disabled(), true);
        }
    }
    // Drawn last so that the cells do not cover it.
    if (aSelected)
        DrawListViewFocus(aPainter, view, aRect);
}

void TResourceButtonList::ListViewMouseDown(QObject* aControl, int, int, const QPoint& aPoint)
{
    QTreeView* view = ListViewReport(aControl);
    void* data = view ? ListViewRowDataAt(aControl, aPoint) : nullptr;
    // The row data is an untyped pointer and must have been stored as a TItem*; only from that
    // type can dynamic_cast check for a function.
    auto* function = data ? dynamic_cast<TResourceButton*>(static_cast<TItem*>(data)) : nullptr;
    if (!function || function->Owner() != this)
        return;
    const QRect row = view->visualRect(view->indexAt(aPoint));
    const int columns = std::min(view->header()->count(), cColumnCount);
    for (int column = 0; column < columns; ++column) {
        // Only the square of the check box reacts, not the rest of the cell.
        if (!ListViewCellSquare(ListViewCell(view, column, row)).contains(aPoint))
            continue;
        if (column >= 2 && column < 7) {
            const TButtonClickType type = cColumnClickTypes[column - 2];
            // The same availability test as in drawing, so types outside the offered group cannot
            // be set here. The exclusive or flips one bit: with single click set, a click in the
            // double click column adds that type and a second click removes it.
            if (!function->Disabled() && (GetAvailableClickTypes() & ClickTypeBit(type)))
                function->SetClickTypes(function->ClickTypes() ^ ClickTypeBit(type));
        } else if (column == 7) {
            function->SetDisabled(!function->Disabled());
        }
        return;
    }
}
