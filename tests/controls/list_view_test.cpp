/*
 * Drives the list view through real widgets and checks its rows, columns, selection, painting and
 * editing. In owner-data mode the view is given a row count and takes its texts from the OnData
 * handler. A fixture records the rows asked for: tests clear that record, cause a repaint or an
 * input, and compare it with what is on screen. Tests of the stock view cover the ordinary item
 * functions and show where the two kinds of view differ. Handlers are set before the action that
 * should call them.
 */
#include "controls/image_list.h"
#include "controls/vesk_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <set>

namespace {

// An owner-data report view that records which rows OnData was asked for.
struct OwnerDataFixture
{
    TVeskListView view;
    // Row indices in the order of the calls, repeats included. Showing the view may already add
    // some, so tests clear it before the step they measure.
    std::vector<int> asked;

    explicit OwnerDataFixture(int aRows)
    {
        view.resize(400, 300);
        view.SetViewStyle(vsReport);
        view.Columns().Add()->SetCaption(QStringLiteral("Name"));
        view.Columns().Add()->SetCaption(QStringLiteral("Wert"));
        view.SetOwnerData(true);
        // Set before the row count, so that the first request finds a handler. The second column
        // holds twice the index: row 50000 gives "100000".
        view.OnData = [this](TListItem* aItem) {
            asked.push_back(aItem->Index());
            aItem->SetCaption(QStringLiteral("Zeile %1").arg(aItem->Index()));
            aItem->AddSubItem(QString::number(aItem->Index() * 2));
        };
        view.Items().SetCount(aRows);
        view.show();
        QApplication::processEvents();
    }

    // Rows whose top lies inside the viewport now.
    std::pair<int, int> VisibleRows() const
    {
        QAbstractItemView* v = view.CurrentView();
        const int first = v->indexAt(QPoint(1, 1)).row();
        // The point is invalid when the rows end above the bottom of the viewport; the list's last
        // row is then the answer.
        QModelIndex last = v->indexAt(QPoint(1, v->viewport()->height() - 1));
        const int lastRow = last.isValid() ? last.row() : view.Items().Count() - 1;
        return {first, lastRow};
    }
};

// The last pixel column of a section, at half the header's height: a section at x = 0 that is 300
// wide gives x = 299. The point is in the coordinates of the header's viewport, so mouse events
// must go to that widget. It has to be computed anew once a width has changed.
QPoint dividerOf(QHeaderView* aHeader, int aSection)
{
    return {aHeader->sectionViewportPosition(aSection) + aHeader->sectionSize(aSection) - 1, aHeader->height() / 2};
}

} // namespace

TEST(ListView, OwnerDataAsksOnlyForVisibleRows)
{
    OwnerDataFixture f(100000);
    f.asked.clear();
    // Grabbing paints the view at once, so the requests are recorded before the checks below.
    f.view.grab();
    auto [first, last] = f.VisibleRows();
    ASSERT_EQ(first, 0);
    ASSERT_GT(last, 3);
    ASSERT_FALSE(f.asked.empty());
    for (int row : f.asked)
        EXPECT_TRUE(row >= first && row <= last + 1) << "row " << row;
    // Counts distinct rows, since a row may be asked for more than once. With first = 0 and last =
    // 12 the limit is 14, for rows 0 to 13: one row past the last visible one is allowed.
    EXPECT_LE(std::set<int>(f.asked.begin(), f.asked.end()).size(), size_t(last - first + 2));

    // Far down the list: again only what is on screen.
    f.view.Items()[50000]->MakeVisible();
    // Cleared after the jump, so that rows asked for while scrolling do not count.
    f.asked.clear();
    f.view.grab();
    std::tie(first, last) = f.VisibleRows();
    ASSERT_GT(first, 49000);
    ASSERT_FALSE(f.asked.empty());
    for (int row : f.asked)
        EXPECT_TRUE(row >= first && row <= last + 1) << "row " << row;

    // The texts drawn are the ones OnData gave.
    EXPECT_EQ(f.view.ItemModel()->index(50000, 1).data().toString(), QStringLiteral("100000"));
}

TEST(ListView, OwnerDataIconStyleAsksOnlyForVisibleRows)
{
    OwnerDataFixture f(100000);
    f.view.SetViewStyle(vsIcon);
    f.asked.clear();
    f.view.grab();
    ASSERT_FALSE(f.asked.empty());
    EXPECT_LT(std::set<int>(f.asked.begin(), f.asked.end()).size(), size_t(200));
    // The highest index is limited too, since a few rows from far down the list would pass the
    // count alone. max_element needs a non-empty record here, which the ASSERT above ensures.
    EXPECT_LT(*std::max_element(f.asked.begin(), f.asked.end()), 200);
}

// Rows given to a view that is not shown yet settle its scroll bars with
// them: the view shows as it stays, with no second layout after the show.
TEST(ListView, RowsFilledWhileHiddenSettleTheScrollBarsBeforeTheShow)
{
    for (const TViewStyle style : { vsIcon, vsList, vsSmallIcon }) {
        SCOPED_TRACE(int(style));
        TVeskListView view;
        view.resize(200, 300);
        view.SetViewStyle(style);
        view.SetOwnerData(true);
        view.OnData = [](TListItem* aItem) { aItem->SetCaption(QStringLiteral("Eintrag %1").arg(aItem->Index())); };
        view.Items().SetCount(2000);
        QAbstractItemView* icons = view.CurrentView();
        const bool vertical = style != vsList; // the list style wraps into columns
        // isVisibleTo tells whether the bar would show along with the view; isVisible would be
        // false for both bars while the view is hidden.
        EXPECT_EQ(icons->verticalScrollBar()->isVisibleTo(&view), vertical);
        EXPECT_EQ(icons->horizontalScrollBar()->isVisibleTo(&view), !vertical);
        view.show();
        // Taken before any queued events run. A scroll bar that came or went in a later layout
        // would change the viewport's size and fail the comparison.
        const QSize shown = icons->viewport()->size();
        QApplication::processEvents();
        EXPECT_EQ(icons->viewport()->size(), shown);
    }
}

TEST(ListView, OwnerDataDividerDoubleClickTakesCaptionWidthAndAsksNoRow)
{
    OwnerDataFixture f(100000);
    // Far wider than the caption, so that the double click has a visible effect.
    f.view.Columns()[0]->SetWidth(300);
    f.view.Columns()[1]->SetCaption(QString());
    f.view.Columns()[1]->SetWidth(50);
    QHeaderView* header = f.view.Header();
    f.asked.clear();

    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, dividerOf(header, 0));
    // The caption's text width plus 16 pixels; the item texts play no part, so no row has to be
    // asked for.
    EXPECT_EQ(f.view.Columns()[0]->Width(), f.view.fontMetrics().horizontalAdvance(QStringLiteral("Name")) + 16);
    EXPECT_EQ(f.view.ReportedColumnWidth(0), f.view.Columns()[0]->Width());

    // The first double click moved this divider, so its position is computed only now.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, dividerOf(header, 1));
    EXPECT_EQ(f.view.Columns()[1]->Width(), 16); // empty caption
    EXPECT_TRUE(f.asked.empty());
}

TEST(ListView, StockDividerDoubleClickFitsContent)
{
    TListView view;
    view.resize(400, 300);
    view.SetViewStyle(vsReport);
    view.Columns().Add()->SetCaption(QStringLiteral("N"));
    // Too narrow for the item's text, so that the fit has to widen the column. The stock view
    // measures its items, unlike the owner-data view above.
    view.Columns()[0]->SetWidth(20);
    const QString wide = QStringLiteral("A rather long caption of an item");
    view.Items().Add()->SetCaption(wide);
    view.show();
    QApplication::processEvents();
    QTest::mouseDClick(view.Header()->viewport(), Qt::LeftButton, {}, dividerOf(view.Header(), 0));
    EXPECT_GE(view.Columns()[0]->Width(), view.fontMetrics().horizontalAdvance(wide));
}

TEST(ListView, CtrlAltNumpadPlusIsSwallowedInOwnerData)
{
    OwnerDataFixture f(1000);
    f.view.Columns()[0]->SetWidth(30);
    f.asked.clear();
    // A fit to the contents would have to ask for rows and change the width; neither may happen.
    QTest::keyClick(f.view.CurrentView(), Qt::Key_Plus, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_TRUE(f.asked.empty());
    EXPECT_EQ(f.view.Columns()[0]->Width(), 30);

    // The stock view fits its columns on Ctrl + numeric-pad plus.
    TListView stock;
    stock.SetViewStyle(vsReport);
    stock.Columns().Add()->SetWidth(10);
    stock.Items().Add()->SetCaption(QStringLiteral("wide enough text"));
    stock.show();
    QTest::keyClick(stock.CurrentView(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(stock.Columns()[0]->Width(), 10);
}

TEST(ListView, ItemsColumnsAndSelection)
{
    TListView view;
    view.SetViewStyle(vsReport);
    for (const char* c : {"A", "B", "C"})
        view.Columns().Add()->SetCaption(QString::fromLatin1(c));
    EXPECT_EQ(view.ItemModel()->columnCount(), 3);
    view.Columns().Delete(1);
    EXPECT_EQ(view.ItemModel()->columnCount(), 2);
    EXPECT_EQ(view.Columns()[1]->Caption(), QStringLiteral("C"));
    // C moved from index 2 to 1 when B was deleted.
    EXPECT_EQ(view.Columns()[1]->Index(), 1);
    view.Columns().Clear();
    EXPECT_EQ(view.Columns().Count(), 0);
    // A column that does not exist is reported with width 0.
    EXPECT_EQ(view.ReportedColumnWidth(0), 0);
    view.Columns().Add()->SetWidth(77);
    EXPECT_EQ(view.ReportedColumnWidth(0), 77);

    std::vector<std::pair<QString, bool>> events;
    view.OnSelectItem = [&](TListItem* aItem, bool aSelected) { events.emplace_back(aItem->Caption(), aSelected); };
    for (const char* c : {"x", "y", "z"})
        view.Items().Add()->SetCaption(QString::fromLatin1(c));
    // Inserting at the front moves the others down by one: w, x, y, z, so z now has index 3.
    view.Items().Insert(0)->SetCaption(QStringLiteral("w"));
    EXPECT_EQ(view.Items()[3]->Index(), 3);
    EXPECT_EQ(view.Items()[3]->Caption(), QStringLiteral("z"));
    view.SetItemIndex(1);
    view.SetItemIndex(2);
    EXPECT_EQ(view.Selected()->Caption(), QStringLiteral("y"));
    EXPECT_EQ(view.ItemFocused()->Caption(), QStringLiteral("y"));
    // Choosing index 1 selects x; choosing index 2 first reports x as deselected, then y as
    // selected. The order of the two reports matters to a handler that keeps the current item.
    const std::vector<std::pair<QString, bool>> expected = {{"x", true}, {"x", false}, {"y", true}};
    EXPECT_EQ(events, expected);
    view.Items().Delete(0);
    EXPECT_EQ(view.Selected()->Caption(), QStringLiteral("y"));
    // The selection stays with the item, not with the index: with w gone, y moves from 2 to 1.
    EXPECT_EQ(view.Selected()->Index(), 1);
}

TEST(ListView, OwnerDrawnRowsAreDrawnByTheHandler)
{
    TListView view;
    view.resize(200, 100);
    view.SetViewStyle(vsReport);
    view.Columns().Add()->SetWidth(150);
    view.SetOwnerDraw(true);
    view.Items().Add()->SetCaption(QStringLiteral("a"));
    QRect drawn;
    view.OnDrawItem = [&](QPainter& aCanvas, TListItem*, const QRect& aRect, TOwnerDrawState) {
        // Kept for the checks after the grab; it fits the grabbed image because both use the
        // viewport's coordinates.
        drawn = aRect;
        aCanvas.fillRect(aRect, Qt::red);
    };
    view.show();
    const QImage image = view.CurrentView()->viewport()->grab().toImage();
    ASSERT_TRUE(drawn.isValid());
    EXPECT_EQ(image.pixelColor(drawn.center()), QColor(Qt::red));
    EXPECT_EQ(drawn.left(), 0);
    EXPECT_GE(drawn.width(), 150);
}

TEST(ListView, InfoTipAsksForTheRowUnderTheMouse)
{
    TListView view;
    view.resize(200, 200);
    view.SetViewStyle(vsReport);
    view.Columns().Add()->SetWidth(150);
    for (const char* c : {"first", "second"})
        view.Items().Add()->SetCaption(QString::fromLatin1(c));
    view.show();
    QApplication::processEvents();
    QString asked;
    view.OnInfoTip = [&](TListItem* aItem, QString& aTip) {
        asked = aItem->Caption();
        aTip = QStringLiteral("tip");
    };
    QWidget* viewport = view.CurrentView()->viewport();
    const QPoint p = view.Items()[1]->DisplayRect().center();
    // Sent directly, so the test need not wait for the tooltip delay. Both positions name the same
    // point, first in the viewport, then on the screen.
    QHelpEvent help(QEvent::ToolTip, p, viewport->mapToGlobal(p));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(asked, QStringLiteral("second"));
}

TEST(ListView, InPlaceEditReportsAndKeepsTheText)
{
    TListView view;
    view.resize(200, 200);
    view.SetViewStyle(vsReport);
    view.Columns().Add()->SetWidth(150);
    TListItem* item = view.Items().Add();
    item->SetCaption(QStringLiteral("old"));
    view.show();
    QApplication::processEvents();
    QString edited;
    view.OnEdited = [&](TListItem*, QString& aText) {
        edited = aText;
        // The text is passed by reference: what the handler leaves in it becomes the caption, here
        // "new!" instead of the typed "new".
        aText += QStringLiteral("!");
    };
    item->EditCaption();
    // The editor is an unnamed child of the viewport, so it is found by its type.
    auto* editor = view.CurrentView()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("new"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(edited, QStringLiteral("new"));
    EXPECT_EQ(item->Caption(), QStringLiteral("new!"));

    view.SetReadOnly(true);
    item->EditCaption();
    const auto editors = view.CurrentView()->viewport()->findChildren<QLineEdit*>();
    // Tests for visible editors, not for none at all: the closed one from the first edit may still
    // exist until its deferred deletion.
    EXPECT_TRUE(std::none_of(editors.begin(), editors.end(), [](QLineEdit* e) { return e->isVisible(); }));
}

// Columns narrower than their caption are widened to show it whole; wider
// ones keep their width.
TEST(ListView, ColumnsFitTheirCaptions)
{
    TListView view;
    view.SetViewStyle(vsReport);
    for (const char* caption : { "Name", "Ergebnis Prozentwert", "Änderungszeit" })
        view.Columns().Add()->SetCaption(QString::fromUtf8(caption));
    view.Columns()[0]->SetWidth(300);
    view.resize(600, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QHeaderView* header = view.Header();
    // Makes sure the case is a real one: if the default width already fitted this caption, the fit
    // below would prove nothing.
    EXPECT_LT(view.Columns()[1]->Width(), header->sectionSizeHint(1)); // cut before
    view.FitColumnsToCaptions();
    EXPECT_EQ(view.Columns()[0]->Width(), 300);
    // Starts at 1, since column 0 is the wide one that keeps its 300 pixels.
    for (int i = 1; i < 3; ++i) {
        const QString caption = view.Columns()[i]->Caption();
        EXPECT_GE(header->sectionSize(i), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
        // Widened to exactly the header's size hint, which has to hold the text, as the line above
        // checks.
        EXPECT_EQ(view.Columns()[i]->Width(), header->sectionSizeHint(i)) << caption.toStdString();
    }
}
