#include "controls/card_panel.h"
#include "controls/category_panel.h"
#include "controls/combo_box.h"
#include "controls/list_box.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(CategoryPanelGroup, PanelsStackAndCollapseToTheirHeader)
{
    TCategoryPanelGroup group;
    group.resize(300, 400);
    TCategoryPanel* a = group.CreatePanel(QStringLiteral("Allgemein"));
    TCategoryPanel* b = group.CreatePanel(QStringLiteral("Text"));
    a->SetPanelHeight(150);
    b->SetPanelHeight(100);
    group.show();
    EXPECT_EQ(b->y(), 150);
    a->Collapse();
    EXPECT_EQ(a->height(), group.HeaderHeight());
    EXPECT_EQ(b->y(), group.HeaderHeight());
    EXPECT_FALSE(a->Surface()->isVisible());
    // The surface is the panel's only child control.
    EXPECT_EQ(a->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    a->SetPanelHeight(120); // kept for later while collapsed
    EXPECT_EQ(a->height(), group.HeaderHeight());
    a->Expand();
    EXPECT_EQ(a->height(), 120);
    b->hide();
    a->SetPanelHeight(130);
    EXPECT_EQ(a->y(), 0);
}

TEST(CardPanel, ActiveCardByIndex)
{
    TCardPanel panel;
    TCard* first = panel.AddCard(QStringLiteral("Eins"));
    TCard* second = panel.AddCard(QStringLiteral("Zwei"));
    EXPECT_EQ(panel.ActiveCard(), first);
    panel.SetActiveCardIndex(1);
    EXPECT_EQ(panel.ActiveCard(), second);
    EXPECT_EQ(second->CardIndex(), 1);
    panel.SetActiveCardIndex(5);
    EXPECT_EQ(panel.ActiveCardIndex(), 1);
}

TEST(ComboAndListBox, EntriesCarryObjectsAndOnlyUserChoicesFireEvents)
{
    TComboBox combo;
    combo.SetStyle(csOwnerDrawFixed);
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    int pointee = 0;
    combo.AddItem(QStringLiteral("eins"), 1);
    combo.AddItem(QStringLiteral("zwei"), QVariant::fromValue(static_cast<void*>(&pointee)));
    EXPECT_EQ(combo.ItemIndex(), -1); // adding selects nothing
    combo.SetItemIndex(1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(combo.ItemObject(1).value<void*>(), &pointee);
    EXPECT_EQ(combo.IndexOfObject(1), 0);
    EXPECT_EQ(combo.IndexOf(QStringLiteral("ZWEI")), 1);
    emit combo.activated(0); // as a user's choice arrives
    EXPECT_EQ(changes, 1);

    TListBox list;
    int clicks = 0;
    list.OnClick = [&] { ++clicks; };
    list.AddItem(QStringLiteral("a"), 10);
    list.AddItem(QStringLiteral("b"), 20);
    list.SetItemIndex(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(list.ItemObject(list.ItemIndex()).toInt(), 20);
    list.show();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(list.ItemIndex(), 0);
}
