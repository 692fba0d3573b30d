// Cloning and transfer through the clipboard store.
#include "model_fixtures.h"
#include "model/global_repository.h"
#include "model/model_services.h"
#include "model/project.h"
#include "model/project_nodes.h"
#include "framework/undo_manager.h"
#include <gtest/gtest.h>

namespace
{
// Puts a string in place of the system clipboard, so the tests neither need nor change the real
// one. Through busy a test sets how many of the next writes are refused.
struct ModelClipboard : ::testing::Test
{
    void SetUp() override
    {
        RegisterTestClasses();
        undo = std::make_unique<TUndoManager>();
        project = std::make_unique<TTestStore>();
        // Copied before the two functions are replaced, so that TearDown can put the real ones
        // back.
        saved = ModelServices();
        ModelServices().SetClipboardText = [this](const QString& t) {
            // The counter drops with each write, refused or not. With busy = 2 the writes see 2, 1
            // and 0: two throw, the third stores the text and leaves -1, which lets later writes
            // through as well.
            if (busy-- > 0)
                throw EClipboardBusy();
            clipboard = t;
        };
        ModelServices().GetClipboardText = [this] { return clipboard; };
    }
    void TearDown() override
    {
        // The replaced functions capture this fixture, so they go first, before anything they use
        // is destroyed. The undo manager goes last, after the projects and stores.
        ModelServices() = saved;
        delete GetProject();
        delete GetGlobalRepository();
        project.reset();
        undo.reset();
    }
    // A resource held by a reference node at the top of a store's tree.
    static TTestResource* AddToTree(TRepository* aStore)
    {
        auto* resource = new TTestResource();
        aStore->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(resource));
        return resource;
    }
    std::unique_ptr<TUndoManager> undo;
    std::unique_ptr<TTestStore> project;
    TModelServices saved;
    QString clipboard;
    int busy = 0;
};
} // namespace

TEST_F(ModelClipboard, PastingTwiceGivesNewGUIDsAndKeepsMutualReferences)
{
    auto* a = new TTestResource();
    auto* b = new TTestResource();
    project->Things()->AddToEnd(a);
    project->Things()->AddToEnd(b);
    // Each item links to the other, so whichever is read first refers to one that does not exist
    // yet at that moment.
    a->SetLink(b);
    b->SetLink(a);
    TResourceItemCollection chosen;
    chosen.AddToEnd(a);
    chosen.AddToEnd(b);
    busy = 2; // two refusals, the third attempt succeeds
    a->ExportToClipboard(&chosen);
    // The pastes below work from the clipboard text alone; the chosen items themselves stay in the
    // project.
    chosen.Clear();
    ASSERT_FALSE(clipboard.isEmpty());
    QSet<QUuid> seen = {a->GUID(), b->GUID()};
    for (int paste = 0; paste < 2; ++paste) {
        std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
        ASSERT_TRUE(store);
        ASSERT_EQ(store->Objects()->Count(), 2);
        auto* pa = dynamic_cast<TTestResource*>(store->Objects()->Get(0));
        auto* pb = dynamic_cast<TTestResource*>(store->Objects()->Get(1));
        // The originals are still alive in the project, so a link resolved by the old GUID would
        // lead back to them. The copies must point at each other.
        EXPECT_EQ(pa->Link(), pb);
        EXPECT_EQ(pb->Link(), pa);
        EXPECT_FALSE(seen.contains(pa->GUID()));
        EXPECT_FALSE(seen.contains(pb->GUID()));
        // The GUIDs of the first paste join the set, so the second paste must differ from it as
        // well as from the originals.
        seen << pa->GUID() << pb->GUID();
    }
    clipboard = QStringLiteral("not json");
    // Text that cannot be read as an export gives nil, not an exception, so callers must check the
    // result.
    EXPECT_EQ(TResourceItem::ImportFromClipboard(), nullptr);
    // One refusal more than above: all three attempts fail, and the third exception reaches the
    // caller.
    busy = 3;
    EXPECT_THROW(a->ExportToClipboard(nullptr), EClipboardBusy);
}

TEST_F(ModelClipboard, ExternalReferenceResolvesToTheProjectItemOrLandsInTheImportFolder)
{
    TVeskIoTProject* first = TVeskIoTProject::New();
    TTestResource* target = AddToTree(first->Repository());
    TTestResource* other = AddToTree(first->Repository());
    TTestResource* user = AddToTree(first->Repository());
    TTestResource* user2 = AddToTree(first->Repository());
    user->SetLink(target);
    user2->SetLink(other);
    TResourceItemCollection chosen;
    chosen.AddToEnd(user);
    chosen.AddToEnd(user2);
    // Only the two users are chosen. Their link targets lie outside the selection and travel along
    // as external references.
    user->ExportToClipboard(&chosen);
    chosen.Clear();
    auto unlink = [](TClipboardRepository& aStore) {
        for (TResourceItem* item : aStore.Objects()->Items())
            static_cast<TTestResource*>(item)->SetLink(nullptr);
    };
    {
        std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
        ASSERT_TRUE(store);
        EXPECT_EQ(static_cast<TTestResource*>(store->Objects()->Get(0))->Link(), target); // the project's own items
        EXPECT_EQ(static_cast<TTestResource*>(store->Objects()->Get(1))->Link(), other);
        // The pasted items link to items outside their store, so the links are cleared while both
        // ends still exist. The same is done for the later pastes at the end.
        unlink(*store);
    }

    // Pasted into a project without those items: their nodes move into one
    // folder "Importierte Referenzen"; the next paste finds them there.
    TVeskIoTProject* second = TVeskIoTProject::New();
    TNodeList* top = second->Repository()->Nodes()->SubNodes();
    const int before = top->Count();
    std::unique_ptr<TClipboardRepository> again(TResourceItem::ImportFromClipboard());
    // One more entry at the top although two references were missing: both go into the same
    // folder.
    ASSERT_EQ(top->Count(), before + 1);
    auto* folder = dynamic_cast<TFolderNode*>(top->Get(top->Count() - 1));
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->GetText(), QStringLiteral("Importierte Referenzen"));
    ASSERT_EQ(folder->SubNodes()->Count(), 2);
    TResourceItem* imported = static_cast<TReferenceNode*>(folder->SubNodes()->Get(0))->Reference();
    EXPECT_EQ(static_cast<TTestResource*>(again->Objects()->Get(0))->Link(), imported);
    std::unique_ptr<TClipboardRepository> third(TResourceItem::ImportFromClipboard());
    // The imported items kept the GUIDs the text refers to, so the third import finds them and
    // adds neither a folder nor a node.
    EXPECT_EQ(top->Count(), before + 1);
    EXPECT_EQ(folder->SubNodes()->Count(), 2);
    EXPECT_EQ(static_cast<TTestResource*>(third->Objects()->Get(0))->Link(), imported);
    unlink(*again);
    unlink(*third);
}

TEST_F(ModelClipboard, SharedLibraryReferencesAreNotCopied)
{
    TVeskIoTProject* current = TVeskIoTProject::New();
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TTestResource* shared = AddToTree(GetGlobalRepository());
    TTestResource* user = AddToTree(current->Repository());
    user->SetLink(shared);
    TResourceItemCollection chosen;
    chosen.AddToEnd(user);
    user->ExportToClipboard(&chosen);
    chosen.Clear();
    // An item of the shared library is not written into the text as an external reference. The
    // link alone is enough, as the paste finds the item in the installed library.
    EXPECT_FALSE(clipboard.contains(QStringLiteral("ExternalReferences")));
    std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
    auto* pasted = dynamic_cast<TTestResource*>(store->Objects()->Get(0));
    EXPECT_EQ(pasted->Link(), shared);
    // TearDown deletes the shared library, so both links to its item are cleared while that item
    // still exists.
    user->SetLink(nullptr);
    pasted->SetLink(nullptr);
}

TEST_F(ModelClipboard, CloneItemCopiesDeepAndRecordsPairs)
{
    auto* source = new TTestResource();
    project->Things()->AddToEnd(source);
    source->SetValue(5);
    auto* child = new TTestResource();
    source->Children()->AddToEnd(child);
    child->SetLink(source);
    TCloneList pairs;
    std::unique_ptr<TResourceItem> copy(source->CloneItem(0, &pairs));
    auto* c = dynamic_cast<TTestResource*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Value(), 5);
    EXPECT_NE(c->GUID(), source->GUID());
    ASSERT_EQ(c->Children()->Count(), 1);
    // One pair for the source and one for its child, each joining an original with its copy.
    EXPECT_EQ(pairs.Count(), 2);
    // The copied child's link is led from the original parent to the copied one. This needs the
    // complete list of pairs, so it comes after the whole tree is cloned.
    pairs.ReplaceReferences(copy.get());
    EXPECT_EQ(static_cast<TTestResource*>(c->Children()->Get(0))->Link(), c);
    // Without content the value stays at its default 0 instead of 5. The two earlier pairs are
    // gone from the list afterwards, and this clone records none.
    std::unique_ptr<TResourceItem> empty(source->CloneItem(cfNoContent | cfNoNewGUID, &pairs));
    EXPECT_EQ(static_cast<TTestResource*>(empty.get())->Value(), 0);
    EXPECT_EQ(pairs.Count(), 0);
    std::unique_ptr<TTestResource> viaClipboard(source->CloneViaClipboard<TTestResource>());
    ASSERT_TRUE(viaClipboard);
    EXPECT_EQ(viaClipboard->Value(), 5);
    // The clone has already left the store it was read into, so the caller owns it and the
    // unique_ptr may delete it.
    EXPECT_EQ(viaClipboard->Owner(), nullptr);
    EXPECT_NE(viaClipboard->GUID(), source->GUID());
}
