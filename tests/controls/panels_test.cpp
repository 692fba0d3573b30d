#include "controls/card_panel.h"
#include "controls/category_panel.h"
#include "controls/combo_box.h"
#include "controls/elided_label.h"
#include "controls/wrapped_label.h"
#include "controls/list_box.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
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

// A column narrower than a panel's content scrolls sideways instead of cutting it.
TEST(CategoryPanelGroup, NarrowColumnScrollsToThePanelsMinimumWidth)
{
    TCategoryPanelGroup group;
    group.resize(120, 300);
    TCategoryPanel* panel = group.CreatePanel(QStringLiteral("Text"));
    auto* frame = new QWidget;
    frame->setMinimumWidth(201);
    (new QVBoxLayout(panel->Surface()))->addWidget(frame);
    panel->SetPanelHeight(100);
    group.show();
    group.ArrangePanels();
    EXPECT_TRUE(QTest::qWaitFor([&] { return group.horizontalScrollBar()->isVisible(); }));
    EXPECT_GE(panel->width(), 201);
    EXPECT_GE(frame->width(), 201);
    // Wide enough: no scroll bar, the panel takes the column's width.
    group.resize(400, 300);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !group.horizontalScrollBar()->isVisible(); }));
    EXPECT_EQ(panel->width(), group.viewport()->width());
}

// A long state text neither widens its row nor loses its words: the label
// shows it shortened and whole in its tool tip, text() keeps it.
TEST(ElidedLabel, LongTextKeepsTheRowWidth)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* label = new TElidedLabel(QStringLiteral("Getrennt"), &row);
    layout->addWidget(label, 1);
    layout->addWidget(new QWidget(&row));
    row.resize(150, 30);
    row.show();
    const int hint = row.sizeHint().width();
    const QString text = QStringLiteral("Verbunden (ClientID tessaro-0123456789abcdef0123456789)");
    label->setText(text);
    EXPECT_EQ(row.sizeHint().width(), hint);
    EXPECT_EQ(label->text(), text);
    EXPECT_NE(label->ShownText(), text);
    EXPECT_TRUE(label->ShownText().endsWith(QChar(0x2026)));
    label->grab(); // paints: the tool tip follows what is cut
    EXPECT_EQ(label->toolTip(), text);
    label->setText(QStringLiteral("Getrennt"));
    label->grab();
    EXPECT_EQ(label->ShownText(), QStringLiteral("Getrennt"));
    EXPECT_TRUE(label->toolTip().isEmpty());
}

// A long state text wraps inside its width instead of widening its row; a
// word wider than the label (a host name) breaks inside, so nothing is cut.
TEST(WrappedLabel, LongTextTakesMoreLinesNotMoreWidth)
{
    QWidget row;
    auto* layout = new QVBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new TWrappedLabel(QStringLiteral("Getrennt"), &row);
    layout->addWidget(label);
    layout->addStretch(1);
    row.resize(120, 200);
    row.show();
    const int line = label->fontMetrics().lineSpacing();
    const int hint = row.sizeHint().width();
    EXPECT_EQ(label->ShownLines(), QStringList{ QStringLiteral("Getrennt") });
    EXPECT_EQ(label->height(), line);

    const QString host = QStringLiteral("broker-im-keller.heimnetz.example.org");
    const QString text = QStringLiteral("Getrennt (Adresse %1 nicht gefunden)").arg(host);
    label->setText(text);
    QTest::qWait(0);
    layout->activate();
    EXPECT_EQ(row.sizeHint().width(), hint);
    const QStringList lines = label->ShownLines();
    EXPECT_GE(lines.size(), 3);
    QString joined = lines.join(QString());
    QString whole = text;
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), whole.remove(QLatin1Char(' ')));
    for (const QString& l : lines)
        EXPECT_LE(label->fontMetrics().horizontalAdvance(l), label->width()) << l.toStdString();
    EXPECT_EQ(label->height(), int(lines.size()) * line);
    EXPECT_EQ(label->heightForWidth(120), label->height());

    // A minimum of two lines keeps the row's height for a short text.
    label->SetMinimumLines(2);
    label->setText(QStringLiteral("Getrennt"));
    layout->activate();
    EXPECT_EQ(label->height(), 2 * line);
    EXPECT_EQ(label->ShownLines().size(), 1);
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
