/*
 * Drives the static TDrawManager helpers on real widgets, with further tests for the category
 * panel group's scroll bar and the LED colour names. The list view tests first bring a view into a
 * known state, then repeat the same writes under a QSignalSpy, so that a needless model or header
 * change shows up as a count. The layout tests compute the expected pixels from the sizes they
 * set. Each test builds its own widgets, but the colour name test must install the control tables
 * before it creates the box.
 */
#include "controls/category_panel.h"
#include "controls/control_props.h"
#include "controls/frame.h"
#include "controls/led_color_combo_box.h"
#include "controls/list_view.h"
#include "framework/control_tables.h"
#include "framework/draw_manager.h"
#include "framework/general_helpers.h"
#include "platform/format_settings.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(DrawManager, ColumnsAreAddedUpToTheIndexAndTheIndexMovesOn)
{
    TListView view;
    view.SetViewStyle(vsReport);
    int index = 2;
    // The view has no columns yet, so index 2 makes the helper add columns 0, 1 and 2. The index
    // is passed by reference and comes back as 3, ready for the next column.
    TDrawManager::SetListViewColumn(&view, index, QStringLiteral("Wert"), 7, 120);
    EXPECT_EQ(view.Columns().Count(), 3);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(view.Columns()[2]->Caption(), QStringLiteral("Wert"));
    EXPECT_EQ(view.Columns()[2]->Width(), 120);
    EXPECT_EQ(view.Columns()[2]->Tag(), 7);

    // Equal values touch neither header nor width; the tag is always set.
    QSignalSpy header(view.ItemModel(), &QAbstractItemModel::headerDataChanged);
    QSignalSpy resized(view.Header(), &QHeaderView::sectionResized);
    index = 2;
    TDrawManager::SetListViewColumn(&view, index, QStringLiteral("Wert"), 9, 120);
    EXPECT_EQ(header.count(), 0);
    EXPECT_EQ(resized.count(), 0);
    EXPECT_EQ(view.Columns()[2]->Tag(), 9);

    // The count helper only cuts off surplus columns: 3 shrink to 1, but asking for 5 afterwards
    // adds none.
    TDrawManager::SetListViewColumnCount(&view, 1);
    EXPECT_EQ(view.Columns().Count(), 1);
    TDrawManager::SetListViewColumnCount(&view, 5);
    EXPECT_EQ(view.Columns().Count(), 1);
}

TEST(DrawManager, ItemEntriesWriteOnlyWhatDiffers)
{
    TListView view;
    TListItem* item = view.Items().Add();
    // Writing entry 3 of an item without sub-items fills entries 0 to 2 with empty texts first.
    // Index -1 stands for the caption. Reading past the end or from a null item gives an empty
    // string.
    TDrawManager::SetListItemEntry(item, 3, QStringLiteral("d"));
    EXPECT_EQ(item->SubItems(), (QStringList{"", "", "", "d"}));
    TDrawManager::SetListItemEntry(item, -1, QStringLiteral("caption"));
    EXPECT_EQ(TDrawManager::GetListItemEntry(item, -1), QStringLiteral("caption"));
    EXPECT_EQ(TDrawManager::GetListItemEntry(item, 3), QStringLiteral("d"));
    EXPECT_EQ(TDrawManager::GetListItemEntry(item, 4), QString());
    EXPECT_EQ(TDrawManager::GetListItemEntry(nullptr, 0), QString());

    int data = 0;
    TDrawManager::SetListItemData(item, &data);
    TDrawManager::SetListItemImageIndex(item, 5);
    // The spy starts after the first writes, so it sees only the repeats. Equal text, data and
    // image must not emit dataChanged; the one changed entry below must emit it exactly once.
    QSignalSpy changed(view.ItemModel(), &QAbstractItemModel::dataChanged);
    TDrawManager::SetListItemEntry(item, 3, QStringLiteral("d"));
    TDrawManager::SetListItemEntry(item, -1, QStringLiteral("caption"));
    TDrawManager::SetListItemData(item, &data);
    TDrawManager::SetListItemImageIndex(item, 5);
    EXPECT_EQ(changed.count(), 0);
    TDrawManager::SetListItemEntry(item, 0, QStringLiteral("a"));
    EXPECT_EQ(changed.count(), 1);

    // Cutting to two entries drops the empty third and the "d", while the data pointer and image
    // index stay as they were.
    TDrawManager::SetListItemSubItemCount(item, 2);
    EXPECT_EQ(item->SubItems(), (QStringList{"a", ""}));
    EXPECT_EQ(item->Data(), &data);
    EXPECT_EQ(item->ImageIndex(), 5);
}

namespace {
// A group with one panel holding a frame on the panel's surface.
struct PanelFixture
{
    // Holding the group by value ties the widgets' lifetime to the fixture; the two raw pointers
    // are not deleted here. The panel height of 200 and the frame height of 150 are starting
    // values that the tests use to tell a changed height from an untouched one.
    TCategoryPanelGroup group;
    TCategoryPanel* panel;
    TFrame* frame;

    PanelFixture()
    {
        group.resize(300, 400);
        panel = group.CreatePanel(QStringLiteral("Allgemein"));
        panel->SetPanelHeight(200);
        frame = new TFrame(panel->Surface());
        frame->setMinimumHeight(50);
        frame->resize(280, 150);
    }
};
} // namespace

TEST(DrawManager, AdjustFrameHeightSizesPanelAndFrame)
{
    PanelFixture f;
    // The sum is the group's header height, the 10 passed to the call, the frame's minimum height
    // of 50 and a fixed 6. The frame's current height of 150 plays no part.
    const int expected = f.group.HeaderHeight() + 10 + 50 + 6;
    TDrawManager::AdjustFrameHeight(f.frame, 10);
    EXPECT_EQ(f.panel->PanelHeight(), expected);
    EXPECT_EQ(f.frame->height(), expected);
    EXPECT_TRUE(f.frame->updatesEnabled());

    // A client-aligned frame follows its panel.
    SetControlAlign(f.frame, alClient);
    // The previous call changed the frame's height, so it is set back to 150. With 20 instead of
    // 10 the panel grows by 10, while the frame's height is left alone by the call.
    f.frame->resize(280, 150);
    TDrawManager::AdjustFrameHeight(f.frame, 20);
    EXPECT_EQ(f.panel->PanelHeight(), expected + 10);
    EXPECT_EQ(f.frame->height(), 150);

    // Outside a panel group nothing happens.
    TFrame lonely;
    lonely.resize(10, 10);
    TDrawManager::AdjustFrameHeight(&lonely, 10);
    EXPECT_EQ(lonely.height(), 10);
}

TEST(DrawManager, AdjustFrameHeightInACollapsedPanelOnlyKeepsTheHeight)
{
    PanelFixture f;
    // While the panel is collapsed, the computed height is only stored in the frame's tag. The
    // full height of 200 and the frame's 150 must survive the call.
    f.panel->Collapse();
    TDrawManager::AdjustFrameHeight(f.frame, 10);
    EXPECT_EQ(ComponentTag(f.frame), f.group.HeaderHeight() + 10 + 50 + 6);
    EXPECT_EQ(f.panel->FullHeight(), 200);
    EXPECT_EQ(f.frame->height(), 150);
}

TEST(DrawManager, AdjustControlResizeLaysOutTwoColumns)
{
    QWidget parent;
    parent.resize(400, 100);
    auto* leftLabel = new QLabel(&parent);
    auto* left = new QLineEdit(&parent);
    auto* rightLabel = new QLabel(&parent);
    auto* right = new QLineEdit(&parent);

    // With a left margin: two 188-pixel columns, 196 pixels apart.
    leftLabel->move(8, 0);
    left->move(8, 20);
    TDrawManager::AdjustControlResize(&parent, left, leftLabel, right, rightLabel, 0);
    // Margins left and right and the gap between take 3 * 8 = 24 of the 400 pixels, so each column
    // gets 376 / 2 = 188. The right column starts at 8 + 188 + 8 = 204.
    EXPECT_EQ(left->width(), 188);
    EXPECT_EQ(right->width(), 188);
    EXPECT_EQ(right->x() - left->x(), 196);
    EXPECT_EQ(rightLabel->x(), right->x());

    // Without: 196-pixel columns from x 0.
    leftLabel->move(0, 0);
    left->move(0, 20);
    TDrawManager::AdjustControlResize(&parent, left, leftLabel, right, rightLabel, 0);
    // Only the gap of 8 is taken off here: (400 - 8) / 2 = 196, and the right column starts at 196
    // + 8 = 204.
    EXPECT_EQ(left->width(), 196);
    EXPECT_EQ(right->x(), 204);

    // Two small controls between: 48 pixels of room each.
    TDrawManager::AdjustControlResize(&parent, left, right, 2);
    // Two controls at 48 pixels take 96, and a further 24 goes off, which leaves 280 / 2 = 140 for
    // each edit.
    EXPECT_EQ(left->width(), (400 - 96 - 24) / 2);
    EXPECT_EQ(right->x(), left->x() + left->width() + 48 + 8);
}

TEST(DrawManager, LocksNestAndEnableAllReachesEveryChild)
{
    QWidget w;
    TDrawManager::DirectLock(&w);
    TDrawManager::DirectLock(&w);
    // Two locks need two unlocks, so updates stay off after the first one. A surplus unlock must
    // not drive the count below zero or switch updates off, and a null widget is accepted.
    TDrawManager::DirectUnLock(&w);
    EXPECT_FALSE(w.updatesEnabled());
    TDrawManager::DirectUnLock(&w);
    EXPECT_TRUE(w.updatesEnabled());
    TDrawManager::DirectUnLock(&w);
    EXPECT_TRUE(w.updatesEnabled());
    TDrawManager::DirectLock(nullptr);

    QWidget base;
    auto* panel = new QWidget(&base);
    auto* inner = new QLineEdit(panel);
    auto* edit = new QLineEdit(&base);
    // The base itself stays enabled, as the call works on what lies below it. Enabling again must
    // reach panel as well, because in Qt a child of a disabled widget does not count as enabled.
    TDrawManager::EnableAll(&base, false);
    EXPECT_TRUE(base.isEnabled());
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_TRUE(inner->testAttribute(Qt::WA_Disabled));
    EXPECT_FALSE(edit->isEnabled());
    TDrawManager::EnableAll(&base, true);
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
}

TEST(DrawManager, UsedHeightCountsMarginsOnlyWhenAlignedWithThem)
{
    QWidget control;
    control.resize(10, 21);
    QWidget label;
    label.resize(10, 13);
    // 21 + 13 = 34. With margins in use, the control alone takes 2 + 21 + 5 = 28, and a null
    // widget adds nothing.
    EXPECT_EQ(TDrawManager::GetUsedHeight(&control, &label), 34);
    SetControlAlignWithMargins(&control, true);
    SetControlMargins(&control, QMargins(0, 2, 0, 5));
    EXPECT_EQ(TDrawManager::GetUsedHeight(&control, nullptr), 28);
    EXPECT_EQ(TDrawManager::GetUsedHeight(nullptr, nullptr), 0);
}

TEST(CategoryPanelGroupScrollBar, ShownExactlyWhenVisiblePanelsAreHigherThanTheClientArea)
{
    TCategoryPanelGroup group;
    group.resize(300, 300);
    group.show();
    const int client = group.ClientHeight();
    TCategoryPanel* a = group.CreatePanel(QStringLiteral("A"));
    TCategoryPanel* b = group.CreatePanel(QStringLiteral("B"));
    // Together the panels fill the client height exactly, which still needs no bar. One more pixel
    // on b turns it on; collapsing or hiding b turns it off again, since only the height actually
    // shown counts.
    a->SetPanelHeight(client - 100);
    b->SetPanelHeight(100);
    UpdateCategoryPanelGroupScrollBar(&group);
    EXPECT_FALSE(group.VertScrollBarVisible());
    b->SetPanelHeight(101);
    UpdateCategoryPanelGroupScrollBar(&group);
    EXPECT_TRUE(group.VertScrollBarVisible());
    b->Collapse();
    UpdateCategoryPanelGroupScrollBar(&group);
    EXPECT_FALSE(group.VertScrollBarVisible());
    b->Expand();
    b->hide();
    UpdateCategoryPanelGroupScrollBar(&group);
    EXPECT_FALSE(group.VertScrollBarVisible());
    UpdateCategoryPanelGroupScrollBar(nullptr);
}

TEST(ControlTables, LEDNamesComeFromTheModel)
{
    // The format settings are English, yet the name stays German, so it does not follow the locale
    // passed in here.
    InstallControlTables(vesk::platform::TFormatSettings::Create(QStringLiteral("en-US")));
    TveskLEDColorComboBox box;
    box.SetLEDColor(2);
    EXPECT_EQ(box.Text(), QStringLiteral("Grün"));
    EXPECT_EQ(TveskLEDColorComboBox::LEDColorValues()[3], QColor(255, 255, 0));
}
