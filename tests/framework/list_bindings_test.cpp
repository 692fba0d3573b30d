// List-view bindings: rows on demand, column sorting, selection, the watch
// list's drop, the library list's search label and view styles, merged refreshes.
#include "model_fixtures.h"
#include "binding_fixtures.h"
#include "controls/image_list.h"
#include "controls/search_box.h"
#include "design/design_library.h"
#include "design/resource_library.h"
#include "design/resource_sound.h"
#include "model/project_nodes.h"
#include "framework/image_list_manager.h"
#include "framework/undo_manager.h"
#include "live/custom_variable.h"
#include "model/global_repository.h"
#include "platform/key_state.h"
#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace
{
// A row whose first column shows a text of the test's choosing.
class TRowItem : public TResourceItem
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TRowItem(const QString& aText = {}) : fText(aText) {}
    // Column 0 gives the chosen text and column 1 the same "#" for each row, so sorting by column
    // 1 moves no text and shows only the header picture. Columns from 2 on report false and leave
    // aText untouched.
    bool GetColumnText(int, int aColumn, QString& aText) const override
    {
        if (aColumn > 1)
            return false;
        aText = aColumn == 0 ? fText : QStringLiteral("#");
        return true;
    }
    QString fText;
};

struct ListBindings : TBindingTest
{
    // The base set-up must run first. The two columns are made here, before a binding opens on the
    // view, which is why Images() gives a list of two entries in these tests.
    void SetUp() override
    {
        TBindingTest::SetUp();
        view.Columns().Add()->SetCaption(QStringLiteral("Name"));
        view.Columns().Add()->SetCaption(QStringLiteral("Art"));
        view.SetViewStyle(vsReport);
        view.resize(300, 400);
    }
    void Rows(const QStringList& aTexts)
    {
        for (const QString& t : aTexts)
            store->Things()->AddToEnd(new TRowItem(t));
    }
    // Reads the binding's source collection and not the view, so it shows the sorted order without
    // asking the view for rows. The unchecked cast demands that the collection hold nothing but
    // TRowItem.
    QStringList Shown(TFilteredUIControl* aBinding) const
    {
        QStringList texts;
        for (TResourceItem* i : aBinding->GetSourceItemCollection()->Items())
            texts << static_cast<TRowItem*>(i)->fText;
        return texts;
    }
    // Gives the header picture of each column from left to right: the tests expect 41 on an
    // ascending column, 40 on a descending one and -1 on the others.
    QList<int> Images() const
    {
        QList<int> images;
        for (int i = 0; i < view.Columns().Count(); ++i)
            images << view.Columns().Items(i)->ImageIndex();
        return images;
    }
    TListView view;
};
} // namespace

TEST_F(ListBindings, ColumnClicksSortAscendingDescendingAscendingOnlyWithColumnClick)
{
    Rows({QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("c")});
    view.SetColumnClick(false);
    TFilteredUIControl* b = ui->OpenListViewProperty(&view, nullptr, 0, store->Things());
    EXPECT_EQ(b->SortAndFilterList(), nullptr); // the rows are the collection itself
    // Calls the handler directly, so the binding itself must ignore the click: no header picture
    // appears and the rows keep their order.
    view.OnColumnClick(view.Columns().Items(0));
    EXPECT_EQ(Images(), (QList<int>{-1, -1}));
    EXPECT_EQ(Shown(b), (QStringList{"b", "A", "c"}));
    ui->Close(&view);

    // The switch is set before the view is opened again, because it decides whether the binding
    // gets a sort list of its own. With one, sorting rearranges that list.
    view.SetColumnClick(true);
    b = ui->OpenListViewProperty(&view, nullptr, 0, store->Things());
    ASSERT_NE(b->SortAndFilterList(), nullptr);
    EXPECT_EQ(view.Items().Count(), 3);
    EXPECT_EQ(Shown(b), (QStringList{"b", "A", "c"})); // unsorted until a click
    // Clicks on one column alternate between two states. From b, A, c the first gives A, b, c, the
    // second c, b, A and the third is ascending again; the unsorted order does not come back.
    view.OnColumnClick(view.Columns().Items(0));
    EXPECT_EQ(Images(), (QList<int>{41, -1}));
    EXPECT_EQ(Shown(b), (QStringList{"A", "b", "c"}));
    view.OnColumnClick(view.Columns().Items(0));
    EXPECT_EQ(Images(), (QList<int>{40, -1}));
    EXPECT_EQ(Shown(b), (QStringList{"c", "b", "A"}));
    view.OnColumnClick(view.Columns().Items(0));
    EXPECT_EQ(Images(), (QList<int>{41, -1}));
    // Another column starts ascending there; rows are asked for on demand.
    view.OnColumnClick(view.Columns().Items(1));
    EXPECT_EQ(Images(), (QList<int>{-1, 41}));
    TListItem* row = view.Items().Item(0);
    ASSERT_NE(row, nullptr);
    // SubItems leaves out the first column, so its entry 0 is the text of column 1.
    EXPECT_EQ(row->SubItems().value(0), QStringLiteral("#"));
}

TEST_F(ListBindings, CompareRuleNumbersDatesTextsAndNil)
{
    view.SetColumnClick(true);
    TFilteredUIControl* b = ui->OpenListViewProperty(&view, nullptr, 0, store->Things());
    struct TCase
    {
        const char* first;
        const char* second;
        int expected; // sign of the comparison, ascending
    };
    // Each pair would come out differently under a plain text comparison: as texts "10" lies
    // before "9", "2,5" after "10", and "15.01.2026" after "01.02.2026". A change that drops the
    // number or date step therefore fails here.
    const TCase cases[] = {
        {"10", "9", 1},                  // numbers, not texts
        {"2,5", "10", -1},               // the program's decimal comma
        {"15.01.2026", "01.02.2026", -1}, // dates, not texts
        {"b", "A", 1},                   // texts without regard to case
        {"a", "A", 0},
    };
    for (const TCase& c : cases) {
        // These rows lie on the stack and belong to no collection; CompareRows looks only at the
        // two items it is given.
        TRowItem a(QString::fromUtf8(c.first)), z(QString::fromUtf8(c.second));
        const int r = b->CompareRows(&a, &z, 1, 0);
        // Only the sign counts, so the comparison may return any positive or negative number. A
        // third argument of 1 compares ascending, 2 reverses the result, and equal texts stay 0
        // both ways.
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.first << " / " << c.second;
        const int d = b->CompareRows(&a, &z, 2, 0);
        EXPECT_EQ((d > 0) - (d < 0), -c.expected) << c.first << " / " << c.second;
    }
    TRowItem one(QStringLiteral("x"));
    // Nil is not reversed with the direction: it lies before an item ascending, and with 2 the
    // item still lies after nil. Nil rows thus come first in either order.
    EXPECT_LT(b->CompareRows(nullptr, &one, 1, 0), 0);
    EXPECT_GT(b->CompareRows(&one, nullptr, 2, 0), 0);
    EXPECT_EQ(b->CompareRows(nullptr, nullptr, 1, 0), 0);
}

TEST_F(ListBindings, SelectionFollowsTheValue)
{
    Rows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // An item of another collection of the same store: a valid value, but one without a row in
    // this view.
    auto* stranger = new TRowItem(QStringLiteral("z"));
    store->Others()->AddToEnd(stranger);
    TFilteredUIControl* b = ui->OpenListViewProperty(&view, nullptr, 0, store->Things());
    b->SetValue(ItemValue(store->Things()->Get(2)), vcufSelection);
    EXPECT_EQ(view.ItemIndex(), 2);
    // The index was 2 before, so the 0 shows that the selection really moved to the first row and
    // did not just stay where it was.
    b->SetValue(ItemValue(stranger), vcufSelection); // not among the rows: the first
    EXPECT_EQ(view.ItemIndex(), 0);
    // The user's selection becomes the value.
    view.SetItemIndex(1);
    EXPECT_EQ(b->GetCurrentItem(), store->Things()->Get(1));
    ui->Close(&view);

    // Opened with uicfNilIsSelectable, the binding takes nil as a value of its own and selects
    // nothing, where a value without a row selected the first one above.
    b = ui->OpenListViewProperty(&view, nullptr, uicfNilIsSelectable, store->Things());
    b->SetValue(ItemValue(nullptr), vcufSelection);
    EXPECT_EQ(view.SelCount(), 0);
}

TEST_F(ListBindings, WatchListDropSetsWatchOnlyWithoutModifiers)
{
    TMainWindowStandIn window;
    auto* variable = new TResourceCustomVariable();
    store->Others()->AddToEnd(variable);
    TWatchUIControl* watch = ui->OpenWatchViewer(window.ListViewWatch());
    EXPECT_EQ(watch->GetViewKind(), 3);
    QLineEdit edit;
    // Stands for the control where the drag began. The drop takes its item from
    // fDragDropStartResource, so the edit needs no content.
    TTestBinding source(&edit, true, nullptr, QString(), 0);
    source.fDragDropStartResource = variable;

    auto keys = std::make_unique<vesk::platform::TFixedKeyStateService>(vesk::platform::mkShift);
    // The service takes over the unique_ptr, so this plain pointer is the test's only way to
    // change the modifiers later. It must not be used once another service is installed.
    auto* held = keys.get();
    vesk::platform::SetKeyStateService(std::move(keys));
    // The first argument tells a real drop (true) from mere dragging over the list (false). With
    // Shift held even a real drop returns 0 and leaves Watch() alone.
    EXPECT_EQ(watch->DragOverDrop(true, &source, QPoint(5, 5), QPoint()), 0);
    EXPECT_FALSE(variable->Watch());
    held->SetModifierKeys(0);
    EXPECT_EQ(watch->DragOverDrop(false, &source, QPoint(5, 5), QPoint()), 2); // feedback only
    EXPECT_FALSE(variable->Watch());
    EXPECT_EQ(watch->DragOverDrop(true, &source, QPoint(5, 5), QPoint()), 2);
    EXPECT_TRUE(variable->Watch());
    // The key state service is shared by the whole program, so the fixed one is taken out again
    // before other tests run.
    vesk::platform::SetKeyStateService(nullptr);
    // Without a dragged item nothing is accepted.
    source.fDragDropStartResource = nullptr;
    EXPECT_EQ(watch->DragOverDrop(true, &source, QPoint(5, 5), QPoint()), 0);
}

TEST_F(ListBindings, WatchListRefreshesAreMergedPerEventLoopTurn)
{
    TMainWindowStandIn window;
    TWatchUIControl* watch = ui->OpenWatchViewer(window.ListViewWatch());
    // Opening the viewer may already have rebuilt the list, so only the difference to this count
    // is checked.
    const int before = watch->RebuildCount();
    for (int i = 0; i < 10; ++i)
        ui->UpdateControl(window.ListViewWatch(), i % 2 ? vcufData : vcufSelection);
    EXPECT_EQ(watch->RebuildCount(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(watch->RebuildCount(), before + 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(watch->RebuildCount(), before + 1);
    // A binding closed with a refresh still waiting is not refreshed afterwards.
    ui->UpdateControl(window.ListViewWatch(), vcufData);
    ui->Close(window.ListViewWatch());
    // There is no count to compare, as the binding is closed. The check is that the waiting
    // refresh runs out without touching it.
    QCoreApplication::processEvents();
}

TEST_F(ListBindings, LibraryListWritesItsLabel)
{
    // The main window's library list writes its label on every rebuild.
    TMainWindowStandIn window;
    TLibraryUIControl* library = ui->OpenLibraryManager(window.ListViewLibrary());
    EXPECT_EQ(library->GetViewKind(), 2);
    EXPECT_EQ(ui->LibraryViewer(), library);
    ui->UpdateLibraryViewer(vcufData);
    // Carries out the waiting refresh at once, so the label can be read without running the event
    // loop.
    library->FlushMergedRefresh();
    EXPECT_EQ(window.fLabel.text(), QStringLiteral("Keine Bibliothekseinträge vorhanden"));
}

TEST_F(ListBindings, LibraryViewStyles)
{
    // The view takes its image lists from this manager. It is declared before the window so that
    // it is destroyed after it, and the view never holds lists that are gone.
    TImageListManager images;
    TMainWindowStandIn window;
    ui->OpenLibraryManager(window.ListViewLibrary());
    TListView& library = *window.ListViewLibrary();
    // Small icons are shown as a report, the other sizes as icons. The spacing is the image size
    // plus 18 each way: 22x23 gives 40x41, and 44x46 gives 62x64.
    ui->UpdateLibraryViewStyle(lvsSmallIcons);
    EXPECT_EQ(library.ViewStyle(), vsReport);
    ASSERT_NE(library.SmallImages(), nullptr);
    EXPECT_EQ(library.SmallImages()->Width(), 22);
    EXPECT_EQ(library.SmallImages()->Height(), 23);
    EXPECT_EQ(library.IconSpacing(), QSize(40, 41));
    ui->UpdateLibraryViewStyle(lvsMediumIcons);
    EXPECT_EQ(library.ViewStyle(), vsIcon);
    EXPECT_EQ(library.LargeImages()->Width(), 44);
    EXPECT_EQ(library.IconSpacing(), QSize(62, 64));
    ui->UpdateLibraryViewStyle(TLibraryViewStyle(7)); // outside: large icons
    EXPECT_EQ(library.LargeImages()->Width(), 88);
    EXPECT_EQ(library.SmallImages()->Height(), 92);
}

#include "list_bindings_test.moc"

TEST_F(ListBindings, LibraryListShowsThePagesOfTheSharedLibraryWithPreviews)
{
    TImageListManager images;
    TMainWindowStandIn window;
    SetGlobalRepository(TGlobalRepository::CreateManual());
    TDesignLibrary* design = TDesignLibrary::CreateManual();
    // The list finds the pages through the nodes of the shared library, so the design library has
    // to hang in that tree before the refresh.
    GetGlobalRepository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(design));
    const int pages = design->Count();
    ASSERT_GT(pages, 1);
    TSearchBox search;
    TLibraryUIControl* library = ui->OpenLibraryManager(window.ListViewLibrary());
    library->RegisterSearchBox(&search);
    ui->UpdateLibraryViewer(vcufData);
    library->FlushMergedRefresh();
    EXPECT_EQ(window.fLabel.text(), QStringLiteral("Alle %1 Bibliothekseinträge sichtbar").arg(pages));
    ASSERT_EQ(window.ListViewLibrary()->Items().Count(), pages);
    TListItem* first = window.ListViewLibrary()->Items().Item(0);
    ASSERT_NE(first, nullptr);
    // The slots below SoundImageCount hold the sound pictures, so a smaller index would show a
    // sound in place of the page.
    EXPECT_GE(first->ImageIndex(), TImageListManager::SoundImageCount); // the page's preview slot

    // The hot item follows the mouse and starts the preview thread; a search stops it.
    auto* page = dynamic_cast<TResourceLibraryPage*>(library->GetSourceItemCollection()->Get(0));
    ASSERT_NE(page, nullptr);
    library->SetHotItem(page);
    EXPECT_TRUE(page->GetIsHot());
    EXPECT_TRUE(library->LibraryUpdateThreadRunning());
    search.SetText(QStringLiteral("nichts-passt-hierzu"));
    // Setting the search text alone does not filter yet; the flush rebuilds the rows, and only
    // then are the thread's state, the label and the count checked.
    library->FlushMergedRefresh();
    EXPECT_FALSE(library->LibraryUpdateThreadRunning());
    EXPECT_EQ(window.fLabel.text(), QStringLiteral("0 von %1 Bibliothekseinträgen sichtbar").arg(pages));
    EXPECT_EQ(window.ListViewLibrary()->Items().Count(), 0);
    library->DoneUserInterface(); // the project goes: the search is emptied, nothing is hot
    EXPECT_TRUE(search.Text().isEmpty());
    EXPECT_EQ(library->HotItem(), nullptr);
    EXPECT_FALSE(page->GetIsHot());

    // The binding is closed while the pages and the search box it refers to still exist; the
    // library is deleted only afterwards.
    ui->Close(window.ListViewLibrary());
    TGlobalRepository* shared = GetGlobalRepository();
    // Uninstalled first, so that nothing reaches the library through GetGlobalRepository() while
    // it is being deleted. Deleting it is left to the test.
    SetGlobalRepository(nullptr);
    delete shared;
}

TEST_F(ListBindings, SoundsShowThePictureOfTheirTypeAndTheirNameAsTip)
{
    TMainWindowStandIn window;
    SetGlobalRepository(TGlobalRepository::CreateManual());
    auto* bell = new TResourceSound();
    bell->SetEditName(QStringLiteral("Klingel"));
    GetGlobalRepository()->Nodes()->SubNodes()->AddToEnd(TReferenceNode::CreateManual(bell));
    bell->SetType(TResourceSound::rstDoorbell);
    TLibraryUIControl* library = ui->OpenLibraryManager(window.ListViewLibrary());
    // The picture index follows from the sound's type, here 1 for the doorbell, and lies among the
    // sound pictures at the start of the image lists.
    EXPECT_EQ(library->GetItemImageIndex(bell), 1);
    EXPECT_EQ(library->InfoTip(bell), bell->GetCaption(ctNameOrHintMultiline, false));
    EXPECT_TRUE(library->InfoTip(nullptr).isEmpty());
    auto* row = new TRowItem(QStringLiteral("x"));
    store->Things()->AddToEnd(row);
    EXPECT_EQ(library->GetItemImageIndex(row), -1); // neither page nor sound
    EXPECT_TRUE(library->InfoTip(row).isEmpty());
    ui->Close(window.ListViewLibrary());
    TGlobalRepository* shared = GetGlobalRepository();
    SetGlobalRepository(nullptr);
    delete shared;
}
