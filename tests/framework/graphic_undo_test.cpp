// Undo and redo of the graphic item tree with the real undo manager: repeated
// moves merge, selection steps are skipped, grouping is one step.
#include "design/resource_graphic_base.h"
#include "design/resource_page.h"
#include "framework/undo_manager.h"
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Sets up a page with three top-level items, A, B and C, each 20 by 20 and placed at (0,0),
// (10,10) and (20,20), beside a real undo manager. The tests change items through their Do methods
// and then check positions, flags or the order of the tree after Undo and Redo.
struct GraphicUndo : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        page = std::make_unique<TResourcePage>();
        root = page->ResourceGraphics();
        for (int i = 0; i < 3; ++i) {
            auto* g = new TResourceGraphicBase();
            g->SetPosAndSize(QRect(10 * i, 10 * i, 20, 20));
            g->SetEditName(QString(QChar('A' + i)));
            root->AddToEnd(g);
            leaves << g;
        }
        // Starts each test with an empty history, so that no Undo can reach back into the building
        // of the tree.
        undo->Cleanup();
    }
    void TearDown() override
    {
        // The history is emptied while the page still exists; the manager goes last, after the
        // page.
        undo->Cleanup();
        page.reset();
        undo.reset();
    }
    QString Names(TResourceGraphic* aList) const
    {
        QString s;
        // An item with children is written as its children in brackets, without its own name: a
        // group of A and C followed by B gives "(AC)B".
        for (int i = 0; i < aList->Count(); ++i)
            s += aList->Get(i)->Count() > 0 ? QStringLiteral("(") + Names(aList->Get(i)) + QStringLiteral(")") : aList->Get(i)->EditName();
        return s;
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TResourcePage> page;
    TResourceGraphic* root = nullptr;
    QList<TResourceGraphicBase*> leaves;
};
} // namespace

TEST_F(GraphicUndo, RepeatedOnePixelMovesAreOneStep)
{
    leaves[0]->DoSelect(true, false);
    leaves[1]->DoSelect(true, false);
    // Counted after selecting, so that only the moves can add to it.
    const int steps = undo->StepCount();
    for (int i = 0; i < 5; ++i)
        if (root->CanMoveRelative(1, 0, gstSelectedOnly))
            root->DoMoveRelative(1, 0, gstSelectedOnly);
    // Five moves of one pixel merge: A goes from x 0 to 5 and B from 10 to 15, and a single Undo
    // takes both all the way back.
    EXPECT_EQ(undo->StepCount(), steps + 1);
    EXPECT_EQ(leaves[0]->PosAndSize().topLeft(), QPoint(5, 0));
    undo->Undo(1);
    EXPECT_EQ(leaves[0]->PosAndSize().topLeft(), QPoint(0, 0));
    EXPECT_EQ(leaves[1]->PosAndSize().topLeft(), QPoint(10, 10));
    undo->Redo(1);
    EXPECT_EQ(leaves[1]->PosAndSize().topLeft(), QPoint(15, 10));
}

TEST_F(GraphicUndo, SelectionStepsAreSkippedByUndoAndRedo)
{
    leaves[0]->DoStayOnTop(true, gstAll);
    root->SetSelectedSingleItem(leaves[1]);
    root->SetSelectedSingleItem(leaves[0]);
    EXPECT_TRUE(undo->CanUndo());
    // Two selection changes lie on top of the real one; a single Undo has to pass them and reach
    // StayOnTop.
    undo->Undo(1);
    EXPECT_FALSE(leaves[0]->StayOnTop());
    EXPECT_FALSE(undo->CanUndo());
    undo->Redo(1);
    EXPECT_TRUE(leaves[0]->StayOnTop());
    EXPECT_FALSE(undo->CanRedo());
}

TEST_F(GraphicUndo, GroupingAndUngroupingAreOneStepEach)
{
    leaves[0]->DoSelect(true, false);
    leaves[2]->DoSelect(true, false);
    root->DoGroup(gstSelectedOnly);
    // A and C are not neighbours: the group stands at the front, and C is taken past B.
    ASSERT_EQ(Names(root), QStringLiteral("(AC)B"));
    undo->Undo(1);
    EXPECT_EQ(Names(root), QStringLiteral("ABC"));
    undo->Redo(1);
    EXPECT_EQ(Names(root), QStringLiteral("(AC)B"));
    root->Get(0)->DoSelect(true, false);
    root->DoUngroup(gstSelectedOnly);
    // Ungrouping puts A and C after B instead of restoring "ABC", so its Undo must bring back the
    // group and its place as well.
    EXPECT_EQ(Names(root), QStringLiteral("BAC"));
    undo->Undo(1);
    EXPECT_EQ(Names(root), QStringLiteral("(AC)B"));
    undo->Redo(1);
    EXPECT_EQ(Names(root), QStringLiteral("BAC"));
}
