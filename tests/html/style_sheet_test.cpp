// Property sets, the style list with its default sheet, and the font cache.
#include "html/style/html_fonts.h"
#include "html/style/style_list.h"
#include "html/style/style_properties.h"
#include "platform/vesk_error.h"

#include "style_list_fixture.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(StyleProperties, CreationCopiesAndIds)
{
    TProperties A, B;
    // Compared relative to A, because the counter runs on across sets made by earlier tests and
    // has no fixed starting value here.
    EXPECT_EQ(B.ID, A.ID + 1);
    // Properties in this range mark a missing value with UnsetValue, but Color does so with an
    // invalid QVariant and ZIndex starts at 0. Code that asks whether a property is set has to
    // know which form applies.
    for (int I = MarginTop; I <= BorderSpacingVert; ++I)
        EXPECT_EQ(A.Props[I], QVariant(UnsetValue)) << I;
    EXPECT_EQ(A.Props[ZIndex], QVariant(0));
    EXPECT_FALSE(A.Props[Color].isValid());
    EXPECT_EQ(A.FontBG, clNone);
    A.Props[Color] = 5;
    A.Important[Color] = true;
    A.PropTag = "p";
    // CreateCopy keeps the values, tag and ID but drops the importance flags, while Clone keeps
    // the flags too.
    auto C = TProperties::CreateCopy(A);
    EXPECT_EQ(C->ID, A.ID);
    EXPECT_EQ(C->Props[Color], QVariant(5));
    EXPECT_EQ(C->PropTag, "p");
    EXPECT_FALSE(C->Important[Color]);
    EXPECT_TRUE(A.Clone()->Important[Color]);
    TProperties D;
    EXPECT_EQ(D.ID, B.ID + 1); // copies do not advance the counter
}

TEST(StyleProperties, AssignDefaultsAndDeclarations)
{
    TProperties P;
    // Assign only fills a property that has no value yet, so the first assignment wins and blue is
    // ignored.
    P.Assign(QStringLiteral("red"), Color);
    P.Assign(QStringLiteral("blue"), Color);
    EXPECT_EQ(P.Props[Color].toString(), "red");

    P.SetPropertyDefault(MarginTop, 7);
    EXPECT_EQ(P.Props[MarginTop], QVariant(7));
    // Zero, the text auto and AutoValue all count as values already given. Of the four properties
    // in the set, only FontStyle is still unset and takes the default 9.
    P.Props[MarginLeft] = 0;
    P.Props[MarginRight] = QStringLiteral("auto");
    P.Props[MarginBottom] = AutoValue;
    ThtPropIndexSet Set;
    Set.set(MarginLeft).set(MarginRight).set(MarginBottom).set(FontStyle);
    P.SetPropertyDefaults(Set, 9);
    EXPECT_EQ(P.Props[MarginLeft], QVariant(0));
    EXPECT_EQ(P.Props[MarginRight].toString(), "auto");
    EXPECT_EQ(P.Props[MarginBottom], QVariant(AutoValue));
    EXPECT_EQ(P.Props[FontStyle], QVariant(9));

    TProperties Q;
    // A shorthand such as margin is not expanded at this level, and an unknown name is ignored.
    // Neither touches the set, so shorthands must be split before they get here.
    Q.AddPropertyByName("margin", "1px", false);
    Q.AddPropertyByName("nonsense", "1px", false);
    EXPECT_EQ(Q.Props[MarginTop], QVariant(UnsetValue));
    Q.AddPropertyByName("thv-border-spacing-horz", "3px", false);
    EXPECT_EQ(Q.Props[BorderSpacingHorz].toString(), "3px");

    struct Case { ThtPropertyIndex I; const char* V; QVariant Before; QVariant After; };
    // A value that is not accepted has one of two outcomes, depending on the property. It falls
    // back to a fixed value, as Color goes to 0 and capitalize to 0, or it leaves the earlier
    // value, as border colours, visibility and white-space do. Accepted keywords may be stored in
    // another spelling, such as currentColor, or as a number.
    const Case Cases[] = {
        {Color, "nocolour", QVariant(), QVariant(0)},
        {BackgroundColor, "nocolour", QVariant(), QVariant(clNone)},
        {BorderTopColor, "currentcolor", QVariant(), QVariant(QStringLiteral("currentColor"))},
        {BorderTopColor, "nocolour", QVariant(3), QVariant(3)},
        {TextTransform, "capitalize", QVariant(1), QVariant(0)},
        {TextTransform, "uppercase", QVariant(), QVariant(1)},
        {WordWrap, "anywhere", QVariant(), QVariant(QStringLiteral("normal"))},
        {WordWrap, "break-word", QVariant(), QVariant(QStringLiteral("break-word"))},
        {Visibility, "collapse", QVariant(2), QVariant(2)},
        {Visibility, "hidden", QVariant(2), QVariant(1)},
        {FontVariant, "all-caps", QVariant(QStringLiteral("normal")), QVariant(QStringLiteral("normal"))},
        {piWhiteSpace, "pre-wrap", QVariant(), QVariant(QStringLiteral("pre-wrap"))},
        {piWhiteSpace, "break-spaces", QVariant(QStringLiteral("pre")), QVariant(QStringLiteral("pre"))},
    };
    for (const Case& C : Cases) {
        TProperties R;
        // The earlier value is planted first, since only then can a rejected declaration that
        // keeps it be told from one that resets it.
        R.Props[C.I] = C.Before;
        R.AddPropertyByIndex(C.I, C.V, true);
        EXPECT_EQ(R.Props[C.I], C.After) << C.V;
        EXPECT_TRUE(R.Important[C.I]) << C.V; // also when the value was rejected
    }
}

TEST(StyleProperties, CodePages)
{
    TProperties P;
    // Setting the code page also derives the character set: 65001 gives 1 and 1251 gives 204. The
    // code page itself stays readable afterwards.
    P.SetCodePage(65001);
    EXPECT_EQ(P.CharSet(), 1);
    EXPECT_EQ(P.CodePage(), 65001);
    P.SetCodePage(1251);
    EXPECT_EQ(P.CharSet(), 204);
    // Compares two mapped results with each other rather than with a number, so the test does not
    // depend on which character set they map to.
    EXPECT_EQ(RealCharSetOf(31), RealCharSetOf(238));
}

TEST(StyleList, SequenceNumbersAndRules)
{
    TTestStyleList L;
    // Numbers start at 10 and are padded to five digits, so that text order equals numeric order
    // up to 99999. Beyond that the text grows by a digit instead of being cut, and Clear starts
    // the count again.
    EXPECT_EQ(L.GetSeqNo(), "00010");
    EXPECT_EQ(L.GetSeqNo(), "00011");
    L.Clear();
    EXPECT_EQ(L.GetSeqNo(), "00010");
    L.SeqNo = 100000;
    EXPECT_EQ(L.GetSeqNo(), "100000");

    // A declaration that sets no single property must not leave an empty rule behind, so the count
    // stays 0 for both the shorthand and the unknown name.
    L.AddModifyProp("p", "margin", "1px", false);
    L.AddModifyProp("p", "bogus", "1px", false);
    EXPECT_EQ(L.Count(), 0);
    L.AddModifyProp("p", "margin-top", "1px", false);
    // The second declaration for a key changes the existing rule, so the count stays 1 and the
    // later value replaces the earlier one, unlike with Assign.
    L.AddModifyProp("p", "margin-top", "2px", false);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_EQ(L.Find("p")->Props[MarginTop].toString(), "2px");
    EXPECT_EQ(L.Find("p")->PropTag, "p");
    // Keys are filed as written: the style-sheet reader lower-cases all but
    // the class names of standards mode, which match case-sensitively.
    L.AddModifyProp(".A", "margin-top", "3px", false);
    L.AddModifyProp(".a", "margin-top", "4px", false);
    EXPECT_EQ(L.Count(), 3);
    EXPECT_EQ(L.Find(".A")->Props[MarginTop].toString(), "3px");
    EXPECT_EQ(L.Find(".a")->Props[MarginTop].toString(), "4px");
    EXPECT_EQ(L.Find("P"), nullptr);
    EXPECT_FALSE(L.LinksActive);
    // A rule for a:hover makes the list call SetLinksActive, which the fixture turns into a flag.
    L.AddModifyProp("a:hover", "color", "red", false);
    EXPECT_TRUE(L.LinksActive);

    TStyleList Plain;
    // The same rule throws on a plain TStyleList, so a list that may receive hover rules has to
    // override SetLinksActive.
    EXPECT_THROW(Plain.AddModifyProp("a:hover", "color", "red", false), EVeskError);
}

// A viewer meets pages of several code pages in both modes: the sheet made
// for each setting is made once and kept, not made again after others.
TEST(StyleList, DefaultSheetsOfFiveCodePagesInBothModesAreKept)
{
    std::vector<const TProperties*> First, Again;
    // Both rounds run on one fresh thread. The join ends it before the vectors are read, so
    // filling them by reference needs no lock.
    std::thread([&] {
        for (std::vector<const TProperties*>* Round : {&First, &Again})
            for (bool Quirks : {false, true})
                for (int32_t CodePage : {1252, 65001, 1200, 932, 28591}) {
                    // Each list dies at the end of its pass, so the rule it reports has to belong
                    // to a sheet that outlives it. A setting comes back only after the nine others
                    // have been used.
                    TTestStyleList L(Quirks);
                    L.Initialize("Serif", "Mono", 12, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, true, CodePage, 1, 5,
                                 10);
                    Round->push_back(L.DefProp());
                }
    }).join();
    // Two modes times five code pages make ten lists in a round.
    ASSERT_EQ(First.size(), 10u);
    EXPECT_EQ(Again, First);
}

TEST(StyleList, DefaultSheet)
{
    for (bool Quirks : {false, true}) {
        TTestStyleList L(Quirks);
        // The last two numbers become the default rule's top margin, 5, and left margin, 10. The
        // four colours are text, link, visited and hover, in that order.
        L.Initialize("Serif", "Monospace", 12, RGBColor(1, 2, 3), RGBColor(0, 0, 255), RGBColor(128, 0, 128),
                     RGBColor(255, 0, 0), true, 1252, 0, 5, 10);
        const TProperties* D = L.DefProp();
        ASSERT_NE(D, nullptr);
        EXPECT_EQ(D->PropTag, "default");
        EXPECT_EQ(D->Props[FontSize], QVariant(12));
        EXPECT_EQ(D->Props[MarginTop], QVariant(5));
        EXPECT_EQ(D->Props[MarginLeft], QVariant(10));
        EXPECT_EQ(D->DefFontname, "Serif");
        EXPECT_EQ(L.Find("::link")->Props[TextDecoration].toString(), "underline");
        EXPECT_EQ(L.Find("p")->Props[MarginTop], QVariant(ParagraphSpaceValue));
        // The plain p rule has ParagraphSpaceValue as its top margin; the rule filed under this
        // longer key replaces it with 0.
        EXPECT_EQ(L.Find("p 11pre")->Props[MarginTop], QVariant(0));
        EXPECT_EQ(L.Find("ul")->Props[PaddingLeft], QVariant(40));
        EXPECT_EQ(L.Find("tt")->Props[FontFamily].toString(), "Monospace");
        EXPECT_EQ(L.Find("textarea")->Props[FontFamily].toString(), "Monospace");
        EXPECT_EQ(L.Find("select")->Props[FontFamily].toString(), "Arial Unicode MS, Arial");
        // Sizes in em stay text in the sheet and are resolved later, whereas the size for pre is
        // already a number worked out from the point size: 12 gives 10.
        EXPECT_EQ(L.Find("h3")->Props[MarginTop].toString(), "0.83em");
        EXPECT_EQ(L.Find("h6")->Props[FontSize].toString(), "0.75em");
        EXPECT_EQ(L.Find("mark")->Props[BackgroundColor], QVariant(RGBColor(255, 255, 0)));
        EXPECT_EQ(L.Find("acronym")->Props[BorderBottomStyle].toString(), "dotted");
        EXPECT_DOUBLE_EQ(L.Find("pre")->Props[FontSize].toDouble(), 10.0);
        EXPECT_EQ(L.Find("th")->Props[FontWeight].toString(), "bold");
        ASSERT_NE(L.Find("table"), nullptr);
        // The two modes differ in the table rules. Quirks mode has a td rule, with its own colour
        // and a numeric size, while standards mode has none and sets the table's alignment to
        // none.
        if (Quirks) {
            ASSERT_NE(L.Find("td"), nullptr);
            EXPECT_EQ(L.Find("td")->Props[FontSize].typeId(), QMetaType::Double);
            EXPECT_EQ(L.Find("th")->Props[Color], QVariant(RGBColor(1, 2, 3)));
            // In quirks mode a colour set on body after initialization is also written into the
            // table, td and th rules. In standards mode the table rule's colour stays invalid.
            L.AddModifyProp("body", "color", "#00ff00", false);
            for (const char* K : {"table", "td", "th"})
                EXPECT_EQ(L.Find(K)->Props[Color], QVariant(RGBColor(0, 255, 0))) << K;
        } else {
            EXPECT_EQ(L.Find("td"), nullptr);
            EXPECT_EQ(L.Find("table")->Props[TextAlign].toString(), "none");
            L.AddModifyProp("body", "color", "#00ff00", false);
            EXPECT_EQ(L.Find("table")->Props[Color], QVariant());
        }
    }
}

// Lists with the same settings start from the same default rules; a change
// made to one list's rule must stay in that list.
TEST(StyleList, DefaultRulesChangeOnlyInTheirList)
{
    auto Init = [](TStyleList& L, int32_t PointSize) {
        L.Initialize("Serif", "Monospace", PointSize, RGBColor(1, 2, 3), RGBColor(0, 0, 255),
                     RGBColor(128, 0, 128), RGBColor(255, 0, 0), true, 1252, 0, 5, 10);
    };
    // B is set up before A changes anything, so it shows whether a change reaches a list that
    // already exists.
    TTestStyleList A(true), B(true);
    Init(A, 12);
    Init(B, 12);
    // The first call finds the rule for p and leaves it in Rule, and the second goes on with it.
    // The pointer must end up at the list's own rule, as the check against Find shows, not at the
    // shared default.
    TProperties* Rule = nullptr;
    A.AddModifyProp("p", Rule, MarginTop, "3px", false);
    A.AddModifyProp("p", Rule, MarginBottom, "4px", false);
    // Changing the default rule replaces it in this list, so DefProp must follow to the new one. A
    // pointer taken from DefProp earlier would still show the old rule.
    A.AddModifyProp("default", "letter-spacing", "2px", false);
    A.AddModifyProp(":link", "color", "#00ff00", false);
    A.AddModifyProp("a", "text-decoration", "overline", false);
    A.AddModifyProp("body", "color", "#0000ff", false);
    A.ModifyLinkColor("visited", RGBColor(9, 9, 9));

    EXPECT_EQ(A.Find("p"), Rule);
    EXPECT_EQ(A.Find("p")->Props[MarginTop].toString(), "3px");
    EXPECT_EQ(A.Find("p")->Props[MarginBottom].toString(), "4px");
    EXPECT_EQ(A.DefProp(), A.Find("default"));
    EXPECT_EQ(A.DefProp()->Props[LetterSpacing].toString(), "2px");
    // A colour given for :link reaches the hover rule too, and a decoration given for a reaches
    // the link rule.
    EXPECT_EQ(A.Find("::hover")->Props[Color], QVariant(RGBColor(0, 255, 0)));
    EXPECT_EQ(A.Find("::visited")->Props[Color], QVariant(RGBColor(9, 9, 9)));
    EXPECT_EQ(A.Find("::link")->Props[TextDecoration].toString(), "overline");
    EXPECT_EQ(A.Find("td")->Props[Color], QVariant(RGBColor(0, 0, 255)));

    // C is set up after A's changes, so it would reveal a change that had leaked into the defaults
    // from which later lists start.
    TTestStyleList C(true);
    Init(C, 12);
    for (TStyleList* L : {static_cast<TStyleList*>(&B), static_cast<TStyleList*>(&C)}) {
        EXPECT_EQ(L->Find("p")->Props[MarginTop], QVariant(ParagraphSpaceValue));
        EXPECT_EQ(L->Find("p")->Props[MarginBottom], QVariant(ParagraphSpaceValue));
        EXPECT_EQ(L->DefProp(), L->Find("default"));
        EXPECT_EQ(L->DefProp()->Props[LetterSpacing], QVariant(0));
        // Link colours from Initialize carry the PaletteRelative bit, while those set afterwards
        // on list A are stored without it. Comparing such colours has to allow for that.
        EXPECT_EQ(L->Find("::hover")->Props[Color], QVariant(RGBColor(255, 0, 0) | PaletteRelative));
        EXPECT_EQ(L->Find("::visited")->Props[Color], QVariant(RGBColor(128, 0, 128) | PaletteRelative));
        EXPECT_EQ(L->Find("::link")->Props[TextDecoration].toString(), "underline");
        EXPECT_EQ(L->Find("td")->Props[Color], QVariant(RGBColor(1, 2, 3)));
    }
    // Other settings give their own rules.
    TTestStyleList D(true);
    Init(D, 24);
    // The size follows the point size, 10 for 12 and 20 for 24, and making the second sheet must
    // not disturb the rules C already uses.
    EXPECT_DOUBLE_EQ(D.Find("pre")->Props[FontSize].toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(C.Find("pre")->Props[FontSize].toDouble(), 10.0);
}

// Lists of one default sheet share what its tags find; a list that changes a
// rule, and a list matched on another thread, find through tables of their own.
TEST(StyleList, SheetCandidatesFollowEachListsRules)
{
    auto Init = [](TStyleList& L) {
        L.Initialize("Serif", "Monospace", 12, RGBColor(1, 2, 3), RGBColor(0, 0, 255), RGBColor(128, 0, 128),
                     RGBColor(255, 0, 0), true, 1252, 0, 5, 10);
    };
    auto RulesOf = [](const TStyleList& L, const char* Key) {
        // Candidates may return nothing for a key, so the helper turns that into an empty vector
        // and the comparisons below need no null check.
        const auto C = L.Candidates(QString::fromLatin1(Key));
        return C ? C->Rules : std::vector<const TProperties*>{};
    };
    TTestStyleList A(false), B(false);
    Init(A);
    Init(B);
    const TProperties* SheetP = A.Find("p");
    ASSERT_NE(SheetP, nullptr);
    EXPECT_EQ(RulesOf(A, "p"), std::vector<const TProperties*>{SheetP});
    EXPECT_EQ(A.Candidates(QStringLiteral("ul")), B.Candidates(QStringLiteral("ul")));

    TProperties* Own = nullptr;
    A.AddModifyProp("p", Own, MarginTop, "3px", false);
    // The first change to a sheet rule gives the list its own copy. A's candidates must then name
    // that copy alone, without the sheet's rule beside it, while B still finds the original.
    ASSERT_NE(Own, SheetP);
    EXPECT_EQ(RulesOf(A, "p"), std::vector<const TProperties*>{Own});
    EXPECT_EQ(RulesOf(B, "p"), std::vector<const TProperties*>{SheetP});
    // Here the key is new instead of changed. A has to find it although it has already answered
    // for other tags, and B must not see it at all.
    A.AddModifyProp("blink", "color", "red", false);
    EXPECT_EQ(RulesOf(A, "blink"), std::vector<const TProperties*>{A.Find("blink")});
    EXPECT_TRUE(RulesOf(B, "blink").empty());

    TTestStyleList C(false);
    Init(C);
    std::vector<const TProperties*> Elsewhere;
    // C is first matched on another thread and then on this one. Both have to find the sheet's
    // rule, so neither answer may depend on which thread asked first.
    std::thread([&] { Elsewhere = RulesOf(C, "p"); }).join();
    EXPECT_EQ(Elsewhere, std::vector<const TProperties*>{SheetP});
    EXPECT_EQ(RulesOf(C, "p"), std::vector<const TProperties*>{SheetP});
}

// Reports made-up but fixed measurements, so the font tests give the same numbers on every
// machine, and counts how often it is asked.
class TFakeMetrics : public ThtFontMetricsProvider
{
public:
    bool GetTextMetrics(const QString& Name, int32_t Height, ThtFontStyles, uint8_t CharSet, ThtTextMetrics& M) override
    {
        ++Measured;
        // A negative height asks for an em size, and 4 of leading goes on top: -16 gives a
        // tmHeight of 20, from which taking the leading away gives 16 again.
        M.tmHeight = -Height + 4;
        M.tmInternalLeading = 4;
        M.tmDescent = 3;
        M.tmAveCharWidth = 7;
        M.tmMaxCharWidth = 20;
        // The Symbol font reports its own character set whatever was requested, which lets a test
        // see whether the reported one is taken over.
        M.tmCharSet = Name == QLatin1String("Symbol") ? cSymbolCharSet : CharSet;
        return true;
    }
    bool IsFontInstalled(const QString& F) override
    {
        // Arial matches in any case, but My Font only exactly as written.
        return F.compare("Arial", Qt::CaseInsensitive) == 0 || F == QLatin1String("My Font");
    }
    uint8_t RealCharSet(uint8_t CS) override { return CS; }
    int Measured = 0;
};

// Puts the fake provider in place for each test and restores the former one afterwards, emptying
// the font cache at both ends.
class StyleFonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Fake = std::make_shared<TFakeMetrics>();
        Old = SetFontMetricsProvider(Fake);
        // The cache is shared by the whole process. Fonts measured earlier would be served without
        // asking the fake, and the count of measurements would come out too low.
        GetFontCache().Clear();
    }
    void TearDown() override
    {
        GetFontCache().Clear();
        SetFontMetricsProvider(Old);
    }
    std::shared_ptr<TFakeMetrics> Fake;
    std::shared_ptr<ThtFontMetricsProvider> Old;
};

TEST_F(StyleFonts, CacheMeasuresEachFontOnce)
{
    ThtFontInfo I;
    I.iName = "Arial";
    I.iSize = 12;
    I.iStyle = fsBold;
    auto A = GetFontCache().GetFontLike(I, 96);
    I.iStyle = 0;
    auto B = GetFontCache().GetFontLike(I, 96);
    // Colour and the case of the name play no part in measuring, so this third request reuses the
    // second font's metrics and the count stays at 2.
    I.iColor = RGBColor(255, 0, 0);
    I.iName = "ARIAL";
    auto C = GetFontCache().GetFontLike(I, 96);
    EXPECT_EQ(Fake->Measured, 2);
    // 12 points at 96 pixels per inch are 12 * 96 / 72 = 16 pixels, stored as a negative height.
    EXPECT_EQ(B->Height, -16);
    EXPECT_EQ(B->EmSize, 16);
    EXPECT_EQ(B->ExSize, 8);
    EXPECT_EQ(B->tmHeight, 20);
    EXPECT_EQ(C->Color, RGBColor(255, 0, 0));
    // The red of the later request must not show in the font handed out before it, although both
    // rest on one measurement.
    EXPECT_EQ(B->Color, 0);
    GetFontCache().Clear();
    EXPECT_EQ(GetFontCache().Count(), 0);
    EXPECT_EQ(C->EmSize, 16); // copies outlive the cache

    ThtFontInfo Z;
    Z.iName = "Arial";
    auto ZF = GetFontCache().GetFontLike(Z, 96);
    EXPECT_EQ(ZF->Height, 0);
    EXPECT_EQ(ZF->EmSize, 0);
    // Without a size the height is 0. The fake would answer 4 for that, so a 0 here shows that its
    // metrics are not used.
    EXPECT_EQ(ZF->tmHeight, 0);
}

TEST_F(StyleFonts, LetterSpacingAndSymbolFonts)
{
    ThtFontInfo I;
    I.iName = "Arial";
    I.iSize = 15; // 20 px
    I.iCharExtra = 2;
    EXPECT_EQ(GetFontCache().GetFontLike(I, 96)->CharExtra, 2);
    // Spacing in em is taken of the font's pixel size: 15 points are 20 pixels, and a tenth of
    // that is 2.
    I.iCharExtra = QStringLiteral("0.1em");
    EXPECT_EQ(GetFontCache().GetFontLike(I, 96)->CharExtra, 2);
    // GetFontLike writes the resolved pixels back into the caller's info. Reusing that info with
    // another size would therefore keep 2 pixels and not scale again.
    EXPECT_EQ(I.iCharExtra, QVariant(2));
    I.iCharExtra = QStringLiteral("normal");
    EXPECT_EQ(GetFontCache().GetFontLike(I, 96)->CharExtra, 0);

    ThtFontInfo S;
    S.iName = "Symbol";
    S.iSize = 10;
    S.iCharSet = cDefaultCharSet;
    EXPECT_EQ(GetFontCache().GetFontLike(S, 96)->CharSet, cSymbolCharSet);
}

TEST_F(StyleFonts, FirstInstalledFont)
{
    EXPECT_EQ(FirstInstalledFont("Nope, sans-serif"), "Arial");
    EXPECT_EQ(FirstInstalledFont("'My Font', serif"), "My Font");
    EXPECT_EQ(FirstInstalledFont("Nope, Other"), "");
    // An empty entry ends the search, so Arial is not reached although it is installed. The quoted
    // empty name further down does the same.
    EXPECT_EQ(FirstInstalledFont("Nope, , Arial"), "");
    EXPECT_EQ(FirstInstalledFont(""), "");
    // Generic names in any case and spacing; a quoted one is a family name.
    EXPECT_EQ(FirstInstalledFont(" Nope ,\tSANS-Serif "), "Arial");
    EXPECT_EQ(FirstInstalledFont("\"sans-serif\", \"My Font\""), "My Font");
    EXPECT_EQ(FirstInstalledFont("'', Arial"), "");

    // Lists asked in turns, more of them than are kept, each keep their answer.
    for (int Round = 0; Round < 3; ++Round)
        for (int I = 0; I < 11; ++I)
            EXPECT_EQ(FirstInstalledFont(QStringLiteral("N%1, %2").arg(I).arg(I % 2 ? "sans-serif" : "'My Font'")),
                      I % 2 ? "Arial" : "My Font")
                << Round << " " << I;

    // The same lists asked again after another provider came answer anew.
    EXPECT_EQ(FirstInstalledFont("'My Font', serif"), "My Font");
    // The order of the list decides, so My Font wins over Arial. The repeated question below may
    // be answered from what was kept.
    EXPECT_EQ(FirstInstalledFont("My Font, Arial"), "My Font");
    EXPECT_EQ(FirstInstalledFont("My Font, Arial"), "My Font");
    // Accepts Arial alone, so the two lists just answered with My Font must now give something
    // else.
    struct TArialOnly : TFakeMetrics
    {
        bool IsFontInstalled(const QString& F) override { return F == QLatin1String("Arial"); }
    };
    const auto Before = SetFontMetricsProvider(std::make_shared<TArialOnly>());
    EXPECT_EQ(FirstInstalledFont("My Font, Arial"), "Arial");
    EXPECT_EQ(FirstInstalledFont("'My Font', serif"), "");
    SetFontMetricsProvider(Before);
    // Going back to the first provider must also drop the answers given under the second, or Arial
    // would still be returned.
    EXPECT_EQ(FirstInstalledFont("My Font, Arial"), "My Font");
}

TEST(StyleFontsQt, PageFontsResolveToInstalledFaces)
{
    // Asks the Qt provider directly without installing it, so the shared provider and font cache
    // stay as they are. The families named here have to resolve on the machine that runs the test.
    auto Qt = MakeQtFontMetricsProvider();
    EXPECT_TRUE(Qt->IsFontInstalled("Arial"));
    EXPECT_TRUE(Qt->IsFontInstalled("times new roman"));
    EXPECT_TRUE(Qt->IsFontInstalled("Courier New"));
    EXPECT_FALSE(Qt->IsFontInstalled("No Such Family 123"));
    ThtTextMetrics M;
    ASSERT_TRUE(Qt->GetTextMetrics("Arial", -16, 0, cDefaultCharSet, M));
    EXPECT_GE(M.tmHeight, 16);
    // The requested 16 is the height without internal leading, the same relation the fake keeps,
    // and the em size depends on it.
    EXPECT_EQ(M.tmHeight - M.tmInternalLeading, 16);
    EXPECT_GT(M.tmAveCharWidth, 0);
}

} // namespace

// Whether a rule may name a class is kept per class, and asked again once
// the rules change or the match caches are forgotten.
TEST(StyleSheet, ClassMayMatchFollowsTheRules)
{
    TTestStyleList L;
    // Asking before any rule exists gets a no, which may be kept. Adding the rule has to discard
    // it, or the next question would still be answered no.
    EXPECT_FALSE(L.ClassMayMatch("note"));
    L.AddModifyProp(".note", "color", "red", false);
    EXPECT_TRUE(L.ClassMayMatch("note"));
    // The answer tells only that a rule may match: NOTE passes for a rule written as .note, so a
    // real match still has to be checked.
    EXPECT_TRUE(L.ClassMayMatch("NOTE"));
    EXPECT_FALSE(L.ClassMayMatch("nope"));
    EXPECT_TRUE(L.ClassMayMatch("note"));
    // Forgetting the caches drops the kept answers but not the rules, so both questions must come
    // out as before.
    L.ForgetMatchCaches();
    EXPECT_TRUE(L.ClassMayMatch("note"));
    EXPECT_FALSE(L.ClassMayMatch("nope"));
}
