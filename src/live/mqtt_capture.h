#pragma once
// Records of received MQTT messages: a broker keeps the latest message per
// topic, an MQTT variable every message that reached it (at most 100 each).
#include "model/resource_item_collection.h"

#include <cstddef>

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
    // Records come and go by the hundred thousand under a busy broker: they
    // live in huge-page slabs of their own (see mqtt_capture.cpp).
    static void* operator new(std::size_t aSize);
    static void operator delete(void* aPtr, std::size_t aSize) noexcept;
    // Construction in place (the meta-type system) stays as it is.
    static void* operator new(std::size_t, void* aWhere) noexcept { return aWhere; }
    static void operator delete(void*, void*) noexcept {}
    static const TPropertyTable<TResourceMQTTCapture>& Properties();
    static TResourceMQTTCapture* CreateManual(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                              const QString& aEvaluated);
    static TResourceMQTTCapture* CreateManual(const QString& aTopic, const QString& aPayload, const QString& aParsed,
                                              const QString& aEvaluated, TDateTime aTime);

    const QString& Payload() const { return fPayload; }
    const QString& Parsed() const { return fParsed; }
    const QString& Evaluated() const { return fEvaluated; }
    TDateTime UpdateTIme() const { return fUpdateTIme; }
    const QString& GetTopic() const { return EditName(); }

    // A new message on the same topic: time stamp and the three texts.
    void Update(const QString& aPayload, const QString& aParsed, const QString& aEvaluated);
    void Update(const QString& aPayload, const QString& aParsed, const QString& aEvaluated, TDateTime aTime);

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool GetColumnText(int aViewKind, int aColumn, QString& aText) const override;

private:
    QString fPayload;
    QString fParsed;
    QString fEvaluated;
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

    bool IsItemVisible(TResourceItem* aItem) const override;
    const QMetaObject* GetChildItemClass() const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    QString fFilter;
    bool fRecord = false;
    bool fShow = false;
};

void RegisterMQTTCaptureClasses();
