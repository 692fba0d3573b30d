/*
 * Setters of the resource hand the property's name, the backing field and the new value to
 * SetPropertyValue, while Link goes through ChangeReference. The name strings repeat the
 * Q_PROPERTY names, so a renamed property needs both changed. The store is its own repository: it
 * counts Modified calls and reports the editable state a test gives it. Both classes override
 * loading, saving, lookup and notification.
 */
#pragma once
// Small item classes for the model tests: a store with two lists and a
// resource with values of every encoding, a reference and owned children.
#include "model/clipboard_repository.h"
#include "model/resource_item_collection.h"
#include <QByteArray>
#include <QRect>

class TTestResource : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TVeskLEDColor LED READ LED WRITE SetLED)
    Q_PROPERTY(QByteArray Bytes READ Bytes WRITE SetBytes)
    Q_PROPERTY(QRect Area READ Area WRITE SetArea)
    Q_PROPERTY(TTestResource* Link READ Link WRITE SetLink)

public:
    explicit TTestResource(TItem* aOwner = nullptr);
    ~TTestResource() override;
    // Static, so one value serves all instances and carries over between tests in one process; set
    // it or note it before measuring.
    static int sDestroyed;

    int Value() const { return fValue; }
    void SetValue(int aValue) { SetPropertyValue("Value", fValue, aValue); }
    double Ratio() const { return fRatio; }
    void SetRatio(double aValue) { SetPropertyValue("Ratio", fRatio, aValue); }
    QString Text() const { return fText; }
    // The one setter here that passes spfRefreshByResource; the others leave that argument at its
    // default.
    void SetText(const QString& aValue) { SetPropertyValue("Text", fText, aValue, spfRefreshByResource); }
    TVeskLEDColor LED() const { return fLED; }
    void SetLED(TVeskLEDColor aValue) { SetPropertyValue("LED", fLED, aValue); }
    QByteArray Bytes() const { return fBytes; }
    void SetBytes(const QByteArray& aValue) { SetPropertyValue("Bytes", fBytes, aValue); }
    QRect Area() const { return fArea; }
    void SetArea(const QRect& aValue) { SetPropertyValue("Area", fArea, aValue); }
    TTestResource* Link() const { return fLink; }
    void SetLink(TTestResource* aValue) { ChangeReference("Link", fLink, aValue, 0, true); }
    TResourceItemList* Children() const { return fChildren; }

    // These public members are written directly, so changing them runs no setter, and they are not
    // declared as Q_PROPERTY.
    bool fFailOnSave = false;
    double fWhen = 0;
    TColor fColor = clWhite;
    QList<QUuid> fGUIDs;

    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    int fValue = 0;
    double fRatio = 0;
    QString fText;
    TVeskLEDColor fLED = vkcOff;
    QByteArray fBytes;
    QRect fArea;
    TTestResource* fLink = nullptr;
    // Has no default, unlike the fields above, so the constructor must set it before Children() is
    // used.
    TResourceItemList* fChildren;
};

class TTestStore : public TBaseRepository
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TTestStore(TItem* aOwner = nullptr);
    ~TTestStore() override;
    TResourceItemList* Things() const { return fThings; }
    TResourceItemList* Others() const { return fOthers; }
    int fModifiedCount = 0;
    bool fEditable = true;

    // Only counts and does not call the base: two calls take fModifiedCount from 0 to 2.
    void Modified() override { ++fModifiedCount; }
    // The const_cast is needed because a const method must return a mutable repository.
    TBaseRepository* GetRepository() const override { return const_cast<TTestStore*>(this); }
    // A test flips fEditable to switch the answer; no setter or notification is involved.
    bool GetEditable() const override { return fEditable; }
    TResourceItemList* GetListForClass(const QMetaObject* aClass) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

private:
    TResourceItemList* fThings;
    TResourceItemList* fOthers;
};

void RegisterTestClasses();
