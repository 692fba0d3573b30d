// The project tree in a real (offscreen) tree view: entries, names,
// expansion, drag and drop, text search and the date and time timer.
#include "controls/tree_view.h"
#include "model/binding_refresher.h"
#include "quiet_bindings.h"
#include "model/global_repository.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "model/repository.h"
#include "model/system_variables.h"
#include "model/window_services.h"
#include "platform/prompt_service.h"
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{
// A binding manager whose drag-and-drop bindings are the controls themselves.
class TControlBindings : public TQuietBindings
{
public:
    // A variant holding anything but an item pointer yields null, so fValue is the last item
    // handed over or nullptr.
    void SetControlValue(QObject*, const QVariant& aValue, TValueControlUpdateFlags) override { fValue = aValue.value<TResourceItem*>(); }
    // The cast back from void* is only valid for a pointer that was a QObject* when it became
    // void*. Drag therefore casts the view to QObject* before passing it on.
    QObject* GetBindingControl(void* aBinding) const override { return static_cast<QObject*>(aBinding); }
    TResourceItem* fValue = nullptr;
};

struct ProjectTree : ::testing::Test
{
    void SetUp() override
    {
        // The view is connected before a test creates a project or library, so their entries
        // appear in it from the start.
        ConnectProjectTreeView(&view);
        WindowServices().ProjectTreeView = [this] { return &view; };
        SetBindingRefresher(&bindings);
    }
    // Project and library go first, while the view, the bindings and the window services they may
    // still reach are in place. The fixture's members are destroyed only after this method.
    // Deleting a null pointer does nothing, which covers tests that set up no library.
    void TearDown() override
    {
        delete GetProject();
        delete GetGlobalRepository();
        WindowServices() = TWindowServices();
        SetBindingRefresher(nullptr);
        // The timer test registers a clock whose lambda refers to a local variable of that test. A
        // default class has to replace it before the next test runs.
        RegisterSystemVariableClass(TSystemVariableClass());
    }
    // The returned folder stays in the list. A test may delete it itself only after taking it out
    // with Remove.
    static TFolderNode* Folder(TNodeList* aList, const QString& aName)
    {
        TFolderNode* f = TFolderNode::CreateManual(aName);
        aList->AddToEnd(f);
        return f;
    }
    // With aDrop false this only asks whether the drop would be accepted; with true it carries it
    // out. aMode is 0 for a plain drag, 1 for Shift and 2 for Ctrl. The result is 0 for refused, 1
    // for copy and 2 for move. It starts at -1, so a call that leaves it untouched matches none of
    // them.
    int Drag(TBaseNode* aTarget, TBaseNode* aDragged, int aMode, bool aDrop)
    {
        int accept = -1;
        EXPECT_FALSE(aTarget->DragOverDrop(aDrop, aDragged, nullptr, static_cast<QObject*>(&view), aMode, {}, {}, accept));
        return accept;
    }
    TTreeView view;
    TControlBindings bindings;
};
} // namespace

TEST_F(ProjectTree, ProjectFirstLibraryLastAndAloneWhenReadOnly)
{
    SetGlobalRepository(TGlobalRepository::CreateManual());
    // The library gets a folder before its entry is checked, so the count of 0 below means that
    // its content is kept out of the tree, not that there is none.
    Folder(GetGlobalRepository()->Nodes()->SubNodes(), QStringLiteral("Designs"));
    TVeskIoTProject* project = TVeskIoTProject::New();
    TBaseNode* root = project->Repository()->Nodes();
    TFolderNode* unnamed = Folder(root->SubNodes(), QString());
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.Items().TopLevel(0)->Text(), QStringLiteral("Projekt"));
    EXPECT_EQ(view.Items().TopLevel(1)->Text(), QStringLiteral("Vesk Bibliothek"));
    EXPECT_EQ(view.Items().TopLevel(1)->Count(), 0);
    // A folder without a name still needs a readable entry, so the tree shows a default text for
    // it.
    EXPECT_EQ(unnamed->TreeNode()->Text(), QStringLiteral("Neuer Ordner"));
    EXPECT_EQ(unnamed->TreeNode()->Parent(), root->TreeNode());

    // The project's root renames the project; the library's root allows nothing.
    EXPECT_TRUE(root->UserOperationAllowed(uoRename, nullptr));
    root->SetText(QStringLiteral("Haus"));
    EXPECT_EQ(project->EditName(), QStringLiteral("Haus"));
    EXPECT_EQ(root->TreeNode()->Text(), QStringLiteral("Haus"));
    for (TUserOperation op : {uoRename, uoEdit, uoRemove})
        EXPECT_FALSE(GetGlobalRepository()->Nodes()->UserOperationAllowed(op, nullptr));
    EXPECT_FALSE(root->UserOperationAllowed(uoRemove, nullptr));

    // A folder is removed only when everything below may go.
    EXPECT_TRUE(unnamed->UserOperationAllowed(uoRemove, nullptr));
    // The system variable node may not be removed, and that alone blocks the folder above it,
    // which was removable a line earlier.
    unnamed->SubNodes()->AddToEnd(TSystemVariableNode::CreateManual(svntDateTime));
    EXPECT_FALSE(unnamed->UserOperationAllowed(uoRemove, nullptr));
    EXPECT_FALSE(unnamed->UserOperationAllowed(uoEdit, nullptr));

    // Removing a node takes its entries along; the view forgets none of ours.
    root->SubNodes()->Remove(unnamed);
    EXPECT_EQ(unnamed->TreeNode(), nullptr);
    EXPECT_EQ(root->TreeNode()->Count(), 0);
    // Remove only detaches the folder, so it is still alive and now belongs to the test.
    delete unnamed;
    // Clearing the view destroys the entries from the other side. The nodes must drop their
    // pointers too, or root would keep one to a deleted entry.
    view.Items().Clear();
    EXPECT_EQ(root->TreeNode(), nullptr);
}

TEST_F(ProjectTree, ExpandedFoldersSurviveSaveAndLoad)
{
    QTemporaryDir dir;
    TVeskIoTProject* project = TVeskIoTProject::New();
    TFolderNode* outer = Folder(project->Repository()->Nodes()->SubNodes(), QStringLiteral("Außen"));
    Folder(outer->SubNodes(), QStringLiteral("Innen"));
    // Only the outer folder is expanded, so the checks at the end can tell a state kept per folder
    // from one applied to all.
    outer->TreeNode()->SetExpanded(true);
    ASSERT_TRUE(project->SaveAsToFile(dir.filePath(QStringLiteral("t.veskiot"))));
    // The old project takes its entries along. What the view shows after loading can then only
    // come from the file, and outer is no longer valid.
    delete project;
    EXPECT_EQ(view.topLevelItemCount(), 0);
    project = TVeskIoTProject::LoadFromFile(dir.filePath(QStringLiteral("t.veskiot")));
    auto* loaded = static_cast<TFolderNode*>(project->Repository()->Nodes()->SubNodes()->Get(0));
    ASSERT_TRUE(loaded->TreeNode());
    EXPECT_TRUE(loaded->TreeNode()->Expanded());
    // The flag must be gone once the entry exists and has been expanded.
    EXPECT_EQ(loaded->ItemFlags & ifExpandTreeNode, 0);
    EXPECT_FALSE(loaded->SubNodes()->Get(0)->TreeNode()->Expanded());
}

TEST_F(ProjectTree, DragAndDropOfNodes)
{
    TVeskIoTProject* project = TVeskIoTProject::New();
    TNodeList* top = project->Repository()->Nodes()->SubNodes();
    TFolderNode* a = Folder(top, QStringLiteral("A"));
    TFolderNode* child = Folder(a->SubNodes(), QStringLiteral("Kind"));
    TFolderNode* b = Folder(top, QStringLiteral("B"));
    Folder(b->SubNodes(), QStringLiteral("B1"));
    auto* group = TSystemVariableNode::CreateManual(svntRoot);
    top->AddToEnd(group);

    // These six calls only ask, so the lists are still in their original order when the real drops
    // begin.
    EXPECT_EQ(Drag(child, a, 0, false), 0);     // onto its own child
    EXPECT_EQ(Drag(a, child, 0, false), 0);     // onto its own parent
    EXPECT_EQ(Drag(group, b, 0, false), 0);     // onto a system variable group
    EXPECT_EQ(Drag(b, group, 0, false), 0);     // a system variable group
    EXPECT_EQ(Drag(b, a, 2, false), 1);         // Ctrl copies
    EXPECT_EQ(Drag(b, a, 0, false), 2);         // plain moves into

    // Shift onto the parent: beside it, after it in the parent's list.
    EXPECT_EQ(Drag(a, child, 1, true), 2);
    EXPECT_EQ(child->Owner(), top);
    EXPECT_EQ(top->IndexOf(child), top->IndexOf(a) + 1);
    EXPECT_EQ(child->TreeNode()->Parent(), project->Repository()->Nodes()->TreeNode());
    // After a drop the binding receives the node that ended up in the tree: here the moved one,
    // after Ctrl the copy.
    EXPECT_EQ(bindings.fValue, child);

    // Ctrl: a copy with new GUIDs next to the target (in front of it, as the
    // target lies before the dragged node); the original stays.
    const int count = top->Count();
    EXPECT_EQ(Drag(a, b, 2, true), 1);
    // This has to hold before the copy is fetched by position. The list is now copy, A, Kind, B,
    // group, so A is at 1 and the copy at 0.
    ASSERT_EQ(top->Count(), count + 1);
    auto* copy = static_cast<TFolderNode*>(top->Get(top->IndexOf(a) - 1));
    EXPECT_EQ(copy->GetText(), QStringLiteral("B"));
    EXPECT_NE(copy->GUID(), b->GUID());
    ASSERT_EQ(copy->SubNodes()->Count(), 1);
    // The children of the copy need fresh GUIDs as well, or two nodes in one project would share
    // one.
    EXPECT_NE(copy->SubNodes()->Get(0)->GUID(), b->SubNodes()->Get(0)->GUID());
    EXPECT_EQ(b->Owner(), top);
    EXPECT_TRUE(copy->TreeNode());
    EXPECT_EQ(bindings.fValue, copy);

    // Plain: into the target, last.
    EXPECT_EQ(Drag(a, b, 0, true), 2);
    EXPECT_EQ(b->Owner(), a->SubNodes());
    EXPECT_EQ(b->TreeNode()->Parent(), a->TreeNode());
    EXPECT_EQ(b->SubNodes()->Get(0)->TreeNode()->Parent(), b->TreeNode());
}

TEST_F(ProjectTree, TextSearchSkipsItsStartAndGoesOnInTheNextStore)
{
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TFolderNode* shared = Folder(GetGlobalRepository()->Nodes()->SubNodes(), QStringLiteral("Licht unten"));
    TVeskIoTProject* project = TVeskIoTProject::New();
    TFolderNode* only = Folder(project->Repository()->Nodes()->SubNodes(), QStringLiteral("Licht oben"));
    Folder(project->Repository()->Nodes()->SubNodes(), QStringLiteral("Heizung"));
    // Case is ignored, and a null start searches from the first node.
    EXPECT_EQ(project->Repository()->FindNextByText(QStringLiteral("LICHT"), nullptr), only);
    // The search within one repository does not wrap around: after the start only "Heizung" is
    // left, which does not match.
    EXPECT_EQ(project->Repository()->FindNextByText(QStringLiteral("licht"), only), nullptr);
    // The project's search goes on in the library when its own repository has no further match,
    // and from the library back to the project. A text found nowhere ends with null instead of
    // circling.
    EXPECT_EQ(project->IncrementalSearch(QStringLiteral("licht"), only), shared);
    EXPECT_EQ(project->IncrementalSearch(QStringLiteral("licht"), shared), only);
    EXPECT_EQ(project->IncrementalSearch(QStringLiteral("keller"), nullptr), nullptr);
}

TEST_F(ProjectTree, DateAndTimeTimerFiresTenMillisecondsAfterEachSecond)
{
    double now = 40000.0 + (12 * 3600 + 5.3) / 86400.0; // 12:00:05.300
    TSystemVariableClass clock;
    // The clock stands still unless the test moves it, so the intervals can be checked exactly. It
    // captures by reference, which lets the later change of now take effect.
    clock.Now = [&] { return now; };
    RegisterSystemVariableClass(clock);
    TVeskIoTProject* project = TVeskIoTProject::New();
    auto* group = TSystemVariableNode::CreateManual(svntDateTime);
    auto* other = TSystemVariableNode::CreateManual(svntVeskSwitch);
    project->Repository()->Nodes()->SubNodes()->AddToEnd(group);
    project->Repository()->Nodes()->SubNodes()->AddToEnd(other);
    EXPECT_EQ(other->Timer(), nullptr);
    ASSERT_TRUE(group->Timer());
    EXPECT_EQ(group->Timer()->interval(), 1000);
    bool fired = false;
    QObject::connect(group->Timer(), &QTimer::timeout, [&] { fired = true; });
    // The first interval is a full second. 300 rounds with at least 10 ms of sleep each allow
    // about three seconds, and the loop ends early once the timer has fired.
    for (int i = 0; i < 300 && !fired; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    ASSERT_TRUE(fired);
    // The clock is 300 ms into its second: 1000 - 300 + 10 = 710.
    EXPECT_EQ(group->Timer()->interval(), 710);
    EXPECT_TRUE(group->Timer()->isActive());
    // The clock moves on to 12:00:06.299, and the tick is called directly instead of waiting for
    // it. The interval becomes 711, which shows that each tick works it out anew from the clock.
    now += 0.999 / 86400.0;
    group->TimerTick();
    EXPECT_EQ(group->Timer()->interval(), 1010 - 299);
    project->Repository()->Nodes()->SubNodes()->Remove(group);
    EXPECT_EQ(group->Timer(), nullptr);
    delete group;
}
