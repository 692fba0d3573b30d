/*
 * Implements the base behaviour of a page that keeps its content in one root graphic group, which
 * it owns and replaces only when a stored one loads. Drawing, animation, saving, searching,
 * notifications and applying a source pass through the page to that group. A change gathers update
 * flags under the thread lock, and releasing the last lock wakes the update thread of the owning
 * container. The preview bitmap is rendered on first request and then kept, drawn with the same
 * background and graphic steps the page offers to other callers.
 */
#include "design/resource_page.h"
#include "platform/ui_text.h"
#include "model/document_reader.h"

#include "model/colors.h"
#include "model/counted_objects.h"
#include "model/undo_recorder.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QPainter>
#include <utility>

// clNone has no colour to paint with, so it is shown as black.
QColor DisplayColor(TColor aColor)
{
    return ColorToQColor(aColor == clNone ? clBlack : aColor);
}

TResourcePage::TResourcePage(TItem* aOwner) : TResourceItem(aOwner), fResourceGraphics(new TResourceGraphic(this)) {}

TResourcePage::~TResourcePage()
{
    GetCountedObjects()->FreeBitmap(fPreviewBitmap);
    fResourceGraphics->SetOwner(nullptr);
    delete fResourceGraphics;
    fResourceGraphics = nullptr;
}

// Virtual operations -----------------------------------------------------------------

bool TResourcePage::UsesLEDVariable(TResourceItem*) const
{
    return false;
}

quint32 TResourcePage::UpdateAnimations(quint32 aTickCount, TResourceDatasetList* aDatasetList, TGraphicUpdateFlags& aUpdateFlags)
{
    return fResourceGraphics->UpdateAnimation(aTickCount, aDatasetList, this, aUpdateFlags);
}

bool TResourcePage::GetIsHot() const
{
    return false;
}

TColor TResourcePage::GetBackgroundColor() const
{
    return clBlack;
}

void TResourcePage::DoDrawBackground(const QPoint&, QPainter& aCanvas, TZLayer aZLayer, TResourcePage*,
                                     TDrawParamData* aDrawParamData)
{
    // The fill colour is taken and cleared on whichever layer comes first, so it can spare one
    // background call at most. Later calls with the same data fill normally, as other things may
    // have been drawn by then.
    const QColor* filled = aDrawParamData ? std::exchange(aDrawParamData->fCanvasFill, nullptr) : nullptr;
    if (aZLayer != zlBottom)
        return;
    // An opaque fill over the same colour changes no pixel.
    const QColor color = DisplayColor(GetBackgroundColor());
    if (filled && color.alpha() == 255 && *filled == color)
        return;
    // The usable area as it is: the offset is not added.
    aCanvas.fillRect(GetUsableDrawArea(), color);
}

void TResourcePage::ExportToClipBoard()
{
    // The clipboard belongs to the GUI application; a process running on a plain QCoreApplication
    // leaves here.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QImage* preview = GetPreviewBitmap())
        QApplication::clipboard()->setImage(*preview);
}

bool TResourcePage::CanAddText() const
{
    return true;
}

bool TResourcePage::CanAddAnimation() const
{
    return true;
}

QRect TResourcePage::GetUsableDrawArea() const
{
    return QRect(0, 0, 176, 184);
}

void TResourcePage::DeselectButton() {}

TResourcePage* TResourcePage::UsedDesignLibraryPage() const
{
    return nullptr;
}

QString TResourcePage::UsedDataTitle(TResourceDataAssignment) const
{
    return QString();
}

void TResourcePage::PageListThreadLock()
{
    // A page whose owner is no container locks nothing, and the matching unlock makes the same
    // test, so the pair stays balanced as long as the owner does not change between them.
    if (auto* container = dynamic_cast<TPageContainer*>(Owner()))
        container->ThreadLock();
}

void TResourcePage::PageListThreadUnLock()
{
    if (auto* container = dynamic_cast<TPageContainer*>(Owner()))
        container->ThreadUnLock();
}

// Overrides --------------------------------------------------------------------------

void TResourcePage::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    TItem* child = nullptr;
    if (!LoadClass(this, aJSON, aLoader, "ResourceGraphics", child))
        return; // missing or unreadable: the page keeps its empty group
    // Only a plain group can be the page's root (a leaf would carry its items).
    if (child->GetMetaObject() != &TResourceGraphic::staticMetaObject) {
        child->SetOwner(nullptr);
        TItem::Free(child);
        return;
    }
    // The old group goes only after the new one has been accepted, so fResourceGraphics is valid
    // on every way out.
    fResourceGraphics->SetOwner(nullptr);
    delete fResourceGraphics;
    fResourceGraphics = static_cast<TResourceGraphic*>(child);
}

void TResourcePage::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    // The key has to match the one LoadFromJSON reads.
    WriteObjectToJSON(aJSON, "ResourceGraphics", fResourceGraphics, aParams);
}

void TResourcePage::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceItem::Notification(aCode, aSender, aItem, aCollection);
    fResourceGraphics->Notification(aCode, aSender, aItem, aCollection);
}

TItem* TResourcePage::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TResourceItem::FindByParams(aParams))
        return found;
    return fResourceGraphics->FindByParams(aParams);
}

void TResourcePage::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourcePage*>(aSource)) {
        fResourceGraphics->Assign(source->fResourceGraphics, aFlags, aCloneList);
        // The pixels go into the existing image object, so pointers to this page's preview stay
        // valid; copy() makes them independent of the source's.
        if (fPreviewBitmap && source->fPreviewBitmap)
            *fPreviewBitmap = source->fPreviewBitmap->copy();
    }
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourcePage::ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify)
{
    TResourceItem::ModifiedEx(aFlags, aNotify);
    // Only an exact match with the pending flags ends here. With 6 pending, a request for 4 adds
    // no bit but still passes through the lock, and the unlock may wake the thread.
    if (PageUpdateFlags.load() == aFlags)
        return;
    ThreadLock();
    PageUpdateFlags.fetch_or(aFlags);
    ThreadUnLock();
}

QString TResourcePage::GetHint() const
{
    return TUiText::tr("%1. Seite").arg(GetIndex() + 1);
}

QString TResourcePage::GetPlaceCaption(int aIndex) const
{
    // A negative index asks for the name alone. Otherwise index 0 of a page named Start gives
    // "Start (1. Seite)", and without a name just "1. Seite".
    if (aIndex < 0)
        return EditName();
    const QString number = TUiText::tr("%1. Seite").arg(aIndex + 1);
    return EditName().isEmpty() ? number : QStringLiteral("%1 (%2)").arg(EditName(), number);
}

QImage* TResourcePage::GetDragImage() const
{
    // The cast is needed because asking for the preview may render and store it.
    QImage* preview = const_cast<TResourcePage*>(this)->GetPreviewBitmap();
    if (!preview)
        return nullptr;
    QImage* image = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32_Premultiplied, preview->width(), preview->height());
    if (!image)
        return nullptr;
    image->fill(Qt::black);
    QPainter canvas(image);
    canvas.drawImage(0, 0, *preview);
    return image;
}

bool TResourcePage::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    ThreadLock();
    // Unlocks on both returns. Being declared before the undo section, it is destroyed after it,
    // so the update thread is woken only once the section has closed.
    struct TUnlock
    {
        TResourcePage* fPage;
        ~TUnlock() { fPage->ThreadUnLock(); }
    } unlock{this};
    TUndoSectionGuard section(this);
    const bool inherited = TResourceItem::DoApply(aExecute, aSource, aSourceClass);
    // The group is called whatever the inherited result was; joining the two with a
    // short-circuiting "or" would skip the group's part.
    if (fResourceGraphics->DoApply(aExecute, aSource, aSourceClass))
        return true;
    return inherited;
}

// Other operations -------------------------------------------------------------------

QImage* TResourcePage::GetPreviewBitmap()
{
    // An existing preview is returned as it is, even after changes to the page;
    // RenderPreviewBitmap has to be called to refresh it.
    if (!fPreviewBitmap)
        RenderPreviewBitmap();
    return fPreviewBitmap;
}

void TResourcePage::RenderPreviewBitmap()
{
    const QRect r = GetUsableDrawArea();
    const int width = std::max(r.width(), 0), height = std::max(r.height(), 0);
    if (fPreviewBitmap) {
        // A new size replaces the image inside the same counted object, so the pointer does not
        // change.
        if (fPreviewBitmap->size() != QSize(width, height))
            *fPreviewBitmap = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    } else {
        fPreviewBitmap = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32_Premultiplied, width, height);
    }
    // An area without width or height gives a null image, which cannot be painted on.
    if (!fPreviewBitmap || fPreviewBitmap->isNull())
        return;
    // A new QImage holds undefined pixels, and an overridden background need not cover them all.
    fPreviewBitmap->fill(DisplayColor(GetBackgroundColor()));
    QPainter canvas(fPreviewBitmap);
    // Moves the area's corner to the bitmap's origin: an area starting at (10, 20) is drawn with
    // offset (-10, -20).
    const QPoint offset(-r.x(), -r.y());
    DoDrawBackground(offset, canvas, zlBottom, this, nullptr);
    DoDraw(offset, canvas, zlBottom, this, nullptr);
    DoDrawBackground(offset, canvas, zlTop, this, nullptr);
    DoDraw(offset, canvas, zlTop, this, nullptr);
}

void TResourcePage::DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                           TDrawParamData* aDrawParamData)
{
    if (fResourceGraphics)
        fResourceGraphics->DoDraw(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
}

bool TResourcePage::IsActivePage() const
{
    auto* container = dynamic_cast<TPageContainer*>(Owner());
    return container && container->GetActivePage() == this;
}

void TResourcePage::ThreadUnLock()
{
    // With nested locks only the outermost unlock gets further: from 2 the counter drops to 1 and
    // returns, from 1 it drops to 0 and wakes the thread if flags are pending. Changes made under
    // one lock thus share a single wake-up.
    --fThreadLockCounter;
    if (fThreadLockCounter != 0 || PageUpdateFlags.load() == 0)
        return;
    if (auto* container = dynamic_cast<TPageContainer*>(Owner()))
        container->WakeUpPageUpdateThread();
}
