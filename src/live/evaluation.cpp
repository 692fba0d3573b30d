/*
 * Evaluates a variable's value against an ordered list of rules, where the first match sets state,
 * LED colour, number and text. The last rule acts as the default because of its position, and
 * several methods here guard that place. Rule setters store through the property table and then
 * notify the list, which has its variable recalculate. Text colours are not part of the value and
 * are looked up separately with the same first-match order. The list can also be refilled with
 * ready-made weather or wind rules, and it draws its own rows.
 */
#include "live/evaluation.h"
#include "platform/ui_text.h"
#include "controls/list_view_cells.h"

#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "live/custom_variable.h"
#include "live/evaluation_logic.h"
#include "live/value_text.h"
#include "model/class_registry.h"
#include "model/colors.h"
#include "model/property_table.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>
#include <limits>

namespace
{
// Only the addresses of these two tags are used, as keys that tell the undo section which
// operation is running. They must remain two objects, or both build operations would share one
// key.
const char cBuildOpenWeatherMapTag = 0;
const char cBuildBeaufortscalaTag = 0;

// A value outside the palette gives black instead of reading past the end of the list.
QColor ledDisplayColor(TVeskLEDColor aColor)
{
    const QList<QColor>& colors = VeskLEDDisplayColors();
    const int i = int(aColor);
    return i >= 0 && i < colors.size() ? colors[i] : QColor(0, 0, 0);
}
} // namespace

void RegisterEvaluationClasses()
{
    RegisterItemClass<TResourceEvaluation>();
    RegisterItemClass<TResourceEvaluationList>();
}

// TResourceEvaluation ---------------------------------------------------------------

TResourceEvaluation::TResourceEvaluation(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

// The rule only refers to its colours and does not own them, so it gives up the references and
// deletes nothing.
TResourceEvaluation::~TResourceEvaluation()
{
    ClearReference(fTextColor);
    ClearReference(fTextBackgroundColor);
}

// Compare value and target text both come from the same weather value, so they cannot disagree.
// Fields are written directly, not through the setters, because the new rule has no list to notify
// yet.
TResourceEvaluation* TResourceEvaluation::CreateManual(TEvaluationCompareMode aCompareMode,
                                                       TTargetValueWeather aTargetValueWeather)
{
    // Taken before the rule is created and held until the return, so creation and filling both
    // happen under the undo lock.
    TUndoLockGuard lock;
    auto* rule = TItem::CreateManual<TResourceEvaluation>();
    rule->fCompareMode = aCompareMode;
    rule->fCompareValue = WeatherCompareValue(aTargetValueWeather);
    rule->fValueState = vvsValid;
    rule->fTargetValueWeather = aTargetValueWeather;
    rule->fTargetText = WeatherTargetText(aTargetValueWeather);
    return rule;
}

// Unlike SetCompareMode, this accepts ecmDefault, which is how the default rules get their stored
// mode.
TResourceEvaluation* TResourceEvaluation::CreateManual(TEvaluationCompareMode aCompareMode, const QString& aCompareValue,
                                                       TVariableValueState aState, const QString& aTargetText)
{
    TUndoLockGuard lock;
    auto* rule = TItem::CreateManual<TResourceEvaluation>();
    rule->fCompareMode = aCompareMode;
    rule->fCompareValue = aCompareValue;
    rule->fValueState = aState;
    rule->fTargetText = aTargetText;
    return rule;
}

// Position beats the stored mode: in a list of three rules, index 2 reports ecmDefault whatever
// fCompareMode holds. The stored mode is kept and applies again once another rule becomes last. A
// rule outside a list reports its stored mode.
TEvaluationCompareMode TResourceEvaluation::GetCompareMode() const
{
    if (auto* list = dynamic_cast<TResourceEvaluationList*>(Owner()))
        if (list->LastItem() == this)
            return ecmDefault;
    return fCompareMode;
}

// Gives nullptr while the rule has no variable above it, so callers need a fallback.
TResourceCustomVariable* TResourceEvaluation::OwnerVariable() const
{
    return FindOwnerOfClass<TResourceCustomVariable>();
}

// Does nothing for a rule without a list, which lets the setters work on a free rule too.
void TResourceEvaluation::NotifyList()
{
    if (auto* list = dynamic_cast<TResourceEvaluationList*>(Owner()))
        list->RecalculateVariable();
}

// Setters, Assign, loading and saving all work through this one table, so a new persisted field
// needs an entry here. It is built on the first call and then shared by all rules.
const TPropertyTable<TResourceEvaluation>& TResourceEvaluation::Properties()
{
    using C = TResourceEvaluation;
    using P = TPropertyTable<C>;
    static const P table{
        // Assign reads the mode through GetCompareMode: a default rule gives
        // ecmDefault, which the setter ignores.
        P::Enum("CompareMode", &C::fCompareMode),
        P::String("CompareValue", &C::fCompareValue),
        P::Enum("ValueState", &C::fValueState),
        P::Boolean("TargetValueDigital", &C::fTargetValueDigital),
        P::Enum("TargetValueWeather", &C::fTargetValueWeather),
        P::String("TargetText", &C::fTargetText),
        P::Reference("TextColor", &C::fTextColor),
        P::Reference("TextBackgroundColor", &C::fTextBackgroundColor),
        P::Enum("LEDColor", &C::fLEDColor),
    };
    return table;
}

// ecmDefault is refused because that role follows from being last. Setting another mode on the
// last rule stores it, but GetCompareMode goes on reporting ecmDefault while the rule stays there.
void TResourceEvaluation::SetCompareMode(TEvaluationCompareMode aValue)
{
    if (aValue == ecmDefault)
        return;
    if (Properties().Set(*this, &TResourceEvaluation::fCompareMode, aValue))
        NotifyList();
}

// As in the other setters, the variable is recalculated only if the table's Set reports true.
void TResourceEvaluation::SetCompareValue(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fCompareValue, aValue))
        NotifyList();
}

void TResourceEvaluation::SetValueState(TVariableValueState aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fValueState, aValue))
        NotifyList();
}

// Has an effect on the result only when the variable is digital and the rule's state is vvsValid.
void TResourceEvaluation::SetTargetValueDigital(bool aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fTargetValueDigital, aValue))
        NotifyList();
}

// Has an effect on the result only when the variable is of the weather type and the rule's state
// is vvsValid.
void TResourceEvaluation::SetTargetValueWeather(TTargetValueWeather aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fTargetValueWeather, aValue))
        NotifyList();
}

// An empty text does not blank the display; GetUsedTargetText then falls back to the variable's
// text format.
void TResourceEvaluation::SetTargetText(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fTargetText, aValue))
        NotifyList();
}

void TResourceEvaluation::SetLEDColor(TVeskLEDColor aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fLEDColor, aValue))
        NotifyList();
}

// The controls showing the list are refreshed first, if there is a refresher, and then the
// variable is recalculated.
void TResourceEvaluation::ColorChanged()
{
    if (auto* list = dynamic_cast<TResourceItemCollection*>(Owner()))
        if (TBindingRefresher* manager = GetBindingRefresher())
            manager->UpdateBySourceItemCollection(list, vcufSelection | vcufData);
    NotifyList();
}

void TResourceEvaluation::SetTextColor(TResourceColor* aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fTextColor, aValue))
        ColorChanged();
}

void TResourceEvaluation::SetTextBackgroundColor(TResourceColor* aValue)
{
    if (Properties().Set(*this, &TResourceEvaluation::fTextBackgroundColor, aValue))
        ColorChanged();
}

// Goes through GetCompareMode and not the field, so that the last rule is compared as the default.
bool TResourceEvaluation::Compare(const TVariableValue& aValue) const
{
    return EvaluationCompare(GetCompareMode(), fCompareValue, aValue);
}

// Leaves aValue untouched and returns false if the rule does not match. For a digital variable, a
// valid rule with target true gives FloatValue 1 and ScaleValue 1; any other state gives NaN and
// 0. A weather variable gets the weather value's number or NaN and keeps its ScaleValue. Other
// types keep both numbers.
bool TResourceEvaluation::ApplyEvaluation(TVariableValue& aValue) const
{
    if (!Compare(aValue))
        return false;
    // The state must be set before the branches below, which test it to choose between a target
    // value and NaN.
    aValue.State = fValueState;
    aValue.LEDColor = fLEDColor;
    const TVariableDataType dataType = GetVariableDataType();
    if (dataType == vdtDigital)
    {
        if (aValue.State != vvsValid)
        {
            // NaN marks the number as absent, where 0 would look like a real "off". ScaleValue
            // gets 0 so that it remains an ordinary number.
            aValue.FloatValue = std::numeric_limits<double>::quiet_NaN();
            aValue.ScaleValue = 0;
        }
        else
        {
            aValue.FloatValue = fTargetValueDigital ? 1 : 0;
            aValue.ScaleValue = aValue.FloatValue;
        }
    }
    else if (dataType == vdtWeather)
        aValue.FloatValue = aValue.State != vvsValid ? std::numeric_limits<double>::quiet_NaN()
                                                     : double(int(fTargetValueWeather));
    // Comes last because the formatter is given aValue, which must already carry the new state and
    // number.
    aValue.StrValue = VariableFormatValueText(aValue, GetUsedTargetText());
    return true;
}

// A match returns true even if the rule has no colours. Both pointers are then null and the search
// still ends at this rule.
bool TResourceEvaluation::CompareColors(const TVariableValue& aValue, TResourceColor*& aTextColor,
                                        TResourceColor*& aBackgroundColor) const
{
    if (!Compare(aValue))
        return false;
    aTextColor = fTextColor;
    aBackgroundColor = fTextBackgroundColor;
    return true;
}

// Without a variable the rule counts as text, so no target number applies.
TVariableDataType TResourceEvaluation::GetVariableDataType() const
{
    if (TResourceCustomVariable* variable = OwnerVariable())
        return variable->DataType();
    return vdtText;
}

// Empty for a state other than vvsValid and for types that have no target value, matching the
// cases where ApplyEvaluation writes none.
QString TResourceEvaluation::GetTargetValueText() const
{
    if (fValueState != vvsValid)
        return QString();
    switch (GetVariableDataType())
    {
    case vdtDigital: return TargetValueDigitalName(fTargetValueDigital);
    case vdtWeather: return TargetValueWeatherName(fTargetValueWeather);
    default: return QString();
    }
}

// An invisible state wins over everything, even a target text that is filled in. After that comes
// the rule's own text, then the variable's format, and an empty string if there is no variable.
QString TResourceEvaluation::GetUsedTargetText() const
{
    if (fValueState == vvsInvisible)
        return QString();
    if (!fTargetText.isEmpty())
        return fTargetText;
    if (TResourceCustomVariable* variable = OwnerVariable())
        return variable->UsedTextFormat();
    return QString();
}

void TResourceEvaluation::GetNameAndHint(QString& aName, QString& aHint) const
{
    aName = EditName();
    aHint = EvaluationCompareModeName(GetCompareMode());
}

// Protects the default rule's place. With four rules, index 3 can be neither removed nor moved up,
// and index 2 cannot be moved down, since it would then become the last.
bool TResourceEvaluation::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    if (auto* list = dynamic_cast<TResourceEvaluationList*>(Owner()))
    {
        const int index = GetIndex();
        const bool last = index == list->Count() - 1;
        if (last && (aOperation == uoRemove || aOperation == uoMoveUp))
            return false;
        if (index == list->Count() - 2 && aOperation == uoMoveDown)
            return false;
    }
    return TResourceItem::UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

// A source of another class skips the table and goes through the base part only.
void TResourceEvaluation::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceEvaluation*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourceEvaluation::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                       TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectReferences)
    {
        if (fTextColor)
            CollectReference(aSender, aCollection, fTextColor);
        if (fTextBackgroundColor)
            CollectReference(aSender, aCollection, fTextBackgroundColor);
    }
    else if (aCode == NotificationCode::ReferenceRemoved && aSender)
    {
        // The cast gives nullptr if there is no replacement or it is not a colour, and the setters
        // below then clear the reference. The check for a null aSender matters because it would
        // otherwise equal an unset colour.
        auto* replacement = dynamic_cast<TResourceColor*>(aItem);
        if (aSender == fTextColor)
            SetTextColor(replacement);
        // A separate test and not an else, because one colour can serve as both text and
        // background.
        if (aSender == fTextBackgroundColor)
            SetTextBackgroundColor(replacement);
    }
}

// The column numbers are shared with DrawListViewItem, which adds a colour mark in columns 5, 6
// and 7. Returning false from column 8 onwards also ends its drawing loop, so a new column must be
// entered in both places.
bool TResourceEvaluation::GetColumnText(int aViewKind, int aColumn, QString& aText) const
{
    if (aViewKind != 0)
        return TResourceItem::GetColumnText(aViewKind, aColumn, aText);
    const auto colorText = [](TResourceColor* aColor) {
        return aColor ? aColor->GetCaption(ctNameAndHintSingleLine)
                      : TUiText::tr("(Standard)");
    };
    switch (aColumn)
    {
    case 0: aText = EvaluationCompareModeName(GetCompareMode()); return true;
    case 1: aText = fCompareValue; return true;
    case 2: aText = VariableValueStateName(fValueState); return true;
    case 3: aText = GetTargetValueText(); return true;
    case 4: aText = GetUsedTargetText(); return true;
    case 5: aText = colorText(fTextColor); return true;
    case 6: aText = colorText(fTextBackgroundColor); return true;
    case 7: aText = LEDColorDisplayName(fLEDColor); return true;
    default: return false;
    }
}

void TResourceEvaluation::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceEvaluation::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

// TResourceEvaluationList -----------------------------------------------------------

TResourceEvaluationList::TResourceEvaluationList(TItem* aOwner)
    : TResourceItemList(aOwner)
{
}

// The owner is set before the default rule is added, and the caller gets a list that already holds
// one rule.
TResourceEvaluationList* TResourceEvaluationList::CreateManualEx(TItem* aOwner)
{
    TUndoLockGuard lock;
    auto* list = TItem::CreateManual<TResourceEvaluationList>();
    list->SetOwner(aOwner);
    list->EnsureDefaultRule();
    return list;
}

// DrawListViewItem casts its items to this class without a check, so the two must agree.
const QMetaObject* TResourceEvaluationList::GetChildItemClass() const
{
    return &TResourceEvaluation::staticMetaObject;
}

// Moves the first rule that reports ecmDefault to the end. If the stored modes are default, less,
// equal, index 0 moves to 2, and the "equal" rule, no longer last, compares by its stored mode
// again.
void TResourceEvaluationList::EnsureDefaultRule()
{
    TUndoLockGuard lock;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->GetCompareMode() == ecmDefault)
        {
            // Calls the base version on purpose: the override in this class would also recalculate
            // the variable.
            if (i != Count() - 1)
                TResourceItemList::MoveEx(Get(i), Count() - 1);
            return;
        }
    // Reached with an empty list, since in a filled one the last rule reports ecmDefault and the
    // loop has returned.
    if (Count() == 0)
        AddToEnd(TResourceEvaluation::CreateManual(ecmDefault, QString(), vvsValid, QString()));
}

// Stopping at the first match is essential: ApplyEvaluation has rewritten aValue by then, so a
// later rule would compare against a result instead of the input.
void TResourceEvaluationList::ApplyFirstMatch(TVariableValue& aValue) const
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->ApplyEvaluation(aValue))
            return;
}

// To find the rule that ApplyFirstMatch used, pass the value as it was before that call, which
// changes state and text and sometimes the number.
bool TResourceEvaluationList::FindTextColors(const TVariableValue& aValue, TResourceColor*& aTextColor,
                                             TResourceColor*& aBackgroundColor) const
{
    // Cleared first, so that a search without a match returns null colours and not whatever the
    // caller had in the variables.
    aTextColor = nullptr;
    aBackgroundColor = nullptr;
    for (int i = 0; i < Count(); ++i)
        if (Get(i)->CompareColors(aValue, aTextColor, aBackgroundColor))
            return true;
    return false;
}

// A list that is not owned directly by a custom variable skips the update.
void TResourceEvaluationList::RecalculateVariable()
{
    if (auto* variable = dynamic_cast<TResourceCustomVariable*>(Owner()))
        variable->UpdateValue(false, false, true);
}

// Keeps new rules in front of the default. With four rules and either nothing or the last one
// selected, the result is 3, which pushes the default to index 4. An empty list or another
// selected rule follows the base behaviour.
int TResourceEvaluationList::GetInsertPosition(TResourceItem* aSelected) const
{
    if (Count() == 0 || (aSelected && IndexOf(aSelected) >= 0 && aSelected != LastItem()))
        return TResourceItemList::GetInsertPosition(aSelected);
    return Count() - 1;
}

// The first match wins, so a new order can change the result even though no rule was edited.
void TResourceEvaluationList::MoveEx(TResourceItem* aItem, int aPosition)
{
    TResourceItemList::MoveEx(aItem, aPosition);
    RecalculateVariable();
}

// Loaded data may be empty or have its default rule elsewhere, so the order is repaired after the
// rules are read.
void TResourceEvaluationList::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItemList::LoadFromJSON(aJSON, aLoader);
    EnsureDefaultRule();
}

// Removes all rules, the default included, and lets aAppend fill the list. EnsureDefaultRule is
// not called here, so aAppend must add the default itself, as its last rule. aControl may be null,
// which skips the refresh.
void TResourceEvaluationList::ReplaceRules(QObject* aControl, const void* aOperation, const std::function<void()>& aAppend)
{
    TUIManagerLockGuard lock;
    {
        // The inner block closes the undo section before the control is refreshed and the variable
        // recalculated, so the section covers just the exchange of rules.
        TUndoSectionGuard section(this, aControl, 0, aOperation);
        RemoveAll(aControl, false);
        aAppend();
    }
    if (aControl)
        if (TBindingRefresher* manager = GetBindingRefresher())
            manager->UpdateControl(aControl, vcufSelection | vcufData);
    RecalculateVariable();
}

// Adds one text comparison for each weather value in the range and then an invalid default for
// everything else. The loop counts through the enum, so its values must stay contiguous between
// the two ends.
void TResourceEvaluationList::BuildOpenWeatherMap(QObject* aControl)
{
    ReplaceRules(aControl, &cBuildOpenWeatherMapTag, [this] {
        for (int w = tvwDayClearSky; w <= tvwNightMist; ++w)
            AddToEnd(TResourceEvaluation::CreateManual(ecmStrEqual, TTargetValueWeather(w)));
        AddToEnd(TResourceEvaluation::CreateManual(ecmDefault, QString(), vvsInvalid, TUiText::tr("Unbekannt")));
    });
}

// Rules are added in rising order and each tests only its upper bound: level 0 means below the
// threshold of level 1, and level 1 means below that of level 2, with lower values already caught
// by the rule before. The top level has no upper bound and tests for its own threshold or more,
// which leaves no gap. Values that match none of them get the invalid default.
void TResourceEvaluationList::BuildBeaufortscala(QObject* aControl, TWindspeedUnits aWindspeedUnits)
{
    ReplaceRules(aControl, &cBuildBeaufortscalaTag, [this, aWindspeedUnits] {
        for (int level = 0; level < cBeaufortLevels; ++level)
        {
            const bool top = level == cBeaufortLevels - 1;
            AddToEnd(TResourceEvaluation::CreateManual(
                top ? ecmFloatValueGreaterEqual : ecmFloatValueLess,
                BeaufortLevelThreshold(top ? level : level + 1, aWindspeedUnits), vvsValid, BeaufortLevelName(level)));
        }
        AddToEnd(TResourceEvaluation::CreateManual(ecmDefault, QString(), vvsInvalid, TUiText::tr("Unbekannt")));
    });
}

void TResourceEvaluationList::DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem* aItem,
                                               const QRect& aRect, bool aSelected, bool aHot)
{
    TResourceItemList::DrawListViewItem(aControl, aPainter, aItem, aRect, aSelected, aHot);
    QTreeView* view = ListViewReport(aControl);
    if (!view || !aPainter || !aItem)
        return;
    QString text;
    // Ends at the view's last column or at the first one without text, whichever comes first.
    for (int column = 0; column < view->header()->count() && aItem->GetColumnText(0, column, text); ++column)
    {
        QRect cell = ListViewCell(view, column, aRect).adjusted(2, 0, -2, 0);
        auto* rule = static_cast<TResourceEvaluation*>(aItem);
        // The mark is a square 4 pixels lower than the row: a cell 20 high gives 16 by 16. If it
        // starts at x = 102, its right() is 117 and the text begins at 122, which leaves a gap of
        // 4 pixels.
        QRect square = cell.adjusted(0, 2, 0, -2);
        square.setWidth(square.height());
        aPainter->save();
        if (column == 5 || column == 6)
        {
            TResourceColor* color = column == 5 ? rule->TextColor() : rule->TextBackgroundColor();
            if (color)
            {
                // A transparent colour gets no square, but its text is still indented below so
                // that it lines up with the other rows.
                if (!color->Transparent())
                {
                    aPainter->fillRect(square, ColorToQColor(color->Color()));
                    aPainter->setPen(Qt::white);
                    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle, so the
                    // size is reduced to keep the frame on the filled area.
                    aPainter->drawRect(square.adjusted(0, 0, -1, -1));
                }
                cell.setLeft(square.right() + 1 + 4);
            }
        }
        else if (column == 7)
        {
            aPainter->setRenderHint(QPainter::Antialiasing);
            aPainter->setBrush(ledDisplayColor(rule->LEDColor()));
            aPainter->setPen(QColor(0x80, 0x80, 0x80));
            aPainter->drawEllipse(square.adjusted(0, 0, -1, -1));
            cell.setLeft(square.right() + 1 + 4);
        }
        // Restored before the text is drawn, or the white or grey pen would colour the text as
        // well.
        aPainter->restore();
        // Measured after the left edge has moved, so the text is shortened to the width that
        // remains beside the mark.
        const QString shown = aPainter->fontMetrics().elidedText(text, Qt::ElideRight, cell.width());
        aPainter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    // Drawn after the cells so that the focus mark lies on top of them.
    if (aSelected)
        DrawListViewFocus(aPainter, view, aRect);
}
