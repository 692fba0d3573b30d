/*
 * Keeps a desktop font's name, size and style together with the bitmap cells rendered from them,
 * and the sorted list that holds such fonts. The cells act as a cache: a changed setting drops
 * them, and BuildGlyphData renders them again when text is measured or drawn. Setters, comparison,
 * loading and saving share one property table, which ties the stored names to the fields. The list
 * can supply a default font when it is empty.
 */
#include "model/switch_font.h"

#include "platform/text_compare.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "model/class_registry.h"
#include "model/property_table.h"
#include "platform/ui_text.h"

#include <QImage>
#include <QStringList>

namespace
{
// The stored name of the default font; shown translated.
const char* const cDefaultFontName = QT_TRANSLATE_NOOP("TUiText", "Standardschriftart");
// Shared by all fonts and null until SetEditFormClass is called.
const QMetaObject* gFontEditFormClass = nullptr;
// Identity of UpdateWindowsFont for merging its undo steps.
const char cUpdateWindowsFontTag = 0;

// Used in both directions between style bits and text; the order here is the order of the names in
// the text.
const struct
{
    TFontStyle Style;
    const char* Name;
} cStyleNames[] = {{fsBold, "fsBold"}, {fsItalic, "fsItalic"}, {fsUnderline, "fsUnderline"}, {fsStrikeOut, "fsStrikeOut"}};
// A font read from a file starts from the platform's default desktop font.
QString PlatformFontName() { return QFont().family(); }
int PlatformFontSize()
{
    // Qt gives -1 for a font whose size was set in pixels; 10 then stands in.
    const int size = QFont().pointSize();
    return size > 0 ? size : 10;
}
} // namespace

void RegisterFontClasses()
{
    RegisterItemClass<TResourceFont>();
    RegisterItemClass<TResourceFontList>();
}

// Bits 0x05 give "[fsBold,fsUnderline]" and no bits give "[]".
QString FontStylesToText(TFontStyles aStyles)
{
    QStringList names;
    for (const auto& s : cStyleNames)
        if (aStyles & s.Style)
            names << QLatin1String(s.Name);
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Brackets are optional, and case and blanks around names do not matter: "fsbold, fsItalic" gives
// 0x03. Text without a known name gives 0.
TFontStyles FontStylesFromText(const QString& aText)
{
    QString text = aText.trimmed();
    if (text.startsWith(QLatin1Char('[')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char(']')))
        text.chop(1);
    TFontStyles result = 0;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (const auto& s : cStyleNames)
            if (part.trimmed().compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0)
                result |= s.Style;
    return result;
}

// TResourceFont -----------------------------------------------------------------

TResourceFont::TResourceFont(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

const TPropertyTable<TResourceFont>& TResourceFont::Properties()
{
    using C = TResourceFont;
    using G = TSwitchFontGlyphs;
    using P = TPropertyTable<C>;
    // Built once, on the first call, and shared by all fonts. The member pointers also identify
    // the field in the setters' calls to Set, so a field with such a setter needs its entry here.
    static const P table{
        P::String("WindowsFontName", &C::fFontName).Property("FontName").DefaultFrom(&PlatformFontName),
        P::Integer("WindowsFontSize", &C::fFontSize).Property("FontSize").DefaultFrom(&PlatformFontSize),
        P::Text("WindowsFontStyle", &C::fFontStyle, &FontStylesToText, &FontStylesFromText).Property("FontStyle"),
        P::Byte("XPixels", &C::fGlyphs, &G::XPixels).Unpublished(),
        P::Byte("YPixels", &C::fGlyphs, &G::YPixels).Unpublished(),
        P::Bytes("Data", &C::fGlyphs, &G::Data).Unpublished(),
    };
    return table;
}

TResourceFont* TResourceFont::CreateManual()
{
    // Held until the method returns. The fields below are written directly rather than through the
    // setters, so no change notification or page update runs for a font still being made.
    TUndoLockGuard lock;
    TResourceFont* font = TItem::CreateManual<TResourceFont>();
    font->SetEditName(QString::fromUtf8(cDefaultFontName));
    font->fFontName = QStringLiteral("Arial");
    font->fFontSize = 10;
    font->fFontStyle = 0;
    return font;
}

QFont TResourceFont::WindowsFont() const
{
    return SwitchFontMakeFont(fFontName, fFontSize, fFontStyle & fsBold, fFontStyle & fsItalic,
                              fFontStyle & fsUnderline, fFontStyle & fsStrikeOut);
}

void TResourceFont::FontChanged()
{
    // With no data the cells are no longer usable, which is what makes BuildGlyphData render. This
    // comes before the notifications so that a redraw they cause cannot use the old cells.
    fGlyphs.Data.clear(); // rendered again on next use
    Changed();
    UpdateAffectedPages(this, this, gufContentChange);
}

void TResourceFont::SetFontName(const QString& aValue)
{
    // Declared first, so it is still held while FontChanged notifies and updates pages. The other
    // two setters follow the same pattern.
    TUIManagerLockGuard lock;
    // The glyphs are dropped only when Set returns true.
    if (Properties().Set(*this, &TResourceFont::fFontName, aValue))
        FontChanged();
}

void TResourceFont::SetFontSize(int aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, &TResourceFont::fFontSize, aValue))
        FontChanged();
}

void TResourceFont::SetFontStyle(TFontStyles aValue)
{
    TUIManagerLockGuard lock;
    if (Properties().Set(*this, &TResourceFont::fFontStyle, aValue))
        FontChanged();
}

void TResourceFont::UpdateWindowsFont(const QString& aName, int aSize, TFontStyles aStyle)
{
    if (aName == fFontName && aSize == fFontSize && aStyle == fFontStyle)
        return;
    // Encloses the three setters so that they form one undo step. Each setter still runs
    // FontChanged for itself, so a call can notify up to three times.
    TUndoSectionGuard section(this, nullptr, 0, &cUpdateWindowsFontTag);
    SetFontName(aName);
    SetFontSize(aSize);
    SetFontStyle(aStyle);
}

void TResourceFont::UpdateWindowsFont(const QFont* aFont)
{
    if (!aFont)
        return;
    int size = aFont->pointSize();
    // A font sized in pixels has no point size, so it is converted at 96 dpi; the 48 is half the
    // divisor and rounds to nearest. 13 pixels give (936 + 48) / 96 = 10 points.
    if (size <= 0 && aFont->pixelSize() > 0)
        size = (aFont->pixelSize() * 72 + 48) / 96;
    TFontStyles style = 0;
    if (aFont->bold())
        style |= fsBold;
    if (aFont->italic())
        style |= fsItalic;
    if (aFont->underline())
        style |= fsUnderline;
    if (aFont->strikeOut())
        style |= fsStrikeOut;
    UpdateWindowsFont(aFont->family(), size, style);
}

bool TResourceFont::BuildGlyphData()
{
    if (fGlyphs.IsUsable())
        return true;
    // Without a size or a name there is nothing to render. The whole cell set is reset, not just
    // its data, so the pixel sizes read 0 as well.
    if (fFontSize <= 0 || fFontName.isEmpty())
    {
        fGlyphs = TSwitchFontGlyphs();
        return false;
    }
    // Rendering can still fail, for instance when the widest character exceeds 255 pixels; the
    // cells are then left empty and the next call tries again.
    return fGlyphs.Render(WindowsFont());
}

// Being const, this does not render; without usable cells it works from the font metrics instead.
int TResourceFont::GetFontMemorySize() const
{
    if (fGlyphs.IsUsable())
        return cSwitchFontCellCount * fGlyphs.BytesPerChar();
    if (fFontSize <= 0)
        return cSwitchFontCellCount;
    const QSize size = SwitchFontMaxCharSize(WindowsFont());
    // Each cell takes one byte for the advance width plus its rows, padded to whole bytes. A
    // largest character of 13 x 16 pixels needs 2 * 16 + 1 = 33 bytes per cell.
    return cSwitchFontCellCount * (((size.width() + 7) / 8) * size.height() + 1);
}

QSize TResourceFont::GetFontTextExtent(const QString& aText)
{
    // The result can be ignored: without usable cells TextExtent returns 0 x 0.
    BuildGlyphData();
    return fGlyphs.TextExtent(aText);
}

void TResourceFont::DrawFontText(QImage& aCanvas, TColor aColor, const QRect& aClip, const QPoint& aPosition,
                                 const QString& aText)
{
    if (!BuildGlyphData())
        return;
    // TColor holds red in its lowest byte, whereas QRgb holds blue there, so the channels are
    // taken apart: 0x0000FF becomes qRgb(255, 0, 0).
    fGlyphs.DrawText(aCanvas, qRgb(aColor & 0xFF, (aColor >> 8) & 0xFF, (aColor >> 16) & 0xFF), aClip, aPosition,
                     aText);
}

void TResourceFont::GetNameAndHint(QString& aName, QString& aHint) const
{
    TResourceItem::GetNameAndHint(aName, aHint);
    // The default font keeps its stored German name and shows it in the interface language.
    if (aName == QLatin1String(cDefaultFontName))
        aName = TUiText::tr(cDefaultFontName);
}

// Arial, size 10, with bits 0x03 gives "Arial 10, Fett, Kursiv".
QString TResourceFont::GetHint() const
{
    QString styles;
    if (fFontStyle & fsBold)
        styles += QStringLiteral(", Fett");
    if (fFontStyle & fsItalic)
        styles += QStringLiteral(", Kursiv");
    if (fFontStyle & fsUnderline)
        styles += QStringLiteral(", Unterstrichen");
    if (fFontStyle & fsStrikeOut)
        styles += QStringLiteral(", Durchgestrichen");
    return QStringLiteral("%1 %2%3").arg(fFontName).arg(fFontSize).arg(styles);
}

const QMetaObject* TResourceFont::GetEditFormClass() const
{
    return gFontEditFormClass;
}

void TResourceFont::SetEditFormClass(const QMetaObject* aClass)
{
    gFontEditFormClass = aClass;
}

TItem* TResourceFont::FindByParams(const TFindParams& aParams)
{
    // In this mode the font answers for a different font object with the same content. The edit
    // name is compared separately because this class's table does not contain it.
    if (aParams.Mode == 1)
        if (auto* other = dynamic_cast<TResourceFont*>(aParams.Item); other && other != this)
            if (EditName() == other->EditName() && Properties().Equal(*this, *other))
                return this;
    return TResourceItem::FindByParams(aParams);
}

void TResourceFont::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // By hand: name, size and style change in one undo step, the glyphs come along.
    if (auto* source = dynamic_cast<TResourceFont*>(aSource))
    {
        UpdateWindowsFont(source->fFontName, source->fFontSize, source->fFontStyle);
        // Must follow UpdateWindowsFont, whose setters clear the glyph data; copied earlier, the
        // cells would be lost and rendered again.
        fGlyphs = source->fGlyphs;
        // Renders only if the source had no usable cells to copy.
        BuildGlyphData();
    }
    // Runs for any source, so one that is not a font still gets the base class's handling.
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourceFont::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // Cells that do not fit the data are treated as absent and rendered again.
    if (!fGlyphs.IsUsable())
        fGlyphs.Data.clear();
}

void TResourceFont::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    // Nothing is rendered here: cells dropped by a change and not used since are still absent when
    // saving.
    Properties().Save(*this, aJSON, aParams);
}

// TResourceFontList -------------------------------------------------------------

TResourceFontList::TResourceFontList(TItem* aOwner)
    : TResourceItemList(aOwner)
{
}

TResourceFontList* TResourceFontList::CreateManualEx(TItem* aOwner)
{
    TUndoLockGuard lock;
    auto* list = TItem::CreateManual<TResourceFontList>();
    list->SetOwner(aOwner);
    // On the empty list this adds the default font, which meets MinCount from the start.
    list->GetFallbackFont();
    return list;
}

const QMetaObject* TResourceFontList::GetChildItemClass() const
{
    return &TResourceFont::staticMetaObject;
}

// Orders by edit name with empty names last, then by font name ignoring case, then by size. Style
// takes no part, so two fonts differing only in bold compare as equal.
int TResourceFontList::Compare(TResourceItem* aItem1, TResourceItem* aItem2) const
{
    if (aItem1 == aItem2)
        return 0;
    auto* f1 = dynamic_cast<TResourceFont*>(aItem1);
    auto* f2 = dynamic_cast<TResourceFont*>(aItem2);
    if (!f1 || !f2)
        return 0;
    int result = vesk::platform::CompareTextEmptyLast(f1->EditName(), f2->EditName());
    if (result == 0)
        result = QString::compare(f1->FontName(), f2->FontName(), Qt::CaseInsensitive);
    if (result == 0)
        result = f1->FontSize() < f2->FontSize() ? -1 : (f1->FontSize() > f2->FontSize() ? 1 : 0);
    return result;
}

TResourceFont* TResourceFontList::GetFallbackFont()
{
    // This is the first font in the list's order, which need not be the default font once others
    // exist.
    if (Count() > 0)
        return Get(0);
    // Covers both creating and adding the font, so filling an empty list on demand is not recorded
    // for undo.
    TUndoLockGuard lock;
    TResourceFont* font = TResourceFont::CreateManual();
    AddToEnd(font);
    return font;
}
