#pragma once
// A resource that embeds the bytes of a file the user chose, with the file's
// name and the outcome of the last read; the base of sounds and animation
// images. And the documentation resource: a named free text.
#include "model/resource_item.h"

class TResourceFileItem : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Filename READ Filename WRITE SetFilename)
    Q_PROPERTY(QByteArray FileData READ FileData WRITE SetFileData)
    Q_PROPERTY(double LastUpdateStateAndDateTime READ LastUpdateStateAndDateTime WRITE SetLastUpdateStateAndDateTime)

public:
    explicit TResourceFileItem(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceFileItem>& Properties();

    const QString& Filename() const { return fFilename; }
    void SetFilename(const QString& aValue);
    const QByteArray& FileData() const { return fFileData; }
    // Compared by content; on a change FileDataChanged runs.
    void SetFileData(const QByteArray& aValue);
    // Above 0: the local time of the last successful read; 0: the last read failed.
    TDateTime LastUpdateStateAndDateTime() const { return fLastUpdateStateAndDateTime; }
    void SetLastUpdateStateAndDateTime(TDateTime aValue);

    // The date and time of the last read, or "Fehler beim Aktualisieren!".
    QString GetLastUpdateText() const;
    // The clock of the read times; tests install their own (nil: the system clock).
    static TDateTime Now();
    static void SetClock(TDateTime (*aClock)());

    virtual void FileDataChanged();

    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

protected:
    // The user's path in its universal form, or empty when no such file exists.
    QString ExistingUniversalFileName() const;

    QString fFilename;
    QByteArray fFileData;
    TDateTime fLastUpdateStateAndDateTime = 0;
};

class TResourceDocu : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString Description READ Description WRITE SetDescription)

public:
    explicit TResourceDocu(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceDocu>& Properties();

    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& aValue);

    // The editor dialog's class, installed by the window layer.
    static void SetEditFormClass(const QMetaObject* aClass);

    int GetImageIndex() const override { return 113; }
    const QMetaObject* GetEditFormClass() const override;
    QString GetDefaultName() const override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    QString fDescription;
};
