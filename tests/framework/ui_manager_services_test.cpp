// The binding manager's services: status text, node class collections,
// use-as-default boxes, the watch list removal, the end of the manager.
#include "binding_fixtures.h"
#include "controls/category_panel.h"
#include "controls/frame.h"
#include "controls/list_view.h"
#include "design/resource_sound.h"
#include "framework/list_ui_controls.h"
#include "framework/undo_manager.h"
#include "live/custom_variable.h"
#include "model/colors.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/window_services.h"
#include "platform/vesk_error.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
struct ManagerServices : ::testing::Test
{
    void SetUp() override
    {
        undo = std::make_unique<TUndoManager>();
        ui = std::make_unique<TUIManager>();
    }
    void TearDown() override
    {
        // The project goes while the manager still lives: its end takes rows out of lists that the
        // manager's bindings fill.
        project.reset();
        // Deleting a binding takes it out of the manager, so index 0 is the next one each time and
        // the loop ends at a count of 0. Bindings left open would make the manager's end report
        // them. The null check is for a test that has already reset the manager.
        while (ui && ui->Count())
            delete ui->Get(0);
        ui.reset();
        undo.reset();
        // This hook is global, and the status text test makes it answer true; left set, it would
        // silence the status bar in later tests.
        WindowServices().IsSplashActive = nullptr;
    }
    TResourceCustomVariable* AddVariable(bool aWatch)
    {
        auto* v = new TResourceCustomVariable();
        // Needs an open project, as the pointer is not checked. The variable enters the tree
        // before its watch flag is set, so the flag changes on an item that already belongs to the
        // project.
        project->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(v));
        v->SetWatch(aWatch);
        return v;
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TUIManager> ui;
    std::unique_ptr<TVeskIoTProject> project;
};
} // namespace

// The expected text is built before any bitmap exists, with one bitmap and a maximum of one
// written in. It fits the second bitmap too: the first is freed before, so the current count goes
// 1, 0, 1 while the maximum stays 1.
TEST_F(ManagerServices, StatusTextInPanelTwoOnlyWhenItDiffers)
{
    // The sound player thread counts among the threads.
    const QString statistics = QStringLiteral(
        "Ressourcenstatistik: Pictures: 0 (0 max), Bitmaps: 1 (1 max), Timers: 0 (0 max), Threads: %1 (%2 max)")
                                   .arg(ui->Threads())
                                   .arg(ui->MaxThreads());
    {
        TMainWindowStandIn two(2); // no third panel: shown nowhere
        QImage* bitmap = ui->CreateBitmap(QImage::Format_ARGB32, 2, 2);
        EXPECT_EQ(two.fPanelWrites, 0);
        ui->FreeBitmap(bitmap);
    }
    TMainWindowStandIn window;
    QImage* bitmap = ui->CreateBitmap(QImage::Format_ARGB32, 2, 2);
    EXPECT_EQ(window.fPanels[2], statistics);
    EXPECT_EQ(window.fPanelWrites, 1);
    ui->UpdateStatusBar(); // the same text: not written again
    EXPECT_EQ(window.fPanelWrites, 1);
    ui->SetProgressInfo(QStringLiteral("Lade Projekt..."));
    EXPECT_EQ(window.fPanels[2], QStringLiteral("Lade Projekt..."));
    ui->SetProgressInfo(QString()); // the statistics come back
    EXPECT_EQ(window.fPanels[2], statistics);
    // Nothing while the splash is shown.
    WindowServices().IsSplashActive = [] { return true; };
    // Freeing the bitmap changes the statistics from one bitmap to none, so an unchanged write
    // count here comes from the splash and not from an equal text.
    const int writes = window.fPanelWrites;
    ui->FreeBitmap(bitmap);
    EXPECT_EQ(window.fPanelWrites, writes);
}

TEST_F(ManagerServices, NodeClassCollectionsOnePerClassAndRebuilt)
{
    project.reset(TVeskIoTProject::New());
    TResourceCustomVariable* first = AddVariable(false);
    TResourceItemCollection* variables = ui->GetNodeClassCollection(&TResourceCustomVariable::staticMetaObject);
    EXPECT_EQ(ui->GetNodeClassCollection(&TResourceCustomVariable::staticMetaObject), variables);
    EXPECT_EQ(ui->NodeClassCount(), 1);
    // The variable was in the tree before the collection was first asked for, so building the
    // collection must pick up existing nodes.
    EXPECT_EQ(variables->IndexOf(first), 0);
    // A new node: rebuilt at the end of the lock, not before.
    ui->Lock();
    TResourceCustomVariable* second = AddVariable(false);
    // Reported inside the lock, the change only marks work to do: the second variable is still not
    // found on the next line, and Unlock brings the count to 2.
    ui->NodesChanged();
    EXPECT_EQ(variables->IndexOf(second), -1);
    ui->Unlock();
    EXPECT_EQ(variables->Count(), 2);
    try {
        ui->GetNodeClassCollection(nullptr);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TUIManager.GetNodeClassCollection: Invalid ResourceItemClass!"));
    }
    // Cleanup drops the collections, so the pointer in variables is not used after this.
    ui->Cleanup();
    EXPECT_EQ(ui->NodeClassCount(), 0);
}

TEST_F(ManagerServices, UseAsDefaultBoxes)
{
    project.reset(TVeskIoTProject::New());
    TRepository* store = project->Repository();
    auto* color = TResourceColor::CreateManual(0x123456);
    store->ResourceColors()->AddToEnd(color);
    QCheckBox box;
    // Opening reads the store into the box; SetUseAsDefault goes the other way and writes the
    // box's check state to the store. The test runs both directions: checked makes the color the
    // default, unchecked clears the default to null.
    ui->OpenUseAsDefault(&box, color, drtTextColor);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.text(), TRepository::DefaultResourceLabel(drtTextColor));
    box.setChecked(true);
    ui->SetUseAsDefault(&box, color, drtTextColor);
    EXPECT_EQ(store->DefaultTextColor(), color);
    ui->OpenUseAsDefault(&box, color, drtTextColor);
    EXPECT_TRUE(box.isChecked());
    box.setChecked(false);
    ui->SetUseAsDefault(&box, color, drtTextColor);
    EXPECT_EQ(store->DefaultTextColor(), nullptr);
    QCheckBox none;
    // With drtNone there is no default the color could become, so the box is disabled.
    ui->OpenUseAsDefault(&none, color, drtNone);
    EXPECT_FALSE(none.isEnabled());
}

TEST_F(ManagerServices, RemoveAllWatchItemsIsOneStepAndOneRebuild)
{
    TMainWindowStandIn window;
    project.reset(TVeskIoTProject::New());
    TResourceCustomVariable* a = AddVariable(true);
    TResourceCustomVariable* b = AddVariable(true);
    AddVariable(false);
    TWatchUIControl* watch = ui->OpenWatchViewer(window.ListViewWatch());
    watch->PutPropertyIntoControl(vcufData);
    // Three variables were added, and only the two with the watch flag are listed.
    EXPECT_EQ(watch->GetSourceItemCollection()->Count(), 2);
    EXPECT_TRUE(ui->CanRemoveAllWatchItems(window.ListViewWatch()));
    // Drops the steps recorded while the variables were set up, so that the count of 1 below
    // belongs to the removal alone.
    undo->Cleanup();
    // Taken as a baseline because filling the viewer may already have counted; only the difference
    // matters.
    const int rebuilds = watch->RebuildCount();
    ui->RemoveAllWatchItems(window.ListViewWatch());
    // The viewer's refresh is merged and runs from the event loop. Two cleared flags must end in
    // one rebuild, not two.
    QCoreApplication::processEvents();
    EXPECT_FALSE(a->Watch());
    EXPECT_FALSE(b->Watch());
    EXPECT_EQ(undo->StepCount(), 1);
    EXPECT_EQ(watch->RebuildCount(), rebuilds + 1);
    EXPECT_EQ(watch->GetSourceItemCollection()->Count(), 0);
    EXPECT_FALSE(ui->CanRemoveAllWatchItems(window.ListViewWatch()));
    // A single undo has to bring back both flags, which shows that the two changes share one step.
    undo->Undo(1);
    EXPECT_TRUE(a->Watch());
    EXPECT_TRUE(b->Watch());
}

TEST_F(ManagerServices, BindingsLeftAtTheEndAreReportedOnceAndFreed)
{
    // Captures the report that the manager's end raises, so it has to exist before the reset
    // below.
    TScriptedPrompts prompts;
    QLineEdit one, two;
    ui->Open(new TTestBinding(&one, false, nullptr, QString(), 0));
    ui->Open(new TTestBinding(&two, false, nullptr, QString(), 0));
    // Two bindings are still open, so the one text names the number 2. TearDown then finds a null
    // manager and skips its loop.
    ui.reset();
    EXPECT_EQ(prompts.Texts(), QStringList{QStringLiteral("TUIManager.DestroyAll: 2 Controls not unregistred!")});
    EXPECT_EQ(GetUIManager(), nullptr);
    EXPECT_EQ(GetBindingRefresher(), nullptr);
}

TEST_F(ManagerServices, CategoryPanelFrameOwnerLookupAndFocus)
{
    TCategoryPanelGroup group;
    TCategoryPanel* panel = group.CreatePanel(QStringLiteral("Allgemein"));
    EXPECT_EQ(TUIManager::GetCategoryPanelChildFrame(nullptr), nullptr);
    EXPECT_EQ(TUIManager::GetCategoryPanelChildFrame(panel), nullptr); // an empty surface
    auto* frame = new TFrame(panel->Surface());
    EXPECT_EQ(TUIManager::GetCategoryPanelChildFrame(panel), frame);
    auto* edit = new QLineEdit(frame);
    // The search climbs the parents of the edit: frame, surface, panel. A type that is not among
    // them gives null, as the check box below shows.
    EXPECT_EQ(TUIManager::FindOwnerComponent<TFrame>(edit), frame);
    EXPECT_EQ(TUIManager::FindOwnerComponent<TCategoryPanel>(edit), panel);
    EXPECT_EQ(TUIManager::FindOwnerComponent<QCheckBox>(edit), nullptr);
    new QWidget(panel->Surface()); // a second child: no frame
    EXPECT_EQ(TUIManager::GetCategoryPanelChildFrame(panel), nullptr);

    // Focusing a binding's control opens the collapsed panel around it and selects its text.
    project.reset(TVeskIoTProject::New());
    TResourceCustomVariable* variable = AddVariable(false);
    variable->SetDescription(QStringLiteral("Küche"));
    group.resize(300, 400);
    group.show();
    // The group must be on screen before the focus request, since a widget in a hidden window
    // cannot take the focus.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&group));
    panel->Collapse();
    edit->show();
    TUIControl* b = ui->OpenEditProperty(edit, variable, QStringLiteral("Description"));
    EXPECT_EQ(ui->GetBoundValue<TResourceItem>(edit), nullptr); // a text, not an item
    b->UpdateControl(vcufFocusControl);
    EXPECT_FALSE(panel->Collapsed());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("Küche"));
}

// A project that goes takes its rows out of the main window's lists before its
// items are freed: a paint in between (a status text, a wait window) must find
// nothing of it. They are filled again on the next turn of the event loop.
TEST_F(ManagerServices, ListsOfTheMainWindowLetGoOfAProjectThatGoes)
{
    TMainWindowStandIn window;
    project.reset(TVeskIoTProject::New());
    TResourceCustomVariable* variable = AddVariable(true);
    auto* sound = new TResourceSound();
    // The sound goes into the tree through a reference node, as the variable does, so that the
    // library has one item to list.
    project->Repository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(sound));
    TWatchUIControl* watch = ui->OpenWatchViewer(window.ListViewWatch());
    TLibraryUIControl* library = ui->OpenLibraryManager(window.ListViewLibrary());
    watch->PutPropertyIntoControl(vcufData);
    library->PutPropertyIntoControl(vcufData);
    // These preconditions give the zero counts below their meaning: both lists held a row of the
    // old project before it went.
    ASSERT_TRUE(watch->GetSourceItemCollection()->Items().contains(variable));
    ASSERT_TRUE(library->GetSourceItemCollection()->Items().contains(sound));
    ASSERT_EQ(window.ListViewWatch()->Items().Count(), 1);
    ASSERT_EQ(window.ListViewLibrary()->Items().Count(), 1);

    project.reset(); // only the pointers are compared below, never followed
    // No events are processed after the reset, so the rows must have gone during the project's own
    // end and not in a later refresh.
    EXPECT_EQ(window.ListViewWatch()->Items().Count(), 0);
    EXPECT_EQ(window.ListViewLibrary()->Items().Count(), 0);
    EXPECT_FALSE(watch->GetSourceItemCollection()->Items().contains(variable));
    EXPECT_FALSE(library->GetSourceItemCollection()->Items().contains(sound));

    project.reset(TVeskIoTProject::New());
    AddVariable(true);
    QCoreApplication::processEvents();
    // Runs a merged refresh that may still be waiting, so the counts below do not depend on
    // timing. The new project has one watched variable and no sound, hence 1 and 0.
    watch->FlushMergedRefresh();
    library->FlushMergedRefresh();
    EXPECT_EQ(window.ListViewWatch()->Items().Count(), 1); // the new project's
    EXPECT_EQ(window.ListViewLibrary()->Items().Count(), 0);
}
