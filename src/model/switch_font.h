#pragma once
// Font resources: a desktop font (name, size, style) rendered into the
// switch's bitmap glyph cells, and the store's sorted font list.
#include "model/resource_item_collection.h"
#include "model/switch_font_glyphs.h"

#include <QFont>

class QImage;

// TFontStyles as bits.
enum TFontStyle : quint8 { fsBold = 0x01, fsItalic = 0x02, fsUnderline = 0x04, fsStrikeOut = 0x08 };
using TFontStyles = quint8;

// "[fsBold,fsItalic]" and back; unknown names are ignored.
QString FontStylesToText(TFontStyles aStyles);
TFontStyles FontStylesFromText(const QString& aText);

class TResourceFont : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString FontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int FontSize READ FontSize WRITE SetFontSize)
    Q_PROPERTY(quint8 FontStyle READ FontStyle WRITE SetFontStyle)
    Q_PROPERTY(quint16 BytesPerChar READ BytesPerChar)
    Q_PROPERTY(quint16 XBytes READ XBytes)
    Q_PROPERTY(quint16 YBytes READ YBytes)
    Q_PROPERTY(QChar FirstChar READ FirstChar)
    Q_PROPERTY(QChar LastChar READ LastChar)
    Q_PROPERTY(QFont WindowsFont READ WindowsFont)

public:
    explicit TResourceFont(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceFont>& Properties();
    // The default font "Standardschriftart", Arial 10, made with undo recording locked.
    static TResourceFont* CreateManual();

    const QString& FontName() const { return fFontName; }
    int FontSize() const { return fFontSize; }
    TFontStyles FontStyle() const { return fFontStyle; }
    void SetFontName(const QString& aValue);
    void SetFontSize(int aValue);
    void SetFontStyle(TFontStyles aValue);
    // The desktop font the glyphs are rendered from (the requested name is kept).
    QFont WindowsFont() const;

    quint8 XPixels() const { return fGlyphs.XPixels; }
    quint8 YPixels() const { return fGlyphs.YPixels; }
    quint16 XBytes() const { return fGlyphs.XBytes(); }
    quint16 YBytes() const { return fGlyphs.YBytes(); }
    quint16 BytesPerChar() const { return fGlyphs.BytesPerChar(); }
    QChar FirstChar() const { return QChar(cSwitchFontFirstChar); }
    QChar LastChar() const { return QChar(cSwitchFontLastChar); }
    const QByteArray& Data() const { return fGlyphs.Data; }

    // One undo step setting name, size and style; nothing when all are equal.
    void UpdateWindowsFont(const QString& aName, int aSize, TFontStyles aStyle);
    void UpdateWindowsFont(const QFont* aFont);

    // Renders the glyphs when there are none; True when glyph data exists afterwards.
    bool BuildGlyphData();
    // Bytes the font takes in the switch (an estimate without glyph data).
    int GetFontMemorySize() const;
    QSize GetFontTextExtent(const QString& aText);
    void DrawFontText(QImage& aCanvas, TColor aColor, const QRect& aClip, const QPoint& aPosition,
                      const QString& aText);

    bool NeedsReplacement() const override { return true; }
    QString GetHint() const override;
    void GetNameAndHint(QString& aName, QString& aHint) const override;
    const QMetaObject* GetEditFormClass() const override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;

    // The font editor dialog's class, installed by the window layer.
    static void SetEditFormClass(const QMetaObject* aClass);

private:
    void FontChanged();

    QString fFontName;
    int fFontSize = 10;
    TFontStyles fFontStyle = 0;
    TSwitchFontGlyphs fGlyphs;
};

class TResourceFontList : public TResourceItemList
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourceFontList(TItem* aOwner = nullptr);
    // A new list for aOwner holding the default font.
    static TResourceFontList* CreateManualEx(TItem* aOwner);

    TResourceFont* Get(int aIndex) const { return static_cast<TResourceFont*>(TResourceItemList::Get(aIndex)); }
    void Put(int aIndex, TResourceFont* aItem) { TResourceItemList::Put(aIndex, aItem); }

    bool IsSorted() const override { return true; }
    int Compare(TResourceItem* aItem1, TResourceItem* aItem2) const override;
    int MinCount() const override { return 1; }
    const QMetaObject* GetChildItemClass() const override;

    // The first font; the default font is added when the list is empty.
    TResourceFont* GetFallbackFont();
};

void RegisterFontClasses();
