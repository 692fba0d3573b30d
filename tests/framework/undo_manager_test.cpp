// Undo steps of property changes: merging, nesting, skip flags.
#include "model_fixtures.h"
#include "framework/undo_manager.h"
#include "model/project.h"
#include "model/undo_recorder.h"
#include <gtest/gtest.h>

namespace
{
struct UndoManager : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        store = std::make_unique<TTestStore>();
        a = new TTestResource();
        b = new TTestResource();
        store->Things()->AddToEnd(a);
        store->Things()->AddToEnd(b);
        undo->Cleanup();
    }
    void TearDown() override
    {
        store.reset();
        undo.reset();
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TTestStore> store;
    TTestResource* a = nullptr;
    TTestResource* b = nullptr;
};
} // namespace

TEST_F(UndoManager, TypingIntoOnePropertyIsOneStep)
{
    for (int i = 1; i <= 10; ++i)
        a->SetText(QString::number(i));
    EXPECT_EQ(undo->StepCount(), 1);
    undo->Undo(1);
    EXPECT_EQ(a->Text(), QString());
    undo->Redo(1);
    EXPECT_EQ(a->Text(), QStringLiteral("10"));
}

TEST_F(UndoManager, ABAGivesThreeSteps)
{
    a->SetValue(1);
    a->SetRatio(2);
    a->SetValue(3);
    EXPECT_EQ(undo->StepCount(), 3);
    undo->Undo(3);
    EXPECT_EQ(a->Value(), 0);
    EXPECT_EQ(a->Ratio(), 0);
}

TEST_F(UndoManager, InsideOneStepTheFirstValueWins)
{
    a->UndoSectionEnter(nullptr);
    a->SetValue(5);
    a->SetValue(6);
    b->SetArea(QRect(1, 2, 3, 4));
    a->UndoSectionLeave();
    ASSERT_EQ(undo->StepCount(), 1);
    EXPECT_EQ(undo->Step(0)->size(), 2);
    undo->Undo(1);
    EXPECT_EQ(a->Value(), 0);
    EXPECT_EQ(b->Area(), QRect());
    undo->Redo(1);
    EXPECT_EQ(a->Value(), 6);
    EXPECT_EQ(b->Area(), QRect(1, 2, 3, 4));
}

TEST_F(UndoManager, ReferencesAndBytesAreRestored)
{
    a->SetLink(b);
    a->SetBytes(QByteArray("abc"));
    a->SetLED(vkcCyan);
    EXPECT_TRUE(b->CrossLinks()->Contains(a));
    undo->Undo(3);
    EXPECT_EQ(a->Link(), nullptr);
    EXPECT_FALSE(b->CrossLinks()->Contains(a));
    EXPECT_EQ(a->Bytes(), QByteArray());
    EXPECT_EQ(a->LED(), vkcOff);
    undo->Redo(3);
    EXPECT_EQ(a->Link(), b);
    EXPECT_TRUE(b->CrossLinks()->Contains(a));
    EXPECT_EQ(a->LED(), vkcCyan);
}

TEST_F(UndoManager, EmptyStepsVanishAndNewEditsCutRedo)
{
    a->UndoSectionEnter(nullptr);
    a->UndoSectionLeave();
    EXPECT_EQ(undo->StepCount(), 0);
    a->SetValue(1);
    b->SetValue(2);
    undo->Undo(1);
    EXPECT_TRUE(undo->CanRedo());
    a->SetRatio(3);
    EXPECT_FALSE(undo->CanRedo());
    EXPECT_EQ(undo->StepCount(), 2);
}

TEST_F(UndoManager, SkipFlaggedStepsGoWithTheirNeighbour)
{
    a->SetValue(1);
    a->UndoSectionEnter(nullptr, usfSkipStepOnUndoRedo);
    b->SetValue(9);
    a->UndoSectionLeave();
    undo->Undo(1);
    EXPECT_EQ(a->Value(), 0);
    EXPECT_EQ(b->Value(), 0);
    EXPECT_FALSE(undo->CanUndo());
    undo->Cleanup();
    a->UndoSectionEnter(nullptr, usfSkipStepOnUndoRedo);
    b->SetValue(5);
    a->UndoSectionLeave();
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(UndoManager, LockedManagerRecordsNothing)
{
    {
        TUndoLockGuard lock;
        a->SetValue(4);
        store->Things()->Remove(b);
        delete b;
    }
    EXPECT_EQ(undo->StepCount(), 0);
    EXPECT_EQ(a->Value(), 4);
}

// A removal that undo or redo makes lets the items that refer to the removed
// one go (notification 10): the record takes those links back when it puts
// the item back, every time, for items in the store and items its history
// holds alike. A link of an item freed meanwhile is forgotten.
TEST_F(UndoManager, UndoAndRedoGiveBackTheLinksARemovalTook)
{
    std::unique_ptr<TVeskIoTProject> project(TVeskIoTProject::New()); // removals tell the links only with a project
    auto* added = new TTestResource();
    store->Things()->AddToEnd(added); // step 1
    auto* user = new TTestResource();
    {
        // Set up unrecorded, as an editor of a new item does, and on an item
        // of the store (a default the new item became).
        TUndoLockGuard unrecorded;
        user->SetLink(added);
        a->SetLink(added);
    }
    store->Others()->AddToEnd(user); // step 2
    ASSERT_EQ(undo->StepCount(), 2);
    for (int round = 0; round < 2; ++round) {
        undo->Undo(2);
        EXPECT_EQ(a->Link(), nullptr);
        EXPECT_EQ(store->Things()->IndexOf(added), -1);
        undo->Redo(2);
        EXPECT_EQ(a->Link(), added) << round;
        EXPECT_EQ(user->Link(), added) << round;
        EXPECT_GE(added->CrossLinks()->IndexOf(a), 0);
        EXPECT_GE(added->CrossLinks()->IndexOf(user), 0);
    }
    // Undone, and the linking item freed with its history: the redo of the
    // other step leaves it alone.
    undo->Undo(2);
    TResourceItem* freed = user;
    undo->DestroyResourceItem(freed);
    undo->Redo(1);
    EXPECT_EQ(a->Link(), added);
    EXPECT_EQ(added->CrossLinks()->Count(), 1);
}
