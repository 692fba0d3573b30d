/*
 * Drives the tree view with simulated mouse and key input and checks node state, text and
 * callbacks afterwards. The shared helper clicks a node before double-clicking it, so the node is
 * already selected when the double click arrives, which is the condition the first test is about.
 * Callbacks are set before the input that should trigger them, and events are processed after
 * showing a tree so that node rectangles and editors exist when they are used.
 */
#include "controls/vesk_tree_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// A press, release and double click on a node, as a mouse gives them.
void doubleClick(TTreeView& aTree, TTreeNode* aNode)
{
    const QPoint p = aTree.visualItemRect(aNode).center();
    QTest::mouseClick(aTree.viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(aTree.viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(aTree.viewport(), Qt::LeftButton, {}, p);
}
} // namespace

TEST(TreeView, DoubleClickOnSelectedNodeWithDataOpensInsteadOfExpanding)
{
    // Both nodes have a child and could expand; they differ in the data pointer. The one holding
    // &data stays closed so that OnDblClick can open it, the one without data expands, and
    // OnDblClick fires in both cases.
    TVeskTreeView tree;
    tree.resize(300, 200);
    int data = 1;
    TTreeNode* withData = tree.Items().AddObject(nullptr, QStringLiteral("Variable"), &data);
    tree.Items().AddChild(withData, QStringLiteral("child"));
    TTreeNode* folder = tree.Items().Add(nullptr, QStringLiteral("Ordner"));
    tree.Items().AddChild(folder, QStringLiteral("child"));
    int dblClicks = 0;
    tree.OnDblClick = [&] { ++dblClicks; };
    tree.show();
    QApplication::processEvents();

    doubleClick(tree, withData);
    EXPECT_EQ(tree.Selected(), withData);
    EXPECT_FALSE(withData->Expanded());
    EXPECT_EQ(dblClicks, 1);

    doubleClick(tree, folder);
    EXPECT_TRUE(folder->Expanded());
    EXPECT_EQ(dblClicks, 2);

    // The stock tree expands whatever the node holds.
    TTreeView stock;
    stock.resize(300, 200);
    TTreeNode* node = stock.Items().AddObject(nullptr, QStringLiteral("Variable"), &data);
    stock.Items().AddChild(node, QStringLiteral("child"));
    stock.show();
    QApplication::processEvents();
    doubleClick(stock, node);
    EXPECT_TRUE(node->Expanded());
}

TEST(TreeView, NodesReportTheirDeletionChildrenFirst)
{
    // Declared outside the inner scope because OnDeletion still writes to it while the tree is
    // being destroyed.
    QStringList deleted;
    {
        TTreeView tree;
        tree.OnDeletion = [&](TTreeNode* aNode) { deleted << aNode->Text(); };
        TTreeNode* root = tree.Items().Add(nullptr, QStringLiteral("root"));
        TTreeNode* a = tree.Items().AddChild(root, QStringLiteral("a"));
        tree.Items().AddChild(a, QStringLiteral("a1"));
        tree.Items().AddChild(root, QStringLiteral("b"));
        tree.Items().Add(nullptr, QStringLiteral("other"));
        EXPECT_EQ(tree.Items().Count(), 5);
        EXPECT_EQ(a->Level(), 1);
        EXPECT_EQ(a->GetNextSibling()->Text(), QStringLiteral("b"));
        a->Delete();
        // Deleting "a" takes its child along, and "a1" is reported before its parent. "b" is then
        // the one child left under root.
        EXPECT_EQ(deleted, (QStringList{"a1", "a"}));
        EXPECT_EQ(root->Count(), 1);
        deleted.clear();
    }
    // The view's end deletes (and reports) the rest.
    EXPECT_EQ(deleted, (QStringList{"other", "b", "root"}));
}

TEST(TreeView, InPlaceEditGoesThroughOnEdited)
{
    TTreeView tree;
    tree.resize(300, 200);
    TTreeNode* node = tree.Items().Add(nullptr, QStringLiteral("alt"));
    tree.show();
    QApplication::processEvents();
    // The handler gets the text by reference, so what it leaves there is what the node stores:
    // "neu" becomes "NEU".
    tree.OnEdited = [](TTreeNode*, QString& aText) { aText = aText.toUpper(); };
    tree.SetSelected(node);
    node->EditText();
    auto* editor = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("neu"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(node->Text(), QStringLiteral("NEU"));

    bool asked = false;
    // Clearing aAllow refuses the edit before an editor is opened.
    tree.OnEditing = [&](TTreeNode*, bool& aAllow) {
        asked = true;
        aAllow = false;
    };
    node->EditText();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(tree.isPersistentEditorOpen(node));
}
