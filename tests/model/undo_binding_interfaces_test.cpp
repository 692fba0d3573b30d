// The model's own undo and binding interfaces, driven by recording doubles:
// what an edit reports, and who frees an item taken out of a list.
#include "model_fixtures.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Records every call; keeps removed items while fKeep is set, like an undo
// manager whose removal records hold them.
class TRecordingUndo : public TUndoRecorder
{
public:
    TRecordingUndo() { SetUndoRecorder(this); }
    ~TRecordingUndo() override
    {
        for (TResourceItem* item : fKept)
            delete item;
    }
    void Lock() override { ++fLocked; }
    void UnLock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    void SectionEnter(TResourceItem*, QObject*, TUndoSectionFlags, const void*) override { fCalls << QStringLiteral("enter"); }
    void SectionLeave() override { fCalls << QStringLiteral("leave"); }
    void AddPropertyUndo(TResourceItem* aOwner, const QMetaProperty& aProperty, const QString& aName) override
    {
        if (IsLocked())
            return;
        fCalls << QStringLiteral("property %1=%2").arg(aName, aProperty.readOnGadget(aOwner).toString());
    }
    void AddListItemAdded(TResourceItemList*, TResourceItem* aItem, int aPosition) override
    {
        if (!IsLocked())
            fCalls << QStringLiteral("added %1@%2").arg(aItem->EditName()).arg(aPosition);
    }
    void AddListItemRemoved(TResourceItemList*, TResourceItem* aItem, int aPosition) override
    {
        if (IsLocked())
            return;
        fCalls << QStringLiteral("removed %1@%2").arg(aItem->EditName()).arg(aPosition);
        if (fKeep)
            fKept << aItem;
    }
    void AddListItemMoved(TResourceItemList*, TResourceItem*, int) override {}
    void AddListItemMovedToNewList(TResourceItemList*, TResourceItemList*, TResourceItem*, int) override {}
    bool KeepsRemovedItem(const TResourceItem* aItem) const override { return fKept.contains(const_cast<TResourceItem*>(aItem)); }

    int fLocked = 0;
    bool fKeep = true;
    QStringList fCalls;
    QList<TResourceItem*> fKept;
};

class TRecordingBindings : public TBindingRefresher
{
public:
    TRecordingBindings() { SetBindingRefresher(this); }
    void Lock() override { ++fLocked; }
    void Unlock() override { --fLocked; }
    bool IsLocked() const override { return fLocked > 0; }
    void UpdateByProperty(TResourceItem*, const QMetaProperty& aProperty, TValueControlUpdateFlags) override
    {
        fCalls << QStringLiteral("property %1").arg(QString::fromLatin1(aProperty.name()));
    }
    void UpdateByResource(TResourceItem*, TValueControlUpdateFlags) override { fCalls << QStringLiteral("resource"); }
    void UpdateByResourceAndProperty(TResourceItem*, const QMetaProperty& aProperty, TValueControlUpdateFlags) override
    {
        fCalls << QStringLiteral("resource+property %1").arg(QString::fromLatin1(aProperty.name()));
    }
    void UpdateBySourceItemCollection(TResourceItemCollection*, TValueControlUpdateFlags) override { fCalls << QStringLiteral("collection"); }
    void ReplaceTempPropertyValue(const QVariant&, const QVariant&) override {}
    void UpdateLibraryViewer(TValueControlUpdateFlags) override {}
    void UpdateControl(QObject*, TValueControlUpdateFlags) override {}
    void SetControlValue(QObject*, const QVariant&, TValueControlUpdateFlags) override {}
    bool FindControlBinding(QObject*, TControlBindingInfo&) const override { return false; }
    void UpdateLibraryMenuEntry(TResourceItem*, QObject*) override {}
    bool RemoveLibraryMenuEntry(TResourceItem*) override { return false; }

    int fLocked = 0;
    QStringList fCalls;
};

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
