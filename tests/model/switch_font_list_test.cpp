// Font resources: the default list, order, hints, glyph data life cycle and storage.
#include "model/switch_font.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include <QImage>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Lets unique_ptr release items through TItem::Free instead of delete, also when a failed ASSERT
// leaves the test early.
struct ItemDeleter
{
    void operator()(TItem* aItem) const { TItem::Free(aItem); }
};
using FontListPtr = std::unique_ptr<TResourceFontList, ItemDeleter>;
using FontPtr = std::unique_ptr<TResourceFont, ItemDeleter>;

// The caller owns the returned font until it hands it to a list or a FontPtr.
TResourceFont* makeFont(const QString& aEditName, const QString& aFamily, int aSize)
{
    TResourceFont* font = TResourceFont::CreateManual();
    font->SetEditName(aEditName);
    font->UpdateWindowsFont(aFamily, aSize, 0);
    return font;
}
} // namespace

TEST(SwitchFontList, NewListHoldsTheDefaultFont)
{
    FontListPtr list(TResourceFontList::CreateManualEx(nullptr));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->MinCount(), 1);
    TResourceFont* font = list->Get(0);
    EXPECT_EQ(font->EditName(), QStringLiteral("Standardschriftart"));
    EXPECT_EQ(font->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(font->FontSize(), 10);
    EXPECT_EQ(font->FontStyle(), 0);
    EXPECT_EQ(font->GetHint(), QStringLiteral("Arial 10"));
    // Compares pointers: the fallback is the list's own entry, not an equal copy.
    EXPECT_EQ(list->GetFallbackFont(), font);
    font->SetFontStyle(fsBold | fsItalic);
    EXPECT_EQ(font->GetHint(), QStringLiteral("Arial 10, Fett, Kursiv"));
    // SetFontStyle replaces the whole set, so Kursiv disappears. The hint names the styles in a
    // fixed order, whatever the order of the flags here.
    font->SetFontStyle(fsUnderline | fsStrikeOut | fsBold);
    EXPECT_EQ(font->GetHint(), QStringLiteral("Arial 10, Fett, Unterstrichen, Durchgestrichen"));
}

TEST(SwitchFontList, SortOrder)
{
    FontListPtr list(TResourceFontList::CreateManualEx(nullptr));
    // The fonts are added out of order, so the indexes below come from sorting: first by edit
    // name, then by family without regard to case, then by size. Among the three named "Titel",
    // "arial" 12 precedes "Arial" 20 by size; a case-sensitive comparison would put "Arial" first.
    // "DejaVu Sans" 8 follows both because the family outranks the size.
    TResourceFont* unnamed = makeFont(QString(), QStringLiteral("Arial"), 8);
    TResourceFont* big = makeFont(QStringLiteral("Titel"), QStringLiteral("Arial"), 20);
    TResourceFont* small = makeFont(QStringLiteral("Titel"), QStringLiteral("arial"), 12);
    TResourceFont* dejavu = makeFont(QStringLiteral("Titel"), QStringLiteral("DejaVu Sans"), 8);
    list->AddToEnd(unnamed);
    list->AddToEnd(big);
    list->AddToEnd(small);
    list->AddToEnd(dejavu);
    EXPECT_EQ(list->IndexOf(list->GetFallbackFont()), 0); // "Standardschriftart"
    EXPECT_EQ(list->IndexOf(small), 1);
    EXPECT_EQ(list->IndexOf(big), 2);
    EXPECT_EQ(list->IndexOf(dejavu), 3);
    EXPECT_EQ(list->IndexOf(unnamed), 4); // empty names last
}

TEST(SwitchFontList, ChangingTheFontEmptiesGlyphsUntilTheNextDraw)
{
    FontListPtr list(TResourceFontList::CreateManualEx(nullptr));
    TResourceFont* font = list->Get(0);
    EXPECT_TRUE(font->Data().isEmpty());
    // Taken while there is no glyph data; it must already equal the size of the data rendered
    // afterwards.
    const int estimate = font->GetFontMemorySize();
    ASSERT_TRUE(font->BuildGlyphData());
    EXPECT_EQ(font->Data().size(), 224 * font->BytesPerChar());
    EXPECT_EQ(font->GetFontMemorySize(), font->Data().size());
    EXPECT_EQ(estimate, font->GetFontMemorySize());
    // Kept as a value, so it still holds the 10 pt bytes after the font's own data is emptied and
    // rendered anew.
    const QByteArray first = font->Data();

    font->SetFontSize(14);
    EXPECT_TRUE(font->Data().isEmpty());
    QString saved;
    // Saving does not render: a font whose glyphs were emptied is stored with empty data.
    ASSERT_TRUE(TDocumentWriter::SaveToJSONString(*font, saved, jspFormatted));
    EXPECT_TRUE(saved.contains(QStringLiteral("\"Data\": \"\"")));
    QImage canvas(80, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    // Drawing renders the missing glyphs on demand, without a call to BuildGlyphData.
    font->DrawFontText(canvas, clWhite, QRect(0, 0, 80, 40), QPoint(0, 0), QStringLiteral("Hi"));
    EXPECT_FALSE(font->Data().isEmpty());
    EXPECT_NE(font->Data(), first);
    EXPECT_EQ(font->GetFontTextExtent(QStringLiteral("H\ni")), font->GetFontTextExtent(QStringLiteral("Hi")));

    // Back to 10 pt renders the very same bytes again.
    font->SetFontSize(10);
    // The bytes depend on the current font settings and not on the 14 pt rendering in between.
    ASSERT_TRUE(font->BuildGlyphData());
    EXPECT_EQ(font->Data(), first);
}

TEST(SwitchFontList, GlyphsSurviveSaveAndLoad)
{
    // No list takes this font, so the FontPtr has to free it.
    FontPtr font(makeFont(QStringLiteral("Anzeige"), QStringLiteral("Arial"), 12));
    font->SetFontStyle(fsBold);
    ASSERT_TRUE(font->BuildGlyphData());
    QString text;
    ASSERT_TRUE(TDocumentWriter::SaveToJSONString(*font, text, jspFormatted));
    EXPECT_TRUE(text.contains(QStringLiteral("\"WindowsFontStyle\": \"[fsBold]\"")));

    // Starts from a bare object, so the values checked below have to come from the stored text.
    FontPtr loaded(new TResourceFont());
    TDocumentReader().LoadFromJSONString(*loaded, text);
    EXPECT_EQ(loaded->EditName(), QStringLiteral("Anzeige"));
    EXPECT_EQ(loaded->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(loaded->FontSize(), 12);
    EXPECT_EQ(loaded->FontStyle(), fsBold);
    EXPECT_EQ(loaded->XPixels(), font->XPixels());
    EXPECT_EQ(loaded->Data(), font->Data());
    // The two fonts are separate objects; loaded returns itself because its content matches the
    // font passed in.
    EXPECT_EQ(loaded->FindEquivalent(font.get()), loaded.get());

    // Stored glyphs whose length does not fit the cell size are rendered again.
    QString damaged = text;
    // A width of 200 pixels needs (200 + 7) / 8 = 25 bytes a row, so the expected length no longer
    // agrees with the stored data. Loading then leaves the data empty, and BuildGlyphData restores
    // the original bytes.
    damaged.replace(QRegularExpression(QStringLiteral("\"XPixels\": \\d+")), QStringLiteral("\"XPixels\": 200"));
    FontPtr repaired(new TResourceFont());
    TDocumentReader().LoadFromJSONString(*repaired, damaged);
    EXPECT_TRUE(repaired->Data().isEmpty());
    ASSERT_TRUE(repaired->BuildGlyphData());
    EXPECT_EQ(repaired->Data(), font->Data());
}

TEST(SwitchFontList, StyleTexts)
{
    EXPECT_EQ(FontStylesToText(0), QStringLiteral("[]"));
    EXPECT_EQ(FontStylesToText(fsBold | fsStrikeOut), QStringLiteral("[fsBold,fsStrikeOut]"));
    EXPECT_EQ(FontStylesFromText(QStringLiteral("[fsItalic,fsUnderline]")), fsItalic | fsUnderline);
    // Reading ignores letter case and the blank after the comma, and drops unknown names without
    // failing the rest.
    EXPECT_EQ(FontStylesFromText(QStringLiteral("[fsbold, bogus]")), fsBold);
    EXPECT_EQ(FontStylesFromText(QStringLiteral("[]")), 0);
}
