// Cloning and transfer through the clipboard store.
#include "model_fixtures.h"
#include "model/model_services.h"
#include "framework/undo_manager.h"
#include <gtest/gtest.h>

namespace
{
struct ModelClipboard : ::testing::Test
{
    void SetUp() override
    {
        RegisterTestClasses();
        undo = std::make_unique<TUndoManager>();
        project = std::make_unique<TTestStore>();
        SetOpenProject(project.get());
        saved = ModelServices();
        ModelServices().SetClipboardText = [this](const QString& t) {
            if (busy-- > 0)
                throw EClipboardBusy();
            clipboard = t;
        };
        ModelServices().GetClipboardText = [this] { return clipboard; };
    }
    void TearDown() override
    {
        ModelServices() = saved;
        SetGlobalRepositoryStore(nullptr);
        SetOpenProject(nullptr);
        project.reset();
        undo.reset();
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
    a->SetLink(b);
    b->SetLink(a);
    TResourceItemCollection chosen;
    chosen.AddToEnd(a);
    chosen.AddToEnd(b);
    busy = 2; // two refusals, the third attempt succeeds
    a->ExportToClipboard(&chosen);
    chosen.Clear();
    ASSERT_FALSE(clipboard.isEmpty());
    QSet<QUuid> seen = {a->GUID(), b->GUID()};
    for (int paste = 0; paste < 2; ++paste) {
        std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
        ASSERT_TRUE(store);
        ASSERT_EQ(store->Objects()->Count(), 2);
        auto* pa = dynamic_cast<TTestResource*>(store->Objects()->Get(0));
        auto* pb = dynamic_cast<TTestResource*>(store->Objects()->Get(1));
        EXPECT_EQ(pa->Link(), pb);
        EXPECT_EQ(pb->Link(), pa);
        EXPECT_FALSE(seen.contains(pa->GUID()));
        EXPECT_FALSE(seen.contains(pb->GUID()));
        seen << pa->GUID() << pb->GUID();
    }
    clipboard = QStringLiteral("not json");
    EXPECT_EQ(TResourceItem::ImportFromClipboard(), nullptr);
    busy = 3;
    EXPECT_THROW(a->ExportToClipboard(nullptr), EClipboardBusy);
}

TEST_F(ModelClipboard, ExternalReferenceResolvesToTheProjectItem)
{
    auto* target = new TTestResource();
    auto* user = new TTestResource();
    project->Others()->AddToEnd(target);
    project->Things()->AddToEnd(user);
    user->SetLink(target);
    TResourceItemCollection chosen;
    chosen.AddToEnd(user);
    user->ExportToClipboard(&chosen);
    chosen.Clear();
    std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
    ASSERT_TRUE(store);
    auto* pasted = dynamic_cast<TTestResource*>(store->Objects()->Get(0));
    EXPECT_EQ(pasted->Link(), target); // the project's own item
    EXPECT_EQ(project->Others()->Count(), 1);

    // Pasted into a project without that item: it moves into the project's list for its class.
    std::unique_ptr<TTestStore> second(new TTestStore());
    SetOpenProject(second.get());
    std::unique_ptr<TClipboardRepository> again(TResourceItem::ImportFromClipboard());
    auto* pasted2 = dynamic_cast<TTestResource*>(again->Objects()->Get(0));
    ASSERT_EQ(second->Others()->Count(), 1);
    EXPECT_EQ(pasted2->Link(), second->Others()->Get(0));
    SetOpenProject(project.get());
}

TEST_F(ModelClipboard, SharedLibraryReferencesAreNotCopied)
{
    auto library = std::make_unique<TTestStore>();
    SetGlobalRepositoryStore(library.get());
    auto* shared = new TTestResource();
    library->Things()->AddToEnd(shared);
    auto* user = new TTestResource();
    project->Things()->AddToEnd(user);
    user->SetLink(shared);
    TResourceItemCollection chosen;
    chosen.AddToEnd(user);
    user->ExportToClipboard(&chosen);
    chosen.Clear();
    EXPECT_FALSE(clipboard.contains(QStringLiteral("ExternalReferences")));
    std::unique_ptr<TClipboardRepository> store(TResourceItem::ImportFromClipboard());
    auto* pasted = dynamic_cast<TTestResource*>(store->Objects()->Get(0));
    EXPECT_EQ(pasted->Link(), shared);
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
    EXPECT_EQ(pairs.Count(), 2);
    pairs.ReplaceReferences(copy.get());
    EXPECT_EQ(static_cast<TTestResource*>(c->Children()->Get(0))->Link(), c);
    std::unique_ptr<TResourceItem> empty(source->CloneItem(cfNoContent | cfNoNewGUID, &pairs));
    EXPECT_EQ(static_cast<TTestResource*>(empty.get())->Value(), 0);
    EXPECT_EQ(pairs.Count(), 0);
    std::unique_ptr<TTestResource> viaClipboard(source->CloneViaClipboard<TTestResource>());
    ASSERT_TRUE(viaClipboard);
    EXPECT_EQ(viaClipboard->Value(), 5);
    EXPECT_EQ(viaClipboard->Owner(), nullptr);
    EXPECT_NE(viaClipboard->GUID(), source->GUID());
}
