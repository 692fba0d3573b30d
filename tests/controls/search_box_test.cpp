#include "controls/search_box.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <gtest/gtest.h>

TEST(TopicSearchBox, WildcardsCanNeitherBeTypedNorPasted)
{
    TveskTopicSearchBox box;
    box.show();
    QTest::keyClicks(&box, QStringLiteral("a#b+c"));
    EXPECT_EQ(box.text(), QStringLiteral("abc"));

    // A paste loses "#" and "+" and is one undoable replacement of the selection.
    box.setText(QStringLiteral("[sel]"));
    box.selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("a/#/b+c"));
    QTest::keySequence(&box, QKeySequence::Paste);
    EXPECT_EQ(box.text(), QStringLiteral("a//bc"));
    box.undo();
    EXPECT_EQ(box.text(), QStringLiteral("[sel]"));

    // Clean text is pasted unchanged.
    box.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("a/b"));
    QTest::keySequence(&box, QKeySequence::Paste);
    EXPECT_EQ(box.text(), QStringLiteral("a/b"));
}

TEST(TopicSearchBox, WildcardsPassWhenPossible)
{
    TveskTopicSearchBox box;
    box.SetWildcardsPossible(true);
    box.show();
    QTest::keyClicks(&box, QStringLiteral("a/+/#"));
    EXPECT_EQ(box.text(), QStringLiteral("a/+/#"));
    box.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("x/#"));
    QTest::keySequence(&box, QKeySequence::Paste);
    EXPECT_EQ(box.text(), QStringLiteral("x/#"));
}

TEST(SearchBox, EnterInvokesTheSearchAndEveryChangeIsReported)
{
    TSearchBox box;
    int searches = 0;
    int changes = 0;
    box.OnInvokeSearch = [&] { ++searches; };
    box.OnChange = [&] { ++changes; };
    box.show();
    QTest::keyClicks(&box, QStringLiteral("ab"));
    QTest::keyClick(&box, Qt::Key_Return);
    box.SetText(QStringLiteral("x"));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(changes, 3);
}
