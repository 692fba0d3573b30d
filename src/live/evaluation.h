/*
 * Pairs a test on a variable's value with the outcome to show, and keeps such pairs in an ordered
 * list of 1 to 16 entries. The evaluating methods are const and work on a TVariableValue passed in
 * by the caller, so the result travels in that record while rules and list stay as they are. The
 * mode a rule reports depends on its place, which makes the order part of the data: a rule moved
 * to or from the end changes its meaning.
 */
#pragma once
// Evaluation rules of custom variables: the first matching rule decides the
// state, LED colour, display text, colours and (digital, weather) the number.
#include "live/variable_types.h"
#include "model/colors.h"
#include "model/resource_item_collection.h"

class TResourceCustomVariable;

// One rule: CompareMode and CompareValue form the test, the other properties the outcome.
class TResourceEvaluation : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(VeskLive::TEvaluationCompareMode CompareMode READ GetCompareMode WRITE SetCompareMode)
    Q_PROPERTY(QString CompareValue READ CompareValue WRITE SetCompareValue)
    Q_PROPERTY(VeskLive::TVariableValueState ValueState READ ValueState WRITE SetValueState)
    Q_PROPERTY(bool TargetValueDigital READ TargetValueDigital WRITE SetTargetValueDigital)
    Q_PROPERTY(VeskLive::TTargetValueWeather TargetValueWeather READ TargetValueWeather WRITE SetTargetValueWeather)
    Q_PROPERTY(QString TargetText READ TargetText WRITE SetTargetText)
    Q_PROPERTY(TResourceColor* TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(TResourceColor* TextBackgroundColor READ TextBackgroundColor WRITE SetTextBackgroundColor)
    Q_PROPERTY(VeskTypes::TVeskLEDColor LEDColor READ LEDColor WRITE SetLEDColor)

public:
    explicit TResourceEvaluation(TItem* aOwner = nullptr);
    ~TResourceEvaluation() override;
    static const TPropertyTable<TResourceEvaluation>& Properties();
    // A weather rule: the service's code as compare value, the weather text as target.
    static TResourceEvaluation* CreateManual(TEvaluationCompareMode aCompareMode, TTargetValueWeather aTargetValueWeather);
    static TResourceEvaluation* CreateManual(TEvaluationCompareMode aCompareMode, const QString& aCompareValue,
                                             TVariableValueState aState, const QString& aTargetText);

    // ecmDefault for the last rule of a rule list, else the stored mode.
    TEvaluationCompareMode GetCompareMode() const;
    // Ignores the position: a last rule stored as ecmFloatValueLess still answers that here, while
    // GetCompareMode reports it again once another rule follows.
    TEvaluationCompareMode StoredCompareMode() const { return fCompareMode; }
    const QString& CompareValue() const { return fCompareValue; }
    TVariableValueState ValueState() const { return fValueState; }
    bool TargetValueDigital() const { return fTargetValueDigital; }
    TTargetValueWeather TargetValueWeather() const { return fTargetValueWeather; }
    const QString& TargetText() const { return fTargetText; }
    // May be null, as the field starts out that way, so test the pointer before use.
    TResourceColor* TextColor() const { return fTextColor; }
    TResourceColor* TextBackgroundColor() const { return fTextBackgroundColor; }
    TVeskLEDColor LEDColor() const { return fLEDColor; }

    // Ignores ecmDefault: only the position makes a default rule.
    void SetCompareMode(TEvaluationCompareMode aValue);
    void SetCompareValue(const QString& aValue);
    void SetValueState(TVariableValueState aValue);
    void SetTargetValueDigital(bool aValue);
    void SetTargetValueWeather(TTargetValueWeather aValue);
    void SetTargetText(const QString& aValue);
    void SetTextColor(TResourceColor* aValue);
    void SetTextBackgroundColor(TResourceColor* aValue);
    void SetLEDColor(TVeskLEDColor aValue);

    bool Compare(const TVariableValue& aValue) const;
    // aValue is input and output at once, unlike in Compare and CompareColors, which take it
    // const.
    bool ApplyEvaluation(TVariableValue& aValue) const;
    bool CompareColors(const TVariableValue& aValue, TResourceColor*& aTextColor,
                       TResourceColor*& aBackgroundColor) const;
    TVariableDataType GetVariableDataType() const;
    QString GetTargetValueText() const;
    QString GetUsedTargetText() const;
    void NotifyList();

    void GetNameAndHint(QString& aName, QString& aHint) const override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    bool GetColumnText(int aViewKind, int aColumn, QString& aText) const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

private:
    void ColorChanged();
    TResourceCustomVariable* OwnerVariable() const;

    // The initial mode compares text character by character and not as a number: "1,0" does not
    // equal "1" here.
    TEvaluationCompareMode fCompareMode = ecmStrEqual;
    // Kept as text for every mode. The four float modes convert it at each comparison, and a text
    // that is no number makes such a rule not match.
    QString fCompareValue;
    TVariableValueState fValueState = vvsValid;
    // This and fTargetValueWeather exist in each rule whatever the variable's data type, so both
    // hold a value even where the type has no use for it.
    bool fTargetValueDigital = false;
    TTargetValueWeather fTargetValueWeather = tvwDayClearSky;
    QString fTargetText;
    TResourceColor* fTextColor = nullptr;
    TResourceColor* fTextBackgroundColor = nullptr;
    TVeskLEDColor fLEDColor = vkcOff;
};

// Order carries meaning here, since the entry at the end is the catch-all. Code that inserts or
// moves rules has to keep that in mind.
class TResourceEvaluationList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceEvaluationList(TItem* aOwner = nullptr);
    // A new list for aOwner holding one default rule.
    static TResourceEvaluationList* CreateManualEx(TItem* aOwner);

    // The cast is unchecked and relies on the list holding TResourceEvaluation items and nothing
    // else.
    TResourceEvaluation* Get(int aIndex) const { return static_cast<TResourceEvaluation*>(TResourceItemList::Get(aIndex)); }
    // Narrows the parameter type, so the compiler rejects other item classes put in through this
    // list type.
    void Put(int aIndex, TResourceEvaluation* aItem) { TResourceItemList::Put(aIndex, aItem); }

    // Leaves room for the default rule, which even the shortest list needs.
    int MinCount() const override { return 1; }
    int MaxCount() const override { return 16; }
    const QMetaObject* GetChildItemClass() const override;
    int GetInsertPosition(TResourceItem* aSelected) const override;
    void MoveEx(TResourceItem* aItem, int aPosition) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem* aItem, const QRect& aRect,
                          bool aSelected, bool aHot) override;

    // The last rule is the one default rule; an empty list gets one.
    void EnsureDefaultRule();
    // A rule with ecmDefault accepts any value, so a list that ends with one has a match for every
    // value.
    void ApplyFirstMatch(TVariableValue& aValue) const;
    bool FindTextColors(const TVariableValue& aValue, TResourceColor*& aTextColor,
                        TResourceColor*& aBackgroundColor) const;
    void RecalculateVariable();

    // The presets; both replace every rule in one undo step.
    void BuildOpenWeatherMap(QObject* aControl);
    // The unit decides the compare values: level 8 begins at 34 in knots but at 62 in km/h.
    void BuildBeaufortscala(QObject* aControl, TWindspeedUnits aWindspeedUnits);

private:
    // aAppend adds the rules of one preset, so the two presets can share the replacing itself.
    void ReplaceRules(QObject* aControl, const void* aOperation, const std::function<void()>& aAppend);
};

void RegisterEvaluationClasses();
