// Document nodes: construction from style and attributes, id registration,
// clear and clearance, containing blocks, hit rectangles and copies.
#include "html/foundation/html_symbols.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/indent_manager.h"
#include "html/layout/text_section.h"
#include "html/style/html_fonts.h"
#include "layout_test_sections.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace {

// Writes the values into the property slots as they are, with no style sheet parsing, so a string
// such as "2em" and a number such as 7 reach the node in their own types. The set always carries a
// font, because em lengths are worked out from its EmSize: 2em at 16 gives 32. The caller owns the
// result. Nodes do not keep this pointer, so passing get() of a temporary within the MakeNode call
// is enough.
std::unique_ptr<TProperties> Style(std::initializer_list<std::pair<ThtPropIndices, QVariant>> Values,
                                   const QString& Tag = QStringLiteral("div"), int32_t Em = 16, int32_t Ex = 8)
{
    auto P = std::make_unique<TProperties>();
    P->PropTag = Tag;
    for (const auto& [I, V] : Values)
        P->Props[I] = V;
    P->TheFont = std::make_unique<ThtFont>();
    P->TheFont->EmSize = Em;
    P->TheFont->ExSize = Ex;
    return P;
}

// Builds an attribute list under the names exactly as given, since letter case matters when an
// attribute is later fetched by name.
std::unique_ptr<TAttributeList> Attrs(std::initializer_list<std::pair<QString, QString>> Values)
{
    auto L = std::make_unique<TAttributeList>();
    for (const auto& [Name, Value] : Values) {
        // Any name other than clear or id gets the class symbol, so "Title" and "lang" carry it
        // too. Tests that use those names read them back by name or compare whole lists, not by
        // symbol.
        TAttrSymb Sym = TAttrSymb::ClassSy;
        if (Name.toLower() == QLatin1String("clear"))
            Sym = TAttrSymb::ClearSy;
        else if (Name.toLower() == QLatin1String("id"))
            Sym = TAttrSymb::IDSy;
        L->Add(Sym, 0, Name, Value);
    }
    return L;
}

// Declare it before the nodes of a test. Locals are destroyed in reverse order, and a node takes
// its entry out of the document's id list when it dies, so the document has to outlive them.
struct Doc
{
    ThtDocument D{nullptr, nullptr};
};

// Covers each form an offset can take: a percentage, an em length, "auto", a plain number and an
// unset value. The keyword properties display, position and float are read from the same set.
TEST(HtmlNode, StyleValuesAreTakenFromThePropertySet)
{
    Doc F;
    auto P = Style({{piDisplay, "inline-block"}, {Position, "relative"}, {Float, "right"}, {piLeft, "10%"},
                    {piTop, "2em"}, {piRight, "auto"}, {piBottom, 7}});
    auto N = MakeNode<TBlockBase>(&F.D, 0, nullptr, P.get());
    EXPECT_EQ(N->Display(), ThtDisplayStyle::pdInlineBlock);
    // inline-block splits in two: it sits in a line like an inline element, but lays out its
    // content like a block.
    EXPECT_EQ(N->GetOuterDisplay(), ThtDisplayStyle::pdInline);
    EXPECT_EQ(N->GetInnerDisplay(), ThtDisplayStyle::pdBlock);
    EXPECT_EQ(N->Positioning(), ThtBoxPositionStyle::posRelative);
    EXPECT_EQ(N->Floating(), ThtAlignmentStyle::aRight);
    // The float takes it out of flow; relative positioning alone would not.
    EXPECT_FALSE(N->IsInFlow());
    EXPECT_EQ(N->EmSize(), 16);
    // Percentages are of a 100 pixel box.
    EXPECT_EQ(N->Positions()[ThtRectEdge::reLeft], 10);
    // 2em times the em size of 16 set by the helper.
    EXPECT_EQ(N->Positions()[ThtRectEdge::reTop], 32);
    EXPECT_EQ(N->Positions()[ThtRectEdge::reRight], AutoValue);
    EXPECT_EQ(N->Positions()[ThtRectEdge::reBottom], 7);

    // An absolutely positioned element does not float; without a property set
    // everything stays at its default and a block defaults to display block.
    auto Abs = MakeNode<TBlockBase>(&F.D, 7, nullptr, Style({{Position, "absolute"}, {Float, "left"}}).get());
    EXPECT_EQ(Abs->Floating(), ThtAlignmentStyle::aNone);
    EXPECT_FALSE(Abs->IsInFlow());
    EXPECT_EQ(Abs->Positions()[ThtRectEdge::reBottom], AutoValue);  // unset
    auto Bare = MakeNode<TBlockBase>(&F.D, 7, nullptr, nullptr);
    EXPECT_EQ(Bare->Display(), ThtDisplayStyle::pdBlock);
    // The second constructor argument is the cursor position at which the block starts.
    EXPECT_EQ(Bare->StartCurs, 7);
    EXPECT_TRUE(Bare->IsInFlow());
    EXPECT_EQ(Bare->GetProperty(piDisplay), QVariant());
    // Until layout has run, positions hold this marker rather than 0, which would be a valid
    // coordinate.
    EXPECT_EQ(Bare->ContentTop, cNotPlaced);
    EXPECT_EQ(Bare->DrawRect.left(), cNotPlaced);
}

// The text is built as tag, dot, class, hash, id. Both separators stay when a part is empty, hence
// "p.#" for a bare paragraph.
TEST(HtmlNode, TagClassIdAndAttributes)
{
    Doc F;
    auto P = Style({}, QStringLiteral("p"));
    auto Plain = MakeNode<TSectionBase>(&F.D, nullptr, P.get());
    EXPECT_EQ(Plain->TagClass(), QStringLiteral("p.#"));

    P->PropClass = QStringLiteral("note");
    P->PropID = QStringLiteral("intro");
    auto A = Attrs({{"Title", "Hello"}});
    auto Full = MakeNode<TSectionBase>(&F.D, A.get(), P.get());
    EXPECT_EQ(Full->TagClass(), QStringLiteral("p.note#intro"));
    EXPECT_EQ(Full->HtmlId(), QStringLiteral("intro"));
    EXPECT_EQ(Full->GetAttribute(QStringLiteral("Title")), QStringLiteral("Hello"));
    EXPECT_EQ(Full->GetAttribute(QStringLiteral("title")), QString());  // letter case counts
    EXPECT_EQ(Full->GetAttribute(QStringLiteral("none")), QString());

    // Without a property set id and class come from the attributes; the node
    // keeps its own copy of them.
    auto A2 = Attrs({{"id", "Top"}, {"class", "x"}});
    auto FromAttrs = MakeNode<TSectionBase>(&F.D, A2.get(), nullptr);
    A2.reset();
    // No property set means no tag, so the text starts with the dot. The id comes out in lower
    // case, "Top" as "top", while GetAttribute still returns values as written.
    EXPECT_EQ(FromAttrs->TagClass(), QStringLiteral(".x#top"));
    EXPECT_EQ(FromAttrs->GetAttribute(QStringLiteral("class")), QStringLiteral("x"));
}

// A large page holds thousands of sections of a few tag and class pairs:
// they share one text each, which still reads as every section's own.
TEST(HtmlNode, SectionsOfOneTagAndClassShareTheirTagClassText)
{
    Doc F;
    auto P = Style({}, QStringLiteral("code"));
    P->PropClass = QStringLiteral("mark");
    auto First = MakeNode<TSectionBase>(&F.D, nullptr, P.get());
    auto Second = MakeNode<TSectionBase>(&F.D, nullptr, P.get());
    EXPECT_EQ(Second->TagClass(), QStringLiteral("code.mark#"));
    // Equal text would not be enough here: isSharedWith holds only if both strings use the same
    // data block.
    EXPECT_TRUE(Second->TagClass().isSharedWith(First->TagClass()));

    // Changing the set now does not touch First and Second, which were built from its earlier
    // state.
    P->PropID = QStringLiteral("a1");
    auto WithId = MakeNode<TSectionBase>(&F.D, nullptr, P.get());
    EXPECT_EQ(WithId->TagClass(), QStringLiteral("code.mark#a1"));
}

// The second node with id x takes over the existing entry, so the list stays at one. When the
// first node dies it must leave that entry alone, because it now points to the second; removing by
// name alone would lose a live node.
TEST(HtmlNode, LastNodeWithAnIdWinsAndDestructionRemovesOnlyItsOwnEntry)
{
    Doc F;
    auto P = Style({});
    P->PropID = QStringLiteral("x");
    auto First = MakeNode<TSectionBase>(&F.D, nullptr, P.get());
    auto Second = MakeNode<TSectionBase>(&F.D, nullptr, P.get());
    TIDObjectList& L = *F.D.IDNameList();
    ASSERT_EQ(L.IndexOf(QStringLiteral("x")), 0);
    EXPECT_EQ(L.GetObject(0), Second.get());
    First.reset();
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L.GetObject(0), Second.get());
    Second.reset();
    EXPECT_EQ(L.Count(), 0);
}

// The attribute is read without regard to letter case, "ALL" means both sides, and an unknown word
// means no clearing. With style left and attribute right, the style decides.
TEST(HtmlNode, ClearComesFromStyleFirstThenFromTheAttribute)
{
    Doc F;
    struct Case
    {
        const char* Style;
        const char* Attr;
        ThtClearStyle Expected;
    } Cases[] = {
        {nullptr, "ALL", ThtClearStyle::clrBoth},
        {nullptr, "Right", ThtClearStyle::clrRight},
        {nullptr, "sideways", ThtClearStyle::clrNone},
        {"left", "right", ThtClearStyle::clrLeft},
        {"both", nullptr, ThtClearStyle::clrBoth},
    };
    for (const Case& C : Cases) {
        auto P = C.Style ? Style({{Clear, C.Style}}) : nullptr;
        auto A = C.Attr ? Attrs({{"clear", C.Attr}}) : nullptr;
        auto Br = MakeNode<TLineBreak>(&F.D, A.get(), P.get());
        auto Text = MakeNode<TSection>(&F.D, A.get(), P.get());
        EXPECT_EQ(Br->Clearing(), C.Expected) << (C.Style ? C.Style : "-") << " " << (C.Attr ? C.Attr : "-");
        EXPECT_EQ(Text->Clearing(), C.Expected);
        // A plain section reads only its style.
        auto Plain = MakeNode<TSectionBase>(&F.D, A.get(), P.get());
        // For a case that has only the attribute, such as "ALL", the plain section therefore
        // reports none.
        EXPECT_EQ(Plain->Clearing(), C.Style ? C.Expected : ThtClearStyle::clrNone);
    }
}

// The returned height is the distance the break moves down. Left floats reach 119, so a break at Y
// 100 takes 119 - 100 = 19. Right floats end at 60, already above it, so clearing right takes 0.
// Clearing both follows the side that reaches further down.
TEST(HtmlNode, LineBreakWithClearMovesBelowTheFloats)
{
    Doc F;
    TIndentManager IMgr;
    IMgr.Init(0, 500);
    IMgr.AddLeft(0, 119, 40);  // left floats end at 119: the first free Y is 120
    IMgr.AddRight(0, 60, 40);
    struct Case
    {
        const char* Clear;
        int32_t Expected;
    } Cases[] = {{"left", 19}, {"right", 0}, {"both", 19}, {"none", 0}};
    for (const Case& C : Cases) {
        auto Br = MakeNode<TLineBreak>(&F.D, nullptr, Style({{Clear, C.Clear}}).get());
        // Starting values the call has to treat differently: the width must be overwritten with 0,
        // while the cursor must stay at 5, as a break holds no characters.
        int32_t MaxWidth = -1, Curs = 5;
        EXPECT_EQ(Br->DrawLogic1(nullptr, 30, 100, 0, 0, 500, 0, 0, IMgr, MaxWidth, Curs), C.Expected) << C.Clear;
        EXPECT_EQ(Br->YDraw, 100 + C.Expected);
        EXPECT_EQ(Br->ContentTop, Br->YDraw);
        EXPECT_EQ(Br->DrawBot, Br->YDraw);
        EXPECT_EQ(Br->StartCurs, 5);
        EXPECT_EQ(Br->Len, 0);
        EXPECT_EQ(Curs, 5);
        EXPECT_EQ(MaxWidth, 0);
    }
    // A clear below the floats needs no space; display none takes none.
    auto Low = MakeNode<TLineBreak>(&F.D, nullptr, Style({{Clear, "both"}}).get());
    int32_t MW = 0, Curs = 0;
    EXPECT_EQ(Low->DrawLogic1(nullptr, 0, 300, 0, 0, 500, 0, 0, IMgr, MW, Curs), 0);
    auto Hidden = MakeNode<TLineBreak>(&F.D, nullptr, Style({{Clear, "both"}, {piDisplay, "none"}}).get());
    // The same break at Y 100 would take 19 if it were displayed.
    EXPECT_EQ(Hidden->DrawLogic1(nullptr, 0, 100, 0, 0, 500, 0, 0, IMgr, MW, Curs), 0);
}

TEST(HtmlNode, PointTestsExcludeTheRightAndBottomEdges)
{
    Doc F;
    auto S = MakeNode<TSectionBase>(&F.D, nullptr, nullptr);
    // The arguments are edges, not sizes: left 10, top 20, right 30, bottom 40. The last pixel
    // inside is thus (29, 39), at offset (19, 19) from the corner.
    S->DrawRect = TSectionBase::EdgeRect(10, 20, 30, 40);
    struct Case
    {
        int32_t X, Y;
        bool Inside;
    } Cases[] = {{10, 20, true}, {29, 39, true}, {30, 25, false}, {15, 40, false}, {9, 25, false}};
    for (const Case& C : Cases) {
        int32_t IX = -1, IY = -1;
        void* Obj = nullptr;
        EXPECT_EQ(S->PtInDrawRect(C.X, C.Y, IX, IY), C.Inside) << C.X << "," << C.Y;
        EXPECT_EQ(S->PtInObject(C.X, C.Y, Obj, IX, IY), C.Inside);
        // Offsets and object are checked for hits only; nothing is expected of them after a miss.
        if (C.Inside) {
            EXPECT_EQ(Obj, S.get());
            EXPECT_EQ(IX, C.X - 10);
            EXPECT_EQ(IY, C.Y - 20);
        }
    }
    auto Hidden = MakeNode<TSectionBase>(&F.D, nullptr, Style({{piDisplay, "none"}}).get());
    // The same rectangle as the visible section, so only display none can make the test fail.
    Hidden->DrawRect = S->DrawRect;
    int32_t IX = 0, IY = 0;
    EXPECT_FALSE(Hidden->PtInDrawRect(15, 25, IX, IY));
}

TEST(HtmlNode, ContainingBlockFollowsPositioning)
{
    Doc F;
    // Printing with a page area supplies the viewport rectangle that the last check expects.
    F.D.Printing = true;
    F.D.SetPageArea(QRect(0, 0, 640, 480));

    auto Outer = MakeNode<TBlock>(&F.D, nullptr, Style({{Position, "relative"}}).get());
    // No layout runs in this test, so the measures that the containing rectangle is built from are
    // set by hand.
    Outer->LeftP = 20;
    Outer->TopP = 30;
    Outer->ContentWidth = 200;
    auto Middle = MakeNode<TBlock>(Outer->MyCell.get(), nullptr, Style({}).get());
    auto Abs = MakeNode<TBlock>(Middle->MyCell.get(), nullptr, Style({{Position, "absolute"}}).get());
    auto Fixed = MakeNode<TBlock>(Middle->MyCell.get(), nullptr, Style({{Position, "fixed"}}).get());
    auto Static = MakeNode<TBlock>(Middle->MyCell.get(), nullptr, Style({}).get());

    // The search for an absolute block passes over the static Middle and stops at the positioned
    // Outer. A fixed block has no containing block even below a positioned one, and a static block
    // takes its direct parent.
    EXPECT_EQ(Abs->GetContainingBlock(), Outer.get());
    EXPECT_EQ(Fixed->GetContainingBlock(), nullptr);
    EXPECT_EQ(Static->GetContainingBlock(), Middle.get());
    Outer->MyCell->tcDrawTop = 30;
    Outer->MyCell->tcContentBot = 130;
    const QRect R = Abs->GetContainingBlockRect();
    EXPECT_EQ(R.left(), 20);
    EXPECT_EQ(R.top(), 30);
    // QRect's right and bottom are the last pixel inside, so one is added to get the edge: 20 +
    // 200 = 220, and 130 from the cell's content bottom.
    EXPECT_EQ(R.right() + 1, 220);
    EXPECT_EQ(R.bottom() + 1, 130);

    // Every ancestor static: the viewport.
    auto Top = MakeNode<TBlock>(&F.D, nullptr, Style({}).get());
    auto Inner = MakeNode<TBlock>(Top->MyCell.get(), nullptr, Style({{Position, "absolute"}}).get());
    EXPECT_EQ(Inner->GetContainingBlock(), nullptr);
    EXPECT_EQ(Inner->GetContainingBlockRect(), QRect(0, 0, 640, 480));
}

TEST(HtmlNode, CopySharesStyleAndKeepsItsMeasures)
{
    Doc F;
    auto P = Style({{MarginLeft, "2em"}, {piDisplay, "block"}}, QStringLiteral("div"), 20, 10);
    P->PropID = QStringLiteral("b");
    auto A = Attrs({{"lang", "de"}});
    auto Copy = std::unique_ptr<TSectionBase>();
    {
        auto B = MakeNode<TBlock>(&F.D, A.get(), P.get());
        B->StartCurs = 4;
        B->Len = 9;
        B->SectionHeight = 33;
        B->ZIndex = 2;
        ThtDocument CopyDoc(F.D);
        Copy = B->CreateCopy(&CopyDoc);
        Copy->AfterConstruction();
        // Pointers are compared: the copy refers to the same style and attribute objects and does
        // not clone them.
        EXPECT_EQ(Copy->Properties(), B->Properties());
        EXPECT_EQ(Copy->Attributes(), B->Attributes());
        EXPECT_EQ(Copy->EmSize(), 20);
        EXPECT_EQ(Copy->StartCurs, 4);
        EXPECT_EQ(Copy->Len, 9);
        EXPECT_EQ(Copy->SectionHeight, 33);
        EXPECT_EQ(Copy->ZIndex, 2);
        EXPECT_TRUE(Copy->IsCopy());
        EXPECT_FALSE(B->IsCopy());
        // The copy document keeps no id list: the source stays registered.
        EXPECT_EQ(F.D.IDNameList()->GetObject(0), B.get());
        // Destroyed while the copy document and the source still exist. Its death must not remove
        // the source's id entry, although both have the id b.
        Copy.reset();
        EXPECT_EQ(F.D.IDNameList()->Count(), 1);
    }
    // The source went out of scope at the brace above and took its entry with it.
    EXPECT_EQ(F.D.IDNameList()->Count(), 0);
}

// Nodes of the same style share one property set; a difference in any value,
// in a value's type, in the link fonts or in a font worked out before makes a
// set of its own. Clearing the document forgets the shared sets.
TEST(HtmlNode, NodesOfTheSameStyleShareOnePropertySet)
{
    Doc F;
    auto Base = [] { return Style({{MarginLeft, "2em"}, {FontSize, 12.0}}, QStringLiteral("p"), 20, 10); };
    auto P1 = Base();
    auto P2 = Base();
    P2->ID = P1->ID + 7;  // the number is no part of the style
    auto A = MakeNode<TBlockBase>(&F.D, 0, nullptr, P1.get());
    // Another node class and another start cursor: sharing depends on the style alone.
    auto B = MakeNode<TTestBox>(&F.D, 5, QString(), P2.get());
    EXPECT_EQ(A->Properties(), B->Properties());
    // The shared set is not the caller's object, so callers may change or free theirs afterwards.
    EXPECT_NE(A->Properties(), P1.get());
    EXPECT_EQ(B->EmSize(), 20);

    // Each change is applied alone to a fresh base set, so a failure names the one difference that
    // was missed. The number case needs a type check, because QVariant compares 12 and 12.0 as
    // equal.
    const std::function<void(TProperties&)> Changes[] = {
        [](TProperties& P) { P.Props[MarginLeft] = QStringLiteral("3em"); },
        [](TProperties& P) { P.Props[FontSize] = 12; },  // an int, not a double
        [](TProperties& P) { P.PropClass = QStringLiteral("x"); },
        [](TProperties& P) { P.Important[Color] = true; },
        [](TProperties& P) { P.FIArray = std::make_unique<TFontInfoArray>(); },
        [](TProperties& P) { P.TheFont->EmSize = 21; },
    };
    for (size_t I = 0; I < std::size(Changes); ++I) {
        auto P = Base();
        Changes[I](*P);
        auto N = MakeNode<TBlockBase>(&F.D, 0, nullptr, P.get());
        EXPECT_NE(N->Properties(), A->Properties()) << "change " << I;
        // What the node reads is what its own clone would have held.
        for (int K = 0; K < cStoredPropertyCount; ++K)
            EXPECT_EQ(N->Properties()->Props[size_t(K)], P->Props[size_t(K)]) << "change " << I;
    }

    // Sets shared before a clear stay with their nodes; new nodes get new ones.
    const TProperties* Before = A->Properties();
    // A and B are still alive here. A keeps the old set in existence, so its address cannot be
    // reused and the pointer comparison below is meaningful.
    F.D.Clear();
    auto C = MakeNode<TBlockBase>(&F.D, 0, nullptr, Base().get());
    EXPECT_NE(C->Properties(), Before);
    EXPECT_EQ(A->Properties()->Props[MarginLeft], QVariant(QStringLiteral("2em")));
}

// A position object stores a place in the source, not a Y, and looks it up through the document.
// Box A holds cursors 0 to 2 and is 20 high, so cursor 5 falls in B, which starts at Y 20.
TEST(ChPosObj, YPositionComesFromTheDocumentCaret)
{
    Doc F;
    auto* A = new TTestBox(&F.D, 20, QStringLiteral("abc"));
    auto* B = new TTestBox(&F.D, 30, QStringLiteral("defg"));
    F.D.Add(std::unique_ptr<TSectionBase>(A), 0);
    F.D.Add(std::unique_ptr<TSectionBase>(B), 0);
    int32_t SW = 0, Curs = 0;
    // Layout has to come before the lookups, as it gives the boxes their cursor ranges and
    // positions.
    F.D.DoLogic(nullptr, 0, 400, 0, 0, SW, Curs);
    F.D.AddChPosObjectToIDNameList(QStringLiteral("here"), 105);  // source 105 is cursor 5, in B
    F.D.AddChPosObjectToIDNameList(QStringLiteral("nowhere"), 5000);
    TIDObjectList& L = *F.D.IDNameList();
    EXPECT_EQ(L.GetObject(L.IndexOf(QStringLiteral("here")))->GetYPosition(), 20);
    // An unknown source position maps to the end: the last character's line.
    EXPECT_EQ(L.GetObject(L.IndexOf(QStringLiteral("nowhere")))->GetYPosition(), 20);
    // Both entries are position objects, so index 0 will do. The list owns these, unlike sections,
    // which only register in it.
    EXPECT_TRUE(L.GetObject(0)->IsOwnedByIDList());
}

}  // namespace
