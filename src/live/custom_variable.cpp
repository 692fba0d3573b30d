#include "live/custom_variable.h"

#include "live/evaluation.h"
#include "live/value_text.h"
#include "model/class_registry.h"
#include "model/document_reader.h"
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
    fEvaluations = TResourceEvaluationList::CreateManualEx(this);
}

TResourceCustomVariable::~TResourceCustomVariable()
{
    ClearReference(fConnection);
    TItem::Free(fEvaluations);
    fEvaluations = nullptr;
}

template<class T>
void TResourceCustomVariable::SetEvaluationSetting(const char* aName, T& aField, const T& aValue,
                                                   TSetPropertyFlags aFlags)
{
    if (SetPropertyValue(aName, aField, aValue, aFlags))
        UpdateValue(true, false, true);
}

void TResourceCustomVariable::SetEvaluationsActive(bool aValue)
{
    SetEvaluationSetting("EvaluationsActive", fEvaluationsActive, aValue);
}

void TResourceCustomVariable::SetConnection(TResourceItem* aValue)
{
    // Only a broker connection can feed a variable.
    if (aValue && !aValue->InheritsClassName("TResourceConnection"))
        return;
    ChangeReference("Connection", fConnection, aValue, gufContentChange, true);
}

void TResourceCustomVariable::SetDataType(TVariableDataType aValue)
{
    // Lists that show the variable follow its data type too.
    SetEvaluationSetting("DataType", fDataType, aValue, spfRefreshByResource);
}

void TResourceCustomVariable::SetStartupValue(const QString& aValue)
{
    if (SetPropertyValue("StartupValue", fStartupValue, aValue))
        DoValueChange(fStartupValue, true);
}

void TResourceCustomVariable::SetTextFormat(const QString& aValue)
{
    SetEvaluationSetting("TextFormat", fTextFormat, aValue);
}

void TResourceCustomVariable::SetCapturesActive(bool aValue)
{
    SetPropertyValue("CapturesActive", fCapturesActive, aValue);
}

void TResourceCustomVariable::SetReceiptionDisabled(bool aValue)
{
    SetPropertyValue("ReceiptionDisabled", fReceiptionDisabled, aValue);
}

void TResourceCustomVariable::SetAnalogCorrectionMode(TAnalogCorrectionMode aValue)
{
    SetEvaluationSetting("AnalogCorrectionMode", fAnalog.CorrectionMode, aValue);
}

void TResourceCustomVariable::SetAnalogCorrectionCustomInput0(double aValue)
{
    SetEvaluationSetting("AnalogCorrectionCustomInput0", fAnalog.CorrectionCustomInput0, aValue);
}

void TResourceCustomVariable::SetAnalogCorrectionCustomDestination0(double aValue)
{
    SetEvaluationSetting("AnalogCorrectionCustomDestination0", fAnalog.CorrectionCustomDestination0, aValue);
}

void TResourceCustomVariable::SetAnalogCorrectionCustomInput1(double aValue)
{
    SetEvaluationSetting("AnalogCorrectionCustomInput1", fAnalog.CorrectionCustomInput1, aValue);
}

void TResourceCustomVariable::SetAnalogCorrectionCustomDestination1(double aValue)
{
    SetEvaluationSetting("AnalogCorrectionCustomDestination1", fAnalog.CorrectionCustomDestination1, aValue);
}

void TResourceCustomVariable::SetAnalogLimitMode(TAnalogLimitMode aValue)
{
    SetEvaluationSetting("AnalogLimitMode", fAnalog.LimitMode, aValue);
}

void TResourceCustomVariable::SetAnalogLimitCustomMinimum(double aValue)
{
    SetEvaluationSetting("AnalogLimitCustomMinimum", fAnalog.LimitCustomMinimum, aValue);
}

void TResourceCustomVariable::SetAnalogLimitCustomMinimumMode(TAnalogLimitMinMaxMode aValue)
{
    SetEvaluationSetting("AnalogLimitCustomMinimumMode", fAnalog.LimitCustomMinimumMode, aValue);
}

void TResourceCustomVariable::SetAnalogLimitCustomMaximum(double aValue)
{
    SetEvaluationSetting("AnalogLimitCustomMaximum", fAnalog.LimitCustomMaximum, aValue);
}

void TResourceCustomVariable::SetAnalogLimitCustomMaximumMode(TAnalogLimitMinMaxMode aValue)
{
    SetEvaluationSetting("AnalogLimitCustomMaximumMode", fAnalog.LimitCustomMaximumMode, aValue);
}

void TResourceCustomVariable::SetAnalogDirectionMode(TAnalogDirectionMode aValue)
{
    SetEvaluationSetting("AnalogDirectionMode", fAnalog.DirectionMode, aValue);
}

void TResourceCustomVariable::SetAnalogDirectionCustomSignInvertDirection(bool aValue)
{
    SetEvaluationSetting("AnalogDirectionCustomSignInvertDirection", fAnalog.DirectionCustomSignInvertDirection, aValue);
}

void TResourceCustomVariable::SetAnalogDirectionCustomSignZeroTolerance(double aValue)
{
    SetEvaluationSetting("AnalogDirectionCustomSignZeroTolerance", fAnalog.DirectionCustomSignZeroTolerance, aValue);
}

bool TResourceCustomVariable::GetEvaluationsActiveEditable() const
{
    return fDataType != vdtWeather;
}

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
    throw EVeskError(QStringLiteral("TResourceCustomVariable.DefaultTextFormat: Unknown DataType!"));
}

QString TResourceCustomVariable::UsedTextFormat() const
{
    return fTextFormat.isEmpty() ? DefaultTextFormat() : fTextFormat;
}

QString TResourceCustomVariable::ValueChangeTimeInfo() const
{
    return ValueChangeTimeText(fValueChangeTime, Now());
}

void TResourceCustomVariable::CalcValue(TVariableValue& aValue, bool aUpdateModified, bool aContentChange)
{
    const bool rules = UsedEvaluationsActive();
    switch (fDataType)
    {
    case vdtText:
        aValue.State = vvsValid;
        aValue.FloatValue = aValue.Parsed.isEmpty() ? 0 : 1;
        break;
    case vdtAnalog:
        fAnalog.Evaluate(aValue);
        break;
    case vdtDateTimeISO8601:
    {
        double dateTime = 0;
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
        fEvaluations->ApplyFirstMatch(aValue);
        CalcScaleValue(aValue);
    }
    else
    {
        CalcScaleValue(aValue);
        aValue.LEDColor = vkcOff;
        aValue.StrValue = fTextMemo.FormatValueText(aValue, UsedTextFormat());
    }
}

void TResourceCustomVariable::CalcScaleValue(TVariableValue& aValue) const
{
    if (aValue.State == vvsValid && fDataType == vdtDateTimeISO8601)
    {
        aValue.ScaleValue = 1;
        return;
    }
    if (aValue.State == vvsValid && fDataType == vdtAnalog &&
        (fAnalog.DirectionMode == admAutomaticSign || fAnalog.DirectionMode == admCustomSign))
    {
        double minimum = 0, maximum = 0;
        GetScaleRange(minimum, maximum);
        aValue.ScaleValue = fAnalog.SignedScale(aValue.FloatValue, minimum, maximum);
        return;
    }
    TResourceVariable::CalcScaleValue(aValue);
}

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
    if (aCode == NotificationCode::CollectReferences && fConnection)
        CollectReference(aSender, aCollection, fConnection);
    else if (aCode == NotificationCode::ReferenceRemoved && aSender && aSender == fConnection)
        SetConnection(dynamic_cast<TResourceItem*>(aItem));
}

void TResourceCustomVariable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceCustomVariable*>(aSource))
    {
        fEvaluationsActive = source->fEvaluationsActive;
        if (fEvaluations && source->fEvaluations)
            fEvaluations->Assign(source->fEvaluations, aFlags, aCloneList);
        SetConnection(source->fConnection);
        SetDataType(source->fDataType);
        SetStartupValue(source->fStartupValue);
        SetTextFormat(source->fTextFormat);
        SetCapturesActive(source->fCapturesActive);
        SetReceiptionDisabled(source->fReceiptionDisabled);
        SetAnalogCorrectionMode(source->fAnalog.CorrectionMode);
        SetAnalogCorrectionCustomInput0(source->fAnalog.CorrectionCustomInput0);
        SetAnalogCorrectionCustomDestination0(source->fAnalog.CorrectionCustomDestination0);
        SetAnalogCorrectionCustomInput1(source->fAnalog.CorrectionCustomInput1);
        SetAnalogCorrectionCustomDestination1(source->fAnalog.CorrectionCustomDestination1);
        SetAnalogLimitMode(source->fAnalog.LimitMode);
        SetAnalogLimitCustomMinimum(source->fAnalog.LimitCustomMinimum);
        SetAnalogLimitCustomMinimumMode(source->fAnalog.LimitCustomMinimumMode);
        SetAnalogLimitCustomMaximum(source->fAnalog.LimitCustomMaximum);
        SetAnalogLimitCustomMaximumMode(source->fAnalog.LimitCustomMaximumMode);
        SetAnalogDirectionMode(source->fAnalog.DirectionMode);
        SetAnalogDirectionCustomSignInvertDirection(source->fAnalog.DirectionCustomSignInvertDirection);
        SetAnalogDirectionCustomSignZeroTolerance(source->fAnalog.DirectionCustomSignZeroTolerance);
    }
    TResourceVariable::Assign(aSource, aFlags, aCloneList);
}

void TResourceCustomVariable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceVariable::LoadFromJSON(aJSON, aLoader);
    ReadEnumFromJSON(aJSON, "DataType", fDataType);
    if (!ReadStringFromJSON(aJSON, "StartupValue", fStartupValue))
        fStartupValue.clear();
    if (!ReadStringFromJSON(aJSON, "TextFormat", fTextFormat))
        fTextFormat.clear();
    if (!ReadBooleanFromJSON(aJSON, "ReceiptionDisabled", fReceiptionDisabled))
        fReceiptionDisabled = false;
    if (!ReadBooleanFromJSON(aJSON, "CapturesActive", fCapturesActive))
        fCapturesActive = false;
    const auto readFloat = [&aJSON](const char* aKey, double& aField, double aMissing) {
        if (!ReadFloatFromJSON(aJSON, aKey, aField))
            aField = aMissing;
    };
    ReadEnumFromJSON(aJSON, "AnalogCorrectionMode", fAnalog.CorrectionMode);
    readFloat("AnalogCorrectionCustomInput0", fAnalog.CorrectionCustomInput0, 0);
    readFloat("AnalogCorrectionCustomDestination0", fAnalog.CorrectionCustomDestination0, 0);
    readFloat("AnalogCorrectionCustomInput1", fAnalog.CorrectionCustomInput1, 0);
    readFloat("AnalogCorrectionCustomDestination1", fAnalog.CorrectionCustomDestination1, 0);
    ReadEnumFromJSON(aJSON, "AnalogLimitMode", fAnalog.LimitMode);
    readFloat("AnalogLimitCustomMinimum", fAnalog.LimitCustomMinimum, 0);
    ReadEnumFromJSON(aJSON, "AnalogLimitCustomMinimumMode", fAnalog.LimitCustomMinimumMode);
    readFloat("AnalogLimitCustomMaximum", fAnalog.LimitCustomMaximum, 0);
    ReadEnumFromJSON(aJSON, "AnalogLimitCustomMaximumMode", fAnalog.LimitCustomMaximumMode);
    ReadEnumFromJSON(aJSON, "AnalogDirectionMode", fAnalog.DirectionMode);
    if (!ReadBooleanFromJSON(aJSON, "AnalogDirectionCustomSignInvertDirection",
                             fAnalog.DirectionCustomSignInvertDirection))
        fAnalog.DirectionCustomSignInvertDirection = false;
    readFloat("AnalogDirectionCustomSignZeroTolerance", fAnalog.DirectionCustomSignZeroTolerance, 1);
    LoadReference(this, aJSON, aLoader, "Connection", fConnection);
    if (!ReadBooleanFromJSON(aJSON, "EvaluationsActive", fEvaluationsActive))
        fEvaluationsActive = false;
    TItem* child = nullptr;
    if (LoadClass(this, aJSON, aLoader, "Evaluations", child, &TResourceEvaluationList::staticMetaObject))
    {
        TItem::Free(fEvaluations);
        fEvaluations = static_cast<TResourceEvaluationList*>(child);
    }
}

void TResourceCustomVariable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceVariable::SaveToJSON(aJSON, aParams);
    WriteEnumToJSON(aJSON, "DataType", fDataType);
    WriteStringToJSON(aJSON, "StartupValue", fStartupValue);
    WriteStringToJSON(aJSON, "TextFormat", fTextFormat);
    WriteBooleanToJSON(aJSON, "ReceiptionDisabled", fReceiptionDisabled);
    WriteBooleanToJSON(aJSON, "CapturesActive", fCapturesActive);
    WriteEnumToJSON(aJSON, "AnalogCorrectionMode", fAnalog.CorrectionMode);
    WriteFloatToJSON(aJSON, "AnalogCorrectionCustomInput0", fAnalog.CorrectionCustomInput0);
    WriteFloatToJSON(aJSON, "AnalogCorrectionCustomDestination0", fAnalog.CorrectionCustomDestination0);
    WriteFloatToJSON(aJSON, "AnalogCorrectionCustomInput1", fAnalog.CorrectionCustomInput1);
    WriteFloatToJSON(aJSON, "AnalogCorrectionCustomDestination1", fAnalog.CorrectionCustomDestination1);
    WriteEnumToJSON(aJSON, "AnalogLimitMode", fAnalog.LimitMode);
    WriteFloatToJSON(aJSON, "AnalogLimitCustomMinimum", fAnalog.LimitCustomMinimum);
    WriteEnumToJSON(aJSON, "AnalogLimitCustomMinimumMode", fAnalog.LimitCustomMinimumMode);
    WriteFloatToJSON(aJSON, "AnalogLimitCustomMaximum", fAnalog.LimitCustomMaximum);
    WriteEnumToJSON(aJSON, "AnalogLimitCustomMaximumMode", fAnalog.LimitCustomMaximumMode);
    WriteEnumToJSON(aJSON, "AnalogDirectionMode", fAnalog.DirectionMode);
    WriteBooleanToJSON(aJSON, "AnalogDirectionCustomSignInvertDirection", fAnalog.DirectionCustomSignInvertDirection);
    WriteFloatToJSON(aJSON, "AnalogDirectionCustomSignZeroTolerance", fAnalog.DirectionCustomSignZeroTolerance);
    StoreReference(this, aJSON, "Connection", fConnection);
    WriteBooleanToJSON(aJSON, "EvaluationsActive", fEvaluationsActive);
    WriteObjectToJSON(aJSON, "Evaluations", fEvaluations, aParams);
}
