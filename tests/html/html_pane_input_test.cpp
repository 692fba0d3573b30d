// The viewer's mouse, keyboard and wheel handling on parsed pages with real
// widgets: link hover and clicks, drag and word selection, scrolling keys,
// the wheel and middle-button scrolling.
#include "html/layout/html_document.h"
#include "html/viewer/html_pane.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"
#include "fixed_text_metrics.h"
#include "html_pane_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace {

// Records the link actions the viewer posts to itself.
class TUrlActionSpy : public QObject
{
public:
    int Count = 0;
    // Installed on the viewer itself, this sees each event before the viewer does.
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == THtmlPane::UrlActionEventType())
            ++Count;
        // False lets the event travel on, so counting an action does not keep the viewer from
        // receiving it.
        return false;
    }
};

// Tests here work by display position. Load lays out a page and records both its text and where
// each visible position lies, At turns a word of that text into a point to send mouse events to,
// and Selected turns the document's selection back into text. At and Selected therefore need a
// Load first, and their answers go stale once the page is scrolled or replaced.
class HtmlPaneInput : public THtmlPaneFixture
{
protected:
    HtmlPaneInput() : THtmlPaneFixture(QSize(400, 200)) {}
    void SetUp() override
    {
        THtmlPaneFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it is checked again here
        // before Pane is used.
        if (IsSkipped())
            return;
        Pane->installEventFilter(&Spy);
    }
    // The viewer goes while the fixed metrics are still installed.
    void TearDown() override { Pane.reset(); }

    // Loads a page and rebuilds Points and Text from what the viewer reports, not from the HTML,
    // so that tests use the same positions as the viewer. Only what is visible in the panel gets a
    // point.
    void Load(const QString& Html)
    {
        Pane->LoadFromString(Html);
        // Events posted by the load are delivered before sampling, so the map describes the
        // settled page.
        QApplication::processEvents();
        // A test can load more than once, as the wheel test does after its fixture's page, and old
        // positions must not survive.
        Points.clear();
        Text.clear();
        // Where each display position lies on the panel, and the page text
        // by display position.
        for (int Y = 1; Y < Panel()->height(); Y += 2)
            for (int X = 1; X < Panel()->width(); X += 2) {
                const int32_t P = Pane->XYToDisplayPos(X, Y);
                // Negative means no position there. The scan runs row by row, and the first hit is
                // kept, so a position maps to the topmost and then leftmost sampled pixel that
                // yields it.
                if (P >= 0 && !Points.count(P))
                    Points[P] = QPoint(X, Y);
            }
        QChar Ch;
        ThtFont* Font = nullptr;
        // Positions are read from 0 until the viewer has no further character, one QChar each,
        // which makes an index into Text the same number as a display position.
        for (int32_t P = 0; Pane->GetCharAtPos(P, Ch, Font); ++P)
            Text += Ch;
    }

    // A panel point inside the Nth character of Word.
    QPoint At(const QString& Word, int N = 1)
    {
        // The first occurrence counts, so a test has to name text that does not turn up earlier in
        // the page. Position I + N is the gap after N characters: for a word starting at 6, N = 1
        // looks up 7 and N = 0 looks up 6, the gap before the word.
        const int32_t I = Text.indexOf(Word);
        // The checks are EXPECT because the fatal ASSERT forms cannot be used in a function that
        // returns a value.
        EXPECT_GE(I, 0) << Word.toStdString() << " not in " << Text.toStdString();
        const auto It = Points.find(I + N);
        EXPECT_NE(It, Points.end());
        // The two pixels step in from the edge of the sampled area. Tests that need the edge
        // itself subtract them again.
        return It == Points.end() ? QPoint() : It->second + QPoint(2, 0);
    }

    QString Selected() const
    {
        // SelB and SelE form a half-open range of display positions. Equal ends mean a caret
        // without a selection, which gives an empty string.
        const ThtDocument* D = Pane->SectionList();
        return D->SelB < D->SelE ? Text.mid(D->SelB, D->SelE - D->SelB) : QString();
    }

    TPaintPanel* Panel() const { return Pane->PaintPanel(); }

    // Members of this class are destroyed before those of the base, Pane among them. That is why
    // TearDown has to drop Pane early: otherwise the viewer would outlive the metrics and the spy.
    TFixedTextMetricsScope Metrics;
    TUrlActionSpy Spy;
    std::map<int32_t, QPoint> Points;
    QString Text;
};

// The link names a target of its own, so tests can tell it from one the viewer chooses.
const QString LinkPage = QStringLiteral(
    "<body><p>plain words here <a href=\"next.htm\" target=\"side\">the link</a> after</p></body>");

TEST_F(HtmlPaneInput, HoverOverALinkShowsTheHandAndReportsItOnce)
{
    Load(LinkPage);
    QStringList Covered;
    Pane->SetOnHotSpotCovered([&](QObject*, const QString& S) { Covered << S; });

    // Plain text before any link reports nothing, which is why Covered below starts with the
    // link's URL.
    QTest::mouseMove(Panel(), At(QStringLiteral("plain")));
    EXPECT_EQ(Panel()->cursor().shape(), Qt::IBeamCursor);
    QTest::mouseMove(Panel(), At(QStringLiteral("link")));
    // A second point in the same link must not add another report.
    QTest::mouseMove(Panel(), At(QStringLiteral("link"), 2));
    EXPECT_EQ(Panel()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(Pane->HTMLTimer()->isActive());
    EXPECT_EQ(Pane->HotSpotTarget(), QStringLiteral("side"));
    EXPECT_EQ(Pane->HotSpotLinkText(), QStringLiteral("the link"));
    QTest::mouseMove(Panel(), At(QStringLiteral("after")));
    // Leaving the link is reported too, as an empty URL. Four moves thus make two entries, and the
    // timer that ran over the link stops.
    EXPECT_EQ(Covered, (QStringList{QStringLiteral("next.htm"), QString()}));
    EXPECT_FALSE(Pane->HTMLTimer()->isActive());
}

TEST_F(HtmlPaneInput, ClickOnALinkPostsTheActionAndCtrlOpensANewWindow)
{
    Load(LinkPage);
    struct TCase
    {
        Qt::KeyboardModifiers Mods;
        QString Target;
    };
    // The same link is clicked twice. Without a modifier its own target is kept, and Ctrl replaces
    // it with _blank.
    for (const TCase& C : {TCase{Qt::NoModifier, QStringLiteral("side")},
                           TCase{Qt::ControlModifier, QStringLiteral("_blank")}}) {
        Spy.Count = 0;
        QTest::mouseClick(Panel(), Qt::LeftButton, C.Mods, At(QStringLiteral("link")));
        // The action is posted, not sent, so the spy sees it only after the event queue has run.
        QApplication::processEvents();
        EXPECT_EQ(Spy.Count, 1);
        EXPECT_EQ(Pane->HotSpotURL(), QStringLiteral("next.htm"));
        EXPECT_EQ(Pane->HotSpotTarget(), C.Target);
        EXPECT_TRUE(Pane->ViewerState().testFlag(vsHotSpotAction));
        EXPECT_FALSE(Pane->ViewerState().testFlag(vsLeftButtonDown));
    }
    // A click on plain text follows nothing and puts the caret there.
    Spy.Count = 0;
    QTest::mouseClick(Panel(), Qt::LeftButton, Qt::NoModifier, At(QStringLiteral("words")));
    QApplication::processEvents();
    EXPECT_EQ(Spy.Count, 0);
    // At gave the point for the gap after the first letter, hence the + 1.
    EXPECT_EQ(Pane->CaretPos(), Text.indexOf(QStringLiteral("words")) + 1);
}

TEST_F(HtmlPaneInput, DragSelectsAndARelaseOnALinkThenFollowsNothing)
{
    Load(LinkPage);
    // Taking the two pixels off gives the point of the gap before "words", so the selection
    // includes the whole word.
    const QPoint From = At(QStringLiteral("words"), 0) - QPoint(2, 0);
    QTest::mousePress(Panel(), Qt::LeftButton, Qt::NoModifier, From);
    // The move is built by hand so that it carries the held left button. The first button argument
    // is NoButton because a move presses nothing, and the second says that the left one is down.
    QMouseEvent Move(QEvent::MouseMove, QPointF(At(QStringLiteral("link"))), Panel()->mapToGlobal(QPointF(At(QStringLiteral("link")))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Panel(), &Move);
    QTest::mouseRelease(Panel(), Qt::LeftButton, Qt::NoModifier, At(QStringLiteral("link")));
    QApplication::processEvents();
    // The drag ends after the first letter of "link": the 15 characters of "words here the " and
    // then "l".
    EXPECT_TRUE(Selected().startsWith(QStringLiteral("words here the l"))) << Selected().toStdString();
    EXPECT_EQ(Spy.Count, 0);

    // Shift+click extends from the caret.
    QTest::mouseClick(Panel(), Qt::LeftButton, Qt::NoModifier, From);
    // The plain click put the caret before "words". This press lands in the gap before "here", six
    // positions further, so the trailing space is selected too.
    QTest::mousePress(Panel(), Qt::LeftButton, Qt::ShiftModifier, At(QStringLiteral("here"), 0) - QPoint(2, 0));
    QTest::mouseRelease(Panel(), Qt::LeftButton, Qt::ShiftModifier, At(QStringLiteral("here"), 0) - QPoint(2, 0));
    EXPECT_EQ(Selected(), QStringLiteral("words "));
}

TEST_F(HtmlPaneInput, NoLinkHiliteKeepsAPressOnALinkFromSelecting)
{
    Load(LinkPage);
    // The option is OR-ed in to keep the others that are set.
    Pane->SetHtOptions(Pane->HtOptions() | htNoLinkHilite);
    QTest::mousePress(Panel(), Qt::LeftButton, Qt::NoModifier, At(QStringLiteral("link")));
    QMouseEvent Move(QEvent::MouseMove, QPointF(At(QStringLiteral("after"))), Panel()->mapToGlobal(QPointF(At(QStringLiteral("after")))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Panel(), &Move);
    QTest::mouseRelease(Panel(), Qt::LeftButton, Qt::NoModifier, At(QStringLiteral("after")));
    EXPECT_EQ(Selected(), QString());
}

TEST_F(HtmlPaneInput, DoubleClickSelectsTheWordUnderTheMouse)
{
    // The page holds the cases where a word's limits are in doubt: a hyphen separates words, an
    // accented letter belongs to its word, digits and letters join, and a paragraph ends a word.
    Load(QStringLiteral("<body><p>a well-known caf\u00e9 42x</p><p>next</p></body>"));
    int Doubles = 0;
    Pane->SetOnMouseDouble([&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++Doubles; });
    struct TCase
    {
        // Under is the text to look up and N the gap in it, while Word is the selection expected.
        // They differ for "caf", where the word found must run on over the accented letter.
        QString Under;
        int N;
        QString Word;
    };
    for (const TCase& C : {TCase{QStringLiteral("known"), 2, QStringLiteral("known")},
                           TCase{QStringLiteral("well"), 1, QStringLiteral("well")},
                           TCase{QStringLiteral("caf"), 3, QStringLiteral("caf\u00e9")},
                           TCase{QStringLiteral("42x"), 0, QStringLiteral("42x")},
                           TCase{QStringLiteral("next"), 3, QStringLiteral("next")}}) {
        SCOPED_TRACE(C.Word.toStdString());
        QTest::mouseDClick(Panel(), Qt::LeftButton, Qt::NoModifier, At(C.Under, C.N));
        EXPECT_EQ(Selected(), C.Word);
    }
    // One callback for each of the five cases.
    EXPECT_EQ(Doubles, 5);

    int32_t St = 0;
    int32_t En = 0;
    QString Word;
    // The bottom right corner lies beyond the text, so there is no word to find.
    EXPECT_FALSE(Pane->WordAtPoint(Panel()->width() - 2, Panel()->height() - 2, St, En, Word));
    EXPECT_TRUE(Word.isEmpty());
}

TEST_F(HtmlPaneInput, RightClickReportsLinkAndWord)
{
    Load(LinkPage);
    TRightClickParameters Seen;
    int Calls = 0;
    Pane->SetOnRightClick([&](QObject*, TRightClickParameters* P) {
        // Copied inside the callback, so that the checks can run after the click has returned.
        Seen = *P;
        ++Calls;
    });
    QTest::mouseClick(Panel(), Qt::RightButton, Qt::NoModifier, At(QStringLiteral("link")));
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Seen.URL, QStringLiteral("next.htm"));
    EXPECT_EQ(Seen.Target, QStringLiteral("side"));
    // The word under the mouse, not the link's whole text "the link".
    EXPECT_EQ(Seen.ClickWord, QStringLiteral("link"));
    EXPECT_EQ(Seen.Image, nullptr);
    EXPECT_EQ(Spy.Count, 0);
    // The test sent no move first, yet the hover timer runs after a right click on the link.
    EXPECT_TRUE(Pane->HTMLTimer()->isActive());
}

TEST_F(HtmlPaneInput, TextByIndicesIsEmptyForAnEmptyOrNegativeRange)
{
    Load(LinkPage);
    EXPECT_EQ(Pane->GetTextByIndices(5, 5), QString());
    EXPECT_EQ(Pane->GetTextByIndices(-1, 5), QString());
    EXPECT_EQ(Pane->GetTextByIndices(7, 3), QString());
    // The selection survives the lookup.
    Pane->SectionList()->SelB = 2;
    Pane->SectionList()->SelE = 4;
    // The range differs from the selection of 2 to 4, so ends left behind by the lookup would
    // show.
    Pane->GetTextByIndices(0, 5);
    EXPECT_EQ(Pane->SectionList()->SelB, 2);
    EXPECT_EQ(Pane->SectionList()->SelE, 4);
}

TEST_F(HtmlPaneInput, LeftAndRightMoveThePageSidewaysEachItsOwnWay)
{
    // A page three times as wide as the viewer.
    Load(QStringLiteral("<body><table width=\"1200\"><tr><td>wide</td></tr></table></body>"));
    const int Small = Pane->HScrollBar()->SmallChange();
    // The greatest position is the bar's maximum less one panel width.
    const int Right = Pane->HScrollBar()->Max() - Panel()->width();
    ASSERT_GT(Small, 0);
    // Leaves room for the steps below, so that only the checks meant to reach an edge are clamped.
    ASSERT_GT(Right, 3 * Small);
    auto HPos = [&] { return Pane->HScrollBar()->Position(); };

    QTest::keyClick(Pane.get(), Qt::Key_Right);
    QTest::keyClick(Pane.get(), Qt::Key_Right);
    EXPECT_EQ(HPos(), 2 * Small);
    QTest::keyClick(Pane.get(), Qt::Key_Left);
    EXPECT_EQ(HPos(), Small) << "Left moves back towards the left edge";
    QTest::keyClick(Pane.get(), Qt::Key_Left);
    // From Small, two steps would end at -Small without the clamp.
    QTest::keyClick(Pane.get(), Qt::Key_Left);
    EXPECT_EQ(HPos(), 0) << "clamped at the left edge";
    // Only without a shift state.
    QTest::keyClick(Pane.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(HPos(), 0);
    Pane->HScrollBar()->SetPosition(Right);
    QTest::keyClick(Pane.get(), Qt::Key_Right);
    EXPECT_EQ(HPos(), Right) << "clamped at the right edge";
}

// Adds a page of 80 paragraphs, loaded before each test, so that the tests start at the top with
// plenty to scroll.
class HtmlPaneScrolling : public HtmlPaneInput
{
protected:
    void SetUp() override
    {
        HtmlPaneInput::SetUp();
        if (IsSkipped())
            return;
        QString Page = QStringLiteral("<body>");
        for (int I = 0; I < 80; ++I)
            Page += QStringLiteral("<p>line %1</p>").arg(I);
        Load(Page + QStringLiteral("</body>"));
        // Bottom() is then more than three panel heights down. A failure here keeps the test body
        // from running.
        ASSERT_GT(Pane->MaxVertical(), 4 * Panel()->height());
    }
    int Pos() const { return Pane->VScrollBar()->Position(); }
    // The furthest scroll position, where the last panelful ends with the page.
    int Bottom() const { return Pane->MaxVertical() - Panel()->height(); }
};

TEST_F(HtmlPaneScrolling, KeysMoveByTheirStepAndOnlyWithTheirShiftState)
{
    const int Small = Pane->VScrollBar()->SmallChange();
    const int Large = Pane->VScrollBar()->LargeChange();
    // With equal steps the arrow and page cases could not be told apart.
    ASSERT_GT(Large, Small);
    struct TCase
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        int Expected; // from position Large * 2
    };
    // Two large steps down, so that a page up lands on Large and is not clamped at 0.
    const int Start = Large * 2;
    for (const TCase& C : {TCase{Qt::Key_Space, Qt::NoModifier, Start + Large},
                           TCase{Qt::Key_Space, Qt::ShiftModifier, Start - Large},
                           TCase{Qt::Key_PageDown, Qt::NoModifier, Start + Large},
                           TCase{Qt::Key_PageUp, Qt::NoModifier, Start - Large},
                           TCase{Qt::Key_Down, Qt::NoModifier, Start + Small},
                           TCase{Qt::Key_Up, Qt::NoModifier, Start - Small},
                           TCase{Qt::Key_Down, Qt::ControlModifier, Start},
                           TCase{Qt::Key_Home, Qt::NoModifier, Start},
                           TCase{Qt::Key_Home, Qt::ControlModifier, 0},
                           TCase{Qt::Key_End, Qt::ControlModifier, 0 /* bottom */}}) {
        SCOPED_TRACE(C.Key);
        // Each case starts from the same place, whatever the one before did. Ctrl+Down and plain
        // Home must leave it there.
        Pane->ScrollTo(Start);
        QTest::keyClick(Pane.get(), C.Key, C.Mods);
        // Bottom() depends on the laid out page, so End is compared with it and not with its row's
        // number.
        const int Want = C.Key == Qt::Key_End ? Bottom() : C.Expected;
        EXPECT_EQ(Pos(), Want);
        // The document's own offset has to follow the scroll bar.
        EXPECT_EQ(Pane->SectionList()->YOff, Want);
    }
    // Clamped at both ends.
    Pane->ScrollTo(0);
    QTest::keyClick(Pane.get(), Qt::Key_Up);
    EXPECT_EQ(Pos(), 0);
    Pane->ScrollTo(Bottom());
    QTest::keyClick(Pane.get(), Qt::Key_PageDown);
    EXPECT_EQ(Pos(), Bottom());
}

TEST_F(HtmlPaneScrolling, WheelScrollsByLinesUnlessThePageFits)
{
    const int Lines = QApplication::wheelScrollLines();
    if (Lines <= 0)
        GTEST_SKIP() << "page-wise wheel";
    bool Handled = false;
    Pane->PaintPanelMouseWheel(Qt::NoModifier, -120, QPoint(5, 5), Handled);
    EXPECT_TRUE(Handled);
    // A negative delta moves down, 16 pixels a line: with 3 lines a turn that is 48.
    EXPECT_EQ(Pos(), 16 * Lines);
    // Any delta size scrolls once per turn.
    Pane->PaintPanelMouseWheel(Qt::NoModifier, 480, QPoint(5, 5), Handled);
    EXPECT_EQ(Pos(), 0);
    Pane->SetHtOptions(Pane->HtOptions() | htNoWheelMouse);
    EXPECT_FALSE(Pane->DoMouseWheel(Qt::NoModifier, -120, QPoint(5, 5)));
    // The refused turn pointed down, so a position still at 0 shows that it moved nothing.
    EXPECT_EQ(Pos(), 0);

    Load(QStringLiteral("<p>short</p>"));
    // Cleared because the first turn set it, and the viewer must leave it alone when the page
    // fits.
    Handled = false;
    Pane->PaintPanelMouseWheel(Qt::NoModifier, -120, QPoint(5, 5), Handled);
    EXPECT_FALSE(Handled);
}

TEST_F(HtmlPaneScrolling, MiddleButtonScrollsInStepsUntilTheNextPress)
{
    const QPoint Press(50, 40);
    QTest::mousePress(Panel(), Qt::MiddleButton, Qt::NoModifier, Press);
    // vsMiddleScrollOn marks the mode, and vsMouseScrolling below the scrolling itself, which
    // needs the pointer far enough from the press point.
    EXPECT_TRUE(Pane->ViewerState().testFlag(vsMiddleScrollOn));
    QTest::mouseRelease(Panel(), Qt::MiddleButton, Qt::NoModifier, Press);
    EXPECT_TRUE(Pane->ViewerState().testFlag(vsMiddleScrollOn)) << "release at the press point keeps the mode";

    // Within the dead zone nothing scrolls.
    QTest::mouseMove(Panel(), Press + QPoint(0, 15));
    EXPECT_FALSE(Pane->ViewerState().testFlag(vsMouseScrolling));

    // The real pointer is put where the coming move says it is, then read back, since some
    // platforms ignore the request.
    QCursor::setPos(Panel()->mapToGlobal(Press + QPoint(0, 50)));
    if (Panel()->mapFromGlobal(QCursor::pos()) != Press + QPoint(0, 50))
        GTEST_SKIP() << "the platform cannot place the pointer";
    // A press ends the mode; it arrives while the loop pumps events.
    QTimer::singleShot(400, Pane.get(), [&] { QTest::mousePress(Panel(), Qt::LeftButton, Qt::NoModifier, Press); });
    // This move can keep scrolling in a loop until the mode ends, so the timer that presses the
    // button has to be armed before it.
    QTest::mouseMove(Panel(), Press + QPoint(0, 50));
    QApplication::processEvents();
    EXPECT_FALSE(Pane->ViewerState().testFlag(vsMiddleScrollOn));
    EXPECT_FALSE(Pane->ViewerState().testFlag(vsMouseScrolling));
    EXPECT_GT(Pos(), 0);
    // 50 - 16 is 34, and 34 / 4 is 8 in whole numbers. However many steps fit in before the press,
    // the position is a multiple of 8.
    EXPECT_EQ(Pos() % 8, 0) << "steps of (50 - 16) / 4 pixels";
}

TEST_F(HtmlPaneScrolling, AnyKeyEndsMiddleButtonScrollingWithoutScrolling)
{
    QTest::mousePress(Panel(), Qt::MiddleButton, Qt::NoModifier, QPoint(50, 40));
    // Page Down would normally scroll a page. Here the key is spent on ending the mode, so the
    // position stays 0.
    QTest::keyClick(Pane.get(), Qt::Key_PageDown);
    EXPECT_FALSE(Pane->ViewerState().testFlag(vsMiddleScrollOn));
    EXPECT_EQ(Pos(), 0);
    // The panel goes back to the viewer's own cursor.
    EXPECT_EQ(Panel()->cursor().shape(), Pane->cursor().shape());
}

} // namespace
