// The document root: layout cycles, tab order, timer, selection text,
// positions, ids, copies, inline border records and the thread's caches.
#include "html/foundation/document_caches.h"
#include "html/layout/block_box.h"
#include "html/layout/html_document.h"
#include "html/layout/html_prop_stack.h"
#include "html/style/html_fonts.h"
#include "html/style/style_values.h"
#include "layout_test_sections.h"

#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Stands in for a control in the tab order. With Stop true it accepts the number and reports true;
// with Stop false it refuses, and Got keeps -1.
struct TOrderProbe : ThtTabOrderItem
{
    explicit TOrderProbe(bool AStop) : Stop(AStop) {}
    bool SetTabOrder(int Order) override
    {
        if (Stop)
            Got = Order;
        return Stop;
    }
    bool Stop;
    int Got = -1;
};

struct DocumentTest : ::testing::Test
{
    ThtDocument D{nullptr, nullptr};
    // Borrowed pointers, since Add takes ownership of the boxes. Clear on the document does not
    // empty this list, so entries built before a Clear must not be used after it.
    std::vector<TTestBox*> Boxes;

    void Build(std::initializer_list<const char*> Texts)
    {
        for (const char* T : Texts) {
            // The 20 is the height of the box, so sections stack at 0, 20, 40 and so on, and the
            // expected Y values below follow from it.
            auto* B = new TTestBox(&D, 20, QString::fromLatin1(T));
            D.Add(std::unique_ptr<TSectionBase>(B), 0);
            Boxes.push_back(B);
        }
    }
    // Returns the height DoLogic reports, such as 40 for two boxes. The content is placed at Y 0,
    // so a test that needs another start calls DoLogic itself.
    int32_t Layout(int32_t Width = 400)
    {
        int32_t SW = 0, Curs = 0;
        return D.DoLogic(nullptr, 0, Width, 0, 0, SW, Curs);
    }
};

TEST_F(DocumentTest, EachLayoutIsANewCycleAndTabOrderIsGivenOnce)
{
    Build({"ab", "cd"});
    TOrderProbe Control(true), Other(false), Link(true);
    D.AddTabOrder(QStringLiteral("0001"), &Control);
    D.AddTabOrder(QStringLiteral("0002"), &Other);
    D.AddTabOrder(QStringLiteral("0003"), &Link);
    EXPECT_EQ(Layout(), 40);
    EXPECT_EQ(D.CycleNumber, 1);
    EXPECT_EQ(Control.Got, 0);
    // A refused number is not used up: Control takes 0, Other declines 1, and Link is then offered
    // the same 1.
    EXPECT_EQ(Link.Got, 1);
    EXPECT_EQ(D.TabOrderCount(), 0);

    // Reset to the unset value, so that a second numbering would show up as something other than
    // -1.
    Control.Got = Link.Got = -1;
    Layout();
    EXPECT_EQ(D.CycleNumber, 2);
    EXPECT_EQ(Control.Got, -1);  // the list was emptied by the first pass
    EXPECT_EQ(Boxes[0]->LayoutCount, 2);
}

TEST_F(DocumentTest, TimerRunsOnlyWithAnimations)
{
    Build({"a"});
    Layout();
    // An ASSERT, because the next lines dereference the timer. Layout creates it, but without
    // animations it stays stopped, even after a Draw.
    ASSERT_NE(D.Timer(), nullptr);
    EXPECT_EQ(D.Timer()->interval(), 50);
    EXPECT_FALSE(D.Timer()->isActive());
    D.Draw(nullptr, QRect(0, 0, 400, 300), 400, 0, 0, 0, 0);
    EXPECT_FALSE(D.Timer()->isActive());
    EXPECT_EQ(Boxes[0]->PaintCount, 1);
    D.Clear();
    EXPECT_EQ(D.Timer(), nullptr);
    EXPECT_EQ(D.Count(), 0);

    // A copy never gets a timer.
    Build({"b"});
    ThtDocument Copy(D);
    int32_t SW = 0, Curs = 0;
    Copy.DoLogic(nullptr, 0, 400, 0, 0, SW, Curs);
    EXPECT_EQ(Copy.Timer(), nullptr);
    EXPECT_TRUE(Copy.IsCopy());
    EXPECT_EQ(Copy.Count(), 1);
}

TEST_F(DocumentTest, SelectedTextComesFromTheSectionsInTheRangeOnly)
{
    Build({"one", "two", "three", "four", "five", "six"});  // starts 0 3 6 11 15 19
    Layout();
    // Cursor 7 is offset 1 in "three" (7 - 6) and 17 is offset 2 in "five" (17 - 15). That selects
    // "hree", "four" and "fi", 4 + 4 + 2 = 10 characters.
    D.SelB = 7;   // inside "three"
    D.SelE = 17;  // inside "five"
    EXPECT_EQ(D.GetSelLength(), 10);
    char16_t Buf[32] = {};
    // The result counts the terminator, hence 11 for 10 characters.
    EXPECT_EQ(D.GetSelTextBuf(Buf, 32), 11);
    EXPECT_EQ(QString::fromUtf16(Buf), QStringLiteral("hreefourfi"));
    // The counters are read before the small buffer test below, whose call could raise them. The
    // length and text calls together leave 2 on the sections in range, while "one", "two" and
    // "six" lie outside 7 to 17 and are not asked at all.
    std::vector<int> Copied;
    for (TTestBox* B : Boxes)
        Copied.push_back(B->CopyCount);
    EXPECT_EQ(Copied, (std::vector<int>{0, 0, 2, 2, 2, 0}));
    EXPECT_EQ(D.CB, nullptr);

    // A small buffer is cut and still terminated.
    char16_t Small[4] = {u'x', u'x', u'x', u'x'};
    // The size includes the terminator, so 4 leaves room for three characters.
    D.GetSelTextBuf(Small, 4);
    EXPECT_EQ(QString::fromUtf16(Small), QStringLiteral("hre"));
}

TEST_F(DocumentTest, EmptySelectionGivesAnEmptyText)
{
    Build({"abcdefgh"});
    Layout();
    D.SelB = D.SelE = 5;
    EXPECT_EQ(D.GetSelLength(), 0);
    char16_t Buf[10] = {u'x', u'x'};
    // An empty selection still writes the terminator and returns 1 for it; the character after it
    // is untouched.
    EXPECT_EQ(D.GetSelTextBuf(Buf, 10), 1);
    EXPECT_EQ(Buf[0], 0);
    EXPECT_EQ(Buf[1], u'x');
    // Filled again so that a write would be noticed: with size 0 there is no room even for the
    // terminator, so nothing is stored and 0 is returned.
    Buf[0] = u'x';
    EXPECT_EQ(D.GetSelTextBuf(Buf, 0), 0);
    EXPECT_EQ(Buf[0], u'x');
}

TEST_F(DocumentTest, CaretBeyondTheEndSitsRightOfTheLastCharacter)
{
    Build({"abc", "de"});
    Layout();
    int32_t X = 0, Y = 0;
    // "abc" covers cursors 0 to 2 and "de" covers 3 and 4, so cursor 4 is the "e", at X 10 in the
    // second box, whose top is 20.
    ASSERT_TRUE(D.CursorToXY(nullptr, 4, X, Y));
    EXPECT_EQ(X, 10);
    EXPECT_EQ(Y, 20);
    // 5 is the first cursor past the text and 50 is far beyond it. Both succeed and give the same
    // place, rather than failing.
    for (int32_t Cursor : {5, 50}) {
        ASSERT_TRUE(D.CursorToXY(nullptr, Cursor, X, Y));
        EXPECT_EQ(X, 10 + 15);
        EXPECT_EQ(Y, 20);
    }
    // Source positions that no section knows map to the end.
    EXPECT_EQ(D.FindDocPos(9999, false), 5);
    EXPECT_EQ(D.FindDocPos(101, false), 1);
}

TEST_F(DocumentTest, PositionListFindsTheSectionAtAY)
{
    int32_t Top = -1;
    int Index = -1;
    EXPECT_EQ(D.FindSectionAtPosition(0, Top, Index), nullptr);  // before the first layout
    Build({"a", "b", "c"});
    int32_t SW = 0, Curs = 0;
    D.DoLogic(nullptr, 50, 400, 0, 0, SW, Curs);  // sections at Y 50, 70 and 90
    ASSERT_EQ(D.PositionList()->Count(), 3);
    Layout();
    EXPECT_EQ(D.PositionList()->Count(), 3);  // filled once
    // The helper's layout moved the sections to Y 0, so they are put back at 50; otherwise
    // position 10 would fall inside the first one.
    D.DoLogic(nullptr, 50, 400, 0, 0, SW, Curs);
    EXPECT_EQ(D.FindSectionAtPosition(10, Top, Index), nullptr);
    // 75 lies between the tops 70 and 90, which gives the second section. Above the first top
    // there is no match, but below the last section the last one is returned.
    EXPECT_EQ(D.FindSectionAtPosition(75, Top, Index), D[1]);
    EXPECT_EQ(Top, 70);
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(D.FindSectionAtPosition(1000, Top, Index), D[2]);
    D.Clear();
    EXPECT_EQ(D.FindSectionAtPosition(1000, Top, Index), nullptr);
}

TEST_F(DocumentTest, CopyOwnsCopiesOfNestedSectionsAndOutlivesItsSource)
{
    auto Prop = std::make_unique<TProperties>();
    Prop->PropID = QStringLiteral("outer");
    auto Outer = MakeNode<TBlock>(&D, nullptr, Prop.get());
    // The inner box is created with the block's cell as its owner, not the document. The copy has
    // to rebuild this link for its own block.
    Outer->MyCell->Add(std::make_unique<TTestBox>(Outer->MyCell.get(), 10, QStringLiteral("inner")), 0);
    // Kept for the comparisons below, as Outer is empty once it has been moved into the document.
    TBlock* Raw = Outer.get();
    D.Add(std::move(Outer), 0);
    Layout();
    ASSERT_EQ(D.PositionList()->Count(), 1);  // a block lists its content
    EXPECT_EQ((*D.PositionList())[0], (*Raw->MyCell)[0]);

    auto Copy = std::make_unique<ThtDocument>(D);
    auto* CopiedBlock = dynamic_cast<TBlock*>((*Copy)[0]);
    ASSERT_NE(CopiedBlock, nullptr);
    ASSERT_NE(CopiedBlock, Raw);
    ASSERT_EQ(CopiedBlock->MyCell->Count(), 1);
    TSectionBase* Inner = (*CopiedBlock->MyCell)[0];
    // The copied child must point at the new document and the new block. Links left to the source
    // would dangle after the Clear below.
    EXPECT_EQ(Inner->Document(), Copy.get());
    EXPECT_EQ(Inner->OwnerBlock(), CopiedBlock);
    EXPECT_EQ(static_cast<TTestBox*>(Inner)->Text, QStringLiteral("inner"));
    EXPECT_EQ(CopiedBlock->Properties(), Raw->Properties());
    EXPECT_EQ(D.IDNameList()->GetObject(0), Raw);  // the copy registers nothing

    D.Clear();  // the source goes first; the copy keeps the shared style
    EXPECT_EQ(CopiedBlock->Properties()->PropID, QStringLiteral("outer"));
    Copy.reset();
}

TEST_F(DocumentTest, ClearForgetsIdsAndSelectionButKeepsSettings)
{
    auto P = std::make_unique<TProperties>();
    P->PropID = QStringLiteral("a");
    D.Add(MakeNode<TTestBox>(&D, 10, QStringLiteral("x"), P.get()), 0);
    D.AddChPosObjectToIDNameList(QStringLiteral("pos"), 3);
    D.SelB = 1;
    D.SelE = 2;
    D.HotSpotColor = 0x123456;
    // One id comes from the PropID of the box's properties, the other from the explicit position
    // entry.
    EXPECT_EQ(D.IDNameList()->Count(), 2);
    D.Clear();
    EXPECT_EQ(D.IDNameList()->Count(), 0);
    EXPECT_EQ(D.SelB, 0);
    EXPECT_EQ(D.SelE, 0);
    EXPECT_EQ(D.Count(), 0);
    EXPECT_EQ(D.HotSpotColor, 0x123456);
}

TEST_F(DocumentTest, InlineBorderRecordsCloseTheLastOpenOneOfTheirSet)
{
    TProperties P;
    P.ID = 7;
    P.Props[MarginLeft] = QStringLiteral("10%");
    P.Props[PaddingTop] = QStringLiteral("3px");
    P.Props[BorderTopWidth] = QStringLiteral("thick");
    P.Props[BorderTopStyle] = QStringLiteral("solid");
    P.Props[BorderLeftWidth] = QStringLiteral("thick");  // style none: no width
    TProperties Other;
    Other.ID = 8;
    D.ProcessInlines(10, &P, true);
    D.ProcessInlines(20, &P, true);
    D.ProcessInlines(25, &Other, false);  // nothing open for it
    // Two records are open for ID 7, started at 10 and 20. The end at 30 goes to the later one,
    // and the first keeps EndBDoc 0, which marks it as still open.
    D.ProcessInlines(30, &P, false);
    TInlineList& L = *D.InlineList();
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L[0]->StartBDoc, 10);
    EXPECT_EQ(L[0]->EndBDoc, 0);
    EXPECT_EQ(L[1]->StartBDoc, 20);
    EXPECT_EQ(L[1]->EndBDoc, 30);
    EXPECT_EQ(L[1]->EndB, 999999);
    EXPECT_EQ(L[1]->IDB, 7);
    // MargArray starts at cMarginFirst, so a property index needs that offset taken off. The 10%
    // margin becomes 200 * 10 / 100 = 20.
    EXPECT_EQ(L[1]->MargArray[MarginLeft - cMarginFirst], 20);  // of a 200 pixel reference
    EXPECT_EQ(L[1]->MargArray[PaddingTop - cMarginFirst], 3);
    EXPECT_EQ(L[1]->MargArray[BorderTopWidth - cMarginFirst], 6);
    EXPECT_EQ(L[1]->MargArray[BorderLeftWidth - cMarginFirst], 0);

    // A copy shares the records; clearing the copy leaves them.
    ThtDocument Copy(D);
    EXPECT_EQ(Copy.InlineList(), D.InlineList());
    // The list is the same object in both documents, so the copy must let go of it without
    // emptying it.
    Copy.Clear();
    EXPECT_EQ(D.InlineList()->Count(), 2);
}

TEST_F(DocumentTest, FontsAndBackground)
{
    int Changes = 0;
    D.OnBackgroundChange = [&](QObject*) { ++Changes; };
    D.SetFonts(QStringLiteral("Serif"), QStringLiteral("Mono"), 24, 0, 0xFF0000, 0x800080, 0x0000FF, 0xFFFFFF, true,
               true, 1252, 1, 5, 10);
    // Base size 24 gives 16 for step 1 and 72 for step 7.
    EXPECT_DOUBLE_EQ(FontSizeSteps[1], 16.0);
    EXPECT_DOUBLE_EQ(FontSizeSteps[7], 72.0);
    EXPECT_DOUBLE_EQ(PreFontSizeSteps[1], 14.0);
    EXPECT_EQ(D.PreFontName, QStringLiteral("Mono"));
    EXPECT_EQ(D.HotSpotColor, ThtColor(0xFF0000));
    EXPECT_TRUE(D.LinksActive);
    EXPECT_EQ(D.BackGround, ThtColor(0xFFFFFF));
    EXPECT_EQ(Changes, 1);
    // The step tables are not part of the document and outlive it, so they are set for size 12 to
    // keep 24 from leaking into later tests.
    SetFontSizeSteps(12);
}

}  // namespace

namespace {

TEST(HtmlDocumentViewPort, PaintPanelOnScreenPageAreaWhilePrinting)
{
    // Declared before the document so that it is destroyed after it, as the document is given a
    // pointer to it.
    QWidget Panel;
    Panel.resize(300, 200);
    ThtDocument D(nullptr, &Panel);
    EXPECT_EQ(D.ViewPort(), QRect(0, 0, 300, 200));
    D.SetPageArea(QRect(10, 10, 500, 700));
    // Setting a page area alone changes nothing; the panel's size counts until Printing is set.
    EXPECT_EQ(D.ViewPort(), QRect(0, 0, 300, 200));
    D.Printing = true;
    EXPECT_EQ(D.ViewPort(), QRect(10, 10, 500, 700));
}

}  // namespace

// The thread's build caches (recent fonts, shared texts) go with the last
// document of the thread, copies counted, and stay while any one lives. A
// thread of its own starts with no documents.
TEST(HtmlDocumentCaches, EmptiedWhenTheLastDocumentOfTheThreadGoes)
{
    // Being thread_local, the counter the callback raises belongs to the thread running it, so the
    // worker starts from 0 whatever other tests do on the main thread.
    static thread_local int Cleared = 0;
    // A static initializer, so the callback is registered once even if the test is repeated in the
    // same process. A second registration would count each clearing twice.
    static const bool Registered = TDocumentCaches::Register([] { ++Cleared; });
    ASSERT_TRUE(Registered);
    std::vector<int> Seen;
    std::thread([&] {
        auto A = std::make_unique<ThtDocument>(nullptr, nullptr);
        auto B = std::make_unique<ThtDocument>(nullptr, nullptr);
        auto Copy = std::make_unique<ThtDocument>(*A);
        A.reset();
        // B and Copy are still alive here, and Copy alone after the next reset, so both readings
        // are 0. Dropping Copy gives 1, and C, a new first and last document, gives 2.
        Seen.push_back(Cleared);
        B.reset();
        Seen.push_back(Cleared);
        Copy.reset();
        Seen.push_back(Cleared);
        auto C = std::make_unique<ThtDocument>(nullptr, nullptr);
        C.reset();
        Seen.push_back(Cleared);
    }).join();
    // Read after join, so the worker has finished writing to Seen.
    EXPECT_EQ(Seen, (std::vector<int>{0, 0, 1, 2}));
}
