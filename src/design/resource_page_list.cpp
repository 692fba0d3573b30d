/*
 * Keeps a list of pages with one active page, a document window and the thread that refreshes the
 * pages while that window is open. Opening the window creates it through the installed factory and
 * then starts the thread; closing stops the thread before the window is deleted. Switching, moving
 * or flagging pages runs under a counted lock that is passed on to the pages, and wake-ups
 * arriving meanwhile merge into one, sent when the last lock goes. Switching the active page also
 * takes the structure lock, because the thread reads that reference. Loading only notes that the
 * window was open; it opens when the user interface is attached.
 */
#include "design/resource_page_list.h"

#include "design/page_update_thread.h"
#include "model/binding_refresher.h"
#include "model/clipboard_repository.h"
#include "model/counted_objects.h"
#include "model/project.h"
#include "model/property_table.h"
#include "model/reference_loader.h"
#include "model/undo_recorder.h"
#include "model/value_encoding.h"

#include <QPainter>

namespace
{
// A static inside the function is built on the first call, so a factory can be installed during
// static initialisation, whatever order the modules are initialised in.
TResourcePageList::TMDIFormFactory& Factory()
{
    static TResourcePageList::TMDIFormFactory factory;
    return factory;
}

// The list's thread lock for a scope.
class TListThreadLock
{
public:
    // Scopes may nest because the list counts its locks. The destructor also releases the lock on
    // early returns and exceptions.
    explicit TListThreadLock(TResourcePageList* aList) : fList(aList) { fList->ThreadLock(); }
    ~TListThreadLock() { fList->ThreadUnLock(); }
    TListThreadLock(const TListThreadLock&) = delete;
    TListThreadLock& operator=(const TListThreadLock&) = delete;

private:
    TResourcePageList* fList;
};
} // namespace

TResourcePageList::TResourcePageList(TItem* aOwner) : TResourceItemList(aOwner) {}

TResourcePageList::~TResourcePageList()
{
    // The window goes first and takes a running thread with it. The separate stop covers a thread
    // started without a window, and the reference is dropped last, when no thread can read it any
    // more.
    CloseMDIForm();
    StopPageUpdateThread();
    ClearReference(fActivePage);
}

void TResourcePageList::SetMDIFormFactory(TMDIFormFactory aFactory)
{
    Factory() = std::move(aFactory);
}

bool TResourcePageList::HasMDIFormFactory()
{
    return bool(Factory());
}

void TResourcePageList::ResourceDetached(TResourceItem* aResource)
{
    if (auto* list = dynamic_cast<TResourcePageList*>(aResource))
        list->SetMDIFormVisible(false);
}

TResourcePage* TResourcePageList::PrevPage() const
{
    // Index 0 and a negative index (the active page is not in the list) both give nil.
    const int i = IndexOf(fActivePage);
    return i > 0 ? Get(i - 1) : nullptr;
}

TResourcePage* TResourcePageList::NextPage() const
{
    // With three pages and index 2 active, 2 + 1 < 3 fails and the result is nil.
    const int i = IndexOf(fActivePage);
    return i >= 0 && i + 1 < Count() ? Get(i + 1) : nullptr;
}

// Settings -------------------------------------------------------------------------------

const TPropertyTable<TResourcePageList>& TResourcePageList::Properties()
{
    using C = TResourcePageList;
    using P = TPropertyTable<C>;
    // A list loaded without the grid keys shows no grid and does not snap (a new one does both).
    // The view settings are no document change.
    static const P table{
        P::Boolean("ShowGrid", &C::fShowGrid).Flags(spfNoModified | spfNoUndo).NotAssigned(),
        P::Boolean("SnapToGrid", &C::fSnapToGrid).Flags(spfNoModified | spfNoUndo).NotAssigned(),
        P::Enum("PagePreviewMode", &C::fPagePreviewMode).Default(ppmLarge).Flags(spfNoModified | spfNoUndo),
    };
    return table;
}

// The setters of the view settings go through the property table, so the flags given there (no
// modification, no undo) apply to them.
void TResourcePageList::SetShowGrid(bool aValue)
{
    Properties().Set(*this, &TResourcePageList::fShowGrid, aValue);
}

void TResourcePageList::SetSnapToGrid(bool aValue)
{
    Properties().Set(*this, &TResourcePageList::fSnapToGrid, aValue);
}

void TResourcePageList::SetPagePreviewMode(TPagePreviewMode aValue)
{
    Properties().Set(*this, &TResourcePageList::fPagePreviewMode, aValue);
}

// Flags both the page that loses the active state and the one that gains it for a redraw and an
// animation restart. Setting the same page again still flags it once, through the first call,
// which MoveEx uses.
void TResourcePageList::SetActivePage(TResourcePage* aValue)
{
    // The section is declared before the lock, so the thread lock is released first and the undo
    // section closes last.
    TUndoSectionGuard section(this, nullptr, usfSkipStepOnUndoRedo);
    TListThreadLock lock(this);
    // A page that is being destroyed (and tells us so) is not redrawn.
    if (fActivePage && !fActivePage->Destroying())
        fActivePage->ModifiedEx(gufContentChange | gufRestartAnimation, false);
    // Declared outside the block so that the new page is flagged after the structure lock is
    // released; only the switch of the reference itself needs that lock.
    bool changed = false;
    {
        // The update thread compares its pages with the active one.
        TStructureLockGuard structure(this);
        changed = ChangeReference("ActivePage", fActivePage, aValue, 0, false);
    }
    if (changed && fActivePage)
        fActivePage->ModifiedEx(gufContentChange | gufRestartAnimation, false);
}

// The window --------------------------------------------------------------------------------

void TResourcePageList::SetMDIFormVisible(bool aValue)
{
    // Hiding destroys the window; there is no hidden but living state.
    if (!aValue) {
        CloseMDIForm();
        return;
    }
    if (fMDIForm) {
        fMDIForm->BringToFront();
        return;
    }
    // Without the window layer (no main window yet) nothing opens.
    if (!Factory())
        return;
    // Wake-ups raised while the window is built are only recorded. The lock ends after the thread
    // has been started, so a recorded one reaches the new thread.
    TListThreadLock lock(this);
    fMDIForm = Factory()(this);
    if (fMDIForm)
        StartPageUpdateThread();
}

void TResourcePageList::CloseMDIForm()
{
    // The nil check makes repeated calls harmless, for instance from the destructor after the
    // window was closed by a notification.
    if (!fMDIForm)
        return;
    // The thread works for the open window, so it has to end before the window is deleted.
    StopPageUpdateThread();
    TDocumentWindow* window = fMDIForm;
    // Cleared before the delete, so that calls coming back from the window's destruction find no
    // window and cannot delete it a second time.
    fMDIForm = nullptr;
    delete window;
}

TDocumentWindow* TResourcePageList::GetMDIForm(bool aCreate)
{
    // The result can still be nil with aCreate set: without a factory, or when the factory makes
    // no window.
    if (aCreate && !fMDIForm)
        SetMDIFormVisible(true);
    return fMDIForm;
}

// The update thread ----------------------------------------------------------------------

void TResourcePageList::StartPageUpdateThread()
{
    if (!fPageUpdateThread)
        fPageUpdateThread = std::make_unique<TResourcePageUpdateThread>(this);
    else
        WakeUpPageUpdateThread();
}

void TResourcePageList::StopPageUpdateThread()
{
    if (!fPageUpdateThread)
        return;
    // Asks the thread to end before the thread object is destroyed; afterwards the pointer is nil
    // and StartPageUpdateThread can create a new one.
    fPageUpdateThread->Terminate();
    fPageUpdateThread.reset();
}

void TResourcePageList::WakeUpPageUpdateThread()
{
    // While locked, any number of requests collapse into this one flag, which the last
    // ThreadUnLock turns into a single trigger.
    if (fThreadLockCounter != 0) {
        fThreadTriggerRequired = true;
        return;
    }
    if (fPageUpdateThread)
        fPageUpdateThread->Trigger();
    // Cleared even when there is no thread: a request made while none is running is dropped, not
    // kept for a later one.
    fThreadTriggerRequired = false;
}

void TResourcePageList::ThreadLock()
{
    // Only the outermost lock reaches the pages, so each page holds exactly one lock for the list,
    // however deep the list's own nesting goes. Insert and Remove keep this true for pages that
    // come and go.
    if (++fThreadLockCounter == 1)
        for (int i = 0; i < Count(); ++i)
            Get(i)->ThreadLock();
}

void TResourcePageList::ThreadUnLock()
{
    // The counter stays at 1 during the loop and is lowered afterwards. After two ThreadLock calls
    // the first unlock only goes from 2 to 1; the second releases the pages, reaches 0 and sends
    // the recorded wake-up.
    if (fThreadLockCounter == 1) {
        // A page that reaches 0 with pending flags asks for a wake-up: only recorded, the list is still locked.
        try {
            for (int i = 0; i < Count(); ++i)
                Get(i)->ThreadUnLock();
        } catch (...) {
            // The count is lowered on failure as well; otherwise the list would stay locked and no
            // wake-up would get through again.
            --fThreadLockCounter;
            throw;
        }
    }
    if (--fThreadLockCounter == 0 && fThreadTriggerRequired)
        WakeUpPageUpdateThread();
}

// Virtual operations ----------------------------------------------------------------------

bool TResourcePageList::AnimateAllPages() const
{
    return false;
}

// The height depends on the preview mode alone and PreviewSize is not consulted, so a change to
// one has to be matched with the other.
int TResourcePageList::GetDrawHeight() const
{
    return fPagePreviewMode == ppmSmall ? 94 : 186;
}

QSize TResourcePageList::PreviewSize(TResourcePage* aPage) const
{
    if (!aPage)
        return QSize();
    QSize size = aPage->GetUsableDrawArea().size();
    // Small mode halves both sides with integer division, so 241 x 135 becomes 120 x 67. Pages of
    // the symbol library keep their full size in either mode.
    if (fPagePreviewMode == ppmSmall && !aPage->InheritsClassName("TSymbolLibraryPage"))
        size = QSize(size.width() / 2, size.height() / 2);
    return size;
}

// Paints the entry into a bitmap of its own and copies it to the list box canvas in one step at
// the end. Coordinates inside the bitmap therefore start at 0, not at the entry's position.
void TResourcePageList::DrawPageListEntry(QPainter& aCanvas, const TPageListBoxEntry& aEntry)
{
    const QRect& r = aEntry.Rect;
    QImage* bitmap = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32_Premultiplied, r.width(), r.height());
    if (!bitmap)
        return;
    // Frees the counted bitmap on each of the returns below.
    struct TFree
    {
        QImage*& fBitmap;
        ~TFree() { GetCountedObjects()->FreeBitmap(fBitmap); }
    } free{bitmap};
    if (bitmap->isNull())
        return;
    // An index outside the entries counts as not selected for the colours, and nothing is drawn
    // for it.
    const bool validIndex = aEntry.Index >= 0 && aEntry.Index < aEntry.EntryCount;
    QColor background = Qt::white, text = Qt::black;
    if (aEntry.Styled) {
        // With a custom style the selected background is a fixed dark blue and the font colour
        // does not change; without one, both colours come from the system highlight.
        background = validIndex && aEntry.Selected ? QColor(20, 51, 78) : aEntry.StyleBackground;
        text = aEntry.StyleFont;
    } else if (validIndex && aEntry.Selected) {
        background = aEntry.Highlight;
        text = aEntry.HighlightText;
    }
    bitmap->fill(background);
    auto* page = dynamic_cast<TResourcePage*>(aEntry.Item);
    if (!validIndex || !page)
        return; // the list box canvas stays untouched
    {
        // The painter lives in its own block because it must have finished with the bitmap before
        // the bitmap is drawn and freed.
        QPainter canvas(bitmap);
        const QSize size = PreviewSize(page);
        // Centred vertically, one pixel down and in from the left: an entry 186 high with a
        // preview 180 high starts at y = 3 + 1 = 4.
        const QRect preview(1, (r.height() - size.height()) / 2 + 1, size.width(), size.height());
        if (QImage* image = page->GetPreviewBitmap()) {
            // Symbols are centred at their own size, so an image 40 wide in a preview 100 wide is
            // shifted by 30. Other pages are scaled to fill the preview rectangle.
            if (InheritsClassName("TSymbolLibrary"))
                canvas.drawImage(preview.x() + (preview.width() - image->width()) / 2,
                                 preview.y() + (preview.height() - image->height()) / 2, *image);
            else
                canvas.drawImage(preview, *image);
        }
        canvas.setPen(text);
        // This rectangle is given by two corner points, which QRect counts as inside, hence the -
        // 1. The caption starts 4 pixels right of the preview.
        canvas.drawText(QRect(QPoint(preview.x() + preview.width() + 4, 0), QPoint(r.width() - 1, r.height() - 1)),
                        Qt::TextWordWrap | Qt::TextHideMnemonic, page->GetCaption(ctNameOrHintMultiline));
        if (aEntry.Selected && aEntry.Focused) {
            canvas.setPen(QPen(QColor(0, 120, 215), 1, Qt::SolidLine));
            canvas.setBrush(Qt::NoBrush);
            // A one pixel outline reaches one pixel beyond the given width and height, so both are
            // reduced to keep the frame inside the bitmap.
            canvas.drawRect(QRect(0, 0, r.width() - 1, r.height() - 1));
        }
    }
    aCanvas.drawImage(r.topLeft(), *bitmap);
}

// Overrides -------------------------------------------------------------------------------

const QMetaObject* TResourcePageList::GetChildItemClass() const
{
    return &TResourcePage::staticMetaObject;
}

// Get, FirstPage and LastPage cast without a check, so a child of another class has to be refused
// here.
bool TResourcePageList::AcceptsLoadedChild(const TResourceItem* aItem) const
{
    // Typed access relies on it.
    return aItem->InheritsClass(&TResourcePage::staticMetaObject);
}

void TResourcePageList::Changed()
{
    TResourceItemList::Changed();
    if (fMDIForm)
        fMDIForm->UpdateCaption();
}

void TResourcePageList::AddAffectedPage(TResourceItemCollection* aCollection)
{
    TResourceItemList::AddAffectedPage(aCollection);
    if (!aCollection)
        return;
    // Pages already in the collection are skipped, so none is added twice.
    for (int i = 0; i < Count(); ++i)
        if (aCollection->IndexOf(Get(i)) < 0)
            aCollection->AddToEnd(Get(i));
}

void TResourcePageList::ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify)
{
    TResourceItemList::ModifiedEx(aFlags, aNotify);
    // Without gufChildren the change concerns the list alone and the pages are left as they are.
    if (!(aFlags & gufChildren))
        return;
    TListThreadLock lock(this);
    // The children flag is taken out and the remaining flags go to each page; the lock merges the
    // wake-ups of all pages into one.
    for (int i = 0; i < Count(); ++i)
        Get(i)->ModifiedEx(TGraphicUpdateFlags(aFlags & ~gufChildren), aNotify);
}

bool TResourcePageList::DoUserEdit(QObject*, bool)
{
    if (!UserOperationAllowed(uoEdit, nullptr))
        return false;
    // The result true says that editing was allowed, not that a window opened; without a factory
    // none does.
    SetMDIFormVisible(true);
    return true;
}

int TResourcePageList::Insert(TResourceItem* aItem, int aPosition)
{
    const int position = TResourceItemList::Insert(aItem, aPosition);
    // While the list is locked every page holds one lock for it, a new one too.
    if (fThreadLockCounter > 0)
        if (auto* page = dynamic_cast<TResourcePage*>(aItem))
            page->ThreadLock();
    return position;
}

void TResourcePageList::Remove(TResourceItem* aItem)
{
    TUIManagerLockGuard lock;
    TUndoSectionGuard section(this);
    // The replacement is chosen while the item is still in the list, so that its neighbours can be
    // found.
    if (GetProject() && aItem && aItem == fActivePage)
        SetActivePage(dynamic_cast<TResourcePage*>(GetReplacement(aItem, 0)));
    // Gives back the lock the page holds for this list, since the final ThreadUnLock will no
    // longer reach it. The owner is checked before the removal, because a page of another list
    // holds no such lock.
    if (fThreadLockCounter > 0 && aItem && aItem->Owner() == this)
        if (auto* page = dynamic_cast<TResourcePage*>(aItem))
            page->ThreadUnLock();
    TResourceItemList::Remove(aItem);
}

void TResourcePageList::MoveEx(TResourceItem* aItem, int aPosition)
{
    TListThreadLock lock(this);
    // Remembered before the move, so that the moved page is active afterwards even if the base
    // class has switched to another one.
    TResourcePage* active = fActivePage;
    TResourceItemList::MoveEx(aItem, aPosition);
    if (aItem && aItem == active)
        SetActivePage(active); // flags it again
    ModifiedEx(gufContentChange, false);
}

void TResourcePageList::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItemList::Notification(aCode, aSender, aItem, aCollection);
    TUndoRecorder* undo = GetUndoRecorder();
    const bool itemMoving = undo && undo->IsItemMovingLocked();
    switch (aCode) {
    case NotificationCode::ReferenceRemoved:
        // The active page is going away: the announced replacement is used if it is a page,
        // otherwise one from this list.
        if (aSender && aSender == fActivePage) {
            auto* replacement = dynamic_cast<TResourcePage*>(aItem);
            if (!replacement)
                replacement = dynamic_cast<TResourcePage*>(GetReplacement(fActivePage, 0));
            SetActivePage(replacement);
        }
        break;
    case NotificationCode::AttachUserInterface:
        // The flag set by LoadFromJSON is cleared before the window opens, so it works once. In a
        // repository that is not editable the request lapses. While an item is being moved,
        // neither opening nor closing takes place.
        if ((ItemFlags & ifShowMDIForm) && !itemMoving) {
            ItemFlags &= ~ifShowMDIForm;
            if (TBaseRepository* store = GetRepository(); store && store->GetEditable())
                SetMDIFormVisible(true);
        }
        break;
    case NotificationCode::DetachUserInterface:
        if (!itemMoving) {
            CloseMDIForm();
            StopPageUpdateThread();
        }
        break;
    case NotificationCode::WindowClosed:
        // The window closed itself and frees itself.
        StopPageUpdateThread();
        fMDIForm = nullptr;
        break;
    default:
        break;
    }
}

void TResourcePageList::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItemList::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // By hand: without "ActivePage" the first page is active, and so it is
    // when the text names a page of another list (which this list would
    // outlive or not know of); the load names that problem.
    ClearReference(fActivePage);
    // The callback receives the resolved target. A nil target leaves no active page, while a
    // target outside this list is reported and replaced by the first page.
    const bool named = LoadReferenceEx(this, aJSON, aLoader, "ActivePage", nullptr, [this, aLoader](TResourceItem* aTarget) {
        auto* page = dynamic_cast<TResourcePage*>(aTarget);
        if (aTarget && (!page || page->Owner() != this)) {
            TLoadProblem problem;
            problem.ClassName = aTarget->ClassName();
            problem.GUID = aTarget->GUID();
            problem.Reason = QStringLiteral("ActivePage is not a page of this list");
            TItem::Log(QStringLiteral("TResourcePageList.LoadFromJSON"),
                       QStringLiteral("%1 %2 refused: %3").arg(problem.ClassName, GUIDToString(problem.GUID), problem.Reason), QString());
            aLoader->AddLoadProblem(problem);
            page = FirstPage();
        }
        SetReference(fActivePage, page, 0, false);
        return true;
    });
    if (!named)
        SetReference(fActivePage, FirstPage(), 0, false);
    // By hand: the window's state, written while it is open.
    bool show = false;
    // Only noted here; the window opens on AttachUserInterface.
    if (ReadBooleanFromJSON(aJSON, "ShowMDIForm", show) && show)
        ItemFlags |= ifShowMDIForm;
}

void TResourcePageList::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItemList::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
    StoreReference(this, aJSON, "ActivePage", fActivePage);
    // Written only for an open window; a missing key loads as closed.
    if (fMDIForm)
        WriteBooleanToJSON(aJSON, "ShowMDIForm", true);
}

void TResourcePageList::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // The active page at the source's index first (nil while this list has no
    // page there), then the preview mode; grid and snapping stay this list's.
    if (auto* source = dynamic_cast<TResourcePageList*>(aSource)) {
        SetActivePage(GetSameIndexItem(source->ActivePage()));
        Properties().Assign(*this, *source, aFlags, aCloneList);
    }
    TResourceItemList::Assign(aSource, aFlags, aCloneList);
}
