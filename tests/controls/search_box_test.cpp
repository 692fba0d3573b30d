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

// A topic counts once its edit is finished, not with every key: Return (the
// search runs on the finished topic), the focus moving on or the box hidden
// as its window closes hand it over once; a context menu does not. The same
// topic shown again meanwhile leaves what is being typed; another replaces it.
TEST(TopicSearchBox, TheTypedTopicCountsOnceTheEditIsFinished)
{
    QWidget window;
    auto* box = new TveskTopicSearchBox(&window);
    auto* other = new QLineEdit(&window);
    window.show();
    QStringList finished;
    box->OnEditFinished = [&] { finished << box->text(); };
    QString searchedWith;
    box->OnInvokeSearch = [&] { searchedWith = finished.isEmpty() ? QString() : finished.last(); };
    box->ShowTopic(QStringLiteral("licht/1"));
    const auto type = [&](const QString& aText) {
        box->setFocus();
        box->setText(QString());
        QTest::keyClicks(box, aText);
    };

    type(QStringLiteral("haus/temp"));
    EXPECT_TRUE(finished.isEmpty());
    box->ShowTopic(QStringLiteral("licht/1")); // a refresh of the topic as it stands
    EXPECT_EQ(box->text(), QStringLiteral("haus/temp"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(finished, QStringList{QStringLiteral("haus/temp")});
    EXPECT_EQ(searchedWith, QStringLiteral("haus/temp"));

    type(QStringLiteral("haus/hum"));
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(box, &popup);
    EXPECT_EQ(finished.size(), 1);
    other->setFocus(Qt::TabFocusReason);
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &tab);
    EXPECT_EQ(finished.last(), QStringLiteral("haus/hum"));
    // Left unchanged: nothing more to hand over.
    QApplication::sendEvent(box, &tab);
    EXPECT_EQ(finished.size(), 2);

    type(QStringLiteral("licht/10"));
    window.hide();
    EXPECT_EQ(finished.last(), QStringLiteral("licht/10"));
    EXPECT_EQ(finished.size(), 3);

    // Another topic from outside replaces what was typed.
    window.show();
    type(QStringLiteral("x"));
    box->ShowTopic(QStringLiteral("garten/wasser"));
    EXPECT_EQ(box->text(), QStringLiteral("garten/wasser"));
    EXPECT_EQ(finished.size(), 3);
}
