// Typed readings of computed style sets.
#include "html/style/html_fonts.h"
#include "html/style/property_pool.h"
#include "html/style/style_properties.h"
#include "html/style/style_types.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using BP = ThtBackgroundPosition;

TProperties& WithFont(TProperties& P)
{
    P.Props[FontSize] = 12.0;
    P.DefFontname = QStringLiteral("NoSuchFontAtAll");
    return P;
}

TEST(StyleComputed, KeywordGetters)
{
    TProperties P;
    ThtAlignmentStyle A = ThtAlignmentStyle::aJustify;
    EXPECT_EQ(P.GetDisplay(), ThtDisplayStyle::pdUnassigned);
    EXPECT_FALSE(P.GetFloat(A));
    EXPECT_EQ(A, ThtAlignmentStyle::aJustify);
    EXPECT_FALSE(P.GetVertAlign(A));
    EXPECT_EQ(P.GetPosition(), ThtBoxPositionStyle::posStatic);
    EXPECT_EQ(P.GetFontVariant(), "normal");
    EXPECT_EQ(P.GetListStyleType(), ThtBulletStyle::lbBlank);
    EXPECT_TRUE(P.ShowEmptyCells());

    P.Props[piDisplay] = QStringLiteral("inline-block");
    P.Props[Float] = QStringLiteral("right");
    P.Props[Position] = QStringLiteral("fixed");
    P.Props[VerticalAlign] = QStringLiteral("text-top");
    P.Props[OverFlow] = QStringLiteral("hidden");
    P.Props[BorderCollapse] = QStringLiteral("collapse");
    P.Props[piEmptyCells] = QStringLiteral("hide");
    P.Props[PageBreakBefore] = QStringLiteral("always");
    P.Props[PageBreakInside] = QStringLiteral("avoid");
    P.Props[TextTransform] = int(ThtTextTransformStyle::txUpper);
    EXPECT_EQ(P.GetDisplay(), ThtDisplayStyle::pdInlineBlock);
    EXPECT_TRUE(P.GetFloat(A));
    EXPECT_EQ(A, ThtAlignmentStyle::aRight);
    EXPECT_TRUE(P.GetVertAlign(A));
    EXPECT_EQ(A, ThtAlignmentStyle::aTop);
    EXPECT_EQ(P.GetPosition(), ThtBoxPositionStyle::posFixed);
    EXPECT_TRUE(P.IsOverflowHidden());
    EXPECT_TRUE(P.Collapse());
    EXPECT_FALSE(P.ShowEmptyCells());
    bool B, Af, I;
    P.GetPageBreaks(B, Af, I);
    EXPECT_TRUE(B);
    EXPECT_FALSE(Af);
    EXPECT_TRUE(I);
    EXPECT_EQ(P.GetTextTransform(), ThtTextTransformStyle::txUpper);

    for (auto [V, Z] : std::vector<std::pair<QVariant, int>>{{5, 5}, {QStringLiteral("auto"), 0}, {QStringLiteral("7"), 7}}) {
        P.Props[ZIndex] = V;
        EXPECT_EQ(P.GetZIndex(), Z);
    }
    P.Props[Visibility] = 1;
    EXPECT_EQ(P.GetVisibility(), ThtVisibilityStyle::viHidden);
    P.Props[Visibility] = 2;
    EXPECT_EQ(P.GetVisibility(), ThtVisibilityStyle::viVisible);
}

TEST(StyleComputed, OwnColoursOnly)
{
    TProperties P;
    P.Props[BackgroundColor] = 0x123456;
    P.Props[Color] = 0x654321;
    EXPECT_EQ(P.GetBackgroundColor(), clNone); // inherited, not its own
    EXPECT_EQ(P.GetOriginalForegroundColor(), clNone);
    P.SetFontBG();
    EXPECT_EQ(P.FontBG, clNone);
    P.Originals[BackgroundColor] = P.Originals[Color] = true;
    EXPECT_EQ(P.GetBackgroundColor(), 0x123456);
    EXPECT_EQ(P.GetOriginalForegroundColor(), 0x654321);
    P.SetFontBG();
    EXPECT_EQ(P.FontBG, 0x123456);
}

TEST(StyleComputed, BackgroundPositions)
{
    struct TCase { const char* Text; BP X; int XV; BP Y; int YV; };
    const TCase Cases[] = {
        {"right bottom", BP::bpRight, 0, BP::bpBottom, 0},
        {"bottom right", BP::bpRight, 0, BP::bpBottom, 0},
        {"right", BP::bpRight, 0, BP::bpCenter, 0},
        {"top", BP::bpCenter, 0, BP::bpTop, 0},
        {"25% 10px", BP::bpPercent, 25, BP::bpDim, 10},
        {"center left", BP::bpLeft, 0, BP::bpCenter, 0},
    };
    for (const TCase& C : Cases) {
        TProperties P;
        P.Props[BackgroundPosition] = QString::fromLatin1(C.Text);
        PtPositionRec R;
        P.GetBackgroundPos(16, 8, R);
        EXPECT_EQ(R.X.PosType, C.X) << C.Text;
        EXPECT_EQ(R.X.Value, C.XV) << C.Text;
        EXPECT_EQ(R.Y.PosType, C.Y) << C.Text;
        EXPECT_EQ(R.Y.Value, C.YV) << C.Text;
    }
    TProperties P;
    P.Props[BackgroundRepeat] = QStringLiteral("repeat-x");
    P.Props[BackgroundAttachment] = QStringLiteral(" fixed ");
    PtPositionRec R;
    P.GetBackgroundPos(16, 8, R);
    EXPECT_EQ(R.X.PosType, BP::bpDim);
    EXPECT_EQ(R.Y.PosType, BP::bpDim);
    EXPECT_TRUE(R.X.RepeatD);
    EXPECT_FALSE(R.Y.RepeatD);
    EXPECT_TRUE(R.X.Fixed && R.Y.Fixed);
}

TEST(StyleComputed, LengthsAgainstTheFont)
{
    TProperties P(false, 96);
    WithFont(P);
    const int Em = P.GetEmSize();
    ASSERT_GT(Em, 0);
    struct TCase { const char* Text; int Expected; };
    for (const TCase& C : {TCase{"1.5", 24}, TCase{"20px", 20}, TCase{"normal", -1}}) {
        P.Props[LineHeight] = QString::fromLatin1(C.Text);
        EXPECT_EQ(P.GetLineHeight(16), C.Expected) << C.Text;
    }
    P.Props[LineHeight] = QStringLiteral("150%");
    EXPECT_EQ(P.GetLineHeight(16), int(1.5 * Em));

    bool PC = true;
    P.Props[TextIndent] = QStringLiteral("10%");
    EXPECT_EQ(P.GetTextIndent(PC), 10);
    EXPECT_TRUE(PC);
    P.Props[TextIndent] = QStringLiteral("2em");
    EXPECT_EQ(P.GetTextIndent(PC), 2 * Em);
    EXPECT_FALSE(PC);
    P.Props[TextIndent] = QStringLiteral("2ex");
    EXPECT_EQ(P.GetTextIndent(PC), 2 * Em);

    P.Props[BorderSpacingHorz] = QStringLiteral("2.5");
    P.Props[BorderSpacingVert] = QStringLiteral("3px");
    EXPECT_EQ(P.GetBorderSpacingHorz(), 2); // halves to even
    EXPECT_EQ(P.GetBorderSpacingVert(), 3);
    EXPECT_TRUE(P.HasBorderSpacing());
    ThtFont* F = P.GetFont();
    EXPECT_EQ(P.GetFont(), F); // made once
}

TEST(StyleComputed, FontDescriptions)
{
    struct TCase { const char* Weight; bool Bold; };
    for (const TCase& C : {TCase{"bolder", true}, TCase{"600", true}, TCase{"900", true}, TCase{"500", false}}) {
        TProperties P;
        P.Props[FontWeight] = QString::fromLatin1(C.Weight);
        ThtFontInfo I;
        P.BuildFontInfo(I);
        EXPECT_EQ(bool(I.iStyle & fsBold), C.Bold) << C.Weight;
    }
    TProperties P;
    P.DefFontname = QStringLiteral("Fallback");
    P.Props[FontFamily] = QStringLiteral("NoSuchFontAtAll");
    P.Props[FontStyle] = QStringLiteral("oblique");
    P.Props[TextDecoration] = QStringLiteral("underline line-through");
    ThtFontInfo I;
    P.BuildFontInfo(I);
    EXPECT_EQ(I.iName, "Fallback");
    EXPECT_EQ(I.iStyle, fsItalic | fsUnderline | fsStrikeOut);
}

// Sets that share their values take the font worked out for the first;
// whatever else the font is made of still tells them apart, and so does a
// write to the shared values.
TEST(StyleComputed, FontsOfSetsSharingTheirValues)
{
    TProperties First;
    WithFont(First);
    First.SetPixelsPerInch(96);
    First.Props[Color] = 0x0000FF;
    const ThtFont Want = *First.GetFont();
    auto FontOf = [&](auto&& Change) {
        TProperties P;
        P.SetPixelsPerInch(96);
        P.DefFontname = First.DefFontname;
        P.Props = First.Props;
        Change(P);
        ThtFont Built;
        {
            // The same set with values of its own works the font out afresh.
            TProperties Own;
            Own.SetPixelsPerInch(96);
            Own.DefFontname = P.DefFontname;
            Own.FontBG = P.FontBG;
            Own.Props = P.Props;
            Own.Props[ZIndex] = 1;
            Own.Props[ZIndex] = P.Props[ZIndex];
            EXPECT_FALSE(Own.Props.SharesWith(First.Props));
            Built = *Own.GetFont();
        }
        const ThtFont Got = *P.GetFont();
        EXPECT_TRUE(SameFont(Got, Built));
        return Got;
    };
    EXPECT_TRUE(SameFont(FontOf([](TProperties&) {}), Want));
    EXPECT_EQ(FontOf([](TProperties& P) { P.FontBG = 0x00FF00; }).bgColor, 0x00FF00);
    EXPECT_EQ(FontOf([](TProperties& P) { P.DefFontname = QStringLiteral("OtherMissingFont"); }).Name,
              "OtherMissingFont");
    const ThtFont Larger = FontOf([](TProperties& P) { P.Props[FontSize] = 24.0; });
    EXPECT_NE(Larger.Height, Want.Height);
    EXPECT_EQ(FontOf([](TProperties& P) { P.Props[Color] = 0x00FF00; }).Color, 0x00FF00);
    // A cleared font cache hands out no font kept from before.
    GetFontCache().Clear();
    EXPECT_TRUE(SameFont(FontOf([](TProperties&) {}), Want));
}

TEST(StyleComputed, BoxArrayResolvesBordersAndImages)
{
    TProperties P;
    P.Props[Color] = 0x0000FF;
    P.Props[BorderTopColor] = QStringLiteral("currentColor");
    P.Props[BorderLeftColor] = 0x00FF00;
    P.Props[BorderTopStyle] = QStringLiteral("dashed");
    P.Props[BorderRightStyle] = QStringLiteral("bogus");
    P.Props[MarginTop] = 4;
    ThtVMarginArray M;
    M[BorderRightStyle - cMarginFirst] = int(ThtBorderStyle::bssDotted);
    P.GetVMarginArrayDefBorder(M, 0x111111);
    EXPECT_EQ(M[BorderTopColor - cMarginFirst], QVariant(0x111111));
    EXPECT_EQ(M[BorderRightColor - cMarginFirst], QVariant(0x0000FF)); // absent: the text colour
    EXPECT_EQ(M[BorderLeftColor - cMarginFirst], QVariant(0x00FF00));
    EXPECT_EQ(M[BorderTopStyle - cMarginFirst], QVariant(int(ThtBorderStyle::bssDashed)));
    EXPECT_EQ(M[BorderRightStyle - cMarginFirst], QVariant(int(ThtBorderStyle::bssDotted))); // kept
    EXPECT_EQ(M[BorderBottomStyle - cMarginFirst], QVariant(0));
    EXPECT_EQ(M[MarginTop - cMarginFirst], QVariant(4));
    EXPECT_TRUE(P.HasBorderStyle());
    EXPECT_TRUE(P.BorderStyleNotBlank());
    EXPECT_FALSE(P.HasBorderWidth());

    QString Image = QStringLiteral("x");
    EXPECT_FALSE(P.GetBackgroundImage(Image));
    P.Props[BackgroundImage] = QStringLiteral("none");
    EXPECT_TRUE(P.GetBackgroundImage(Image));
    EXPECT_TRUE(Image.isEmpty());
    P.Props[BackgroundImage] = QStringLiteral("url(\"pics/a.gif\")");
    EXPECT_TRUE(P.GetBackgroundImage(Image));
    EXPECT_EQ(Image, "pics/a.gif");
}

// The hash of a set's values is kept with them: a write through any copy
// must give that copy the hash of what it now holds.
TEST(StyleComputed, ValuesHashFollowsWrites)
{
    TPropValues A;
    A[Color] = QStringLiteral("red");
    A[MarginTop] = 4;
    const size_t H = HashOfValues(A);
    TPropValues B = A;
    EXPECT_EQ(HashOfValues(B), H);
    B[MarginTop] = 5;
    TPropValues Fresh;
    Fresh[Color] = QStringLiteral("red");
    Fresh[MarginTop] = 5;
    EXPECT_EQ(HashOfValues(B), HashOfValues(Fresh));
    EXPECT_NE(HashOfValues(B), H);
    EXPECT_EQ(HashOfValues(A), H);
    // Written in place, without a copy to detach from.
    Fresh[MarginTop] = 4;
    EXPECT_EQ(HashOfValues(Fresh), H);
    Fresh.CopySlot(MarginLeft, A, MarginTop);
    A[MarginLeft] = 4;
    EXPECT_EQ(HashOfValues(Fresh), HashOfValues(A));
    EXPECT_NE(HashOfValues(A), H);
}

// The box values the pool keeps for a shared set are those the set gives,
// for a plain and for a silver default border, worked out once per set.
TEST(StyleComputed, PoolKeepsTheBoxValuesOfASharedSet)
{
    TPropertiesPool Pool;
    TProperties Source;
    Source.Props[Color] = 0x0000FF;
    Source.Props[BorderTopColor] = QStringLiteral("currentColor");
    Source.Props[BorderLeftStyle] = QStringLiteral("dashed");
    Source.Props[MarginTop] = 4;
    const auto Shared = Pool.Share(Source);
    ThtVMarginArray Plain, Silver;
    Shared->GetVMarginArray(Plain);
    Shared->GetVMarginArrayDefBorder(Silver, QVariant(int32_t(0xC0C0C0)));
    const TSharedVMargins A = Pool.BoxValuesOf(*Shared, false);
    const TSharedVMargins B = Pool.BoxValuesOf(*Shared, true);
    EXPECT_EQ(A.Get(), Plain);
    EXPECT_EQ(B.Get(), Silver);
    EXPECT_EQ(MarginAt(B, BorderTopColor), QVariant(0xC0C0C0));
    EXPECT_EQ(&Pool.BoxValuesOf(*Shared, false).Get(), &A.Get());
    // A box that writes its own values leaves the others' alone.
    TSharedVMargins Own = Pool.BoxValuesOf(*Shared, false);
    MarginAt(Own, MarginTop) = 9;
    EXPECT_EQ(MarginAt(Pool.BoxValuesOf(*Shared, false), MarginTop), QVariant(4));
    // Another set gets its own.
    Source.Props[MarginTop] = 6;
    const auto Other = Pool.Share(Source);
    EXPECT_EQ(MarginAt(Pool.BoxValuesOf(*Other, false), MarginTop), QVariant(6));
}

// A slot gives back the QVariant stored, of the same type: the computed
// readings tell an integer from a number and a text from both. Copies,
// overwrites and comparisons keep to that.
TEST(StyleComputed, SlotsKeepTypeAndValue)
{
    const QVariant Cases[] = {QVariant(),
                              QVariant(int(UnsetValue)),
                              QVariant(0),
                              QVariant(12.0),
                              QVariant(std::numeric_limits<double>::quiet_NaN()),
                              QVariant(true),
                              QVariant(QString()),
                              QVariant(QStringLiteral("bold")),
                              QVariant(uint(7)),
                              QVariant(qlonglong(1) << 40)};
    for (const QVariant& V : Cases) {
        SCOPED_TRACE(V.typeName() ? V.typeName() : "invalid");
        TProperties P;
        P.Props[FontWeight] = V;
        const QVariant R = P.Props[FontWeight];
        EXPECT_EQ(R.typeId(), V.typeId());
        EXPECT_TRUE(SamePropertyValue(R, V) || V.typeId() == QMetaType::Double);
        EXPECT_EQ(P.Props.HashSlot(FontWeight), HashOfPropertyValue(V));

        // A copy is alike exactly when the QVariants are (NaN never is).
        TProperties C;
        C.Props = P.Props;
        EXPECT_EQ(C.Props.SameSlot(FontWeight, P.Props), SamePropertyValue(V, V));
        // Every kind of value overwrites every other.
        for (const QVariant& W : Cases) {
            C.Props[FontWeight] = W;
            EXPECT_EQ(C.Props[FontWeight].typeId(), W.typeId());
            C.Props.CopySlot(FontWeight, P.Props, FontWeight);
            EXPECT_EQ(C.Props[FontWeight].typeId(), V.typeId());
        }
        // A text kept by a copy outlives the set it came from.
        auto Q = std::make_unique<TProperties>();
        Q->Props[Color] = QString(QStringLiteral("re") + QStringLiteral("d"));
        P.Props.CopySlot(Color, Q->Props, Color);
        Q.reset();
        EXPECT_EQ(P.Props[Color].toString(), "red");
    }
}

// Copies share their values until one writes; the pool gives elements that
// differ only by id or title sets of their own names over one copy of the
// values, and a write through any copy leaves the others as they were.
TEST(StyleComputed, CopiesShareValuesUntilOneWrites)
{
    TProperties A;
    A.Props[Color] = QStringLiteral("red");
    A.Props[MarginTop] = 4;
    TPropValues Copy = A.Props;
    EXPECT_TRUE(Copy.SharesWith(A.Props));
    Copy.CopySlot(MarginLeft, Copy, MarginTop);  // a slot of the same values
    EXPECT_FALSE(Copy.SharesWith(A.Props));
    EXPECT_EQ(Copy.Get(MarginLeft), QVariant(4));
    EXPECT_EQ(A.Props[MarginLeft], QVariant(int(UnsetValue)));
    TPropValues Other = A.Props;
    A.Props[Color] = QStringLiteral("blue");
    EXPECT_EQ(Other.Get(Color).toString(), "red");
    EXPECT_EQ(A.Props[Color].toString(), "blue");

    TPropertiesPool Pool;
    TProperties First, Second, Third;
    for (TProperties* P : {&First, &Second, &Third}) {
        P->PropTag = QStringLiteral("h2");
        P->Props[FontWeight] = QStringLiteral("bold");
    }
    First.PropID = QStringLiteral("one");
    Second.PropID = QStringLiteral("two");
    Second.PropTitle = QStringLiteral("tip");
    Third.PropID = QStringLiteral("three");
    Third.Props[FontWeight] = QStringLiteral("normal");
    const auto S1 = Pool.Share(First), S2 = Pool.Share(Second), S3 = Pool.Share(Third);
    EXPECT_NE(S1, S2);
    EXPECT_EQ(S1->PropID, "one");
    EXPECT_EQ(S2->PropID, "two");
    EXPECT_EQ(S2->PropTitle, "tip");
    EXPECT_TRUE(S1->Props.SharesWith(S2->Props));
    EXPECT_FALSE(S1->Props.SharesWith(S3->Props));
    EXPECT_EQ(Pool.Share(Second), S2);
    auto Edited = S2->Clone();
    Edited->Props[FontWeight] = QStringLiteral("lighter");
    EXPECT_EQ(S1->Props[FontWeight].toString(), "bold");
    EXPECT_EQ(S2->Props[FontWeight].toString(), "bold");

    // A set asked for again after a write, to its values or to its names,
    // gets what it holds now, not what it held when it was last asked for.
    TProperties Open;
    Open.PropTag = QStringLiteral("pre");
    Open.Props[FontWeight] = QStringLiteral("bold");
    const auto Before = Pool.Share(Open);
    EXPECT_EQ(Pool.Share(Open), Before);
    Open.Props[FontWeight] = QStringLiteral("normal");
    const auto Written = Pool.Share(Open);
    EXPECT_NE(Written, Before);
    EXPECT_EQ(Written->Props[FontWeight].toString(), "normal");
    EXPECT_EQ(Before->Props[FontWeight].toString(), "bold");
    Open.PropClass = QStringLiteral("x");
    const auto Renamed = Pool.Share(Open);
    EXPECT_NE(Renamed, Written);
    EXPECT_EQ(Renamed->PropClass, "x");
    Open.PropClass.clear();
    EXPECT_EQ(Pool.Share(Open), Written);
    Open.Props[FontWeight] = QStringLiteral("bold");
    EXPECT_EQ(Pool.Share(Open), Before);
}

} // namespace

// Values that differ only outside the font's slots take the font already
// worked out; values made after others were freed, with another colour or
// size, get their own font however the lookups kept the earlier ones.
TEST(StyleComputed, RecentFontsFollowTheFontSlots)
{
    auto Make = [](int32_t C, double Size, int32_t Z) {
        auto P = std::make_unique<TProperties>();
        WithFont(*P);
        P->SetPixelsPerInch(96);
        P->Props[FontSize] = Size;
        P->Props[Color] = C;
        P->Props[ZIndex] = Z;
        return P;
    };
    auto A = Make(0x0000FF, 12.0, 1);
    const ThtFont FA = *A->GetFont();
    auto B = Make(0x0000FF, 12.0, 2);
    EXPECT_FALSE(B->Props.SharesWith(A->Props));
    EXPECT_TRUE(SameFont(*B->GetFont(), FA));
    // More fonts and more values than the lookups keep, made and freed in turn.
    for (int32_t I = 0; I < 100; ++I) {
        const double Size = 8.0 + I % 7;
        auto P = Make(I, Size, I);
        EXPECT_EQ(P->GetFont()->Color, I);
        const ThtFont Want = *P->GetFont();
        P.reset();
        auto Q = Make(I, Size, -I);
        EXPECT_TRUE(SameFont(*Q->GetFont(), Want)) << I;
        auto R = Make(I + 1, Size, -I);
        EXPECT_EQ(R->GetFont()->Color, I + 1);
    }
}

// The pool hands out one font per distinct font, whether the recent fonts
// still hold it or not; fonts alike but for the name stay apart.
TEST(StyleComputed, FontPoolSharesAlikeFontsOnly)
{
    ThtFontPool Pool;
    auto Font = [](int I, const char* Name) {
        ThtFont F;
        F.Name = QString::fromLatin1(Name);
        F.Height = -(10 + I);
        F.Color = ThtColor(I % 3);
        return F;
    };
    std::vector<std::shared_ptr<ThtFont>> First;
    for (int I = 0; I < 20; ++I)
        First.push_back(Pool.Share(Font(I, "Alpha")));
    for (int I = 19; I >= 0; --I) {
        EXPECT_EQ(Pool.Share(Font(I, "Alpha")), First[size_t(I)]) << I;
        const auto Other = Pool.Share(Font(I, "Alphb"));
        EXPECT_NE(Other, First[size_t(I)]);
        EXPECT_EQ(Other->Name, "Alphb");
    }
}
