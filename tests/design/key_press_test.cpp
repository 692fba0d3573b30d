#include "key_fixtures.h"
#include "live/mqtt_broker.h"
#include "live/mqtt_test_support.h"
#include "live/mqtt_variable.h"

#include <QTimer>
#include <QPainter>
#include <QTreeWidget>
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
    TResourceMQTTVariable* fCounter = fProject.Add(TResourceMQTTVariable::CreateManual(nullptr, nullptr));
    TResourceButtonList* fKey = fProject.Page()->GetResourceButton(bpTopLeft);

    KeyPressFixture()
    {
        fCounter->SetDataType(vdtAnalog);
        fCounter->SetAnalogLimitMode(almCustom);
        fCounter->SetAnalogLimitCustomMaximum(1e9);
        fCounter->DoValueChange(QStringLiteral("0"), false);
    }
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
        ASSERT_TRUE(WaitUntil([&] { return !fKey->ClickTimer() || !fKey->ClickTimer()->isActive(); }));
    }
};
} // namespace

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
    const struct
    {
        int Presses;
        int Expected;
    } cases[] = {{1, 1}, {2, 10}, {3, 0}, {4, 0}};
    for (const auto& c : cases) {
        fCounter->DoValueChange(QStringLiteral("0"), false);
        Click(c.Presses);
        EXPECT_EQ(Count(), 0) << "nothing before the window closes";
        ASSERT_TRUE(fKey->ClickTimer() && fKey->ClickTimer()->isActive());
        EXPECT_EQ(fKey->ClickTimer()->interval(), 350);
        EXPECT_TRUE(fKey->ClickTimer()->isSingleShot());
        WaitClickWindow();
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
    ASSERT_TRUE(WaitUntil([&] { return Count() != 0; }));
    EXPECT_EQ(Count(), 100);
    fKey->ButtonEvent(false);
    WaitClickWindow();
    RunFor(50);
    EXPECT_EQ(Count(), 100);

    // A short click still is a single click.
    Click(1);
    WaitClickWindow();
    ASSERT_TRUE(WaitUntil([&] { return Count() != 100; }));
    EXPECT_EQ(Count(), 101);
}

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
    EXPECT_EQ(Count(), 22010);
}

TEST_F(KeyPressFixture, AvailableClickTypesFollowTheFirstUsedKind)
{
    constexpr TButtonClickTypes clicks = ClickTypeBit(bctSingleClick) | ClickTypeBit(bctDoubleCLick) | ClickTypeBit(bctTrippleClick);
    constexpr TButtonClickTypes pressRelease = ClickTypeBit(bctOnPress) | ClickTypeBit(bctOnRelease);
    EXPECT_EQ(fKey->GetAvailableClickTypes(), clicks | pressRelease);
    TResourceButton* first = Add(ClickTypeBit(bctLongtimeClick), 1);
    EXPECT_EQ(fKey->GetAvailableClickTypes(), clicks | pressRelease);
    Add(ClickTypeBit(bctOnRelease), 1);
    EXPECT_EQ(fKey->GetAvailableClickTypes(), pressRelease);
    first->SetClickTypes(ClickTypeBit(bctTrippleClick));
    EXPECT_EQ(fKey->GetAvailableClickTypes(), clicks);
    EXPECT_EQ(first->GetAvailableClickTypes(), clicks);
}

TEST_F(KeyPressFixture, TheListViewTogglesClickTypesInTheSquaresOnly)
{
    TResourceButton* function = Add(0, 1);
    QTreeWidget view;
    view.setColumnCount(8);
    view.setHeaderLabels({"Aktion", "Info", "Einfachklick", "Doppelklick", "Dreifachklick", "Beim Drücken", "Beim Loslassen",
                          "Deaktiviert"});
    for (int i = 0; i < 8; ++i)
        view.setColumnWidth(i, i < 2 ? 120 : 60);
    view.addTopLevelItem(new QTreeWidgetItem(QStringList{"x"}));
    view.resize(800, 200);
    view.show();
    const QRect cell = view.visualItemRect(view.topLevelItem(0));
    auto inColumn = [&](int aColumn, int aX) {
        const QRect r = view.visualRect(view.model()->index(0, aColumn));
        return QPoint(r.left() + aX, r.center().y());
    };
    // Double click column, inside the square.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, inColumn(3, 3));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
    // Right of the square: nothing.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, inColumn(3, cell.height() + 5));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
    // Press is not offered while a click type is in use.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, inColumn(5, 3));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));
    // "Deaktiviert" toggles; a disabled function's click types stay.
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, inColumn(7, 3));
    EXPECT_TRUE(function->Disabled());
    fKey->ListViewMouseDown(&view, Qt::LeftButton, 0, inColumn(2, 3));
    EXPECT_EQ(function->ClickTypes(), ClickTypeBit(bctDoubleCLick));

    // Drawing a row: the texts and the check boxes (a ticked disabled box differs from an empty one).
    QImage row(800, cell.height(), QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::white);
    {
        QPainter canvas(&row);
        fKey->DrawListViewItem(&view, &canvas, function, QRect(0, 0, 800, cell.height()), false, false);
    }
    QImage empty(row.size(), row.format());
    empty.fill(Qt::white);
    // Column 7 ("Deaktiviert", ticked) differs from column 4 (empty, greyed).
    auto cellImage = [&](const QImage& aImage, int aColumn) {
        int left = 0;
        for (int i = 0; i < aColumn; ++i)
            left += view.columnWidth(i);
        return aImage.copy(left, 0, view.columnWidth(aColumn), aImage.height());
    };
    EXPECT_NE(cellImage(row, 7), cellImage(row, 4));
    EXPECT_NE(cellImage(row, 0), cellImage(empty, 0)); // the mode name is drawn
}

TEST_F(KeyPressFixture, ASeventeenthFunctionIsRefused)
{
    TResourceMQTTBroker* broker = fProject.Add(new TResourceMQTTBroker());
    QTreeWidget view;
    void* binding = fProject.fBindings.Bind(&view);
    int accept = 0;
    fKey->DragOverDrop(true, broker, binding, binding, 0, QPoint(), QPoint(), accept);
    EXPECT_EQ(accept, 4);
    ASSERT_EQ(fKey->Count(), 1);
    EXPECT_EQ(fKey->Get(0)->DirectMQTTCommandBroker(), broker);
    EXPECT_EQ(fProject.Page()->SelectedButton(), bpTopLeft);
    while (fKey->Count() < 16)
        Add(0, 1);
    accept = 0;
    fKey->DragOverDrop(true, broker, binding, binding, 0, QPoint(), QPoint(), accept);
    EXPECT_EQ(accept, 0);
    EXPECT_EQ(fKey->Count(), 16);
}
