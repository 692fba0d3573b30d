// Element, attribute and entity symbol tables.
#include "html/foundation/html_symbols.h"

#include <gtest/gtest.h>

namespace {

TEST(SymbolTables, CountsAndLookups)
{
    // The counts are fixed numbers, so adding or removing a record means changing them here as
    // well.
    EXPECT_EQ(ResWordCount(), 104);
    EXPECT_EQ(AttrSymbolCount(), 95);
    EXPECT_EQ(EntityCount(), 253);
    // ASSERT stops the test before the next line would follow a null pointer.
    ASSERT_NE(FindResWord("BLOCKQUOTE"), nullptr);
    EXPECT_EQ(FindResWord("BLOCKQUOTE")->Symbol, TElemSymb::BlockQuoteSy);
    EXPECT_EQ(FindResWord("TT")->EndSym, TElemSymb::TTEndSy);
    EXPECT_EQ(FindResWord("IMG")->Symbol, TElemSymb::ImageSy);
    // CommandSy as the end symbol marks an element without an end tag.
    EXPECT_EQ(FindResWord("IMG")->EndSym, TElemSymb::CommandSy);
    EXPECT_EQ(FindResWord("?XML")->Symbol, TElemSymb::XmlSy);
    // Lookup does not fold case, so a caller must pass the name in capitals.
    EXPECT_EQ(FindResWord("blockquote"), nullptr);
    EXPECT_EQ(FindAttrSymbol("HTTP-EQUIV")->Value, TAttrSymb::HttpEqSy);
    EXPECT_EQ(FindAttrSymbol("WRAP")->Value, TAttrSymb::WrapSy);
    EXPECT_EQ(FindAttrSymbol("NOPE"), nullptr);
    // Names that cannot be in the lists: not ASCII, or longer than any.
    EXPECT_EQ(FindResWord(QStringLiteral("DİV")), nullptr);
    EXPECT_EQ(FindAttrSymbol(QString(200, u'A')), nullptr);
    EXPECT_EQ(FindEntity(QStringLiteral("é")), nullptr);
    // A view finds the same record; its name is the record's own text.
    const QString Wrap = QStringLiteral("XWRAPX");
    // The view covers "WRAP" but the text runs on with an X, so the lookup has to go by the view's
    // length and not look for a terminator.
    const TSymbolRec* R = FindAttrSymbol(QStringView(Wrap).mid(1, 4));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->Value, TAttrSymb::WrapSy);
    EXPECT_EQ(AttrSymbolName(*R), QStringLiteral("WRAP"));
    EXPECT_EQ(AttrSymbolName(*FindAttrSymbol("HTTP-EQUIV")), QStringLiteral("HTTP-EQUIV"));
}

TEST(SymbolTables, EveryElementWordIsFoundByItsNameAlone)
{
    int Found = 0;
    for (size_t S = 0; S < cElemSymbCount; ++S) {
        const TElemSymb Sy = TElemSymb(S);
        // This drops symbols that are no element word, whose index is negative, and end symbols,
        // which map to a different start symbol.
        if (ElemSymbIndex(Sy) < 0 || ElemSymbToStartSymb(Sy) != Sy)
            continue;
        // Tag names come in small letters while the lookup wants capitals.
        const QString Upper = ElemSymbToTagName(Sy).toUpper();
        const TResWord* W = FindResWord(Upper);
        ASSERT_NE(W, nullptr) << Upper.toStdString();
        EXPECT_EQ(W->Symbol, Sy) << Upper.toStdString();
        ++Found;
        // Neither a longer nor a shorter name is the word.
        EXPECT_EQ(FindResWord(Upper + u'X'), nullptr) << Upper.toStdString();
        // A shortened name may itself be a word, so the view is tested when the string form finds
        // nothing. The view still has the cut letter behind it in memory and must not match
        // through it.
        if (Upper.size() > 1 && !FindResWord(Upper.chopped(1))) {
            EXPECT_EQ(FindResWord(QStringView(Upper).chopped(1)), nullptr);
        }
    }
    // Equal counts show that the loop did not miss a record that its filter should have let
    // through.
    EXPECT_EQ(Found, ResWordCount());
    // A name stops at a zero unit, as the C string the tables hold.
    EXPECT_EQ(FindResWord(QStringLiteral("DIV") + QChar(0) + QStringLiteral("X"))->Symbol, TElemSymb::DivSy);
    EXPECT_EQ(FindAttrSymbol(QString()), nullptr);
}

TEST(SymbolTables, EntitiesAreCaseSensitive)
{
    // The apostrophe maps to the typographic mark U+2019 and not to the ASCII 0x27.
    EXPECT_EQ(FindEntity("apos")->Value, 0x2019);
    EXPECT_EQ(FindEntity("Eacute")->Value, 0xC9);
    EXPECT_EQ(FindEntity("eacute")->Value, 0xE9);
    EXPECT_EQ(FindEntity("EACUTE"), nullptr);
    EXPECT_EQ(FindEntity("nbsp")->Value, 0xA0);
    EXPECT_EQ(FindEntity("euro")->Value, 0x20AC);
}

TEST(SymbolTables, StartEndAndTagNames)
{
    EXPECT_EQ(ElemSymbToEndSymb(TElemSymb::BRSy), TElemSymb::CommandSy);
    EXPECT_EQ(ElemSymbToEndSymb(TElemSymb::StringSy), TElemSymb::CommandSy);
    EXPECT_EQ(ElemSymbToEndSymb(TElemSymb::DivSy), TElemSymb::DivEndSy);
    EXPECT_EQ(ElemSymbToStartSymb(TElemSymb::TitleEndSy), TElemSymb::TitleElemSy);
    EXPECT_EQ(ElemSymbToStartSymb(TElemSymb::DivEndSy), TElemSymb::DivSy);
    // An end symbol gives the bare name, without a slash.
    EXPECT_EQ(ElemSymbToTagName(TElemSymb::TDEndSy), "td");
    EXPECT_EQ(ElemSymbToTagName(TElemSymb::XmlSy), "?xml");
    EXPECT_EQ(ElemSymbToTagName(TElemSymb::liAloneSy), "");
    EXPECT_EQ(ElemSymbIndex(TElemSymb::CommandSy), -1);
}

TEST(SymbolTables, ElementSetsFollowTheEnumerationOrder)
{
    constexpr TElemSymbSet Ends{TElemSymb::OtherChar, TElemSymb::EofSy, TElemSymb::TDEndSy, TElemSymb::OptionEndSy};
    // Checked while compiling, so building a set and Contains must stay usable in constant
    // expressions.
    static_assert(Ends.Contains(TElemSymb::OptionEndSy) && !Ends.Contains(TElemSymb::TDSy));
    EXPECT_TRUE(Ends.Contains(TElemSymb::OtherChar));
    EXPECT_TRUE(Ends.Contains(TElemSymb::TDEndSy));
    EXPECT_FALSE(Ends.Contains(TElemSymb::liAloneSy));
    const TElemSymbSet Cells{TElemSymb::TDSy, TElemSymb::THSy, TElemSymb::TDEndSy};
    EXPECT_EQ(Ends * Cells, TElemSymbSet{TElemSymb::TDEndSy});
    // TDEndSy is in both sets, so the difference removes it too. The outer brackets keep the comma
    // between the braces from splitting the macro's arguments.
    EXPECT_EQ((Ends + Cells) - Ends, (TElemSymbSet{TElemSymb::TDSy, TElemSymb::THSy}));
    TElemSymbSet S;
    EXPECT_TRUE(S.IsEmpty());
    S.Include(TElemSymb::InputSy);
    S.Include(TElemSymb::TextAreaEndSy);
    S.Exclude(TElemSymb::InputSy);
    EXPECT_EQ(S, TElemSymbSet{TElemSymb::TextAreaEndSy});
}

} // namespace
