// Binding refreshes from property setters, deferred under the update lock.
#include "model_fixtures.h"
#include "binding_fixtures.h"
#include "model/rtti_property.h"
#include "framework/undo_manager.h"
#include "platform/vesk_error.h"
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include "model/project.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace
{
// Checks how a change made by a property setter reaches the bindings that show it, with test
// bindings that count their refreshes and keep the last flags. SetUp puts one item into a store,
// because an item outside a store refreshes nothing. Bind then opens a binding on an owner and a
// property name, and the tests compare refreshes, flags and undo steps after a change. Under a
// lock the refreshes are gathered until the outermost Unlock. Library menu entries asked for by a
// worker and the object counters are covered too.
struct UIManager : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        ui = std::make_unique<TUIManager>();
        store = std::make_unique<TTestStore>();
        item = new TTestResource();
        store->Things()->AddToEnd(item);
        // Adding the item records an undo step of its own; it is dropped, and the modified count
        // zeroed, so that tests count from 0.
        undo->Cleanup();
        store->fModifiedCount = 0;
    }
    void TearDown() override
    {
        // Drops plain pointers and deletes no binding. The widgets are destroyed later with the
        // fixture, so the controls outlive the manager.
        bindings.clear();
        store.reset();
        ui.reset();
        undo.reset();
    }
    TTestBinding* Bind(TResourceItem* aOwner, const QString& aProperty)
    {
        auto* edit = new QLineEdit();
        // The edit belongs to the widgets list, while the binding is handed to the manager. The
        // returned pointer holds only as long as the binding stays open.
        widgets.emplace_back(edit);
        auto* b = new TTestBinding(edit, false, aOwner, aProperty, 0);
        ui->Open(b);
        bindings.push_back(b);
        return b;
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TUIManager> ui;
    std::unique_ptr<TTestStore> store;
    std::vector<std::unique_ptr<QWidget>> widgets;
    std::vector<TTestBinding*> bindings;
    TTestResource* item = nullptr;
};
} // namespace

TEST_F(UIManager, EqualValueChangesNothing)
{
    TTestBinding* b = Bind(item, QStringLiteral("Value"));
    int zero = 0;
    // The field and the new value are both 0, so the call returns false before the unknown name
    // could raise.
    EXPECT_FALSE(item->SetPropertyValue("NoSuchProperty", zero, 0)); // equal: not even looked up
    item->SetValue(0);
    EXPECT_EQ(b->fRefreshes, 0);
    EXPECT_EQ(undo->StepCount(), 0);
    EXPECT_EQ(store->fModifiedCount, 0);
    std::unique_ptr<TVeskIoTProject> project(TVeskIoTProject::New()); // modified reports travel up only while a project is open
    item->SetValue(3);
    EXPECT_EQ(b->fRefreshes, 1);
    EXPECT_EQ(b->fLastFlags, vcufSelection | vcufData);
    EXPECT_EQ(undo->StepCount(), 1);
    EXPECT_EQ(store->fModifiedCount, 1);
}

TEST_F(UIManager, UnknownPropertyRaisesBeforeAnyChange)
{
    int field = 0;
    try {
        item->SetPropertyValue("Missing", field, 5);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("GetRttiProperty: Could not get RttiProperty for PropertyOwner TTestResource and Property Missing!"));
    }
    // The name is looked up before the field is written, so a failed call leaves the old value and
    // no undo step.
    EXPECT_EQ(field, 0);
    EXPECT_EQ(undo->StepCount(), 0);
}

TEST_F(UIManager, LockedChangesRefreshOnceWithTheUnionOfFlags)
{
    TTestBinding* value = Bind(item, QStringLiteral("value")); // found without regard to case
    TTestBinding* list = new TTestBinding(nullptr, false, nullptr, QString(), 0);
    list->SetSourceItemCollection(store->Things());
    auto* listWidget = new QLineEdit();
    widgets.emplace_back(listWidget);
    // The binding was built without a control; it gets one before Open, and UpdateByControl
    // reaches the binding through it.
    list->fControl = listWidget;
    ui->Open(list);
    ui->Lock();
    ui->Lock();
    item->SetValue(1);
    item->SetValue(2);
    ui->UpdateByControl(listWidget, vcufSelection);
    ui->UpdateBySourceItemCollection(store->Things(), vcufFocusControl);
    // Locks nest: of the two, this releases only the inner one, so both counts stay 0 until the
    // second Unlock. The two value changes then give one refresh, and the list gets the flags of
    // its two requests combined.
    ui->Unlock();
    EXPECT_EQ(value->fRefreshes, 0);
    EXPECT_EQ(list->fRefreshes, 0);
    ui->Unlock();
    EXPECT_EQ(value->fRefreshes, 1);
    EXPECT_EQ(list->fRefreshes, 1);
    EXPECT_EQ(list->fLastFlags, vcufSelection | vcufFocusControl);
    // A by-resource setter also reaches the list that shows the item.
    item->SetText(QStringLiteral("t"));
    EXPECT_EQ(list->fRefreshes, 2);
    EXPECT_EQ(value->fRefreshes, 1);
}

// An item loaded on a worker thread asks for its library menu entry there:
// the entry is made and changed on the main thread, which the worker waits
// for, and it goes on the main thread when asked from a worker.
TEST_F(UIManager, LibraryMenuEntriesAskedForOnAWorkerAreTheMainThreads)
{
    QMenu menu;
    item->SetEditName(QStringLiteral("Bibliothek"));
    item->SetDisabledInLibraryManager(true);
    std::atomic<bool> done { false };
    bool removed = false;
    std::thread worker([&] {
        ui->UpdateLibraryMenuEntry(item, &menu);
        done = true;
    });
    // The worker waits for the main thread inside its call, so this thread must keep processing
    // events; joining at once would block both for good.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    // A QPointer turns null when its action is deleted, which lets the test see the removal
    // without touching a dead object.
    QPointer<QAction> entry = ui->LibraryMenuEntry(item);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(entry->parent(), &menu);
    EXPECT_EQ(entry->text(), QStringLiteral("Bibliothek"));
    // The item is disabled in the library manager, so its entry is unchecked.
    EXPECT_FALSE(entry->isChecked());

    // Reset before the second worker starts, or the loop below would end at once. The plain bool
    // removed is read only after the join.
    done = false;
    worker = std::thread([&] {
        removed = ui->RemoveLibraryMenuEntry(item);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_TRUE(removed);
    EXPECT_TRUE(entry.isNull());
    EXPECT_EQ(ui->LibraryMenuEntry(item), nullptr);
}

TEST_F(UIManager, ItemsOutsideAStoreRefreshNothing)
{
    TTestResource loose;
    TTestBinding* b = Bind(&loose, QStringLiteral("Value"));
    loose.SetValue(9);
    EXPECT_EQ(b->fRefreshes, 0);
}

TEST_F(UIManager, AdditionalPropertiesAndReplacedBindings)
{
    TTestBinding* b = Bind(item, QStringLiteral("Value"));
    b->RegisterProperty(QStringLiteral("Ratio"));
    auto* other = new TTestResource();
    store->Things()->AddToEnd(other);
    // The extra property is matched by name on any owner here: the binding belongs to item, yet a
    // change of other refreshes it.
    other->SetRatio(2);
    EXPECT_EQ(b->fRefreshes, 1);
    TScriptedPrompts prompts;
    widgets.back()->setObjectName(QStringLiteral("EditValue"));
    auto* again = new TTestBinding(b->fControl, false, item, QStringLiteral("Value"), 0);
    ui->Open(again); // the old binding is reported and replaced
    // The old binding is gone after Open, so the list keeps only the new one and b is not used
    // again.
    bindings = {again};
    EXPECT_EQ(prompts.Texts(), QStringList{QStringLiteral("TUIManager.VerifyExistingUIControl: Control .EditValue already opened!")});
    EXPECT_EQ(ui->Count(), 1);
    EXPECT_EQ(ui->FindByControl(again->fControl, false), again);
}

TEST_F(UIManager, UndoRefreshesTheBindingOfTheProperty)
{
    TTestBinding* b = Bind(item, QStringLiteral("Value"));
    item->SetValue(4);
    // The setter has already refreshed the binding, so only the difference shows what the undo
    // adds.
    const int before = b->fRefreshes;
    undo->Undo(1);
    EXPECT_EQ(item->Value(), 0);
    EXPECT_EQ(b->fRefreshes, before + 1); // once, after the lock is released
    EXPECT_TRUE(b->fLastFlags & vcufFocusControl);
}

TEST_F(UIManager, CountsObjectsAndRefreshesTheStatusOncePerLock)
{
    EXPECT_EQ(GetCountedObjects(), ui.get());
    TMainWindowStandIn window;
    // A reference, so it follows the window's write count as it grows.
    int& refreshes = window.fPanelWrites;
    QImage* bitmap = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32, 4, 4);
    EXPECT_EQ(ui->Bitmaps(), 1u);
    EXPECT_EQ(refreshes, 1);
    ui->Lock();
    ui->SetProgressInfo(QStringLiteral("Bitte warten"));
    ui->FreeBitmap(bitmap);
    ui->SetProgressInfo(QStringLiteral("Bitte warten")); // same text: nothing
    EXPECT_EQ(refreshes, 1);
    ui->Unlock();
    // A new progress text and a freed bitmap under the lock end in one write: the count goes from
    // 1 to 2.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(ui->Bitmaps(), 0u);
    EXPECT_EQ(ui->MaxBitmaps(), 1u);
    ui.reset();
    EXPECT_NE(GetCountedObjects(), nullptr); // the default counter again
}
