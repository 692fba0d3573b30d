// The model's own undo and binding interfaces, driven by recording doubles:
// what an edit reports, and who frees an item taken out of a list.
#include "model_fixtures.h"
#include "recording_doubles.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace
{
struct ModelInterfaces : ::testing::Test
{
    void SetUp() override
    {
        RegisterTestClasses();
        store = std::make_unique<TTestStore>();
        for (int i = 0; i < 3; ++i) {
            auto* r = new TTestResource();
            r->SetEditName(QString::number(i));
            store->Things()->AddToEnd(r);
        }
        TTestResource::sDestroyed = 0;
    }
    void TearDown() override
    {
        store.reset();
        SetUndoRecorder(nullptr);
        SetBindingRefresher(nullptr);
    }
    TTestResource* Thing(int aIndex) const { return static_cast<TTestResource*>(store->Things()->Get(aIndex)); }
    std::unique_ptr<TTestStore> store;
};
} // namespace

TEST_F(ModelInterfaces, SetterRecordsTheOldValueAndRefreshesItsBindings)
{
    TRecordingUndo undo;
    TRecordingBindings bindings;
    Thing(0)->SetValue(5);
    Thing(0)->SetText(QStringLiteral("x"));
    Thing(0)->SetValue(5); // same value: nothing
    EXPECT_EQ(undo.fCalls, QStringList({QStringLiteral("property Value=0"), QStringLiteral("property Text=")}));
    EXPECT_EQ(bindings.fCalls, QStringList({QStringLiteral("property Value"), QStringLiteral("resource+property Text")}));
    {
        TUndoLockGuard lock;
        TUIManagerLockGuard uiLock;
        EXPECT_TRUE(undo.IsLocked());
        EXPECT_TRUE(bindings.IsLocked());
        Thing(0)->SetValue(6);
    }
    EXPECT_FALSE(undo.IsLocked());
    EXPECT_FALSE(bindings.IsLocked());
    EXPECT_EQ(undo.fCalls.size(), 2);
}

TEST_F(ModelInterfaces, ListEditsRunInsideOneSectionEach)
{
    TRecordingUndo undo;
    auto* r = new TTestResource();
    r->SetEditName(QStringLiteral("n"));
    undo.fCalls.clear();
    {
        TUndoSectionGuard section(store->Things());
        store->Things()->Insert(r, 1);
        store->Things()->Remove(r);
    }
    EXPECT_EQ(undo.fCalls, QStringList({QStringLiteral("enter"), QStringLiteral("enter"), QStringLiteral("added n@1"),
                                        QStringLiteral("leave"), QStringLiteral("enter"), QStringLiteral("removed n@1"),
                                        QStringLiteral("leave"), QStringLiteral("leave")}));
    // Remove alone never frees: the record (here the double) holds it.
    EXPECT_EQ(TTestResource::sDestroyed, 0);
}

// What no undo record keeps is freed by the list; what a record keeps is not.
TEST_F(ModelInterfaces, DiscardedItemsAreFreedUnlessUndoKeepsThem)
{
    // No recorder at all.
    store->Things()->Discard(Thing(0));
    EXPECT_EQ(TTestResource::sDestroyed, 1);

    TRecordingUndo undo;
    {
        // A locked recorder records nothing, so nothing keeps the item.
        TUndoLockGuard lock;
        store->Things()->Discard(Thing(0));
    }
    EXPECT_EQ(TTestResource::sDestroyed, 2);
    EXPECT_TRUE(undo.fKept.isEmpty());

    // A record keeps it: the list leaves it to the record.
    TTestResource* kept = Thing(0);
    store->Things()->Discard(kept);
    EXPECT_EQ(TTestResource::sDestroyed, 2);
    EXPECT_EQ(undo.fKept, QList<TResourceItem*>({kept}));
    EXPECT_EQ(kept->Owner(), nullptr);
}

TEST_F(ModelInterfaces, RemoveAllFreesWhatNoRecordKeeps)
{
    store->Things()->RemoveAll(nullptr, false);
    EXPECT_EQ(store->Things()->Count(), 0);
    EXPECT_EQ(TTestResource::sDestroyed, 3);

    for (int i = 0; i < 2; ++i)
        store->Things()->AddToEnd(new TTestResource());
    TRecordingUndo undo;
    undo.fKeep = true;
    store->Things()->RemoveAll(nullptr, false);
    EXPECT_EQ(TTestResource::sDestroyed, 3);
    EXPECT_EQ(undo.fKept.size(), 2);
}
