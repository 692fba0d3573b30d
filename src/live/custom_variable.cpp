/*
 * Turns the raw text of a variable into a state, a number, a scale position and a display text, by
 * rules that depend on its data type. One static property table describes the stored fields, and
 * setting, copying, loading and saving go through it. A setter that affects the result asks for a
 * recalculation once the table reports that its Set took effect. CalcValue then reads the text by
 * data type and lets either the evaluation list or the default formatting finish the value. The
 * connection is a mere reference, kept current through notifications, while the evaluation list is
 * owned.
 */
#include "live/custom_variable.h"

#include "live/evaluation.h"
#include "live/value_text.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
#include "model/property_table.h"
#include "platform/vesk_error.h"

#include <cmath>
#include <limits>

void RegisterCustomVariableClasses()
{
    RegisterItemClass<TResourceCustomVariable>();
    RegisterEvaluationClasses();
}

TResourceCustomVariable::TResourceCustomVariable(TItem* aOwner)
    : TResourceVariable(aOwner)
{
    // This object owns the list: the destructor frees it, and Notification passes events on to it
    // by hand.
    fEvaluations = TResourceEvaluationList::CreateManualEx(this);
}

TResourceCustomVariable::~TResourceCustomVariable()
{
    // The connection belongs to someone else, so its reference is dropped without deleting the
    // item. The evaluation list is freed.
    ClearReference(fConnection);
    TItem::Free(fEvaluations);
    fEvaluations = nullptr;
}

const TPropertyTable<TResourceCustomVariable>& TResourceCustomVariable::Properties()
{
    using C = TResourceCustomVariable;
    using A = TAnalogSettings;
    using P = TPropertyTable<C>;
    // Built on the first call and shared by all instances, so it holds member pointers and no
    // values. Entries with two pointers reach through fAnalog into the settings struct, which
    // makes its members appear as properties of the variable itself. A new stored field needs an
    // entry here, or Assign, LoadFromJSON and SaveToJSON pass it by.
    static const P table{
        P::Enum("DataType", &C::fDataType).Flags(spfRefreshByResource),
        P::String("StartupValue", &C::fStartupValue),
        P::String("TextFormat", &C::fTextFormat),
        P::Boolean("ReceiptionDisabled", &C::fReceiptionDisabled),
        P::Boolean("CapturesActive", &C::fCapturesActive),
        P::Enum("AnalogCorrectionMode", &C::fAnalog, &A::CorrectionMode),
        P::Float("AnalogCorrectionCustomInput0", &C::fAnalog, &A::CorrectionCustomInput0),
        P::Float("AnalogCorrectionCustomDestination0", &C::fAnalog, &A::CorrectionCustomDestination0),
        P::Float("AnalogCorrectionCustomInput1", &C::fAnalog, &A::CorrectionCustomInput1),
        P::Float("AnalogCorrectionCustomDestination1", &C::fAnalog, &A::CorrectionCustomDestination1),
        P::Enum("AnalogLimitMode", &C::fAnalog, &A::LimitMode),
        P::Float("AnalogLimitCustomMinimum", &C::fAnalog, &A::LimitCustomMinimum),
        P::Enum("AnalogLimitCustomMinimumMode", &C::fAnalog, &A::LimitCustomMinimumMode),
        P::Float("AnalogLimitCustomMaximum", &C::fAnalog, &A::LimitCustomMaximum),
        P::Enum("AnalogLimitCustomMaximumMode", &C::fAnalog, &A::LimitCustomMaximumMode),
        P::Enum("AnalogDirectionMode", &C::fAnalog, &A::DirectionMode),
        P::Boolean("AnalogDirectionCustomSignInvertDirection", &C::fAnalog, &A::DirectionCustomSignInvertDirection),
        P::Float("AnalogDirectionCustomSignZeroTolerance", &C::fAnalog, &A::DirectionCustomSignZeroTolerance).Default(1),
        P::Reference("Connection", &C::fConnection).Update(gufContentChange),
        P::Boolean("EvaluationsActive", &C::fEvaluationsActive).AssignCopies(),
        P::Child("Evaluations", &C::fEvaluations),
    };
    return table;
}

// T is deduced from both arguments and must come out the same, so the public setters below pass
// parameters of the member's exact type. For a limit of 5.0, aField is
// &TAnalogSettings::LimitCustomMinimum and T is double. The value is recalculated only when Set
// returns true.
template<class T> void TResourceCustomVariable::SetAnalogSetting(T TAnalogSettings::*aField, const T& aValue)
{
    if (Properties().Set(*this, &TResourceCustomVariable::fAnalog, aField, aValue))
        UpdateValue(true, false, true);
}

void TResourceCustomVariable::SetEvaluationsActive(bool aValue)
{
    if (Properties().Set(*this, &TResourceCustomVariable::fEvaluationsActive, aValue))
        UpdateValue(true, false, true);
}

void TResourceCustomVariable::SetConnection(TResourceItem* aValue)
{
    // Only a broker connection can feed a variable.
    if (aValue && !aValue->InheritsClassName("TResourceConnection"))
        return;
    // Null passes the class check above and so clears the connection. No recalculation follows, as
    // CalcValue does not read the connection.
    Properties().Set(*this, &TResourceCustomVariable::fConnection, aValue);
}

void TResourceCustomVariable::SetDataType(TVariableDataType aValue)
{
    // Lists that show the variable follow its data type too (the row refreshes by resource).
    if (Properties().Set(*this, &TResourceCustomVariable::fDataType, aValue))
        UpdateValue(true, false, true);
}

void TResourceCustomVariable::SetStartupValue(const QString& aValue)
{
    // Unlike the other setters, this one hands the text itself to DoValueChange as a new value
    // instead of having the present value worked out again.
    if (Properties().Set(*this, &TResourceCustomVariable::fStartupValue, aValue))
        DoValueChange(fStartupValue, true);
}

void TResourceCustomVariable::SetTextFormat(const QString& aValue)
{
    if (Properties().Set(*this, &TResourceCustomVariable::fTextFormat, aValue))
        UpdateValue(true, false, true);
}

void TResourceCustomVariable::SetCapturesActive(bool aValue)
{
    // Neither this flag nor ReceiptionDisabled enters into CalcValue, so both setters store
    // without a recalculation.
    Properties().Set(*this, &TResourceCustomVariable::fCapturesActive, aValue);
}

void TResourceCustomVariable::SetReceiptionDisabled(bool aValue)
{
    Properties().Set(*this, &TResourceCustomVariable::fReceiptionDisabled, aValue);
}

void TResourceCustomVariable::SetAnalogCorrectionMode(TAnalogCorrectionMode aValue) { SetAnalogSetting(&TAnalogSettings::CorrectionMode, aValue); }
void TResourceCustomVariable::SetAnalogCorrectionCustomInput0(double aValue) { SetAnalogSetting(&TAnalogSettings::CorrectionCustomInput0, aValue); }
void TResourceCustomVariable::SetAnalogCorrectionCustomDestination0(double aValue) { SetAnalogSetting(&TAnalogSettings::CorrectionCustomDestination0, aValue); }
void TResourceCustomVariable::SetAnalogCorrectionCustomInput1(double aValue) { SetAnalogSetting(&TAnalogSettings::CorrectionCustomInput1, aValue); }
void TResourceCustomVariable::SetAnalogCorrectionCustomDestination1(double aValue) { SetAnalogSetting(&TAnalogSettings::CorrectionCustomDestination1, aValue); }
void TResourceCustomVariable::SetAnalogLimitMode(TAnalogLimitMode aValue) { SetAnalogSetting(&TAnalogSettings::LimitMode, aValue); }
void TResourceCustomVariable::SetAnalogLimitCustomMinimum(double aValue) { SetAnalogSetting(&TAnalogSettings::LimitCustomMinimum, aValue); }
void TResourceCustomVariable::SetAnalogLimitCustomMinimumMode(TAnalogLimitMinMaxMode aValue) { SetAnalogSetting(&TAnalogSettings::LimitCustomMinimumMode, aValue); }
void TResourceCustomVariable::SetAnalogLimitCustomMaximum(double aValue) { SetAnalogSetting(&TAnalogSettings::LimitCustomMaximum, aValue); }
void TResourceCustomVariable::SetAnalogLimitCustomMaximumMode(TAnalogLimitMinMaxMode aValue) { SetAnalogSetting(&TAnalogSettings::LimitCustomMaximumMode, aValue); }
void TResourceCustomVariable::SetAnalogDirectionMode(TAnalogDirectionMode aValue) { SetAnalogSetting(&TAnalogSettings::DirectionMode, aValue); }
void TResourceCustomVariable::SetAnalogDirectionCustomSignInvertDirection(bool aValue)
{
    SetAnalogSetting(&TAnalogSettings::DirectionCustomSignInvertDirection, aValue);
}
void TResourceCustomVariable::SetAnalogDirectionCustomSignZeroTolerance(double aValue)
{
    SetAnalogSetting(&TAnalogSettings::DirectionCustomSignZeroTolerance, aValue);
}

bool TResourceCustomVariable::GetEvaluationsActiveEditable() const
{
    return fDataType != vdtWeather;
}

// The stored flag counts only where it can be edited. A weather variable with fEvaluationsActive
// false still gets true here, because its value comes from the evaluation rules.
bool TResourceCustomVariable::UsedEvaluationsActive() const
{
    return GetEvaluationsActiveEditable() ? fEvaluationsActive : true;
}

QString TResourceCustomVariable::DefaultTextFormat() const
{
    switch (fDataType)
    {
    case vdtDigital: return QStringLiteral("<v.b>");
    case vdtAnalog: return QStringLiteral("<v>");
    case vdtText:
    case vdtWeather: return QStringLiteral("<v.s>");
    case vdtDateTimeISO8601: return QStringLiteral("<v.u>");
    }
    // Reached only with a number outside the listed types, since each case returns.
    throw EVeskError(QStringLiteral("TResourceCustomVariable.DefaultTextFormat: Unknown DataType!"));
}

QString TResourceCustomVariable::UsedTextFormat() const
{
    // The fallback is chosen at each call and never stored. With an empty format, changing the
    // type from vdtDigital to vdtText therefore moves the format from "<v.b>" to "<v.s>", while a
    // custom format stays in force.
    return fTextFormat.isEmpty() ? DefaultTextFormat() : fTextFormat;
}

QString TResourceCustomVariable::ValueChangeTimeInfo() const
{
    // Worked out against the current time, so the text goes out of date and has to be asked for
    // again.
    return ValueChangeTimeText(fValueChangeTime, Now());
}

void TResourceCustomVariable::CalcValue(TVariableValue& aValue, bool aUpdateModified, bool aContentChange)
{
    const bool rules = UsedEvaluationsActive();
    switch (fDataType)
    {
    case vdtText:
        aValue.State = vvsValid;
        // Any text is valid. The number only tells empty (0) from filled (1), which fits the range
        // 0 to 1 that GetScaleRange gives for text.
        aValue.FloatValue = aValue.Parsed.isEmpty() ? 0 : 1;
        break;
    case vdtAnalog:
        fAnalog.Evaluate(aValue);
        break;
    case vdtDateTimeISO8601:
    {
        double dateTime = 0;
        // On text that does not parse, only State is changed; FloatValue keeps what the caller
        // passed in.
        if (VariableTryISO8601ToDateTime(aValue.Parsed, dateTime))
        {
            aValue.State = vvsValid;
            aValue.FloatValue = dateTime;
        }
        else
            aValue.State = vvsInvalid;
        break;
    }
    case vdtDigital:
    case vdtWeather:
        // With rules in use, number and state are left to the evaluations. Weather has rules in
        // use at all times, so in effect this conversion serves digital variables. A word that is
        // not recognised leaves State and FloatValue as they came in.
        if (!rules)
        {
            double number = 0;
            if (DigitalWordToNumber(aValue.Parsed, number))
            {
                aValue.FloatValue = number;
                aValue.State = vvsValid;
            }
        }
        break;
    default:
        throw EVeskError(QStringLiteral("TResourceCustomVariable.CalcValue: Unknown DataType!"));
    }
    if (rules && fEvaluations && fEvaluations->Count() > 0)
    {
        // The match has to come before the scale, because CalcScaleValue reads State and
        // FloatValue, which the evaluations may have just settled.
        fEvaluations->ApplyFirstMatch(aValue);
        CalcScaleValue(aValue);
    }
    else
    {
        CalcScaleValue(aValue);
        aValue.LEDColor = vkcOff;
        // Formatting comes last, so that the formatter receives a value whose state, number and
        // scale are already filled in.
        aValue.StrValue = fTextMemo.FormatValueText(aValue, UsedTextFormat());
    }
}

void TResourceCustomVariable::CalcScaleValue(TVariableValue& aValue) const
{
    // A date has no range to be placed in (GetScaleRange returns false for it), so a valid one
    // counts as full scale.
    if (aValue.State == vvsValid && fDataType == vdtDateTimeISO8601)
    {
        aValue.ScaleValue = 1;
        return;
    }
    if (aValue.State == vvsValid && fDataType == vdtAnalog &&
        (fAnalog.DirectionMode == admAutomaticSign || fAnalog.DirectionMode == admCustomSign))
    {
        double minimum = 0, maximum = 0;
        // The result can be ignored: this branch is for analog variables, for which GetScaleRange
        // always fills both limits and returns true.
        GetScaleRange(minimum, maximum);
        aValue.ScaleValue = fAnalog.SignedScale(aValue.FloatValue, minimum, maximum);
        return;
    }
    // Everything else goes to the base class: values that are not valid, the digital, text and
    // weather types, and analog variables without a sign-based direction.
    TResourceVariable::CalcScaleValue(aValue);
}

// Returns false, with both limits 0, when the type has no range, as with dates. Callers should
// test the result before dividing by the difference of the limits.
bool TResourceCustomVariable::GetScaleRange(double& aMinimum, double& aMaximum) const
{
    switch (fDataType)
    {
    case vdtAnalog:
        aMinimum = fAnalog.UsedAnalogLimitMinimum();
        aMaximum = fAnalog.UsedAnalogLimitMaximum();
        return true;
    case vdtDigital:
    case vdtText:
        aMinimum = 0;
        aMaximum = 1;
        return true;
    case vdtWeather:
        aMinimum = 0;
        aMaximum = 17;
        return true;
    default:
        aMinimum = 0;
        aMaximum = 0;
        return false;
    }
}

void TResourceCustomVariable::GetTextColors(TResourceColor*& aTextColor, TResourceColor*& aBackgroundColor) const
{
    // Cleared first, so that without a list, callers get null for both colours. The lookup uses
    // the stored fValue, not a value being calculated.
    aTextColor = nullptr;
    aBackgroundColor = nullptr;
    if (fEvaluations)
        fEvaluations->FindTextColors(fValue, aTextColor, aBackgroundColor);
}

void TResourceCustomVariable::OwnerChanged()
{
    TResourceVariable::OwnerChanged();
    UpdateWatchList(false);
}

void TResourceCustomVariable::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                           TResourceItemCollection* aCollection)
{
    TResourceVariable::Notification(aCode, aSender, aItem, aCollection);
    if (fEvaluations)
        fEvaluations->Notification(aCode, aSender, aItem, aCollection);
    // For ReferenceRemoved, aSender is the item going away and aItem its replacement; a null aItem
    // clears the connection. The test for a null aSender keeps an unset connection from matching
    // it.
    if (aCode == NotificationCode::CollectReferences && fConnection)
        CollectReference(aSender, aCollection, fConnection);
    else if (aCode == NotificationCode::ReferenceRemoved && aSender && aSender == fConnection)
        SetConnection(dynamic_cast<TResourceItem*>(aItem));
}

void TResourceCustomVariable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class skips the table, but the base class still copies what it can from
    // it.
    if (auto* source = dynamic_cast<TResourceCustomVariable*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceVariable::Assign(aSource, aFlags, aCloneList);
}

void TResourceCustomVariable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceVariable::LoadFromJSON(aJSON, aLoader);
    // The table writes to the fields directly, not through the setters above, so loading a
    // property does not set off a recalculation from here.
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceCustomVariable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceVariable::SaveToJSON(aJSON, aParams);
    // Uses the same table as LoadFromJSON, and in the same order after the base class, so both
    // sides agree on the set of properties.
    Properties().Save(*this, aJSON, aParams);
}
