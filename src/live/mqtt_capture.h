#pragma once
// Records of received MQTT messages: a broker keeps the latest message per
// topic, an MQTT variable every message that reached it (at most 100 each).
#include "model/resource_item_collection.h"

#include <QSet>

// One text of a capture: as given, or as the UTF-8 bytes it was decoded from.
// A received payload keeps the bytes it came in (half the size of the text,
// and shared with the message), and a parsed or evaluated text equal to it
// shares them.
struct TCapturedText
{
    QString Text;  // when not IsUtf8
    QByteArray Utf8;
    bool IsUtf8 = false;

    QString Value() const { return IsUtf8 ? QString::fromUtf8(Utf8) : Text; }
};

class TResourceMQTTCapture : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Payload READ Payload)
    Q_PROPERTY(QString Parsed READ Parsed)
    Q_PROPERTY(QString Evaluated READ Evaluated)
    Q_PROPERTY(double UpdateTIme READ UpdateTIme)

public:
    explicit TResourceMQTTCapture(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceMQTTCapture>& Properties();
    static TResourceMQTTCapture* CreateManual(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                              const QString& aEvaluated);
    static TResourceMQTTCapture* CreateManual(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                              const QString& aEvaluated, TDateTime aTime);

    QString Payload() const { return fPayload.Value(); }
    QString Parsed() const { return fParsed.Value(); }
    QString Evaluated() const { return fEvaluated.Value(); }
    TDateTime UpdateTIme() const { return fUpdateTIme; }
    const QString& GetTopic() const { return EditName(); }

    // A new message on the same topic: time stamp and the three texts.
    void Update(const QString& aPayload, const QString& aParsed, const QString& aEvaluated);
    void Update(const QString& aPayload, const QString& aParsed, const QString& aEvaluated, TDateTime aTime);
    // The same for a payload received as UTF-8 bytes; aText is its text when
    // it has been decoded (null otherwise).
    void UpdateReceived(const QByteArray& aUtf8, const QString& aText, const QString& aParsed, const QString& aEvaluated,
                        TDateTime aTime);
    // The bytes the three texts hold, each buffer counted once over the
    // calls that share aCounted.
    qsizetype TextBytes(QSet<const void*>& aCounted) const;

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool GetColumnText(int aViewKind, int aColumn, QString& aText) const override;

private:
    TCapturedText fPayload;
    TCapturedText fParsed;
    TCapturedText fEvaluated;
    TDateTime fUpdateTIme = 0;
};

class TResourceMQTTCaptureList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool Record READ Record WRITE SetRecord)
    Q_PROPERTY(bool Show READ Show WRITE SetShow)

public:
    static constexpr int MaxCaptures = 100;

    explicit TResourceMQTTCaptureList(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceMQTTCaptureList>& Properties();
    // An empty list owned by aOwner, recording and showing.
    static TResourceMQTTCaptureList* CreateManualEx(TItem* aOwner);

    TResourceMQTTCapture* Get(int aIndex) const { return static_cast<TResourceMQTTCapture*>(TResourceItemList::Get(aIndex)); }
    void Put(int aIndex, TResourceMQTTCapture* aItem) { TResourceItemList::Put(aIndex, aItem); }

    const QString& Filter() const { return fFilter; }
    bool Record() const { return fRecord; }
    bool Show() const { return fShow; }
    void SetFilter(const QString& aValue);
    void SetRecord(bool aValue);
    void SetShow(bool aValue);

    // Parsed and evaluated texts exist only in a variable's list.
    bool ParsedDataAvailable() const;
    TResourceMQTTCapture* FindByTopic(const QString& aTopic) const;
    void AddCapture(const QString& aTopic, const QString& aPayload, const QString& aParsed, const QString& aEvaluated);
    // The same with the time the message arrived, when the caller has it.
    void AddCapture(const QString& aTopic, const QString& aPayload, const QString& aParsed, const QString& aEvaluated,
                    TDateTime aTime);
    // A payload received as UTF-8 bytes (see TResourceMQTTCapture::UpdateReceived).
    void AddReceivedCapture(const QString& aTopic, const QByteArray& aUtf8, const QString& aText,
                            const QString& aParsed, const QString& aEvaluated, TDateTime aTime);

    bool IsItemVisible(TResourceItem* aItem) const override;
    const QMetaObject* GetChildItemClass() const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    // A new record from aCreate, or the topic's record updated by aUpdate.
    template<class TCreate, class TUpdate>
    void Record(const QString& aTopic, const TCreate& aCreate, const TUpdate& aUpdate);

    QString fFilter;
    bool fRecord = false;
    bool fShow = false;
};

void RegisterMQTTCaptureClasses();
