/*
 * Gives a key's LED its colour, from a bound variable when there is one and otherwise from a
 * stored static colour. Both setters write through the property table and report a colour change,
 * which ModifiedEx carries on to the enclosing page. The same table drives loading, saving and
 * assigning, so a field missing from it would be neither stored nor copied. Dropping a variable
 * binds it through DoApply, and notifications keep that reference current.
 */
#include "design/resource_led.h"
#include "platform/ui_text.h"

#include "design/resource_page.h"
#include "design/switch_design.h"
#include "model/class_registry.h"
#include "model/property_table.h"
#include "model/undo_recorder.h"

#include <QCoreApplication>

void RegisterLEDClasses()
{
    RegisterItemClass<TResourceLED>();
}

TResourceLED::TResourceLED(TItem* aOwner) : TResourceItem(aOwner) {}

TResourceLED::~TResourceLED()
{
    ClearReference(fLEDVariable);
}

const TPropertyTable<TResourceLED>& TResourceLED::Properties()
{
    using C = TResourceLED;
    using P = TPropertyTable<C>;
    static const P table{
        P::Enum("LEDStaticColor", &C::fLEDStaticColor),
        P::Reference("LEDVariable", &C::fLEDVariable),
    };
    return table;
}

void TResourceLED::SetLEDStaticColor(TVeskLEDColor aValue)
{
    if (Properties().Set(*this, &TResourceLED::fLEDStaticColor, aValue))
        ModifiedEx(gufLEDColorChange, false);
}

void TResourceLED::SetLEDVariable(TResourceVariable* aValue)
{
    if (Properties().Set(*this, &TResourceLED::fLEDVariable, aValue))
        ModifiedEx(gufLEDColorChange, false);
}

// The static colour is kept while a variable is bound and shows again once the reference becomes
// null.
TVeskLEDColor TResourceLED::GetUsedLEDColor() const
{
    return fLEDVariable ? fLEDVariable->GetLEDColor() : fLEDStaticColor;
}

bool TResourceLED::CanApplySource(const TResourceItem* aSource)
{
    return dynamic_cast<const TResourceVariable*>(aSource) != nullptr;
}

TButtonPosition TResourceLED::GetButtonPosition() const
{
    // Looks at the direct owner only, so an LED nested deeper in a page gets bpNone.
    if (auto* page = dynamic_cast<TSwitchDesignPage*>(Owner()))
        return page->ButtonPositionOf(this);
    return bpNone;
}

void TResourceLED::ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify)
{
    TResourceItem::ModifiedEx(aFlags, aNotify);
    // The page is told with aNotify false, whatever the caller passed for the LED itself.
    if (auto* page = FindOwnerOfClass<TResourcePage>())
        page->ModifiedEx(aFlags, false);
}

void TResourceLED::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fLEDVariable);
        break;
    case NotificationCode::CollectAffectedPages:
        // Without the null test, a null sender would equal an unbound fLEDVariable and count as a
        // match.
        if (aSender && aSender == fLEDVariable)
            AddAffectedPage(aCollection);
        break;
    case NotificationCode::ReferenceRemoved:
        if (aSender && aSender == fLEDVariable)
            SetLEDVariable(dynamic_cast<TResourceVariable*>(aItem));
        break;
    default:
        break;
    }
}

bool TResourceLED::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TUndoSectionGuard section(this);
    auto* variable = dynamic_cast<TResourceVariable*>(aSource);
    if (!variable)
        return TResourceItem::DoApply(aExecute, aSource, aSourceClass);
    // With aExecute false this only answers that a variable is accepted, and changes nothing.
    if (!aExecute)
        return true;
    SetLEDVariable(variable);
    if (auto* page = dynamic_cast<TSwitchDesignPage*>(Owner()))
        page->SetSelectedButton(GetButtonPosition());
    return true;
}

QString TResourceLED::GetCategory() const
{
    return TUiText::tr("LED");
}

void TResourceLED::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceLED::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceLED::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class skips the LED fields and reaches only the base Assign.
    if (auto* source = dynamic_cast<TResourceLED*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}
