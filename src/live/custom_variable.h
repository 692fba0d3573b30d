/*
 * Declares a variable item that keeps its settings, its rule list and its last display text in one
 * object. Stored settings are reached through getter and setter pairs that the meta-object also
 * exposes, while the Used... functions give the value to work with. The analog settings sit
 * together in one TAnalogSettings, which answers the analog Used... questions itself. Control also
 * comes back from the rule list: its rules ask this class for DataType() and UsedTextFormat(), and
 * a changed rule makes the list call UpdateValue on the variable.
 */
#pragma once
// A variable whose value comes from outside and is evaluated by a data type
// (digital, analog, text, ISO 8601 date-time, weather), analog correction,
// limits and direction, and optionally by its rule list.
#include "live/evaluation_logic.h"
#include "live/resource_variable.h"
#include "live/value_text.h"

// A forward declaration is enough here because the class only stores and returns a pointer. Code
// that calls into the list needs its full definition.
class TResourceEvaluationList;

// The rule list casts its direct owner to this class, while a single rule searches upwards through
// its owners for it. The list must therefore be owned directly by the variable, or a changed rule
// triggers no recalculation.
class TResourceCustomVariable : public TResourceVariable
{
    // Q_GADGET supplies a static meta-object and properties but no signals, so a property write
    // notifies nobody unless the setter does it. The enum types below are written with their
    // namespace because the property system records type names as text.
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(bool EvaluationsActive READ EvaluationsActive WRITE SetEvaluationsActive)
    Q_PROPERTY(TResourceItem* Connection READ Connection WRITE SetConnection)
    Q_PROPERTY(VeskLive::TVariableDataType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(QString StartupValue READ StartupValue WRITE SetStartupValue)
    Q_PROPERTY(QString TextFormat READ TextFormat WRITE SetTextFormat)
    Q_PROPERTY(bool CapturesActive READ CapturesActive WRITE SetCapturesActive)
    Q_PROPERTY(bool ReceiptionDisabled READ ReceiptionDisabled WRITE SetReceiptionDisabled)
    Q_PROPERTY(VeskLive::TAnalogCorrectionMode AnalogCorrectionMode READ AnalogCorrectionMode WRITE SetAnalogCorrectionMode)
    Q_PROPERTY(double AnalogCorrectionCustomInput0 READ AnalogCorrectionCustomInput0 WRITE SetAnalogCorrectionCustomInput0)
    Q_PROPERTY(double AnalogCorrectionCustomDestination0 READ AnalogCorrectionCustomDestination0 WRITE SetAnalogCorrectionCustomDestination0)
    Q_PROPERTY(double AnalogCorrectionCustomInput1 READ AnalogCorrectionCustomInput1 WRITE SetAnalogCorrectionCustomInput1)
    Q_PROPERTY(double AnalogCorrectionCustomDestination1 READ AnalogCorrectionCustomDestination1 WRITE SetAnalogCorrectionCustomDestination1)
    Q_PROPERTY(VeskLive::TAnalogLimitMode AnalogLimitMode READ AnalogLimitMode WRITE SetAnalogLimitMode)
    Q_PROPERTY(double AnalogLimitCustomMinimum READ AnalogLimitCustomMinimum WRITE SetAnalogLimitCustomMinimum)
    Q_PROPERTY(VeskLive::TAnalogLimitMinMaxMode AnalogLimitCustomMinimumMode READ AnalogLimitCustomMinimumMode WRITE SetAnalogLimitCustomMinimumMode)
    Q_PROPERTY(double AnalogLimitCustomMaximum READ AnalogLimitCustomMaximum WRITE SetAnalogLimitCustomMaximum)
    Q_PROPERTY(VeskLive::TAnalogLimitMinMaxMode AnalogLimitCustomMaximumMode READ AnalogLimitCustomMaximumMode WRITE SetAnalogLimitCustomMaximumMode)
    Q_PROPERTY(VeskLive::TAnalogDirectionMode AnalogDirectionMode READ AnalogDirectionMode WRITE SetAnalogDirectionMode)
    Q_PROPERTY(bool AnalogDirectionCustomSignInvertDirection READ AnalogDirectionCustomSignInvertDirection WRITE SetAnalogDirectionCustomSignInvertDirection)
    Q_PROPERTY(double AnalogDirectionCustomSignZeroTolerance READ AnalogDirectionCustomSignZeroTolerance WRITE SetAnalogDirectionCustomSignZeroTolerance)

public:
    // The owner may be left out. The explicit keyword keeps a TItem pointer from silently
    // converting into a new variable.
    explicit TResourceCustomVariable(TItem* aOwner = nullptr);
    // Must stay out of line if it cleans up fEvaluations: the list type is incomplete here, and
    // deleting through an incomplete type does not reliably run the destructor.
    ~TResourceCustomVariable() override;
    // Static because the table describes the class and not one object; the object to work on has
    // to be passed to the table's functions.
    static const TPropertyTable<TResourceCustomVariable>& Properties();

    bool EvaluationsActive() const { return fEvaluationsActive; }
    // There is no setter, so outside code changes the rules inside the list and not which list the
    // variable holds.
    TResourceEvaluationList* Evaluations() const { return fEvaluations; }
    // Typed as the general item class, so a caller that needs connection members must cast first
    // and handle nullptr.
    TResourceItem* Connection() const { return fConnection; }
    TVariableDataType DataType() const { return fDataType; }
    // Returns a reference to the field, not a copy. Copy the string if it has to outlive the
    // variable or a later call of the setter.
    const QString& StartupValue() const { return fStartupValue; }
    const QString& TextFormat() const { return fTextFormat; }
    bool CapturesActive() const { return fCapturesActive; }
    bool ReceiptionDisabled() const { return fReceiptionDisabled; }
    // This getter and the analog ones below return the stored settings untouched, whatever mode is
    // selected. Use the UsedAnalog... functions for calculations.
    TAnalogCorrectionMode AnalogCorrectionMode() const { return fAnalog.CorrectionMode; }
    double AnalogCorrectionCustomInput0() const { return fAnalog.CorrectionCustomInput0; }
    double AnalogCorrectionCustomDestination0() const { return fAnalog.CorrectionCustomDestination0; }
    double AnalogCorrectionCustomInput1() const { return fAnalog.CorrectionCustomInput1; }
    double AnalogCorrectionCustomDestination1() const { return fAnalog.CorrectionCustomDestination1; }
    TAnalogLimitMode AnalogLimitMode() const { return fAnalog.LimitMode; }
    double AnalogLimitCustomMinimum() const { return fAnalog.LimitCustomMinimum; }
    TAnalogLimitMinMaxMode AnalogLimitCustomMinimumMode() const { return fAnalog.LimitCustomMinimumMode; }
    double AnalogLimitCustomMaximum() const { return fAnalog.LimitCustomMaximum; }
    TAnalogLimitMinMaxMode AnalogLimitCustomMaximumMode() const { return fAnalog.LimitCustomMaximumMode; }
    TAnalogDirectionMode AnalogDirectionMode() const { return fAnalog.DirectionMode; }
    bool AnalogDirectionCustomSignInvertDirection() const { return fAnalog.DirectionCustomSignInvertDirection; }
    double AnalogDirectionCustomSignZeroTolerance() const { return fAnalog.DirectionCustomSignZeroTolerance; }

    void SetEvaluationsActive(bool aValue);
    // The broker connection that feeds the variable (a TResourceConnection or nil).
    void SetConnection(TResourceItem* aValue);
    // The type decides what a matching rule writes: 0 or 1 for vdtDigital, the number of the
    // weather value for vdtWeather, and only state, LED colour and text for other types. Rules ask
    // for it on each evaluation and keep no copy.
    void SetDataType(TVariableDataType aValue);
    // Makes the start-up value the new source data when it changes.
    void SetStartupValue(const QString& aValue);
    void SetTextFormat(const QString& aValue);
    void SetCapturesActive(bool aValue);
    void SetReceiptionDisabled(bool aValue);
    void SetAnalogCorrectionMode(TAnalogCorrectionMode aValue);
    void SetAnalogCorrectionCustomInput0(double aValue);
    void SetAnalogCorrectionCustomDestination0(double aValue);
    void SetAnalogCorrectionCustomInput1(double aValue);
    void SetAnalogCorrectionCustomDestination1(double aValue);
    void SetAnalogLimitMode(TAnalogLimitMode aValue);
    void SetAnalogLimitCustomMinimum(double aValue);
    void SetAnalogLimitCustomMinimumMode(TAnalogLimitMinMaxMode aValue);
    void SetAnalogLimitCustomMaximum(double aValue);
    void SetAnalogLimitCustomMaximumMode(TAnalogLimitMinMaxMode aValue);
    void SetAnalogDirectionMode(TAnalogDirectionMode aValue);
    void SetAnalogDirectionCustomSignInvertDirection(bool aValue);
    void SetAnalogDirectionCustomSignZeroTolerance(double aValue);

    bool GetEvaluationsActiveEditable() const;
    bool UsedEvaluationsActive() const;
    QString DefaultTextFormat() const;
    // A matching rule with an empty target text takes this format instead, so a change here also
    // alters the text such rules produce.
    QString UsedTextFormat() const;
    // Hands out the whole group by const reference, so a reader gets all analog settings in one
    // call but has to go through the setters to change one.
    const TAnalogSettings& AnalogSettings() const { return fAnalog; }
    // This function and the UsedAnalog... functions below only forward, which keeps the choice
    // between modes and custom values in TAnalogSettings alone.
    double UsedAnalogCorrectionInput0() const { return fAnalog.UsedAnalogCorrectionInput0(); }
    double UsedAnalogCorrectionDestination0() const { return fAnalog.UsedAnalogCorrectionDestination0(); }
    double UsedAnalogCorrectionInput1() const { return fAnalog.UsedAnalogCorrectionInput1(); }
    double UsedAnalogCorrectionDestination1() const { return fAnalog.UsedAnalogCorrectionDestination1(); }
    double UsedAnalogLimitMinimum() const { return fAnalog.UsedAnalogLimitMinimum(); }
    TAnalogLimitMinMaxMode UsedAnalogLimitMinimumMode() const { return fAnalog.UsedAnalogLimitMinimumMode(); }
    double UsedAnalogLimitMaximum() const { return fAnalog.UsedAnalogLimitMaximum(); }
    TAnalogLimitMinMaxMode UsedAnalogLimitMaximumMode() const { return fAnalog.UsedAnalogLimitMaximumMode(); }
    double UsedAnalogDirectionZeroTolerance() const { return fAnalog.UsedAnalogDirectionZeroTolerance(); }
    bool UsedAnalogDirectionInvertDirection() const { return fAnalog.UsedAnalogDirectionInvertDirection(); }
    // How long ago the source data changed ("vor 5 Sekunden geändert").
    QString ValueChangeTimeInfo() const;

    // Works on aValue in place. It is not const, unlike CalcScaleValue, so a calculation may also
    // change the variable itself.
    void CalcValue(TVariableValue& aValue, bool aUpdateModified, bool aContentChange) override;
    void CalcScaleValue(TVariableValue& aValue) const override;
    bool GetScaleRange(double& aMinimum, double& aMaximum) const override;
    // Both results are pointers returned by reference. The rule list's FindTextColors has the same
    // form and leaves nullptr where no colour is set.
    void GetTextColors(TResourceColor*& aTextColor, TResourceColor*& aBackgroundColor) const override;
    // Names no edit form class, so a caller must be ready for nullptr.
    const QMetaObject* GetEditFormClass() const override { return nullptr; }
    void OwnerChanged() override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

private:
    // An analog setting changed through the table: the value is evaluated again.
    template<class T> void SetAnalogSetting(T TAnalogSettings::*aField, const T& aValue);

    bool fEvaluationsActive = false;
    // Null until a list is assigned. The link has two ends: this pointer leads to the list, and
    // the list finds the variable through its Owner(), so both must be set together.
    TResourceEvaluationList* fEvaluations = nullptr;
    TResourceItem* fConnection = nullptr;
    // A new variable counts as analog until told otherwise, so a matching rule leaves its number
    // unchanged.
    TVariableDataType fDataType = vdtAnalog;
    QString fStartupValue;
    QString fTextFormat;
    bool fCapturesActive = false;
    bool fReceiptionDisabled = false;
    // Kept as one struct so that SetAnalogSetting can address any setting by member pointer and
    // AnalogSettings() can pass on the whole set.
    TAnalogSettings fAnalog;
    TVariableTextMemo fTextMemo; // the display text of the last value
};

// Including this header registers nothing; the function has to be called.
void RegisterCustomVariableClasses();
