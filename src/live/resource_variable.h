#pragma once
// Base of every variable: source data with its change time, the parse step
// (direct or a JSON path) and the value record its subclass evaluates.
#include "live/dataset_types.h"
#include "live/variable_types.h"
#include "model/resource_item.h"

#include <atomic>
#include <functional>

class QObject;
class TResourceColor;

class TResourceVariable : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)
    Q_PROPERTY(bool Watch READ Watch WRITE SetWatch)
    Q_PROPERTY(VeskLive::TVariableParseMode SubscribeParseMode READ SubscribeParseMode WRITE SetSubscribeParseMode)
    Q_PROPERTY(QString SubscribeJSONPath READ SubscribeJSONPath WRITE SetSubscribeJSONPath)
    Q_PROPERTY(QString SourceData READ SourceData)
    Q_PROPERTY(double ValueChangeTime READ ValueChangeTime)

public:
    explicit TResourceVariable(TItem* aOwner = nullptr);
    ~TResourceVariable() override;
    static const TPropertyTable<TResourceVariable>& Properties();

    const QString& Description() const { return fDescription; }
    bool Watch() const { return fWatch; }
    TVariableParseMode SubscribeParseMode() const { return fSubscribeParseMode; }
    const QString& SubscribeJSONPath() const { return fSubscribeJSONPath; }
    // The source text; a payload received as bytes is decoded on first use.
    const QString& SourceData() const
    {
        if (!fSourceDecoded)
            DecodeSourceData();
        return fSourceData;
    }
    double ValueChangeTime() const { return fValueChangeTime; }
    const TVariableValue& Value() const { return fValue; }
    // State and scale value of Value() for the page update threads, which step
    // animations by them while the main thread evaluates.
    TVariableValueState SharedValueState() const { return fSharedState.load(std::memory_order_relaxed); }
    double SharedScaleValue() const { return fSharedScaleValue.load(std::memory_order_relaxed); }

    void SetDescription(const QString& aValue);
    void SetWatch(bool aValue);
    void SetSubscribeParseMode(TVariableParseMode aValue);
    void SetSubscribeJSONPath(const QString& aValue);

    // Virtual operations of variables in slot order.
    virtual TVeskLEDColor GetLEDColor() const;
    virtual void GetTextColors(TResourceColor*& aTextColor, TResourceColor*& aBackgroundColor) const;
    virtual bool GetScaleRange(double& aMinimum, double& aMaximum) const;
    virtual void CalcScaleValue(TVariableValue& aValue) const;
    // The mode a dataset of that slot switches to when this variable is dropped
    // on it: the description in the title slot, the value in every other.
    virtual TResourceMode DefaultResourceMode(TResourceDataAssignment aDataAssignment) const;
    virtual void CalcValue(TVariableValue& aValue, bool aUpdateModified, bool aContentChange) = 0;
    virtual bool CanValueChange() const;

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QString GetCategory() const override;
    QString GetDefaultName() const override;
    bool GetColumnText(int aViewKind, int aColumn, QString& aText) const override;
    // A blank counted bitmap of the large preview size; nil without preview image lists.
    QImage* GetDragImage() const override;

    // The entry of received payloads, start-up values, key functions and edits.
    void DoValueChange(const QString& aValue, bool aUpdateModified);
    // The same for a payload that arrived as UTF-8 bytes (aValue decoded from
    // aUtf8): a JSON path reads the bytes without encoding the text again.
    void DoValueChange(const QString& aValue, const QByteArray* aUtf8, bool aUpdateModified);
    void DoValueChange(double aValue, bool aUpdateModified);
    // The same for a payload received as UTF-8 bytes; aText is their text
    // when it has been decoded (null otherwise). A JSON path reads the bytes,
    // and the source text is decoded only when something asks for it.
    void DoValueChangeUtf8(const QByteArray& aUtf8, const QString& aText, bool aUpdateModified);
    // A trial value: evaluated without parsing; source data and time stay.
    void DoTest(const QString& aValue);
    // Colours an edit box like the current value.
    void UpdateTestFont(QObject* aControl) const;
    void UpdateValue(bool aUpdateModified, bool aReparse, bool aContentChange);
    QString ParseSource(const QString& aData, const QByteArray* aUtf8 = nullptr) const;
    void UpdateWatchList(bool aForce) const;

    static QString JSONToValue(const QString& aData, const QString& aPath, const QByteArray* aUtf8 = nullptr);
    // The log row of a payload the JSON path could not read (aMessage: what the reader said).
    static void LogJSONFailure(const QString& aData, const QString& aMessage);
    static bool TryTextToFloat(const QString& aText, double& aValue);
    static QString FormatValueText(const TVariableValue& aValue, const QString& aFormat);

    // The main window's watch list control (installed by the window layer).
    static void SetWatchListControl(QObject* aControl);
    static QObject* WatchListControl();
    // The clock of change times (local time as days); replaceable for tests.
    static void SetClock(std::function<double()> aClock);
    static double Now();

protected:
    QString fDescription;
    TVariableParseMode fSubscribeParseMode = vpmDirect;
    QString fSubscribeJSONPath;
    // Set through SetSourceText or DoValueChangeUtf8 (or loaded); read through SourceData.
    mutable QString fSourceData;
    // The bytes the source came as (null when it came as text); while
    // fSourceDecoded is False, fSourceData is still to be decoded from them.
    mutable QByteArray fSourceUtf8;
    mutable bool fSourceDecoded = true;
    double fValueChangeTime = 0;
    TVariableValue fValue;
    bool fWatch = false;
    std::atomic<TVariableValueState> fSharedState{vvsValid};
    std::atomic<double> fSharedScaleValue{0};

    // Makes the state and scale value of fValue visible to other threads.
    void PublishValue();
    // A source that came as text.
    void SetSourceText(const QString& aText);
    // Parses the current source (from its bytes while they are not decoded).
    QString ParseSourceData() const;

private:
    // The last text ParseSource read without a failure and what it made of
    // it: the same source under the same settings is not parsed again.
    struct TParseMemo
    {
        bool Valid = false;
        TVariableParseMode Mode = vpmDirect;
        QString Path;
        bool FromUtf8 = false;  // Source or SourceUtf8 holds what was read
        QString Source;
        QByteArray SourceUtf8;
        QString Parsed;
    };
    mutable TParseMemo fParseMemo;
    void DecodeSourceData() const;
};
