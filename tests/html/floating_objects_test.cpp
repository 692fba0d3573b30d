// Objects in the text flow: sizes from attributes and styles, fitting to the
// room and the natural size, the object list's lookups and hit tests, and the
// text section that holds them.
#include "html/foundation/html_symbols.h"
#include "html/layout/floating_objects.h"
#include "html/layout/html_document.h"
#include "html/layout/image_maps.h"
#include "html/layout/image_objects.h"
#include "html/layout/text_section.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

using TAttrSpec = std::pair<TAttrSymb, const char*>;

// Attributes as the tokenizer delivers them: the text and its leading number.
std::unique_ptr<TAttributeList> Attrs(std::initializer_list<TAttrSpec> Specs)
{
    auto L = std::make_unique<TAttributeList>();
    for (const auto& [Sym, Text] : Specs) {
        const QString S = QString::fromUtf8(Text);
        int N = 0;
        // Counting stops at the first character that is no digit, with a minus accepted at the
        // front alone. "50%" gives 50 and "-10" gives -10, while "#nav" gives an empty prefix and
        // so 0. The percent sign survives only in the full text passed along.
        while (N < S.size() && (S[N].isDigit() || (N == 0 && S[N] == u'-')))
            ++N;
        L->Add(Sym, S.left(N).toDouble(), QString(), S);
    }
    return L;
}

std::unique_ptr<TProperties> Css(std::initializer_list<std::pair<const char*, const char*>> Decls)
{
    auto P = std::make_unique<TProperties>(false, 96);
    for (const auto& [Name, Value] : Decls)
        P->AddPropertyByName(QString::fromLatin1(Name), QString::fromLatin1(Value), false);
    return P;
}

// GoogleTest builds a new fixture for each test, so a quirks mode or a map set on D in one test
// does not reach the next.
struct FloatingObjects : ::testing::Test
{
    ThtDocument D{nullptr, nullptr};

    // Attributes are read by the constructor and the style is applied after it, so style values
    // win. The attribute list exists only during this call. A null Prop leaves the object with its
    // attributes alone.
    std::unique_ptr<TSizeableObj> Make(std::initializer_list<TAttrSpec> Specs, const TProperties* Prop = nullptr,
                                       int32_t Pos = 0)
    {
        auto L = Attrs(Specs);
        auto O = std::make_unique<TSizeableObj>(&D, Pos, L.get(), Prop);
        if (Prop)
            O->ProcessProperties(Prop);
        return O;
    }
};

TEST_F(FloatingObjects, AttributesGiveSizesSpacesAndAlignment)
{
    // The space is capped at 40, and a negative value loses its sign: 100 becomes 40 and -10
    // becomes 10.
    auto Spaced = Make({{TAttrSymb::HSpaceSy, "100"}, {TAttrSymb::VSpaceSy, "-10"}});
    EXPECT_EQ(Spaced->HSpaceL, 40);
    EXPECT_EQ(Spaced->HSpaceR, 40);
    EXPECT_EQ(Spaced->VSpaceT, 10);
    EXPECT_EQ(Spaced->VSpaceB, 10);
    // The smallest 32-bit integer has no positive counterpart in that type, so dropping its sign
    // must not overflow on the way to the cap of 40.
    auto Huge = Make({{TAttrSymb::HSpaceSy, "-2147483648"}, {TAttrSymb::WidthSy, "2147483647"}});
    EXPECT_EQ(Huge->HSpaceL, 40);
    Huge->FitClientSize(300, 200, 10, 10, true);
    EXPECT_EQ(Huge->ClientWidth(), cMaxObjectSize) << "sizes stay where positions can still add up";
    EXPECT_EQ(Huge->ClientHeight(), cMaxObjectSize);
    Huge->SetClientWidth(INT32_MAX);
    // The spaces of 40 on either side would push the sum past the integer limit and make it wrap
    // to a negative number.
    EXPECT_EQ(Huge->TotalWidth(), INT32_MAX) << "sizes at the integer limit saturate";

    struct Case
    {
        const char* Width;
        int32_t Spec;
        bool Percent;
    };
    // A SpecWidth of -1 means that no width is given. A percentage over 100 and a negative number
    // are dropped to that state, while 0% is kept as a real value.
    for (const Case& C : {Case{"120%", -1, false}, Case{"120", 120, false}, Case{"50%", 50, true},
                          Case{"0%", 0, true}, Case{"-5", -1, false}}) {
        auto O = Make({{TAttrSymb::WidthSy, C.Width}});
        EXPECT_EQ(O->SpecWidth, C.Spec) << C.Width;
        EXPECT_EQ(O->PercentWidth, C.Percent) << C.Width;
    }

    struct AlignCase
    {
        const char* Align;
        ThtAlignmentStyle VertAlign;
        ThtAlignmentStyle Floating;
    };
    // Blanks around the word and its letter case do not matter. Left and right make the object
    // float and clear the vertical alignment, while "center" is not among the known words and
    // leaves the default aBottom.
    for (const AlignCase& C : {AlignCase{" top ", ThtAlignmentStyle::aTop, ThtAlignmentStyle::aNone},
                               AlignCase{"absmiddle", ThtAlignmentStyle::aMiddle, ThtAlignmentStyle::aNone},
                               AlignCase{"Left", ThtAlignmentStyle::aNone, ThtAlignmentStyle::aLeft},
                               AlignCase{"right", ThtAlignmentStyle::aNone, ThtAlignmentStyle::aRight},
                               AlignCase{"center", ThtAlignmentStyle::aBottom, ThtAlignmentStyle::aNone}}) {
        auto O = Make({{TAttrSymb::AlignSy, C.Align}});
        EXPECT_EQ(O->VertAlign, C.VertAlign) << C.Align;
        EXPECT_EQ(O->Floating(), C.Floating) << C.Align;
        EXPECT_EQ(O->HSpaceL + O->HSpaceR, 0) << "standards mode adds no space";
    }

    // The mode has to be set before the objects are made, because their spacing is settled during
    // Make. The 3 pixels go on the side facing the text: right of a left float and left of a right
    // one.
    D.SetUseQuirksMode(true);
    auto Left = Make({{TAttrSymb::AlignSy, "left"}});
    EXPECT_EQ(Left->HSpaceR, 3);
    EXPECT_EQ(Left->HSpaceL, 0);
    auto Right = Make({{TAttrSymb::AlignSy, "right"}});
    EXPECT_EQ(Right->HSpaceL, 3);
    // A given 0 must be told apart from a missing attribute, or the default of 3 would replace it.
    auto Given = Make({{TAttrSymb::AlignSy, "left"}, {TAttrSymb::HSpaceSy, "0"}});
    EXPECT_EQ(Given->HSpaceR, 0) << "an hspace attribute wins over the quirks default";
}

TEST_F(FloatingObjects, StylesOverrideAttributes)
{
    // A style of none on the left side alone is enough to remove the border.
    auto Bordered = Css({{"border-left-style", "none"}, {"width", "50%"}, {"margin-left", "7px"}, {"float", "right"}});
    auto O = Make({{TAttrSymb::WidthSy, "80"}, {TAttrSymb::HSpaceSy, "5"}}, Bordered.get());
    O->BorderWidth = 2;
    // Make has already applied the style once. It is applied again because BorderWidth was set
    // afterwards, standing in for a border attribute that the style must clear.
    O->ProcessProperties(Bordered.get());
    EXPECT_TRUE(O->NoBorder);
    EXPECT_EQ(O->BorderWidth, 0) << "a CSS border of style none removes the attribute's border";
    EXPECT_TRUE(O->PercentWidth);
    EXPECT_EQ(O->SpecWidth, 50);
    // The left space comes from margin-left, while the right one has no style and keeps the 5 of
    // the hspace attribute.
    EXPECT_EQ(O->HSpaceL, 7);
    EXPECT_EQ(O->HSpaceR, 5);
    EXPECT_EQ(O->Floating(), ThtAlignmentStyle::aRight);
    EXPECT_EQ(O->VertAlign, ThtAlignmentStyle::aNone);

    auto Aligned = Css({{"float", "left"}, {"vertical-align", "top"}, {"height", "30px"}});
    auto A = Make({{TAttrSymb::HeightSy, "10%"}}, Aligned.get());
    EXPECT_EQ(A->VertAlign, ThtAlignmentStyle::aTop) << "a given vertical-align survives the float";
    // The pixel height replaces the attribute's 10% and must also reset the percent flag,
    // otherwise 30 would be read as 30%.
    EXPECT_FALSE(A->PercentHeight);
    EXPECT_EQ(A->SpecHeight, 30);
    EXPECT_FALSE(A->NoBorder);
}

TEST_F(FloatingObjects, FitClientSizeFollowsTheSpecifiedAndNaturalSizes)
{
    struct Case
    {
        std::vector<TAttrSpec> Attributes;
        int32_t W, H;
        bool Known;
    };
    // Natural size 100 x 50, room 300 x 200, the picture is the real one.
    const std::vector<Case> Cases = {
        {{{TAttrSymb::WidthSy, "50%"}}, 150, 75, true},
        {{{TAttrSymb::WidthSy, "50%"}, {TAttrSymb::HeightSy, "40"}}, 150, 40, false},
        {{{TAttrSymb::WidthSy, "50%"}, {TAttrSymb::HeightSy, "10%"}}, 150, 20, false},
        {{{TAttrSymb::HeightSy, "25%"}}, 100, 50, false},
        {{{TAttrSymb::WidthSy, "30"}, {TAttrSymb::HeightSy, "40"}}, 30, 40, true},
        {{{TAttrSymb::HeightSy, "20"}}, 40, 20, true},
        {{{TAttrSymb::WidthSy, "20"}}, 20, 10, true},
        {{}, 100, 50, true},
    };
    // A single given size sets the other by the 2:1 natural aspect: 50% of 300 is 150 and gives a
    // height of 75, and a height of 20 gives a width of 40. Two given sizes are taken as they are,
    // even if they distort the picture.
    for (const Case& C : Cases) {
        auto L = std::make_unique<TAttributeList>();
        for (const auto& [Sym, Text] : C.Attributes)
            L->Add(Sym, QString::fromLatin1(Text).remove(u'%').toDouble(), QString(), QString::fromLatin1(Text));
        TSizeableObj O(&D, 0, L.get(), nullptr);
        O.FitClientSize(300, 200, 100, 50, true);
        EXPECT_EQ(O.ClientWidth(), C.W) << C.Attributes.size();
        EXPECT_EQ(O.ClientHeight(), C.H) << C.Attributes.size();
        // A percent size depends on the room, so the flag is compared only where neither size is a
        // percentage.
        if (!O.PercentWidth && !O.PercentHeight) {
            EXPECT_EQ(O.ClientSizeKnown, C.Known);
        }
    }
    TSizeableObj Placeholder(&D, 0, nullptr, nullptr);
    Placeholder.FitClientSize(300, 200, 16, 16, false);
    EXPECT_FALSE(Placeholder.ClientSizeKnown) << "a placeholder's size is fitted again once the picture is there";
    // A natural size of 0 x 0 has no aspect to compute with, and the fit must end at 0 without
    // dividing by it.
    Placeholder.FitClientSize(300, 200, 0, 0, true);
    EXPECT_EQ(Placeholder.ClientWidth(), 0);
}

TEST_F(FloatingObjects, CssMinAndMaxSizesClampAndPercentLimitsStayOpen)
{
    auto Max = Css({{"max-width", "80px"}});
    auto O = Make({}, Max.get());
    // The natural 100 x 50 exceeds the limit of 80, so the height shrinks in proportion to 80 * 50
    // / 100 = 40.
    O->FitClientSize(300, 200, 100, 50, true);
    EXPECT_EQ(O->ClientWidth(), 80);
    EXPECT_EQ(O->ClientHeight(), 40) << "the natural size shrinks keeping its aspect";
    EXPECT_TRUE(O->ClientSizeKnown);

    auto Percent = Css({{"max-width", "50%"}});
    auto P = Make({{TAttrSymb::WidthSy, "200"}, {TAttrSymb::HeightSy, "100"}}, Percent.get());
    P->FitClientSize(300, 200, 100, 50, true);
    EXPECT_EQ(P->ClientWidth(), 150);
    EXPECT_FALSE(P->ClientSizeKnown) << "a percent limit depends on the container";
    // The limit is 50% of 300 = 150 at first and 50% of 100 = 50 now. Had the first fit been
    // marked as final, the width would have stayed at 150.
    P->FitClientSize(100, 200, 100, 50, true);
    EXPECT_EQ(P->ClientWidth(), 50);

    auto Min = Css({{"min-height", "90px"}});
    auto M = Make({{TAttrSymb::HeightSy, "20"}}, Min.get());
    // The height attribute of 20 is raised to the minimum of 90, and the width follows the aspect
    // to 90 * 100 / 50 = 180.
    M->FitClientSize(300, 200, 100, 50, true);
    EXPECT_EQ(M->ClientHeight(), 90);
    EXPECT_EQ(M->ClientWidth(), 180);
}

TEST_F(FloatingObjects, AltTextLosesTrailingLineEndsAndCopiesKeepTheSize)
{
    auto O = Make({{TAttrSymb::WidthSy, "30"}, {TAttrSymb::HeightSy, "40"}});
    // Line ends at the end of the text are removed, in either form and in any number, but the one
    // between the words stays.
    O->SetAlt(0, QStringLiteral("two\r\nlines\r\n\n"));
    EXPECT_EQ(O->Alt(), QStringLiteral("two\r\nlines"));
    // With both sizes given, the natural size of 1 x 1 has no influence and the fit is final. That
    // leaves a known state for the copy to take over.
    O->FitClientSize(300, 200, 1, 1, true);
    O->Title = QStringLiteral("t");
    auto Copy = O->Clone(&D);
    auto* C = dynamic_cast<TSizeableObj*>(Copy.get());
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->ClientWidth(), 30);
    EXPECT_EQ(C->ClientHeight(), 40);
    EXPECT_TRUE(C->ClientSizeKnown);
    EXPECT_EQ(C->Alt(), O->Alt());
    EXPECT_EQ(C->Title, QStringLiteral("t"));
    EXPECT_EQ(C->TotalWidth(), 30);

    // This constructor takes no attributes, so the checks show the defaults: no border, no given
    // width and alignment at the bottom.
    TSizeableObj Background(&D);
    EXPECT_TRUE(Background.NoBorder);
    EXPECT_EQ(Background.SpecWidth, -1);
    EXPECT_EQ(Background.VertAlign, ThtAlignmentStyle::aBottom);
}

TEST_F(FloatingObjects, ListFindsObjectsByPositionAndMovesThemUp)
{
    TFloatingObjList List;
    for (int32_t Pos : {2, 5, 9})
        List.Add(Make({}, nullptr, Pos));
    TFloatingObj* Obj = nullptr;
    // The result is the distance to the next object at or after the position: from 3 to the object
    // at 5 is 2. With none left, it is 99999999 and the object is null.
    EXPECT_EQ(List.GetObjectAt(3, Obj), 2);
    EXPECT_EQ(Obj, List[1]);
    EXPECT_EQ(List.GetObjectAt(10, Obj), 99999999);
    EXPECT_EQ(Obj, nullptr);
    // FindObject needs the exact position, unlike GetObjectAt, which looks ahead.
    EXPECT_EQ(List.FindObject(5), List[1]);
    EXPECT_EQ(List.FindObject(6), nullptr);

    // Objects after the removed character move up by one, 5 to 4 and 9 to 8, while the one at 2
    // stays in front of it.
    List.Decrement(4);  // the character at 4 went away
    EXPECT_EQ(List[0]->StartCurs, 2);
    EXPECT_EQ(List[1]->StartCurs, 4);
    EXPECT_EQ(List[2]->StartCurs, 8);

    // Copying the list clones its objects, so the two lists share none and can move theirs
    // independently.
    TFloatingObjList Copy(&D, List);
    ASSERT_EQ(Copy.Count(), 3);
    EXPECT_NE(Copy[2], List[2]);
    EXPECT_EQ(Copy[2]->StartCurs, 8);
}

TEST_F(FloatingObjects, PointTestsFindImagesAndTheirMaps)
{
    auto MapAttrs = Attrs({{TAttrSymb::UseMapSy, "#nav"}, {TAttrSymb::IsMapSy, ""}});
    TFloatingObjList List;
    // Nothing is painted in this test, so size and drawn position are set by hand for the hit
    // tests to work on.
    auto Plain = Make({}, nullptr, 0);
    Plain->SetClientWidth(10);
    Plain->SetClientHeight(10);
    Plain->DrawXX = 0;
    Plain->DrawYY = 0;
    auto Img = std::make_unique<TImageObj>(&D, 3, MapAttrs.get(), nullptr);
    Img->SetClientWidth(20);
    Img->SetClientHeight(10);
    Img->DrawXX = 100;
    Img->DrawYY = 50;
    // The list takes ownership on Add, and the raw pointer is kept to recognise the image in the
    // results.
    TImageObj* ImgPtr = Img.get();
    List.Add(std::move(Plain));
    List.Add(std::move(Img));

    int32_t IX = 0, IY = 0, Posn = 0;
    // Both flags start out opposite to the values expected below, which shows that the call writes
    // them.
    bool AMap = false, UMap = true;
    TMapItem* Map = nullptr;
    TImageObj* Hit = nullptr;
    EXPECT_FALSE(List.PtInImage(5, 5, IX, IY, Posn, AMap, UMap, Map, Hit)) << "only images count";
    // The coordinates come back relative to the image: 105 - 100 = 5 and 52 - 50 = 2.
    ASSERT_TRUE(List.PtInImage(105, 52, IX, IY, Posn, AMap, UMap, Map, Hit));
    EXPECT_EQ(Hit, ImgPtr);
    EXPECT_EQ(IX, 5);
    EXPECT_EQ(IY, 2);
    EXPECT_EQ(Posn, 3);
    EXPECT_TRUE(AMap);
    EXPECT_FALSE(UMap) << "the document has no map of that name";
    // The image covers x = 100 to 119, so 120 is the first column beyond it.
    EXPECT_FALSE(List.PtInImage(120, 52, IX, IY, Posn, AMap, UMap, Map, Hit)) << "right edge is outside";

    auto Item = std::make_unique<TMapItem>();
    Item->MapName = QStringLiteral("NAV");
    TMapItem* ItemPtr = Item.get();
    // The map is added after the image was made and is still found, so the lookup happens at the
    // hit test. "#nav" matches "NAV" without the number sign and without regard to case.
    D.MapList.Add(std::move(Item));
    ASSERT_TRUE(List.PtInImage(100, 50, IX, IY, Posn, AMap, UMap, Map, Hit));
    EXPECT_TRUE(UMap);
    EXPECT_EQ(Map, ItemPtr);

    TFloatingObj* Obj = nullptr;
    // Unlike PtInImage, this test accepts plain objects too. The 10 x 10 object ends at 9, so 10
    // is already outside.
    ASSERT_TRUE(List.PtInObject(9, 9, Obj, IX, IY));
    EXPECT_EQ(Obj, List[0]);
    EXPECT_FALSE(List.PtInObject(10, 9, Obj, IX, IY));
}

TEST_F(FloatingObjects, SectionKeepsObjectsInStepWithItsBuffer)
{
    auto Props = std::make_unique<TProperties>(false, 96);
    TSection S(&D, nullptr, Props.get());
    // Positions run on through text and images: five characters fill 0 to 4, the image takes 5,
    // the next text starts at 6 and the second image takes 8.
    S.AddText(QStringLiteral("  a  "), 0);
    auto LeftAttrs = Attrs({{TAttrSymb::AlignSy, "left"}});
    TImageObj* Floated = S.AddImage(LeftAttrs.get(), &D, 5, nullptr);
    S.AddText(QStringLiteral(" b"), 6);
    TImageObj* Inline = S.AddImage(nullptr, &D, 8, nullptr);
    S.AddText(QStringLiteral(" c"), 9);
    // Each image occupies one character of code 4 in the buffer, at the index kept in its
    // StartCurs. An octal escape ends at the first character that is no octal digit, so "\4b"
    // further down is code 4 followed by the letter b.
    EXPECT_EQ(S.BuffS, QStringLiteral("  a  \4 b\4 c"));
    EXPECT_EQ(Floated->StartCurs, 5);
    S.ProcessText(0);
    // Leading and double spaces go; the space after the floated image goes,
    // the one after the inline image stays.
    EXPECT_EQ(S.BuffS, QStringLiteral("a \4b\4 c "));
    // Three spaces vanish ahead of the floated image, two leading and one doubled, so it moves
    // from 5 to 2. The inline image also loses the space after the float and moves from 8 to 4. An
    // index left behind would no longer point at the image's character.
    EXPECT_EQ(S.Images().FindObject(2), Floated);
    EXPECT_EQ(S.Images().FindObject(4), Inline);

    // The copied section gets image objects of its own, at the positions reached after the spaces
    // were removed.
    TSection Copy(&D, S);
    ASSERT_EQ(Copy.Images().Count(), 2);
    EXPECT_NE(Copy.Images()[0], Floated);
    EXPECT_EQ(Copy.Images()[1]->StartCurs, 4);
}

}  // namespace
