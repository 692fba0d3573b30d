// Collections, owning lists and resource lists with their undo records.
#include "model_fixtures.h"
#include "model/model_services.h"
#include "framework/ui_manager.h"
#include "framework/undo_manager.h"
#include "platform/vesk_error.h"
#include <gtest/gtest.h>

namespace
{
// Builds a store whose Things list holds four resources named "0" to "3" and checks how
// collections and lists treat ownership, order, undo and freeing. Each fixture test changes the
// lists through the model and then reads back three views of the result: the names in list order,
// the undo manager's step count, and the static counter of destroyed resources. The undo manager
// is created before the store and released after it, so it exists for as long as the store's items
// do.
struct ModelLists : ::testing::Test
{
    void SetUp() override
    {
        RegisterTestClasses();
        undo = std::make_unique<TUndoManager>();
        ui = std::make_unique<TUIManager>();
        store = std::make_unique<TTestStore>();
        for (int i = 0; i < 4; ++i) {
            auto* r = new TTestResource();
            r->SetEditName(QString::number(i));
            store->Things()->AddToEnd(r);
        }
        // Filling the list above is an edit like any other. Emptying the history here lets the
        // tests count steps from zero.
        undo->Cleanup();
    }
    void TearDown() override
    {
        store.reset();
        ui.reset();
        undo.reset();
    }
    // Joins the edit names in list order, so one string shows both content and position: "0N13"
    // means four items with N at index 1.
    QString Names(TResourceItemList* aList) const
    {
        QString s;
        for (TResourceItem* i : aList->Items())
            s += i->EditName();
        return s;
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TUIManager> ui;
    std::unique_ptr<TTestStore> store;
};
} // namespace

TEST(ModelCollections, PlainAndOwningListRules)
{
    // The collection is declared before the items and so is destroyed after them. The Clear() at
    // the end of this part empties it while the items still exist.
    TItemCollection c;
    TItem a, b, d;
    EXPECT_EQ(c.Insert(&a, 0), 0);
    // A plain collection answers a duplicate or a null with -1, where the owning list further down
    // throws.
    EXPECT_EQ(c.Insert(&a, 0), -1);
    EXPECT_EQ(c.Insert(nullptr, 0), -1);
    c.AddToEnd(&b);
    // An index past the end is cut to the end: with a and b inside, 1000 becomes 2. The order is
    // then a, b, d, which the neighbour checks rely on.
    EXPECT_EQ(c.Insert(&d, 1000), 2);
    EXPECT_EQ(c.NextItem(&d, false), nullptr);
    // The second argument wraps the search around the ends: after d comes a, and before a comes d.
    // Without it the last item has no successor, and a null start yields the first item.
    EXPECT_EQ(c.NextItem(&d, true), &a);
    EXPECT_EQ(c.PrevItem(&a, true), &d);
    EXPECT_EQ(c.NextItem(nullptr, false), &a);
    EXPECT_EQ(c.Get(7), nullptr);
    // The item is in the collection and the lookup still throws; the same call on the owning list
    // below finds its item.
    EXPECT_THROW(c.FindByGUID(a.GUID()), EVeskError);
    c.Clear();

    TItemList list;
    auto* x = new TItem();
    auto* y = new TItem();
    list.AddToEnd(x);
    try {
        list.Insert(x, 0);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TItemList.Insert: aItem has alreay an Owner!"));
    }
    EXPECT_THROW(list.Insert(nullptr, 0), EVeskError);
    // y was never inserted, so removing it is an error and not a silent no-op.
    EXPECT_THROW(list.Remove(y), EVeskError);
    try {
        // An owned item refuses to be freed. It has to leave its list first, as the Remove and
        // Free pair at the end of this test does.
        TItem::Free(x);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TItem:Destroy: Item has still an ItemList Owner!"));
    }
    EXPECT_EQ(x->GetIndex(), 0);
    EXPECT_EQ(y->GetIndex(), -1);
    EXPECT_FALSE(x->IsOwnedBy(x));
    EXPECT_FALSE(x->IsOwnedBy(nullptr));
    EXPECT_TRUE(x->IsOwnedBy(&list));
    EXPECT_EQ(list.FindByGUID(x->GUID()), x);
    try {
        // Clear() on an owning list neither frees nor releases what is inside; it throws and
        // leaves the count at 1.
        list.Clear();
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TItemList:Clear: There are still items in the list!"));
    }
    EXPECT_EQ(list.Count(), 1);
    list.Remove(x);
    EXPECT_EQ(x->Owner(), nullptr);
    TItem::Free(x);
    TItem::Free(y);
    // Saving an empty owning list writes no "Items".
    EXPECT_EQ(list.SaveToJSONUtf8(0).find("Items"), std::string::npos);
}

TEST_F(ModelLists, InsertRemoveMoveAreUndoneAndRedone)
{
    TResourceItemList* things = store->Things();
    TResourceItemList* others = store->Others();
    // The pointer stays usable after the removal below because the undo record keeps the item
    // alive.
    TResourceItem* two = things->Get(2);
    auto* added = TItem::CreateManual<TTestResource>();
    {
        TUndoLockGuard lock; // naming the new item is part of its creation
        added->SetEditName(QStringLiteral("N"));
    }
    things->Insert(added, 1);
    EXPECT_EQ(Names(things), "0N123");
    things->Remove(two);
    EXPECT_EQ(Names(things), "0N13");
    // The target index is the position after the move: "0" goes from index 0 to 3, turning 0N13
    // into N130.
    things->Move(things->Get(0), 3);
    EXPECT_EQ(Names(things), "N130");
    // Leaving one list and entering the other is recorded as a single step, so four operations
    // give four steps and one Undo reverses both sides.
    things->MoveToNewList(things->Get(1), others, 0);
    EXPECT_EQ(Names(things), "N30");
    EXPECT_EQ(Names(others), "1");
    EXPECT_EQ(undo->StepCount(), 4);

    undo->Undo(1);
    EXPECT_EQ(Names(things), "N130");
    EXPECT_EQ(Names(others), "");
    undo->Undo(1);
    EXPECT_EQ(Names(things), "0N13");
    undo->Undo(1);
    EXPECT_EQ(Names(things), "0N123");
    EXPECT_EQ(two->Owner(), things);
    undo->Undo(1);
    EXPECT_EQ(Names(things), "0123");
    // The naming of N was done under the lock and left no step, so four undos use up the history.
    EXPECT_FALSE(undo->CanUndo());
    // Redoing all four at once must end in the same state as the original edits, including the
    // removed item being without an owner again.
    undo->Redo(4);
    EXPECT_EQ(Names(things), "N30");
    EXPECT_EQ(Names(others), "1");
    EXPECT_EQ(two->Owner(), nullptr);
    EXPECT_FALSE(undo->CanRedo());
}

TEST_F(ModelLists, RemovedItemIsFreedExactlyOnce)
{
    const int before = TTestResource::sDestroyed;
    TResourceItem* item = store->Things()->Get(0);
    store->Things()->Remove(item);
    EXPECT_EQ(TTestResource::sDestroyed, before); // the record keeps it for undo
    // Undo hands the item back to the list and redo takes it out again. The item passes between
    // list and record without being freed, until Cleanup() drops the record.
    undo->Undo(1);
    undo->Redo(1);
    undo->Cleanup();
    EXPECT_EQ(TTestResource::sDestroyed, before + 1);

    // An undone insert is freed when a new edit cuts the redo history.
    auto* fresh = new TTestResource();
    store->Things()->AddToEnd(fresh);
    undo->Undo(1);
    // The undone insert exists only as a redo step. This rename is a new edit, so that step is
    // discarded and takes the fresh item with it.
    store->Things()->Get(0)->SetEditName(QStringLiteral("x"));
    EXPECT_EQ(TTestResource::sDestroyed, before + 2);

    // DestroyResourceItem drops the records and frees once.
    TResourceItem* other = store->Things()->Get(1);
    // The rename and the removal leave two records that refer to the same item. Both must go when
    // it is destroyed, or the later Cleanup() would count it a second time.
    other->SetEditName(QStringLiteral("renamed"));
    store->Things()->Remove(other);
    // The call also sets the caller's pointer to null, which the next line checks.
    undo->DestroyResourceItem(other);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(TTestResource::sDestroyed, before + 3);
    undo->Cleanup();
    EXPECT_EQ(TTestResource::sDestroyed, before + 3);
}

// A discarded item stays with its removal record while it can be undone; with
// the manager locked nothing records it, and the list frees it at once.
TEST_F(ModelLists, DiscardedItemIsFreedByTheListOnlyWithoutARecord)
{
    const int before = TTestResource::sDestroyed;
    store->Things()->Discard(store->Things()->Get(0));
    EXPECT_EQ(TTestResource::sDestroyed, before);
    undo->Undo(1);
    EXPECT_EQ(Names(store->Things()), QStringLiteral("0123"));
    undo->Redo(1);
    EXPECT_EQ(Names(store->Things()), QStringLiteral("123"));
    {
        TUndoLockGuard lock;
        // Item "1" goes without a record, so the counter rises at once. Item "0" is still held by
        // its redone removal and is only freed by the Cleanup() below.
        store->Things()->Discard(store->Things()->Get(0));
    }
    EXPECT_EQ(TTestResource::sDestroyed, before + 1);
    EXPECT_EQ(Names(store->Things()), QStringLiteral("23"));
    undo->Cleanup();
    EXPECT_EQ(TTestResource::sDestroyed, before + 2);
}

TEST_F(ModelLists, ReplacementChoiceAndOperations)
{
    TResourceItemList* things = store->Things();
    // The replacement is the following item, or the preceding one for the last: item 3 gives 2 and
    // item 1 also gives 2. A list with a single item has nothing to offer.
    EXPECT_EQ(things->GetReplacement(things->Get(3), 0), things->Get(2));
    EXPECT_EQ(things->GetReplacement(things->Get(1), 0), things->Get(2));
    TResourceItemList single;
    auto* only = new TTestResource();
    single.AddToEnd(only);
    EXPECT_EQ(single.GetReplacement(only, 0), nullptr);
    EXPECT_FALSE(things->Get(0)->UserOperationAllowed(uoMoveUp, nullptr));
    EXPECT_TRUE(things->Get(0)->UserOperationAllowed(uoMoveDown, nullptr));
    EXPECT_FALSE(things->Get(3)->UserOperationAllowed(uoMoveDown, nullptr));
    // The item takes its permission from the store it belongs to, so switching the store's flag is
    // enough to refuse the rename.
    store->fEditable = false;
    EXPECT_FALSE(things->Get(1)->UserOperationAllowed(uoRename, nullptr));
    store->fEditable = true;
    try {
        // The item belongs to the local list, and a list only moves items it owns itself.
        things->MoveEx(only, 0);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TResourceItemList.MoveEx: aResourceItem has an invalid Owner!"));
    }
    try {
        things->Insert(things->Get(0), 0);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TResourceItemList.Insert: Item has alreay an Owner!"));
    }
}

TEST_F(ModelLists, RepeatedMovesOfOneItemMergeIntoOneStep)
{
    TResourceItem* item = store->Things()->Get(0);
    // With false the item moves one place down: 0123 becomes 1023, then 1203, then 1230. The three
    // moves share one step, so a single undo returns to 0123.
    item->DoUserMove(nullptr, false);
    item->DoUserMove(nullptr, false);
    item->DoUserMove(nullptr, false);
    EXPECT_EQ(Names(store->Things()), "1230");
    EXPECT_EQ(undo->StepCount(), 1);
    undo->Undo(1);
    EXPECT_EQ(Names(store->Things()), "0123");
}

TEST_F(ModelLists, HistoryKeepsTheNewestSteps)
{
    auto* item = static_cast<TTestResource*>(store->Things()->Get(0));
    auto* other = static_cast<TTestResource*>(store->Things()->Get(1));
    for (int i = 1; i <= 110; ++i) {
        // Alternating properties: every change is a step of its own.
        if (i % 2)
            item->SetValue(i);
        else
            other->SetValue(i);
    }
    EXPECT_EQ(undo->StepCount(), TUndoManager::MaxSteps + 1);
    // Asking for more steps than exist is allowed and stops at the oldest one. That is step 10,
    // which changed the second item from 8 to 10; step 11 changed the first from 9 to 11. Undoing
    // both leaves 9 and 8.
    undo->Undo(1000);
    EXPECT_EQ(item->Value(), 9);  // steps 1..9 were dropped
    EXPECT_EQ(other->Value(), 8);
}

// Cross links are created on first use; before that every reader sees an
// empty collection and every operation on links behaves as with one.
TEST_F(ModelLists, CrossLinksReadBeforeAnyLinkBehaveAsEmpty)
{
    auto* a = static_cast<TTestResource*>(store->Things()->Get(0));
    auto* b = static_cast<TTestResource*>(store->Things()->Get(1));
    auto* c = static_cast<TTestResource*>(store->Things()->Get(2));
    int confirmations = 0;
    const auto savedConfirm = ModelServices().ConfirmRemoval;
    // The replacement refuses and counts its calls, so the test can tell "not asked" from "asked
    // and refused". It captures a local by reference, which is why the saved callback is put back
    // at the end.
    ModelServices().ConfirmRemoval = [&](TResourceItemCollection*, TResourceItem*, TResourceItem*) { ++confirmations; return false; };

    // Never linked: no active links, nothing to confirm, no pages to update.
    EXPECT_FALSE(b->HasActiveLinks(nullptr));
    // Without links the removal is allowed without asking. Once a links to b, the same call goes
    // through the callback and returns its refusal.
    EXPECT_TRUE(b->ConfirmRemoval(nullptr, nullptr));
    TResourceItem::UpdateAffectedPages(b, a, 0);
    TResourceItemCollection referring;
    b->Notification(NotificationCode::CollectCrossLinks, nullptr, b, &referring);
    EXPECT_EQ(referring.Count(), 0);
    EXPECT_EQ(confirmations, 0);

    // Read first, then linked: the same collection, owned by its item.
    TCrossLinkCollection* links = b->CrossLinks();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->Count(), 0);
    EXPECT_FALSE(links->Contains(a));
    EXPECT_EQ(links->Owner(), b);
    a->SetLink(b);
    EXPECT_EQ(b->CrossLinks(), links);
    EXPECT_TRUE(links->Contains(a));
    EXPECT_TRUE(b->HasActiveLinks(nullptr));
    EXPECT_FALSE(b->ConfirmRemoval(nullptr, nullptr));
    EXPECT_EQ(confirmations, 1);

    // Linked without being read first; the old target lets go.
    a->SetLink(c);
    EXPECT_FALSE(links->Contains(a));
    EXPECT_TRUE(c->CrossLinks()->Contains(a));
    EXPECT_EQ(c->CrossLinks()->Count(), 1);

    // A freed target clears the reference; a freed item without links is quiet.
    auto* loose = new TTestResource();
    // This target is in no list, so it can be deleted directly. Its destruction must reset the
    // link in a, which would otherwise point at freed memory.
    a->SetLink(loose);
    EXPECT_EQ(c->CrossLinks()->Count(), 0);
    delete loose;
    EXPECT_EQ(a->Link(), nullptr);
    delete new TTestResource();
    ModelServices().ConfirmRemoval = savedConfirm;
}
