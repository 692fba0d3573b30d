// The block box: margin collapsing while the tree is built, widths and
// horizontal margins, minimum and maximum widths, the layout pass with
// clearance, floats and positioning, paint order, hit tests and copying.
#include "html/foundation/html_symbols.h"
#include "html/foundation/input_buffer.h"
#include "html/image/image_cache.h"
#include "html/layout/block_box.h"
#include "html/layout/html_prop_stack.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/section_cells.h"
#include "html/layout/sel_text.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"
#include "html/style/style_list.h"
#include "html/style/style_parser.h"
#include "html/style/style_properties.h"
#include "fixed_text_metrics.h"
#include "layout_test_sections.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

namespace {

using TStyleValues = std::initializer_list<std::pair<ThtPropIndices, QVariant>>;

// A bare set of properties outside any stack: the element symbol and the listed values are set,
// and nothing is inherited.
std::unique_ptr<TProperties> Style(TElemSymb Sym, TStyleValues Values)
{
    auto P = std::make_unique<TProperties>();
    P->PropSym = Sym;
    for (const auto& [I, V] : Values)
        P->Props[I] = V;
    return P;
}

// Lengths go in as text such as "30px", so the block has to parse them as it would a style sheet
// value.
QVariant Px(int V) { return QStringLiteral("%1px").arg(V); }

// Receives the copied text piece by piece and joins it, so a test sees the line ends that the
// blocks add between pieces.
struct TCollect : TSelTextCount
{
    void AddText(const char16_t* P, int32_t Size) override { Text += QString::fromUtf16(P, Size); }
    QString Text;
};

// A table wrapper as far as the box is concerned.
class TTableLikeBlock : public TBlock
{
public:
    // The table kind is the one thing that sets it apart from a plain block.
    TTableLikeBlock(TCellBasic* Parent, const TProperties* Prop) : TBlock(Parent, nullptr, Prop, TBlockKind::bkTable) {}
};

// Content whose layout fails.
class TFailingBox : public TTestBox
{
public:
    using TTestBox::TTestBox;
    int32_t DrawLogic1(QPainter*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, TIndentManager&,
                       int32_t&, int32_t&) override
    {
        // The exception leaves from the middle of the enclosing block's layout, after the block
        // has begun to change the indent manager.
        throw std::runtime_error("broken content");
    }
};

// Holds a document and helpers that build blocks either from listed values (Add) or through the
// cascade (Page, then Open). Blocks are appended in source order, because margins collapse against
// the siblings already there.
struct BlockBox : ::testing::Test
{
    ThtImageCache Cache;  // outlives the document
    ThtDocument D{nullptr, nullptr};

    // A block made from the style and appended to Cell (the document when null).
    TBlock* Add(TCellBasic* Cell, TElemSymb Sym, TStyleValues Values = {})
    {
        if (!Cell)
            Cell = &D;
        auto P = Style(Sym, Values);
        auto B = MakeNode<TBlock>(Cell, nullptr, P.get());
        // The cell takes ownership below. The plain pointer is taken before the move and stays
        // good as long as the tree does.
        TBlock* Raw = B.get();
        Cell->Add(std::move(B), 0);
        return Raw;
    }
    TTestBox* Box(TBlock* Owner, int32_t Height, const QString& Text = QString())
    {
        auto* B = new TTestBox(Owner->MyCell.get(), Height, Text);
        // The owner's cell takes the box over; the returned pointer is for looking at it.
        Owner->MyCell->Add(std::unique_ptr<TSectionBase>(B), 0);
        return B;
    }
    // The default sheet and Css in the document's style list, and a builder's
    // stack of computed styles over them.
    THtmlPropStack& Page(const QString& Css)
    {
        TStyleList& L = D.Styles();
        L.Initialize(QStringLiteral("NoSuchFontAtAll"), QStringLiteral("NoSuchMonoFont"), 12, 0, 0x000080, 0x800080,
                     0x0000A0, true, 1252, 1, 5, 10);
        TBuffer Buf(Css, QStringLiteral("test.css"), 1200);
        THtmlStyleTagParser Parser(false);
        QChar C(u'?');
        Parser.DoStyle(&L, C, &Buf, QString(), QString(), true);
        // The stack needs a root entry with the defaults before Open can push an element on top of
        // it.
        Stack = std::make_unique<THtmlPropStack>(&D);
        auto Root = std::make_unique<TProperties>(Stack.get(), false, 96);
        Root->CopyDefault(*L.DefProp());
        Stack->Add(std::move(Root));
        return *Stack;
    }
    // Opens element Sym as a block appended to Cell, as the builder does.
    TBlock* Open(TElemSymb Sym, TCellBasic* Cell, TAttributeList* A = nullptr)
    {
        // Computes the element's style from the entry on top of the stack. The caller pops it when
        // the element ends; forgetting that would make the next sibling inherit from this element.
        Stack->PushNewProp(Sym, nullptr, A, QString());
        auto B = MakeNode<TBlock>(Cell, A, Stack->Last());
        TBlock* Raw = B.get();
        Cell->Add(std::move(B), 0);
        return Raw;
    }
    std::unique_ptr<THtmlPropStack> Stack;

    // Lays the block out without a painter at X, Y in a room of AWidth and returns the height it
    // takes in the flow. The text position starts at 0 on each call, so blocks that must continue
    // one another's text need DrawLogic1 directly.
    int32_t Layout(TBlock* B, int32_t X, int32_t Y, int32_t AWidth, TIndentManager& IMgr, int32_t AHeight = 0)
    {
        int32_t MaxWidth = 0, Curs = 0;
        return B->DrawLogic1(nullptr, X, Y, 0, 0, AWidth, AHeight, 0, IMgr, MaxWidth, Curs);
    }
};

TEST_F(BlockBox, SiblingMarginsCollapseIntoTheLaterBlock)
{
    struct TCase { int Bottom, Top, ExpFirst, ExpSecond; };
    // Two positive margins give the larger (20 and 30 give 30), two negative ones the lower (-10
    // and -15 give -15), and mixed signs the sum (20 and -5 give 15). The result goes to the later
    // block, and the earlier one is left with 0.
    for (const TCase& C : {TCase{20, 30, 0, 30}, TCase{-10, -15, 0, -15}, TCase{20, -5, 0, 15}, TCase{30, 20, 0, 30}}) {
        // A new parent per case keeps the pairs from collapsing with those of the case before.
        TBlock* Div = Add(nullptr, TElemSymb::DivSy);
        TBlock* First = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginBottom, Px(C.Bottom)}});
        TBlock* Second = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginTop, Px(C.Top)}});
        EXPECT_EQ(First->MarginBottom(), C.ExpFirst) << C.Bottom << " " << C.Top;
        EXPECT_EQ(Second->MarginTop(), C.ExpSecond) << C.Bottom << " " << C.Top;
    }
}

TEST_F(BlockBox, PaddingBorderOrPositionedSiblingStopsTheCollapse)
{
    TBlock* Div = Add(nullptr, TElemSymb::DivSy);
    TBlock* A = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginBottom, Px(20)}});
    // One pixel of top padding is enough to keep the two margins apart.
    TBlock* B = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginTop, Px(30)}, {PaddingTop, Px(1)}});
    EXPECT_EQ(A->MarginBottom(), 20);
    EXPECT_EQ(B->MarginTop(), 30);

    TBlock* Rel = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginBottom, Px(20)}, {Position, "relative"}});
    TBlock* C = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginTop, Px(30)}});
    EXPECT_EQ(Rel->MarginBottom(), 20);
    EXPECT_EQ(C->MarginTop(), 30);

    // An absolute sibling is looked past; its own default spacing goes.
    TBlock* Abs = Add(Div->MyCell.get(), TElemSymb::DivSy,
                      {{MarginTop, ParagraphSpaceValue}, {MarginBottom, Px(40)}, {Position, "absolute"}});
    EXPECT_EQ(Abs->MarginTop(), 0);
    // Collapses with C, the last sibling in the flow: C's bottom margin of 0 and the 10 here give
    // 10, while the 40 of the absolute block stays out of it.
    TBlock* E = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginTop, Px(10)}});
    EXPECT_EQ(Abs->MarginBottom(), 40);
    EXPECT_EQ(C->MarginBottom(), 0);
    EXPECT_EQ(E->MarginTop(), 10);
}

TEST_F(BlockBox, FirstBlockDropsDefaultSpacingAndShedsTheBodyMargin)
{
    TBlock* Div = Add(nullptr, TElemSymb::DivSy);
    TBlock* P = Add(Div->MyCell.get(), TElemSymb::PSy, {{MarginTop, ParagraphSpaceValue}, {MarginBottom, ParagraphSpaceValue}});
    // TopAuto and BottomAuto record that the margin was default paragraph spacing and not a given
    // length. At the start of the block such spacing is dropped, and at the bottom it becomes 14
    // pixels.
    EXPECT_TRUE(P->TopAuto);
    EXPECT_TRUE(P->BottomAuto);
    EXPECT_EQ(P->MarginTop(), 0);
    EXPECT_EQ(P->MarginBottom(), 14);

    TBlock* Body = Add(nullptr, TElemSymb::BodySy, {{MarginTop, Px(8)}});
    TBlock* InBody = Add(Body->MyCell.get(), TElemSymb::DivSy, {{MarginTop, Px(30)}});
    // The body already keeps 8 pixels of the 30, so 22 are left. In the next case 5 is less than
    // 8, and the result stops at 0.
    EXPECT_EQ(InBody->MarginTop(), 22);
    TBlock* Body2 = Add(nullptr, TElemSymb::BodySy, {{MarginTop, Px(8)}});
    EXPECT_EQ(Add(Body2->MyCell.get(), TElemSymb::DivSy, {{MarginTop, Px(5)}})->MarginTop(), 0);

    // A nested list right after the text of a list item loses its default spacing.
    TBlock* LI = Add(Div->MyCell.get(), TElemSymb::LISy);
    Box(LI, 10, QStringLiteral("item"));
    TBlock* UL = Add(LI->MyCell.get(), TElemSymb::ULSy, {{MarginTop, ParagraphSpaceValue}});
    EXPECT_EQ(UL->MarginTop(), 0);
}

TEST_F(BlockBox, NestedMarginsMergeWithFirstAndLastStaticChild)
{
    // The blocks under test need a parent block, since a block directly in the document does not
    // merge margins with its children, as the last case shows.
    TBlock* Outer = Add(nullptr, TElemSymb::DivSy);
    TBlock* Div = Add(Outer->MyCell.get(), TElemSymb::DivSy, {{PaddingTop, Px(10)}, {MarginTop, Px(5)}});
    TBlock* P = Add(Div->MyCell.get(), TElemSymb::PSy, {{MarginTop, Px(14)}, {MarginBottom, Px(12)}});
    Div->CollapseNestedMargins();
    // The larger of 5 and 14 moves to the parent and the child is left with 0. The parent's own
    // top padding does not stop this; padding on the child does.
    EXPECT_EQ(Div->MarginTop(), 14);
    EXPECT_EQ(P->MarginTop(), 0);
    EXPECT_EQ(Div->MarginBottom(), 12);
    EXPECT_EQ(P->MarginBottom(), 0);

    // Padding on the child stops the merge on that side.
    TBlock* Div2 = Add(Outer->MyCell.get(), TElemSymb::DivSy, {{PaddingTop, Px(10)}});
    TBlock* P2 = Add(Div2->MyCell.get(), TElemSymb::PSy,
                     {{MarginTop, Px(14)}, {PaddingTop, Px(1)}, {MarginBottom, Px(12)}, {PaddingBottom, Px(1)}});
    Div2->CollapseNestedMargins();
    EXPECT_EQ(Div2->MarginTop(), 0);
    EXPECT_EQ(P2->MarginTop(), 14);
    EXPECT_EQ(P2->MarginBottom(), 12);

    // Only a float inside: nothing to merge at either end.
    TBlock* Div3 = Add(Outer->MyCell.get(), TElemSymb::DivSy);
    // A float is passed over in the search for the last child in the flow, so its bottom margin
    // stays its own.
    TBlock* F = Add(Div3->MyCell.get(), TElemSymb::DivSy, {{Float, "left"}, {MarginBottom, Px(9)}});
    Div3->CollapseNestedMargins();
    EXPECT_EQ(Div3->MarginBottom(), 0);
    EXPECT_EQ(F->MarginBottom(), 9);

    // An explicit height keeps the child margins inside; so does the document level.
    TBlock* Div4 = Add(Outer->MyCell.get(), TElemSymb::DivSy, {{piHeight, Px(40)}});
    TBlock* P4 = Add(Div4->MyCell.get(), TElemSymb::PSy, {{MarginTop, Px(14)}});
    Div4->CollapseNestedMargins();
    EXPECT_EQ(P4->MarginTop(), 14);
    TBlock* Top = Add(nullptr, TElemSymb::DivSy);
    TBlock* TopChild = Add(Top->MyCell.get(), TElemSymb::PSy, {{MarginTop, Px(14)}});
    Top->CollapseNestedMargins();
    EXPECT_EQ(TopChild->MarginTop(), 14);
}

// With a given width the rest of the room goes to the margins. Centred: 500 - 200 - 20 padding
// leaves 280, 140 on either side. Auto margins: 801 - 300 leaves 501, and the odd pixel goes
// right. With an auto width the block takes what the margins and padding leave: 500 - 5 - 4 = 491.
TEST_F(BlockBox, FindWidthPlacesFixedWidthsAndAutoMargins)
{
    struct TCase {
        const char* Name;
        TStyleValues Values;
        int32_t AWidth, ExpWidth, ExpLeft, ExpRight;
    };
    const TCase Cases[] = {
        {"centred", {{piWidth, Px(200)}, {TextAlign, "center"}, {PaddingLeft, Px(10)}, {PaddingRight, Px(10)}}, 500, 200, 140, 140},
        {"right", {{piWidth, Px(200)}, {TextAlign, "right"}}, 500, 200, 300, 0},
        {"auto margins", {{piWidth, Px(300)}, {MarginLeft, "auto"}, {MarginRight, "auto"}}, 801, 300, 250, 251},
        {"auto right", {{piWidth, Px(300)}, {MarginLeft, Px(20)}, {MarginRight, "auto"}}, 500, 300, 20, 180},
        {"auto left", {{piWidth, Px(300)}, {MarginRight, Px(20)}, {MarginLeft, "auto"}}, 500, 300, 180, 20},
        {"auto width", {{MarginLeft, Px(5)}, {PaddingLeft, Px(4)}}, 500, 491, 5, 0},
        {"all auto", {{MarginLeft, "auto"}, {MarginRight, "auto"}, {piWidth, "auto"}}, 500, 500, 0, 0},
        {"no room", {{piWidth, Px(600)}, {MarginLeft, "auto"}, {MarginRight, "auto"}}, 500, 600, 0, 0},
    };
    for (const TCase& C : Cases) {
        TBlock* B = Add(nullptr, TElemSymb::DivSy, C.Values);
        int32_t AutoCount = 0;
        // Has to run first: it turns the specified values into pixels and counts the auto margins,
        // and FindWidth uses that count to share out the rest.
        B->ConvertMargins(C.AWidth, 0, AutoCount);
        EXPECT_EQ(B->FindWidth(nullptr, C.AWidth, 0, AutoCount), C.ExpWidth) << C.Name;
        // Read after FindWidth, because that is where auto and aligned margins get their final
        // values.
        EXPECT_EQ(B->Marg(MarginLeft), C.ExpLeft) << C.Name;
        EXPECT_EQ(B->Marg(MarginRight), C.ExpRight) << C.Name;
    }
}

TEST_F(BlockBox, FloatsShrinkToContentAndMaxWidthOutsideQuirks)
{
    for (bool Quirks : {false, true}) {
        D.SetUseQuirksMode(Quirks);
        TBlock* F = Add(nullptr, TElemSymb::DivSy, {{Float, "left"}});
        Box(F, 10, QStringLiteral("twelve chars"));  // content max 120
        int32_t AutoCount = 0;
        F->ConvertMargins(500, 0, AutoCount);
        // A float without a width takes what its content wants, 120, and not the 500 on offer.
        EXPECT_EQ(F->FindWidth(nullptr, 500, 0, AutoCount), 120);

        TBlock* G = Add(nullptr, TElemSymb::DivSy, {{Float, "left"}, {piMaxWidth, Px(100)}});
        Box(G, 10, QStringLiteral("twelve chars"));
        G->ConvertMargins(500, 0, AutoCount);
        // The maximum of 100 cuts the content width of 120 in standards mode and is ignored in
        // quirks mode.
        EXPECT_EQ(G->FindWidth(nullptr, 500, 0, AutoCount), Quirks ? 120 : 100) << Quirks;

        // min-width raises an auto width in flow, but not in quirks mode.
        TBlock* H = Add(nullptr, TElemSymb::DivSy, {{piMinWidth, Px(700)}});
        Box(H, 10, QStringLiteral("x"));
        H->ConvertMargins(500, 0, AutoCount);
        // The minimum of 700 wins even over the room of 500, so the block may become wider than
        // its container.
        EXPECT_EQ(H->FindWidth(nullptr, 500, 0, AutoCount), Quirks ? 500 : 700) << Quirks;
    }
}

TEST_F(BlockBox, MinMaxWidthAddsTheBoxAroundTheContent)
{
    TBlock* Abs = Add(nullptr, TElemSymb::DivSy, {{Position, "absolute"}, {piWidth, Px(300)}});
    // Starting at -1 shows whether the call set both results, including those that should be 0.
    int32_t Min = -1, Max = -1;
    Abs->MinMaxWidth(nullptr, Min, Max, 800, 0);
    // An absolute block is out of the flow, so it asks its container for no width.
    EXPECT_EQ(Min, 0);
    EXPECT_EQ(Max, 0);

    const TStyleValues Sides = {{MarginLeft, Px(3)}, {PaddingLeft, Px(4)}, {PaddingRight, Px(5)}, {MarginRight, "auto"}};
    TBlock* Plain = Add(nullptr, TElemSymb::DivSy, Sides);
    TBlock* H = Add(nullptr, TElemSymb::DivSy,
                    {{MarginLeft, Px(3)}, {PaddingLeft, Px(4)}, {PaddingRight, Px(5)}, {piWidth, Px(300)}, {OverFlow, "hidden"}});
    Box(H, 10, QStringLiteral("a very long text that needs far more than three hundred pixels"));
    H->MinMaxWidth(nullptr, Min, Max, 800, 0);
    // With hidden overflow and a fixed width the long text does not count: 300 + 3 + 4 + 5 = 312
    // for both widths.
    EXPECT_EQ(Min, 312);
    EXPECT_EQ(Max, 312);

    Box(Plain, 10, QStringLiteral("0123456789"));  // content 20 .. 100
    Plain->MinMaxWidth(nullptr, Min, Max, 800, 0);
    // The content's 20 and 100 plus 3 + 4 + 5 at the sides; the auto right margin adds nothing.
    EXPECT_EQ(Min, 32);
    EXPECT_EQ(Max, 112);

    TBlock* Clamped = Add(nullptr, TElemSymb::DivSy, {{piMinWidth, Px(50)}, {piMaxWidth, Px(60)}});
    Box(Clamped, 10, QStringLiteral("0123456789"));
    Clamped->MinMaxWidth(nullptr, Min, Max, 800, 0);
    // The minimum lifts the content's 20 to 50, and the maximum cuts its 100 to 60.
    EXPECT_EQ(Min, 50);
    EXPECT_EQ(Max, 60);

    TBlock* None = Add(nullptr, TElemSymb::DivSy, {{piDisplay, "none"}});
    Box(None, 10, QStringLiteral("0123456789"));
    None->MinMaxWidth(nullptr, Min, Max, 800, 0);
    EXPECT_EQ(Max, 0);
}

// Within a layout pass a block keeps its widths for another room only where
// no percentage of the room went into them, its own or its content's.
TEST_F(BlockBox, MinMaxWidthInALayoutPassFollowsTheRoomWherePercentagesDo)
{
    // Ten percent of the room plus 100: 150 at 500 and 130 at 300. Outer has no percentage of its
    // own and must still follow the room because of its child.
    TBlock* Own = Add(nullptr, TElemSymb::DivSy, {{PaddingLeft, "10%"}, {piWidth, Px(100)}});
    TBlock* Outer = Add(nullptr, TElemSymb::DivSy);
    Add(Outer->MyCell.get(), TElemSymb::DivSy, {{PaddingLeft, "10%"}, {piWidth, Px(100)}});
    TBlock* Fixed = Add(nullptr, TElemSymb::DivSy, {{PaddingLeft, Px(10)}, {piWidth, Px(100)}});
    TBlock* FixedOuter = Add(nullptr, TElemSymb::DivSy);
    Add(FixedOuter->MyCell.get(), TElemSymb::DivSy, {{PaddingLeft, Px(10)}, {piWidth, Px(100)}});
    struct Case { TBlock* B; int32_t At500, At300; } Cases[] = {
        {Own, 150, 130}, {Outer, 150, 130}, {Fixed, 110, 110}, {FixedOuter, 110, 110},
    };
    D.InLayoutPass = true;
    // A new cycle number starts a new pass, so widths kept from an earlier one do not count.
    ++D.CycleNumber;
    for (const Case& C : Cases)
        for (int Again = 0; Again < 2; ++Again) {
            int32_t Min = -1, Max = -1;
            C.B->MinMaxWidth(nullptr, Min, Max, 500, 0);
            EXPECT_EQ(Min, C.At500) << C.B->TagClass().toStdString();
            EXPECT_EQ(Max, C.At500);
            // This way of asking must give the same answer for the other room as MinMaxWidth does
            // below.
            C.B->MinMaxWidthOf(nullptr, Min, Max, 300, 0, false);
            EXPECT_EQ(Min, C.At300) << C.B->TagClass().toStdString();
            C.B->MinMaxWidth(nullptr, Min, Max, 300, 0);
            EXPECT_EQ(Max, C.At300);
        }
    D.InLayoutPass = false;
}

TEST_F(BlockBox, StaticBlockIndentsItsContentByMarginBorderAndPadding)
{
    TBlock* B = Add(nullptr, TElemSymb::DivSy,
                    {{MarginLeft, Px(5)}, {BorderLeftStyle, "solid"}, {BorderLeftWidth, Px(1)}, {PaddingLeft, Px(4)},
                     {MarginTop, Px(6)}, {MarginBottom, Px(7)}});
    TTestBox* Content = Box(B, 30, QStringLiteral("abc"));
    TIndentManager IMgr;
    IMgr.Init(0, 600);
    // The top margin, the content and the bottom margin. Border and padding are given for the left
    // side alone, so they add no height.
    EXPECT_EQ(Layout(B, 10, 100, 500, IMgr), 6 + 30 + 7);
    // 5 margin + 1 border + 4 padding. The content starts at 10 + 10 = 20 and has 500 - 10 = 490
    // pixels of width.
    EXPECT_EQ(B->Indent(), 10);
    EXPECT_EQ(B->ContentWidth, 490);
    EXPECT_TRUE(B->HasBorderStyle);
    EXPECT_EQ(Content->DrawRect.left(), 20);
    EXPECT_EQ(B->DrawTop, 106);
    EXPECT_EQ(B->ContentTop, 106);
    EXPECT_EQ(B->ContentBot, 143);
    EXPECT_EQ(B->SectionHeight, 43);
    EXPECT_EQ(B->Len, 3);
    // The rectangle starts inside the left margin at 10 + 5 = 15 and is 490 wide; its bottom is
    // 106 + 43 = 149.
    EXPECT_EQ(B->DrawRect, TSectionBase::EdgeRect(15, 106, 505, 149));
    // The block's indents are gone again.
    EXPECT_EQ(IMgr.L.Count(), 0);
    EXPECT_EQ(IMgr.R.Count(), 0);
}

TEST_F(BlockBox, NegativeTopMarginClearanceAndEmptyBlocks)
{
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    TBlock* Neg = Add(nullptr, TElemSymb::DivSy, {{MarginTop, Px(-20)}});
    Box(Neg, 10);
    // The negative margin neither pulls the block up nor shortens it: it is drawn at 100, not at
    // 80, and takes the 10 of its content.
    EXPECT_EQ(Layout(Neg, 0, 100, 500, IMgr), 10);
    EXPECT_EQ(Neg->DrawTop, 100);

    // A float 50 wide that reaches down to 119, for the block below to clear.
    IMgr.AddLeft(0, 119, 50);
    auto P = Style(TElemSymb::DivSy, {{Clear, "both"}, {MarginTop, Px(5)}});
    auto Cleared = MakeNode<TBlock>(static_cast<TCellBasic*>(&D), nullptr, P.get());
    Box(Cleared.get(), 10);
    // The block starts at 100 and must pass 119, so 19 are added for clearance, then the margin of
    // 5 and the content of 10. The content therefore starts at 124.
    EXPECT_EQ(Layout(Cleared.get(), 0, 100, 500, IMgr), 19 + 5 + 10);
    EXPECT_EQ(Cleared->ClearAddon, 19);
    EXPECT_EQ(Cleared->ContentTop, 124);

    // Nothing inside and nothing below: no space taken, the top margin neither.
    TBlock* Empty = Add(nullptr, TElemSymb::DivSy, {{MarginTop, Px(12)}});
    EXPECT_EQ(Layout(Empty, 0, 200, 500, IMgr), 0);
    EXPECT_EQ(Empty->DrawTop, 200);
    EXPECT_EQ(Empty->ContentBot, 200);

    // Display none lays nothing out and answers nothing.
    TBlock* None = Add(nullptr, TElemSymb::DivSy, {{piDisplay, "none"}});
    TTestBox* Hidden = Box(None, 10, QStringLiteral("x"));
    EXPECT_EQ(Layout(None, 0, 300, 500, IMgr), 0);
    // A hidden block does not even ask its content for a layout, so the content's own positions
    // must not be relied on.
    EXPECT_EQ(Hidden->LayoutCount, 0);
    int32_t XR = 0, YR = 0, Ht = 0;
    bool InText = false;
    EXPECT_EQ(None->FindCursor(nullptr, 0, 300, XR, YR, Ht, InText), -1);
    EXPECT_EQ(None->FindString(0, QStringLiteral("x"), false), -1);
}

TEST_F(BlockBox, LeftFloatFindsRoomAndTakesNoFlowHeight)
{
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    IMgr.CurrentID = &D;  // the surrounding block
    // Leaves 500 - 350 = 150 beside it down to 50. The next float needs 190 + 10 = 200, so it has
    // to move down to 50.
    IMgr.AddLeft(0, 50, 350);
    TBlock* F = Add(nullptr, TElemSymb::DivSy, {{Float, "left"}, {piWidth, Px(190)}, {MarginRight, Px(10)}});
    Box(F, 30);
    // A float reports no height to the flow; its 30 pixels show in ContentBot, 50 + 30 = 80, and
    // in the indents.
    EXPECT_EQ(Layout(F, 0, 0, 500, IMgr), 0);
    EXPECT_EQ(F->ContentTop, 50);
    EXPECT_EQ(F->ContentBot, 80);
    // RefIMgr is the manager the float takes its place in, and MyIMgr is the one its own content
    // is laid out with, so floats inside do not disturb the text outside.
    EXPECT_EQ(F->RefIMgr, &IMgr);
    EXPECT_NE(F->MyIMgr, nullptr);
    EXPECT_EQ(F->DrawHeight, 0);
    // Text after it wraps beside it.
    EXPECT_EQ(IMgr.LeftIndent(60), 200);
    EXPECT_EQ(IMgr.ImageBottom(), 80);

    TBlock* R = Add(nullptr, TElemSymb::DivSy, {{Float, "right"}, {piWidth, Px(100)}});
    TTestBox* RContent = Box(R, 20);
    // At 60 the left float takes 200 of 500, so 100 still fit on the right and the float keeps its
    // height.
    EXPECT_EQ(Layout(R, 0, 60, 500, IMgr), 0);
    EXPECT_EQ(RContent->DrawRect.left(), 400);
    EXPECT_EQ(IMgr.RightSide(70), 400);
}

TEST_F(BlockBox, AbsoluteBlocksArePlacedInTheirContainingRectangle)
{
    TIndentManager IMgr;
    IMgr.Init(0, 800);
    TBlock* A = Add(nullptr, TElemSymb::DivSy, {{Position, "absolute"}, {piLeft, Px(30)}, {piTop, Px(40)}});
    Box(A, 10);
    // The flow stands at 500, but the block goes to its own top of 40 and adds nothing to the
    // flow.
    EXPECT_EQ(Layout(A, 0, 500, 800, IMgr), 0);
    EXPECT_EQ(A->LeftP, 30);
    EXPECT_EQ(A->TopP, 40);
    EXPECT_EQ(A->ContentTop, 40);
    EXPECT_EQ(A->DrawHeight, 0);
    EXPECT_EQ(A->ZIndex, 1);

    TBlock* Rel = Add(nullptr, TElemSymb::DivSy, {{Position, "relative"}});
    // The relative block is not laid out in this test, so the width its absolute child is placed
    // in is set by hand.
    Rel->ContentWidth = 600;
    TBlock* B = Add(Rel->MyCell.get(), TElemSymb::DivSy,
                    {{Position, "absolute"}, {piRight, Px(10)}, {piWidth, Px(100)}, {ZIndex, 2}});
    Box(B, 10);
    EXPECT_EQ(Layout(B, 0, 0, 600, IMgr), 0);
    // 600 - 10 from the right - 100 width. The z-index of 2 is kept as 20, while the block above
    // without one got 1.
    EXPECT_EQ(B->LeftP, 490);
    EXPECT_EQ(B->ZIndex, 20);

    // Its own floats make it taller.
    TBlock* C = Add(nullptr, TElemSymb::DivSy, {{Position, "absolute"}, {piTop, Px(0)}, {piLeft, Px(0)}});
    C->MyCell->Add(std::make_unique<TTestFloat>(C->MyCell.get(), 80), 0);
    Box(C, 10);
    Layout(C, 0, 0, 800, IMgr);
    // The content in the flow is just 10 high; the float of 80 decides the height.
    EXPECT_EQ(C->ClientContentBot, 80);
    EXPECT_EQ(C->ContentBot, 80);
}

TEST_F(BlockBox, RelativeOffsetsAndExplicitHeights)
{
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    TBlock* Rel = Add(nullptr, TElemSymb::DivSy, {{Position, "relative"}, {piTop, Px(15)}, {piLeft, Px(7)}});
    TTestBox* Moved = Box(Rel, 20);
    EXPECT_EQ(Layout(Rel, 0, 100, 500, IMgr), 20);
    // The offset of 15 moves the content from 100 to 115, while the height returned and ContentBot
    // stay as if the block had not moved, so what follows keeps its place.
    EXPECT_EQ(Moved->ContentTop, 115);
    EXPECT_EQ(Rel->ContentBot, 120);
    EXPECT_EQ(Rel->TopP, 15);
    EXPECT_EQ(Rel->LeftP, 7);

    TBlock* Fixed = Add(nullptr, TElemSymb::DivSy, {{piHeight, Px(50)}, {PaddingBottom, Px(3)}, {MarginBottom, Px(2)}});
    Box(Fixed, 200);
    // The given height counts and not the 200 of the content: 50 + 3 padding + 2 margin.
    EXPECT_EQ(Layout(Fixed, 0, 0, 500, IMgr), 55);
    EXPECT_EQ(Fixed->ClientContentBot, 50);

    TBlock* Pc = Add(Add(nullptr, TElemSymb::DivSy)->MyCell.get(), TElemSymb::DivSy, {{piHeight, "50%"}});
    Box(Pc, 40);
    // A percentage height is taken of the height handed in: 50% of 0 is 0 although the content is
    // 40 high, and 50% of 300 is 150.
    EXPECT_EQ(Layout(Pc, 0, 0, 500, IMgr, 0), 0);
    EXPECT_EQ(Layout(Pc, 0, 0, 500, IMgr, 300), 150);
}

TEST_F(BlockBox, PaintOrderFollowsZIndexThenDocumentOrder)
{
    TBlock* B = Add(nullptr, TElemSymb::DivSy);
    std::vector<TTestBox*> Boxes;
    for (int Z : {0, 5, -1, 0, 5}) {
        Boxes.push_back(Box(B, 10, QStringLiteral("ab")));
        Boxes.back()->ZIndex = Z;
    }
    B->DrawSort();
    // The lowest z-index is painted first, and boxes with equal values keep their source order, so
    // the sort has to be stable.
    const std::vector<TSectionBase*> Expected = {Boxes[2], Boxes[0], Boxes[3], Boxes[1], Boxes[4]};
    ASSERT_EQ(B->DrawList->Count(), 5);
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ((*B->DrawList)[I], Expected[size_t(I)]) << I;
    for (TTestBox* T : Boxes)
        EXPECT_EQ(T->OwnerBlock(), B);

    // The topmost section answers first; else the block itself is the object.
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    Layout(B, 0, 0, 500, IMgr);
    // Set after the layout, which would overwrite it. Both boxes with z-index 5 now cover the same
    // point, and the one painted last must answer.
    Boxes[4]->DrawRect = TSectionBase::EdgeRect(0, 0, 50, 10);
    Boxes[1]->DrawRect = TSectionBase::EdgeRect(0, 0, 50, 10);
    void* Obj = nullptr;
    int32_t IX = 0, IY = 0;
    EXPECT_TRUE(B->PtInObject(5, 5, Obj, IX, IY));
    EXPECT_EQ(Obj, Boxes[4]);
    // Inside the block, which is 5 x 10 = 50 high, but on none of its sections, because the box
    // that was laid out there has been moved to the top.
    EXPECT_TRUE(B->PtInObject(400, 45, Obj, IX, IY));
    EXPECT_EQ(Obj, B);
    EXPECT_FALSE(B->PtInObject(400, 500, Obj, IX, IY));
}

TEST_F(BlockBox, CopyingAcrossParagraphsEndsEachLine)
{
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    TBlock* P1 = Add(nullptr, TElemSymb::PSy);
    Box(P1, 10, QStringLiteral("one"));
    TBlock* P2 = Add(nullptr, TElemSymb::PSy);
    Box(P2, 10, QStringLiteral("two"));
    int32_t MaxWidth = 0, Curs = 0;
    // Called directly and not through Layout, so that Curs runs on from one paragraph to the next:
    // "one" takes positions 0 to 2 and "two" takes 3 to 5.
    P1->DrawLogic1(nullptr, 0, 0, 0, 0, 500, 0, 0, IMgr, MaxWidth, Curs);
    P2->DrawLogic1(nullptr, 0, 10, 0, 0, 500, 0, 0, IMgr, MaxWidth, Curs);
    TCollect C;
    D.CB = &C;
    // The selection runs from 1 up to but not including 5: "ne" of the first paragraph and "tw" of
    // the second, with the line end that the first adds.
    D.SelB = 1;
    D.SelE = 5;
    P1->CopySelectedText();
    P2->CopySelectedText();
    // The collector is local to this test, while the document lives on in the fixture.
    D.CB = nullptr;
    EXPECT_EQ(C.Text, QStringLiteral("ne\r\ntw"));

    // Forwarded searches and caret questions.
    EXPECT_EQ(P2->FindString(0, QStringLiteral("wo"), true), 4);
    int32_t X = 0, Y = 0;
    EXPECT_TRUE(P2->CursorToXY(nullptr, 4, X, Y));
    // Position 4 is the "w", one character of 10 pixels into the paragraph.
    EXPECT_EQ(X, 10);
    char16_t Ch = 0;
    TSectionBase* Obj = P2;
    EXPECT_TRUE(P1->GetChAtPos(1, Ch, Obj));
    EXPECT_EQ(Ch, u'n');
}

TEST_F(BlockBox, TitleAnswersInsideThePaintedBox)
{
    auto P = Style(TElemSymb::DivSy, {});
    P->PropTitle = QStringLiteral("Hinweis");
    auto B = MakeNode<TBlock>(static_cast<TCellBasic*>(&D), nullptr, P.get());
    B->MyRect = TSectionBase::EdgeRect(10, 20, 110, 70);
    B->MyRectAt = {5, D.CycleNumber};  // painted at this scroll offset for the current layout
    D.YOff = 5;
    TUrlTarget* Url = nullptr;
    TIDObject* Ctl = nullptr;
    QString Title;
    // Y counts from the top of the document, and 25 less the scroll offset of 5 is 20, the upper
    // edge. The left and top edges belong to the box; the right (110) and bottom (75 - 5 = 70) do
    // not.
    EXPECT_EQ(B->GetURL(nullptr, 10, 25, Url, Ctl, Title), guTitle);
    EXPECT_EQ(Title, QStringLiteral("Hinweis"));
    // Cleared so that the last check can tell whether a miss writes a title.
    Title.clear();
    EXPECT_EQ(B->GetURL(nullptr, 110, 25, Url, Ctl, Title), 0);
    EXPECT_EQ(B->GetURL(nullptr, 50, 75, Url, Ctl, Title), 0);
    EXPECT_TRUE(Title.isEmpty());
}

TEST_F(BlockBox, CopyKeepsTheBoxAndGivesFloatsTheirOwnIndents)
{
    auto P = Style(TElemSymb::DivSy, {{Float, "right"}, {MarginBottom, Px(9)}, {TextAlign, "center"}});
    P->PropTitle = QStringLiteral("t");
    auto B = MakeNode<TBlock>(static_cast<TCellBasic*>(&D), nullptr, P.get());
    Box(B.get(), 10, QStringLiteral("ab"));
    auto Copy = B->CreateCopy(&D);
    auto* C = dynamic_cast<TBlock*>(Copy.get());
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->MarginBottom(), 9);
    EXPECT_EQ(C->BlockTitle(), QStringLiteral("t"));
    EXPECT_EQ(C->Justify, B->Justify);
    EXPECT_EQ(C->MyCell->Count(), 1);
    // The copied content must point to the copy as its owner, or it would go on working with the
    // original block.
    EXPECT_EQ((*C->MyCell)[0]->OwnerBlock(), C);
    // A float needs an indent manager of its own. Sharing the original's would mix the floats of
    // two layouts, so the copy makes one and its cell is pointed at it.
    ASSERT_NE(C->MyIMgr, nullptr);
    EXPECT_NE(C->MyIMgr, B->MyIMgr);
    EXPECT_EQ(C->MyCell->IMgr, C->MyIMgr.get());
    EXPECT_EQ(C->ZIndex, 1);

    // The copy has to keep the derived class; a plain TBlock would lose what makes it a list.
    auto L = MakeNode<TListBlock>(static_cast<TCellBasic*>(&D), nullptr, P.get());
    EXPECT_NE(dynamic_cast<TListBlock*>(L->CreateCopy(&D).get()), nullptr);
}

TEST_F(BlockBox, InlineBlockIsInlineOnlyWithInlineContent)
{
    TBlock* B = Add(nullptr, TElemSymb::SpanSy, {{piDisplay, "inline-block"}});
    EXPECT_EQ(B->GetOuterDisplay(), ThtDisplayStyle::pdInline);
    EXPECT_EQ(B->GetInnerDisplay(), ThtDisplayStyle::pdBlock);
    // The answer is drawn from the current content, so a block child added later turns the outer
    // display from inline to block, and callers cannot ask once and keep it.
    Add(B->MyCell.get(), TElemSymb::DivSy);
    EXPECT_EQ(B->GetOuterDisplay(), ThtDisplayStyle::pdBlock);
}

TEST_F(BlockBox, TableBlocksKeepTheirMarginsAndTakeSilverBordersInQuirksMode)
{
    for (bool Quirks : {false, true}) {
        D.SetUseQuirksMode(Quirks);
        TBlock* Div = Add(nullptr, TElemSymb::DivSy);
        TBlock* Before = Add(Div->MyCell.get(), TElemSymb::DivSy, {{MarginBottom, Px(20)}});
        auto P = Style(TElemSymb::TableSy, {{MarginTop, Px(30)}, {MarginBottom, ParagraphSpaceValue}, {Float, "left"},
                                               {BorderTopColor, "currentColor"}, {Color, 0x102030}});
        auto T = MakeNode<TTableLikeBlock>(Div->MyCell.get(), P.get());
        // Checked against a table block made after it: the two margins do not collapse, so the 20
        // stays with the earlier block.
        EXPECT_EQ(Before->MarginBottom(), 20);
        EXPECT_TRUE(T->IsTableKind());
        // The array starts at the first margin property, so property numbers are shifted by
        // cMarginFirst. "currentColor" becomes the text colour in standards mode and silver in
        // quirks mode.
        const QVariant& Colour = T->MargArrayO[BorderTopColor - cMarginFirst];
        if (Quirks)
            EXPECT_EQ(Colour.toInt(), 0xC0C0C0);
        else
            EXPECT_EQ(Colour.toInt(), 0x102030);
        Div->MyCell->Add(std::move(T), 0);
        // Default spacing after a floating table goes.
        TBlock* After = Add(Div->MyCell.get(), TElemSymb::PSy, {{MarginTop, ParagraphSpaceValue}});
        EXPECT_EQ(After->MarginTop(), 0);
    }
}

// Blocks whose specified box values are alike share one array; a block that
// changes its own values gets an array of its own and leaves the others'.
TEST_F(BlockBox, BlocksOfTheSameStyleShareTheirSpecifiedValues)
{
    TBlock* A = Add(nullptr, TElemSymb::PSy, {{MarginLeft, Px(12)}});
    TBlock* B = Add(nullptr, TElemSymb::PSy, {{MarginLeft, Px(12)}});
    TBlock* C = Add(nullptr, TElemSymb::PSy, {{MarginLeft, Px(13)}});
    // Compares the addresses of the arrays, not their contents, to show that equal styles use one
    // and the same array.
    EXPECT_EQ(&A->MargArrayO.Get(), &B->MargArrayO.Get());
    EXPECT_NE(&A->MargArrayO.Get(), &C->MargArrayO.Get());
    // Writing through the index operator is what separates B. If it wrote into the shared array,
    // A's margin would change as well.
    B->MargArrayO[MarginLeft - cMarginFirst] = Px(40);
    EXPECT_NE(&A->MargArrayO.Get(), &B->MargArrayO.Get());
    // as_const picks the const operator, so the check does not go through the one used for writing
    // above.
    EXPECT_EQ(std::as_const(A->MargArrayO)[MarginLeft - cMarginFirst], Px(12));
    EXPECT_EQ(std::as_const(B->MargArrayO)[MarginLeft - cMarginFirst], Px(40));
    int32_t AutoCount = 0;
    A->ConvertMargins(100, 0, AutoCount);
    B->ConvertMargins(100, 0, AutoCount);
    // The converted margins follow the separated values, so the split holds beyond the specified
    // array.
    EXPECT_EQ(A->Marg(MarginLeft), 12);
    EXPECT_EQ(B->Marg(MarginLeft), 40);
}

TEST_F(BlockBox, FailingContentLeavesTheIndentManagerAsItWas)
{
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    int Owner = 0;
    // Any address will do as a marker; the layout puts its own in while it runs and has to restore
    // this one even when the content throws.
    IMgr.CurrentID = &Owner;
    TBlock* B = Add(nullptr, TElemSymb::DivSy);
    B->MyCell->Add(std::make_unique<TFailingBox>(B->MyCell.get(), 10), 0);
    EXPECT_THROW(Layout(B, 0, 0, 500, IMgr), std::runtime_error);
    EXPECT_EQ(IMgr.CurrentID, &Owner);
    // Indents left behind by the failed block would narrow whatever is laid out next with this
    // manager.
    EXPECT_EQ(IMgr.L.Count(), 0);
    EXPECT_EQ(IMgr.R.Count(), 0);
}

// The builder's order of events, with the default sheet and a page rule.
TEST_F(BlockBox, CascadedStylesCollapseAndCentreLikeTheBuilderMakesThem)
{
    THtmlPropStack& Stack = Page(QStringLiteral(".box { width: 300px; margin: 0 auto; border: 2px solid; padding: 5px }"));
    TAttributeList BoxClass;
    BoxClass.Add(TAttrSymb::ClassSy, 0, QStringLiteral("class"), QStringLiteral("box"));
    TBlock* Body = Open(TElemSymb::BodySy, &D);
    TBlock* Div = Open(TElemSymb::DivSy, Body->MyCell.get(), &BoxClass);
    TBlock* P1 = Open(TElemSymb::PSy, Div->MyCell.get());
    Box(P1, 20, QStringLiteral("first"));
    // The first paragraph is closed before the second opens, so the second inherits from the div
    // and not from its sibling.
    Stack.PopProp();
    TBlock* P2 = Open(TElemSymb::PSy, Div->MyCell.get());
    Box(P2, 20, QStringLiteral("second"));
    Stack.PopProp();
    // Called when the element ends, since its last child is not known before.
    Div->CollapseNestedMargins();
    Stack.PopProp();

    EXPECT_TRUE(P1->TopAuto);
    EXPECT_EQ(P1->MarginTop(), 0);      // default spacing at the start of the box
    EXPECT_EQ(P1->MarginBottom(), 0);   // went to the next paragraph
    EXPECT_EQ(P2->MarginTop(), 14);
    EXPECT_EQ(P2->MarginBottom(), 14);  // the border keeps it inside
    EXPECT_EQ(Div->MarginBottom(), 0);

    TIndentManager IMgr;
    IMgr.Init(0, 800);
    const int32_t H = Layout(Div, 0, 0, 800, IMgr);
    EXPECT_EQ(Div->ContentWidth, 300);
    // The outer box is 300 + 10 padding + 4 border = 314 wide; 800 - 314 leaves 486, half of it on
    // either side. The content then starts at 243 + 2 + 5 = 250.
    EXPECT_EQ(Div->Marg(MarginLeft), 243);
    EXPECT_EQ(Div->Marg(MarginRight), 243);
    EXPECT_TRUE(Div->HasBorderStyle);
    EXPECT_EQ((*P1->MyCell)[0]->DrawRect.left(), 250);
    // Border and padding give 7 at the top and at the bottom; in between are two boxes of 20, the
    // 14 between the paragraphs and the 14 under the last.
    EXPECT_EQ(H, 7 + 20 + 14 + 20 + 14 + 7);
}

TEST_F(BlockBox, HostileSizesNeitherOverflowNorGoNegative)
{
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    struct TCase { const char* Name; TStyleValues Values; };
    // Lengths are limited to 1 << 24 in both directions, so sums of several still fit 32 bits. The
    // cases go far past the limit, one past it, below zero and into text that is no length.
    const TCase Cases[] = {
        {"huge margins", {{MarginLeft, "5000000000px"}, {MarginRight, "5000000000px"}, {PaddingLeft, "5000000000px"}}},
        {"one past the limit", {{MarginLeft, Px((1 << 24) + 1)}, {PaddingRight, Px((1 << 24) + 1)}}},
        {"long offsets alone", {{Position, "relative"}, {piLeft, Px((1 << 24) + 1)}, {piTop, Px(-(1 << 24) - 1)}}},
        {"negative width", {{piWidth, Px(-50)}}},
        {"float wider than the room", {{Float, "left"}, {MarginLeft, Px(1000)}}},
        {"huge offsets", {{Position, "absolute"}, {piLeft, "9000000000px"}, {piTop, "-9000000000px"}}},
        {"garbage", {{piWidth, "wide"}, {MarginLeft, "--5px"}, {piHeight, "%"}, {PaddingTop, "1e309px"},
                     {piMaxWidth, "-3px"}, {BorderLeftWidth, "thick"}, {BorderLeftStyle, "wavy"}}},
        {"percent of nothing", {{Float, "right"}, {piWidth, "150%"}, {piHeight, "-20%"}, {MarginTop, "-1e9px"}}},
    };
    for (const TCase& C : Cases) {
        TBlock* B = Add(Add(nullptr, TElemSymb::DivSy)->MyCell.get(), TElemSymb::DivSy, C.Values);
        Box(B, 10, QStringLiteral("ab"));
        Layout(B, 0, 0, 500, IMgr);
        // Checked for each case whatever the input: no negative width, margins and offsets within
        // the limit, and a bottom edge that is not above the content.
        EXPECT_GE(B->ContentWidth, 0) << C.Name;
        EXPECT_LE(B->Marg(MarginLeft), 1 << 24) << C.Name;
        EXPECT_LE(std::abs(B->LeftP), 1 << 24) << C.Name;
        EXPECT_LE(std::abs(B->TopP), 1 << 24) << C.Name;
        EXPECT_GE(B->DrawBot, B->ContentTop) << C.Name;
    }
    // The z-index is scaled up when stored (2 is kept as 20), so a value near the integer limit
    // could wrap and change sign; the order of painting needs the sign kept.
    TBlock* Top = Add(nullptr, TElemSymb::DivSy, {{Position, "relative"}, {ZIndex, 2000000000}});
    TBlock* Bottom = Add(nullptr, TElemSymb::DivSy, {{Position, "relative"}, {ZIndex, -2000000000}});
    EXPECT_GT(Top->ZIndex, 0);
    EXPECT_LT(Bottom->ZIndex, 0);
}

TEST_F(BlockBox, BackgroundImageIsLaidOutThenTiledOrDropped)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Red = Dir.filePath(QStringLiteral("red.png"));
    QImage Tile(4, 4, QImage::Format_RGB32);
    Tile.fill(QColor(255, 0, 0));
    ASSERT_TRUE(Tile.save(Red));
    D.ImageCache = &Cache;
    TIndentManager IMgr;
    IMgr.Init(0, 100);

    TBlock* Missing = Add(nullptr, TElemSymb::DivSy,
                          {{BackgroundImage, QStringLiteral("url(%1)").arg(Dir.filePath(QStringLiteral("none.png")))}});
    // The image object is made from the style alone, and whether the file can be loaded shows in
    // the layout. A failed load drops the image there, so code after a layout has to expect null.
    ASSERT_NE(Missing->BGImage, nullptr);
    Box(Missing, 10);
    Layout(Missing, 0, 0, 100, IMgr);
    EXPECT_EQ(Missing->BGImage, nullptr);
    EXPECT_FALSE(Missing->NeedDoImageStuff);

    // With images switched off the object is kept and no tiling is requested, unlike the missing
    // file above, whose image is dropped.
    D.ShowImages = false;
    TBlock* Off = Add(nullptr, TElemSymb::DivSy, {{BackgroundImage, QStringLiteral("url(%1)").arg(Red)}});
    Box(Off, 10);
    Layout(Off, 0, 0, 100, IMgr);
    EXPECT_NE(Off->BGImage, nullptr);
    EXPECT_FALSE(Off->NeedDoImageStuff);

    D.ShowImages = true;
    TBlock* B = Add(nullptr, TElemSymb::DivSy,
                    {{BackgroundImage, QStringLiteral("url(%1)").arg(Red)}, {piWidth, Px(20)}});
    Box(B, 10);
    Layout(B, 0, 0, 100, IMgr);
    ASSERT_NE(B->BGImage, nullptr);
    // The layout marks the tiling as due and leaves the work to the next paint, which clears the
    // mark.
    EXPECT_TRUE(B->NeedDoImageStuff);

    QImage Canvas(100, 40, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    {
        // The scope ends the painter before the canvas pixels are read.
        QPainter Painter(&Canvas);
        B->Draw1(&Painter, QRect(0, 0, 100, 40), IMgr, 0, 0, 0);
    }
    EXPECT_FALSE(B->NeedDoImageStuff);
    // Ten pixels in is past the first 4 x 4 tile, so red here proves the repetition. The block is
    // 20 wide, so 30 lies outside it and stays white.
    EXPECT_EQ(Canvas.pixelColor(10, 5), QColor(255, 0, 0));
    EXPECT_EQ(Canvas.pixelColor(30, 5), QColor(Qt::white));
}

TEST_F(BlockBox, TextOfTheNextParagraphWrapsBesideAFloat)
{
    TFixedTextMetricsScope Metrics;  // every character 10 pixels
    GetFontCache().Clear();  // no font measured with other metrics
    // Clears the cache on every way out, failed assertions included, and before Metrics ends its
    // scope, so no font measured at 10 pixels a character reaches other tests.
    struct TClearAfter { ~TClearAfter() { GetFontCache().Clear(); } } ClearAfter;
    THtmlPropStack& Stack = Page(QStringLiteral(".f { float: left; width: 100px; height: 40px }"));
    TAttributeList FloatClass;
    FloatClass.Add(TAttrSymb::ClassSy, 0, QStringLiteral("class"), QStringLiteral("f"));
    TBlock* Body = Open(TElemSymb::BodySy, &D);
    TBlock* F = Open(TElemSymb::DivSy, Body->MyCell.get(), &FloatClass);
    Stack.PopProp();
    TBlock* P = Open(TElemSymb::PSy, Body->MyCell.get());
    auto Text = MakeNode<TSection>(P->MyCell.get(), nullptr, Stack.Last(), nullptr, false);
    Text->AddText(QStringLiteral("aaa bbb ccc"), 10);
    // The cell takes the section over and hands back a pointer to it, which the checks on the
    // lines need.
    TSection* S = P->MyCell->Add(std::move(Text), 0);
    ASSERT_NE(S, nullptr);
    Stack.PopProp();
    Stack.PopProp();

    TIndentManager IMgr;
    IMgr.Init(0, 200);
    IMgr.CurrentID = &D;
    // Laid out from the body, so that the float's indents are in the manager before the paragraph
    // breaks its text.
    const int32_t H = Layout(Body, 0, 0, 200, IMgr);
    EXPECT_EQ(F->SectionHeight, 40);
    EXPECT_EQ(F->ContentWidth, 100);
    ASSERT_GE(S->Lines.size(), 2u);
    // The body's 184 pixels less the float leave the paragraph 84 beside it.
    EXPECT_EQ(S->BuffS.mid(S->Lines[0]->Start, S->Lines[0]->Ln), QStringLiteral("aaa bbb "));
    // The line starts to the right of the float: eight characters of 10 pixels fit into the 84,
    // and the whole text would need 110.
    EXPECT_GE(S->Lines[0]->LineIndent, 100);
    // The body reaches at least to the bottom of the float, even where the text beside it is
    // shorter.
    EXPECT_GE(Body->DrawHeight, 40);
    EXPECT_GT(H, 0);
    EXPECT_EQ(IMgr.CurrentID, &D);
}

}  // namespace
