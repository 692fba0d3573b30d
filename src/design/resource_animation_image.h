#pragma once
// One picture of an animated graphic's image sequence: the embedded GIF,
// JPEG, PNG or BMP bytes, the GIF frame it shows, its transparency, whether
// the animation may pause on it, mirroring and turning; and the cached 32-bit
// display bitmap made from them. The images of one animation form an owning
// list the user adds pictures to through a file dialog.
#include "design/resource_file_item.h"
#include "model/resource_item_collection.h"

class QImage;
class TPicture;
class TResourceGraphicAnimation;

class TResourceAnimationImage : public TResourceFileItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    enum TTransparencyMode : quint8 { tmUnknown, tmNotTransparent, tmTransparent, tmAlphablending };
    Q_ENUM(TTransparencyMode)

private:
    Q_PROPERTY(qint32 GIFImageIndex READ GIFImageIndex WRITE SetGIFImageIndex)
    Q_PROPERTY(qint32 GIFImageCount READ GIFImageCount WRITE SetGIFImageCount)
    Q_PROPERTY(TTransparencyMode TransparencyMode READ TransparencyMode WRITE SetTransparencyMode)
    Q_PROPERTY(bool ExtraBreak READ ExtraBreak WRITE SetExtraBreak)
    Q_PROPERTY(bool HorizontalMirrored READ HorizontalMirrored WRITE SetHorizontalMirrored)
    Q_PROPERTY(bool VerticalMirrored READ VerticalMirrored WRITE SetVerticalMirrored)
    Q_PROPERTY(bool Rotated READ Rotated WRITE SetRotated)
    Q_PROPERTY(bool ExtraBreakPossible READ ExtraBreakPossible)

public:
    explicit TResourceAnimationImage(TItem* aOwner = nullptr);
    ~TResourceAnimationImage() override;
    static const TPropertyTable<TResourceAnimationImage>& Properties();
    // Creation for code and user: reads the picture (frame aGIFImageIndex);
    // afterwards aGIFImageIndex is the next frame, or -1 after the last.
    static TResourceAnimationImage* CreateManual(const QString& aLocalFilename, int& aGIFImageIndex);

    // "Unbekannt", "Intransparent", "Transparent", "Alphablending".
    static QString TransparencyModeName(TTransparencyMode aMode);

    qint32 GIFImageIndex() const { return fGIFImageIndex; }
    void SetGIFImageIndex(qint32 aValue);
    qint32 GIFImageCount() const { return fGIFImageCount; }
    void SetGIFImageCount(qint32 aValue);
    TTransparencyMode TransparencyMode() const { return fTransparencyMode; }
    void SetTransparencyMode(TTransparencyMode aValue);
    // The stored flag where an extra pause is possible, else False.
    bool ExtraBreak() const;
    void SetExtraBreak(bool aValue);
    bool HorizontalMirrored() const { return fHorizontalMirrored; }
    void SetHorizontalMirrored(bool aValue);
    bool VerticalMirrored() const { return fVerticalMirrored; }
    void SetVerticalMirrored(bool aValue);
    bool Rotated() const { return fRotated; }
    void SetRotated(bool aValue);
    // Between the animation's first-and-off and last-and-on images, both included.
    bool ExtraBreakPossible() const;

    // The display bitmap (32-bit ARGB), built on first use; never nil once built.
    QImage* GetImageBitmap();
    // How the display bitmap is drawn: with its alpha channel, or with the
    // transparent colour as a colour key when transparent.
    bool ImageBitmapAlpha() const { return fBitmapAlpha; }
    bool ImageBitmapTransparent() const { return fBitmapTransparent; }
    TColor ImageBitmapTransparentColor() const { return fBitmapTransparentColor; }
    quint16 GetWidth();
    quint16 GetHeight();
    // "%d*%dpx, %s", or "Bild nicht gefunden!".
    QString GetImageInfo();
    // A counted picture decoded from FileData (the caller frees it through
    // the counter); nil when it cannot be decoded. Sets GIFImageCount and TransparencyMode.
    TPicture* LoadPicture();
    void UpdateImageBitmap();
    // Reads the picture file again inside one undo step; True when the
    // result has a width and a height.
    bool ReloadImage(const QString& aLocalFilename, int aGIFImageIndex);
    // The animation that owns the image's list; nil outside one.
    TResourceGraphicAnimation* OwningAnimation() const;

    void FileDataChanged() override;
    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void GetNameAndHint(QString& aName, QString& aHint) const override;
    bool DoUserEdit(QObject* aControl, bool aCanCancel) override;
    bool DoUserRemove(QObject* aControl) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;

private:
    // A mirror or rotation flag: the display bitmap is rebuilt on a change.
    void SetFlag(bool TResourceAnimationImage::*aField, bool aValue);
    // Copies W x H source pixels into the target, mirrored and turned as set.
    void CopyPixelsTransformed(const QImage& aSource, QImage& aTarget) const;

    qint32 fGIFImageIndex = 0;
    qint32 fGIFImageCount = 0;
    TTransparencyMode fTransparencyMode = tmUnknown;
    bool fExtraBreak = false;
    bool fHorizontalMirrored = false;
    bool fVerticalMirrored = false;
    bool fRotated = false;
    qint32 fUpdateImageBitmapLock = 0;
    QImage* fImageBitmap = nullptr; // Owned, counted.
    bool fBitmapAlpha = false;
    bool fBitmapTransparent = false;
    TColor fBitmapTransparentColor = 0;
};

class TResourceAnimationImageList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceAnimationImageList(TItem* aOwner = nullptr);

    TResourceAnimationImage* Get(int aIndex) const
    {
        return static_cast<TResourceAnimationImage*>(TResourceItemList::Get(aIndex));
    }
    void Put(int aIndex, TResourceAnimationImage* aItem) { TResourceItemList::Put(aIndex, aItem); }

    // Every image reloaded from its file in one undo step; how many succeeded.
    int ReloadImages();
    // Reloads until everything succeeded or the user accepts the failures.
    bool DoUserReload(QObject* aControl);

    const QMetaObject* GetChildItemClass() const override;
    int MinCount() const override { return 1; }
    void MoveEx(TResourceItem* aItem, int aPosition) override;
    bool DoUserAdd(QObject* aControl, TUserOptions aOptions) override;

protected:
    bool AcceptsLoadedChild(const TResourceItem* aItem) const override;
};
