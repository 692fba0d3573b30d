/*
 * Presses and releases a key directly and reads from a counter variable which of its functions
 * ran, and when. Click functions wait for a timer that gathers the presses, unless single click is
 * the only kind in use; press and release functions run at once, and a long press has its own
 * timer. The later tests drive the same key through a list view, where mouse clicks change click
 * types and the cells are compared as images. The last one drops a broker on the key until its
 * list is full.
 */
#include "key_fixtures.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_test_support.h"
#include "live/mqtt_variable.h"

#include "controls/vesk_list_view.h"

#include <QHeaderView>
#include <QTimer>
#include <QPainter>
#include <QTreeView>
#include <gtest/gtest.h>

namespace
{
using mqtt_test::RunFor;
using test_peers::WaitUntil;

// Each function adds its own power of ten to a counter variable, so the
// counter's digits say how often each one ran.
struct KeyPressFixture : ::testing::Test
{
    TKeyProject fProject;
    // The counter and the key are both made from fProject, so they must stay declared below it:
    // members are initialised in the order of declaration.
    TResourceMQTTVariable* fCounter = fProject.Add(TResourceMQTTVariable::CreateManual(nullptr, nullptr));
    TResourceButtonList* fKey = fProject.Page()->GetResourceButton(bpTopLeft);

    // The limit of 1e9 lies far above the largest sum in these tests, 22010, so it does not
    // distort the counts, and it still fits the int that Count returns.
    KeyPressFixture()
    {
        fCounter->SetDataType(vdtAnalog);
        fCounter->SetAnalogLimitMode(almCustom);
        fCounter->SetAnalogLimitCustomMaximum(1e9);
        fCounter->DoValueChange(QStringLiteral("0"), false);
    }
    // Appends a function that adds aStep to the counter when it runs. With steps 1 and 10, a count
    // of 10 means that only the second ran, and 11 that both did. An empty click type set (0)
    // stands for a single click.
    TResourceButton* Add(TButtonClickTypes aClickTypes, int aStep)
    {
        auto* function = TResourceButton::CreateManual();
        fKey->AddToEnd(function);
        function->SetClickTypes(aClickTypes);
        function->SetFunctionMode(bfmVariable);
        function->SetVariable(fCounter);
        function->SetVariableMode(bvmIncrementWithoutOverflowByCustomValue);
        function->SetVariableCustomValue(QString::number(aStep));
        return function;
    }
    int Count() const { return int(fCounter->Value().FloatValue); }
    // No event loop runs between the presses, so no timer can fire and all of them fall into the
    // same window.
    void Click(int aTimes)
    {
        for (int i = 0; i < aTimes; ++i) {
            fKey->ButtonEvent(true);
            fKey->ButtonEvent(false);
        }
    }
    // Until the multi-click window has closed.
    void WaitClickWindow()
    {
        // A missing timer counts as closed, because a key with only single clicks never creates
        // one. The assertion leaves just this helper on a timeout; the calling test goes on.
        ASSERT_TRUE(WaitUntil([&] { return !fKey->ClickTimer() || !fKey->ClickTimer()->isActive(); }));
    }
};
} // namespace

// With no other click kind in use there is nothing to tell apart, so the function need not wait:
// the count is 1 before the release, and two more clicks make it 3.
TEST_F(KeyPressFixture, ASingleOnlyKeyRunsAtThePress)
{
    Add(ClickTypeBit(bctSingleClick), 1);
    fKey->ButtonEvent(true);
    EXPECT_EQ(Count(), 1);
    fKey->ButtonEvent(false);
    Click(2);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(fKey->ClickTimer(), nullptr);
}

TEST_F(KeyPressFixture, ClicksAreCountedInTheWindow)
{
    Add(ClickTypeBit(bctSingleClick), 1);
    Add(ClickTypeBit(bctDoubleCLick), 10);
    // The number of presses must match a kind exactly. Three presses do not fall back to the
    // double click, and four are not two double clicks, which would give 20.
    const struct
    {
        int Presses;
        int Expected;
    } cases[] = {{1, 1}, {2, 10}, {3, 0}, {4, 0}};
    for (const auto& c : cases) {
        // The counter is shared by all rounds, so it is set back before each one.
        fCounter->DoValueChange(QStringLiteral("0"), false);
        Click(c.Presses);
        EXPECT_EQ(Count(), 0) << "nothing before the window closes";
        ASSERT_TRUE(fKey->ClickTimer() && fKey->ClickTimer()->isActive());
        EXPECT_EQ(fKey->ClickTimer()->interval(), 350);
        EXPECT_TRUE(fKey->ClickTimer()->isSingleShot());
        WaitClickWindow();
        // The extra time lets a late or repeated run show up in the count.
        RunFor(50);
        EXPECT_EQ(Count(), c.Expected) << c.Presses << " presses";
    }
}

TEST_F(KeyPressFixture, AHeldKeyRunsTheLongPressOnly)
{
    Add(0, 1); // single click by default
    Add(ClickTypeBit(bctLongtimeClick), 100);
    fKey->ButtonEvent(true);
    ASSERT_TRUE(fKey->LongtimeTimer());
    EXPECT_EQ(fKey->LongtimeTimer()->interval(), 1000);
    // The first change must already be the 100 of the long press; a single click run at the press
    // would show as 1.
    ASSERT_TRUE(WaitUntil([&] { return Count() != 0; }));
    EXPECT_EQ(Count(), 100);
    // The release that ends a long press must not count as a click, which would make 101 here.
    fKey->ButtonEvent(false);
    WaitClickWindow();
    RunFor(50);
    EXPECT_EQ(Count(), 100);

    // A short click still is a single click.
    Click(1);
    WaitClickWindow();
    // The short click adds its 1 to the 100 left from the long press.
    ASSERT_TRUE(WaitUntil([&] { return Count() != 100; }));
    EXPECT_EQ(Count(), 101);
}

// The steps keep the kinds apart: 1000 at the press, 11000 after the release, 22000 after the
// second pair. Only when the window closes does the double click add 10, giving 22010.
TEST_F(KeyPressFixture, PressAndReleaseRunAtOnceBesideTheClicks)
{
    Add(ClickTypeBit(bctOnPress), 1000);
    Add(ClickTypeBit(bctOnRelease), 10000);
    Add(ClickTypeBit(bctDoubleCLick), 10);
    fKey->ButtonEvent(true);
    EXPECT_EQ(Count(), 1000);
    fKey->ButtonEvent(false);
    EXPECT_EQ(Count(), 11000);
    fKey->ButtonEvent(true);
    fKey->ButtonEvent(false);
    EXPECT_EQ(Count(), 22000);
    WaitClickWindow();
    RunFor(50);
    EXPECT_EQ(Count(), 22010);

    // A disabled function never runs.
    fKey->Get(0)->SetDisabled(true);
    fKey->ButtonEvent(true);
    // The disabled function is the first one added, the press function; had it run, the count
    // would be 23010.
    EXPECT_EQ(Count(), 22010);
}

TEST_F(KeyPressFixture, AvailableClickTypesFollowTheFirstUsedKind)
{
    // The kinds form two groups that exclude each other on one key, clicks and press with release.
    // The long press belongs to neither.
    constexpr TButtonClickTypes clicks = ClickTypeBit(bctSingleClick) | ClickTypeBit(bctDoubleCLick) | ClickTypeBit(bctTrippleClick);
    constexpr TButtonClickTypes pressRelease = ClickTypeBit(bctOnPress) | ClickTypeBit(bctOnRelease);
    EXPECT_EQ(fKey->GetAvailableClickTypes(), clicks | pressRelease);
    TResourceButton* first = Add(ClickTypeBit(bctLongtimeClick), 1);
    // A long press alone does not decide for a group, so both stay on offer.
    EXPECT_EQ(fKey->GetAvailableClickTypes(), clicks | pressRelease);
    Add(ClickTypeBit(bctOnRelease), 1);
    EXPECT_EQ(fKey->GetAvailableClickTypes(), pressRelease);
    first->SetClickTypes(ClickTypeBit(bctTrippleClick));
    // Both groups are now in use, and the function earlier in the list decides: the triple click
    // at index 0 outranks the release function at index 1. A function asked by itself gives the
    // same answer as its key.
    EXPECT_EQ(fKey->GetAvailableClickTypes(), clicks);
    EXPECT_EQ(first->GetAvailableClickTypes(), clicks);
}

// The key settings panel's function list: owner data, owner drawn, rows carrying their function.
struct TFunctionListView : TVeskListView
{
    explicit TFunctionListView(TResourceButtonList* aKey)
    {
        SetViewStyle(vsReport);
        SetOwnerData(true);
        SetOwnerDraw(true);
        int column = 0;
        for (const char* title : {"Aktion", "Info", "Einfachklick", "Doppelklick", "Dreifachklick", "Beim Drücken", "Beim Loslassen",
                                  "Deaktiviert"})
            Columns().Set(column, QString::fromUtf8(title), 0, column < 2 ? 120 : 60);
        Header()->setStretchLastSection(false);
        // Rows are filled on demand by index. The key is captured as a plain pointer, so it must
        // outlive the view.
        OnData = [aKey](TListItem* aItem) { aItem->SetData(static_cast<TItem*>(aKey->Get(aItem->Index()))); };
        // The row count is taken once, so functions have to be added to the key before the view is
        // built.
        Items().SetCount(aKey->Count());
        resize(900, 200);
        show();
    }
    // A point in row 0, aX pixels right of the cell's left edge, in the viewport.
    QPoint InColumn(int aColumn, int aX) const
    {
        const QRect r = ReportView()->visualRect(ReportView()->model()->index(0, aColumn));
        return QPoint(r.left() + aX, r.center().y());
    }
    int Row0Height() const { return ReportView()->visualRect(ReportView()->model()->index(0, 0)).height(); }
    // Row 0 as the list draws it, cut into its cells.
    QList<QImage> Cells(TResourceButtonList* aKey) const
    {
        // The key's own drawing routine paints into an image, so the header and the widget's state
        // stay out of the comparison.
        QImage row(width(), Row0Height(), QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::white);
        {
            // The inner block ends the painter before the row is copied from.
            QPainter canvas(&row);
            aKey->DrawListViewItem(const_cast<TFunctionListView*>(this), &canvas, aKey->Get(0), row.rect(), false, false);
        }
        QList<QImage> cells;
        for (int i = 0; i < Columns().Count(); ++i)
            cells << row.copy(ReportView()->columnViewportPosition(i), 0, ReportedColumnWidth(i), row.height());
        return cells;
    }
};

TEST_F(KeyPressFixture, TheListViewTogglesClickTypesInTheSquaresOnly)
{
    TResourceButton* function = Add(0, 1);
    TFunctionListView view(fKey);
    // Double click column, inside the square.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, view.InColumn(3, 3));
    // The first tick replaces the default: an empty set becomes double click alone, without the
    // single click it stood for.
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
    // Right of the square: nothing.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, view.InColumn(3, view.Row0Height() + 5));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
    // Press is not offered while a click type is in use.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, view.InColumn(5, 3));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
    // Below the last row: nothing.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, view.InColumn(7, 3) + QPoint(0, 5 * view.Row0Height()));
    // The point lies five row heights below the only row, in the column of "Deaktiviert", so a hit
    // test by column alone would have disabled the function.
    EXPECT_FALSE(function->Disabled());
    // "Deaktiviert" toggles; a disabled function's click types stay.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, view.InColumn(7, 3));
    EXPECT_TRUE(function->Disabled());
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, view.InColumn(2, 3));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
}

TEST_F(KeyPressFixture, TheListViewDrawsModeDetailAndBoxes)
{
    TResourceButton* function = Add(0, 1);
    TFunctionListView view(fKey);
    QList<QImage> cells = view.Cells(fKey);
    ASSERT_EQ(cells.size(), 8);
    // The mode name and the detail text are drawn, not just the background.
    QImage row(view.width(), view.Row0Height(), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::white);
    {
        QPainter canvas(&row);
        // The qualified call runs only the base class's drawing, which gives the row without the
        // key's own cell contents.
        fKey->TResourceItemList::DrawListViewItem(&view, &canvas, function, row.rect(), false, false);
    }
    const QImage background = row.copy(0, 0, cells[0].width(), cells[0].height());
    EXPECT_NE(cells[0], background);
    // The reference is cut to the cell's size first, since images of different size are unequal
    // whatever they show.
    EXPECT_NE(cells[1], background.copy(0, 0, cells[1].width(), cells[1].height()));
    // An empty set: single click ticked and greyed, the others empty and available.
    const QList<QImage> empty = cells;
    EXPECT_NE(empty[2], empty[3]);
    EXPECT_EQ(empty[3], empty[4]);
    // Ticking double click draws a ticked, available box where the empty one was.
    function->SetClickTypes(ClickTypeBit(bctDoubleCLick));
    cells = view.Cells(fKey);
    EXPECT_NE(cells[3], empty[3]);
    // Equal sizes make sure that the next comparison is about the drawing.
    EXPECT_EQ(cells[3].size(), empty[2].size());
    EXPECT_NE(cells[3], empty[2]); // ticked and available differs from ticked and greyed
    EXPECT_EQ(cells[4], empty[4]);
    // "Deaktiviert" ticked; its box differs from the empty one it was.
    function->SetDisabled(true);
    cells = view.Cells(fKey);
    EXPECT_NE(cells[7], empty[7]);
}

TEST_F(KeyPressFixture, ASeventeenthFunctionIsRefused)
{
    TResourceMQTTBroker* broker = fProject.Add(new TResourceMQTTBroker());
    TVeskListView view;
    void* binding = fProject.fBindings.Bind(&view);
    int accept = 0;
    // Dropping a broker creates a function with that broker already set and selects the key.
    // accept comes back as 4 when the drop is taken and 0 when it is refused.
    fKey->DragOverDrop(true, broker, binding, binding, 0, QPoint(), QPoint(), accept);
    EXPECT_EQ(accept, 4);
    ASSERT_EQ(fKey->Count(), 1);
    EXPECT_EQ(fKey->Get(0)->DirectMQTTCommandBroker(), broker);
    EXPECT_EQ(fProject.Page()->SelectedButton(), bpTopLeft);
    while (fKey->Count() < 16)
        Add(0, 1);
    // accept still holds the 4 of the first drop and has to be cleared before the second.
    accept = 0;
    fKey->DragOverDrop(true, broker, binding, binding, 0, QPoint(), QPoint(), accept);
    EXPECT_EQ(accept, 0);
    EXPECT_EQ(fKey->Count(), 16);
}
