#include "model/project.h"
#include "model/project_nodes.h"
#include "design/page_update_thread.h"
#include "design/resource_page_list.h"
#include "design/switch_design.h"
#include "model/repository.h"
#include "design_fixtures.h"
#include "live_fixtures.h"
#include "model/document_reader.h"
#include "model/document_writer.h"

#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{
QString Saved(const TItem& aItem)
{
    QString text;
    TDocumentWriter::SaveToJSONString(aItem, text, 0);
    return text;
}

struct PageListFixture : ::testing::Test
{
    TTestDesignStore fStore;
    TResourcePageList* fList = fStore.fPages;
    TResourcePage* fPages[3] = {new TResourcePage(), new TResourcePage(), new TResourcePage()};
    PageListFixture()
    {
        for (TResourcePage* page : fPages)
            fList->AddToEnd(page);
        fList->SetActivePage(fPages[1]);
    }
};
} // namespace

TEST(PageList, SettingsOfANewAndOfALoadedList)
{
    TResourcePageList fresh;
    EXPECT_TRUE(fresh.ShowGrid());
    EXPECT_TRUE(fresh.SnapToGrid());
    EXPECT_EQ(fresh.PagePreviewMode(), ppmLarge);
    EXPECT_EQ(fresh.GetDrawHeight(), 186);
    fresh.SetPagePreviewMode(ppmSmall);
    EXPECT_EQ(fresh.GetDrawHeight(), 94);

    fresh.AddToEnd(new TResourcePage());
    fresh.AddToEnd(new TResourcePage());
    const QString saved = Saved(fresh);
    // Without "ActivePage" the first page becomes active; without the flags both are off.
    QString text = saved;
    text.remove(QStringLiteral(",\"ShowGrid\":true,\"SnapToGrid\":true"));
    ASSERT_NE(text, saved);
    TResourcePageList loaded;
    TDocumentReader().LoadFromJSONString(loaded, text);
    EXPECT_FALSE(loaded.ShowGrid());
    EXPECT_FALSE(loaded.SnapToGrid());
    EXPECT_EQ(loaded.PagePreviewMode(), ppmSmall);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.ActivePage(), loaded.FirstPage());
    EXPECT_FALSE(saved.contains(QStringLiteral("ShowMDIForm")));
}

TEST_F(PageListFixture, ShowMDIFormOnlyWhileTheWindowIsOpen)
{
    fList->SetMDIFormVisible(true); // no window layer yet: nothing opens
    EXPECT_FALSE(fList->MDIFormVisible());
    TRecordingWindowFactory factory;
    fList->SetMDIFormVisible(true);
    ASSERT_TRUE(fList->MDIFormVisible());
    EXPECT_NE(fList->PageUpdateThread(), nullptr);
    EXPECT_TRUE(Saved(*fList).contains(QStringLiteral("\"ShowMDIForm\":true")));
    fList->SetMDIFormVisible(true);
    EXPECT_EQ(factory.fLast->fFronts, 1);
    EXPECT_EQ(factory.fMade, 1);

    // Loaded with the flag, the window opens when the list is attached to the user interface.
    const QString saved = Saved(*fList);
    factory.fLast->CloseByUser();
    EXPECT_FALSE(fList->MDIFormVisible());
    EXPECT_EQ(fList->PageUpdateThread(), nullptr);
    EXPECT_FALSE(Saved(*fList).contains(QStringLiteral("ShowMDIForm")));
    auto* loaded = new TResourcePageList();
    TDocumentReader().LoadFromJSONString(*loaded, saved);
    EXPECT_TRUE(loaded->ItemFlags & ifShowMDIForm);
    EXPECT_FALSE(loaded->MDIFormVisible());
    fStore.fVariables->AddToEnd(loaded); // inside the store, which is editable
    loaded->Notification(NotificationCode::AttachUserInterface, nullptr, nullptr, nullptr);
    EXPECT_TRUE(loaded->MDIFormVisible());
    EXPECT_FALSE(loaded->ItemFlags & ifShowMDIForm);
    loaded->Notification(NotificationCode::DetachUserInterface, nullptr, nullptr, nullptr);
    EXPECT_FALSE(loaded->MDIFormVisible());
}

TEST_F(PageListFixture, RemovingAndMovingTheActivePage)
{
    EXPECT_EQ(fList->PrevPage(), fPages[0]);
    EXPECT_EQ(fList->NextPage(), fPages[2]);
    // Moving keeps it active and flags it again.
    fPages[1]->PageUpdateFlags = 0;
    fList->MoveEx(fPages[1], 0);
    EXPECT_EQ(fList->ActivePage(), fPages[1]);
    EXPECT_EQ(fList->PrevPage(), nullptr);
    EXPECT_TRUE(fPages[1]->PageUpdateFlags.load() & gufRestartAnimation);
    fList->MoveEx(fPages[2], 1);
    EXPECT_EQ(fList->ActivePage(), fPages[1]);
    fList->SetActivePage(fPages[0]);
    EXPECT_EQ(fList->NextPage(), nullptr);

    // With a project open, the replacement becomes active before the page goes.
    TVeskIoTProject* project = TVeskIoTProject::New(); // a project is open
    TResourcePage* activeWhileRemoving = nullptr;
    fList->Remove(fPages[0]);
    activeWhileRemoving = fList->ActivePage();
    EXPECT_EQ(activeWhileRemoving, fPages[2]);
    fList->Remove(fPages[1]); // another page: the active one stays
    EXPECT_EQ(fList->ActivePage(), fPages[2]);
    delete project;
    delete fPages[0];
    delete fPages[1];
}

TEST_F(PageListFixture, PreviewSizesAndEntryDrawing)
{
    EXPECT_EQ(fList->PreviewSize(fPages[0]), QSize(176, 184));
    fList->SetPagePreviewMode(ppmSmall);
    EXPECT_EQ(fList->PreviewSize(fPages[0]), QSize(88, 92));

    QImage box(300, 94, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::red);
    QPainter canvas(&box);
    TPageListBoxEntry entry;
    entry.Index = 0;
    entry.EntryCount = 3;
    entry.Item = fPages[0];
    entry.Rect = QRect(0, 0, 300, 94);
    entry.Selected = true;
    entry.Focused = true;
    fList->DrawPageListEntry(canvas, entry);
    EXPECT_EQ(Pixel(box, 40, 40), 0x000000u);           // the black preview, 88 x 92 from (1, 2)
    EXPECT_EQ(Pixel(box, 0, 40), 0x0078D7u);            // the focus frame
    EXPECT_EQ(Pixel(box, 250, 3), 0x0078D7u);           // highlight behind the caption
    entry.Index = 5;                                    // beyond the entries: the canvas stays
    box.fill(Qt::red);
    fList->DrawPageListEntry(canvas, entry);
    EXPECT_EQ(Pixel(box, 40, 40), 0xFF0000u);
}

TEST_F(PageListFixture, ABurstInsideOneThreadLockWakesTheThreadOnce)
{
    TRecordingWindowFactory factory;
    fList->SetMDIFormVisible(true);
    TResourcePageUpdateThread* thread = fList->PageUpdateThread();
    ASSERT_NE(thread, nullptr);
    const quint32 before = thread->TriggerCount();
    fList->ThreadLock();
    for (int i = 0; i < 5; ++i)
        for (TResourcePage* page : fPages)
            page->ModifiedEx(TGraphicUpdateFlags(gufContentChange | (i & 1 ? gufSelectionChange : 0)), false);
    fList->ThreadLock(); // nested
    fPages[0]->ModifiedEx(gufLEDColorChange, false);
    fList->ThreadUnLock();
    EXPECT_EQ(thread->TriggerCount(), before);
    fList->ThreadUnLock();
    EXPECT_EQ(thread->TriggerCount(), before + 1);
    for (TResourcePage* page : fPages)
        EXPECT_EQ(page->ThreadLockCounter(), 0);
    // A page added while the list is locked holds the lock like the others.
    fList->ThreadLock();
    auto* added = new TResourcePage();
    fList->AddToEnd(added);
    EXPECT_EQ(added->ThreadLockCounter(), 1);
    fList->ThreadUnLock();
    EXPECT_EQ(added->ThreadLockCounter(), 0);
    fList->SetMDIFormVisible(false);
}

TEST(PageList, HostileListsLoseOnlyWhatIsBroken)
{
    // A text among the pages, a string for a flag, an active page that does not resolve.
    QFile file(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/design_page/seed4.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TResourcePageList list;
    TDocumentReader reader;
    reader.LoadFromJSONString(list, QString::fromUtf8(file.readAll()));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(reader.LoadProblems().size(), 1);
    EXPECT_TRUE(list.ShowGrid());
    EXPECT_FALSE(list.SnapToGrid());
    EXPECT_EQ(list.PagePreviewMode(), ppmSmall);
    EXPECT_EQ(list.ActivePage(), nullptr);
    EXPECT_TRUE(list.ItemFlags & ifShowMDIForm);
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_NE(list.Get(i)->GetPreviewBitmap(), nullptr);

    QFile texts(QStringLiteral(VESK_TEST_DATA_DIR "/fuzz/design_page/seed3.json"));
    ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
    TResourcePage page;
    TDocumentReader().LoadFromJSONString(page, QString::fromUtf8(texts.readAll()));
    ASSERT_EQ(page.ResourceGraphics()->Count(), 2);
    auto* first = dynamic_cast<TResourceGraphicText*>(page.ResourceGraphics()->Get(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LocalDataset()->StaticText(), QStringLiteral("Hallo"));
    EXPECT_EQ(first->LocalDataset()->StaticImageIndex(), 65535);
    // A list where the dataset belongs: the graphic keeps a dataset of its own.
    auto* second = dynamic_cast<TResourceGraphicText*>(page.ResourceGraphics()->Get(1));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->LocalDataset(), nullptr);
    EXPECT_EQ(second->LocalDataset()->DataAssignment(), rdaTitle);
    EXPECT_NE(page.GetPreviewBitmap(), nullptr);
}

TEST(PageList, ARemovedReferenceNodeClosesItsListsWindow)
{
    // An undo step that moves items keeps the window: the node comes back at once.
    struct TMovingUndo : TRecordingUndo
    {
        bool fMoving = false;
        bool IsItemMovingLocked() const override { return fMoving; }
    } undo;
    TRecordingWindowFactory factory;
    TNodeList nodes;
    auto* list = new TResourcePageList();
    list->AddToEnd(new TResourcePage());
    TReferenceNode* node = TReferenceNode::CreateManual(list);
    nodes.AddToEnd(node);
    list->SetMDIFormVisible(true);
    ASSERT_TRUE(list->MDIFormVisible());

    undo.fMoving = true;
    nodes.Remove(node);
    EXPECT_TRUE(list->MDIFormVisible());
    nodes.AddToEnd(node);
    undo.fMoving = false;
    nodes.Remove(node);
    EXPECT_FALSE(list->MDIFormVisible());
    EXPECT_EQ(list->PageUpdateThread(), nullptr);
    EXPECT_EQ(factory.fMade, 1);
    TItem::Free(node);
}

// A layout whose "ActivePage" names another layout's page: that page would be
// freed before the layout lets go of it.
TEST(PageList, ActivePageOfAnotherLayoutIsRefusedAtLoad)
{
    QFile file(QStringLiteral(VESK_TEST_DATA_DIR "/design/documents/foreign_active_page.veskiot"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TVeskIoTProject project;
    TDocumentReader reader;
    reader.LoadFromStream(project, &file);
    ASSERT_EQ(reader.LoadProblems().size(), 1);
    const TLoadProblem& problem = reader.LoadProblems().first();
    EXPECT_EQ(problem.ClassName, QStringLiteral("TSwitchDesignPage"));
    EXPECT_EQ(problem.GUID, QUuid(QStringLiteral("{0E1A6C10-0000-4000-8000-00000000B001}")));
    EXPECT_EQ(problem.Reason, QStringLiteral("ActivePage is not a page of this list"));
    TNodeList* nodes = project.Repository()->Nodes()->SubNodes();
    ASSERT_EQ(nodes->Count(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* node = dynamic_cast<TReferenceNode*>(nodes->Get(i));
        ASSERT_NE(node, nullptr);
        auto* design = dynamic_cast<TSwitchDesign*>(node->Reference());
        ASSERT_NE(design, nullptr);
        ASSERT_EQ(design->Count(), 1);
        // Its own page, named or (refused) the first.
        EXPECT_EQ(design->ActivePage(), design->Get(0)) << i;
    }
}

// A list whose active page belongs to another list (as an older file could
// have it) lets go of it when that page goes, without calling on it.
TEST(PageList, ActivePageBeingDestroyedIsLetGoWithoutACall)
{
    TResourcePageList holder;
    holder.AddToEnd(new TResourcePage());
    auto* other = new TResourcePageList();
    auto* foreign = new TResourcePage();
    other->AddToEnd(foreign);
    holder.SetActivePage(foreign);
    ASSERT_EQ(holder.ActivePage(), foreign);
    TItem::Free(other);
    EXPECT_EQ(holder.ActivePage(), nullptr);
}
