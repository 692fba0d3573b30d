// Viewer commands that do more than store a value: reload and re-text,
// re-layout, image cache, automatic size, showing and hiding elements by id.

#include "html/viewer/html_pane.h"

#include "html/foundation/attributes.h"
#include "html/image/image_cache.h"
#include "html/layout/html_document.h"
#include "html/layout/image_objects.h"
#include "html/layout/section_base.h"
#include "html/style/style_types.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bars.h"

#if __has_include("html/layout/form_controls.h")
#include "html/layout/form_controls.h"
#endif

#include <QCursor>

namespace {

template <class V>
void RestoreSelection(V* Viewer, int32_t CaretPos, int32_t SelLength)
{
    if constexpr (requires { Viewer->SetSelStart(CaretPos); Viewer->SetSelLength(SelLength); }) {
        Viewer->SetSelStart(CaretPos);
        Viewer->SetSelLength(SelLength);
    }
}

template <class V>
int32_t CurrentSelLength(const V* Viewer)
{
    if constexpr (requires { Viewer->SelLength(); })
        return Viewer->SelLength();
    else
        return 0;
}

template <class D>
void HideDocumentControls(D* Doc)
{
    if constexpr (requires { Doc->HideControls(); })
        Doc->HideControls();
}

bool IsIDControl(TIDObject* Obj)
{
    if (dynamic_cast<TImageObj*>(Obj))
        return true;
#if __has_include("html/layout/form_controls.h")
    if (dynamic_cast<TFormControlObj*>(Obj))
        return true;
#endif
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Reloading

void THtmlPane::Reload()
{
    if (FCurrentFile.isEmpty())
        return;
    const int32_t P = Position();
    LoadUrlAs(FCurrentFile, FCurrentFileType);
    SetPosition(P);
}

// A re-text reloads the page from its own source once the current event is
// done, keeping the place and the selection; the strongest request wins.
void THtmlPane::Retext(ThtRetextMode Value)
{
    FMustRetext = std::max(FMustRetext, Value);
    if (testAttribute(Qt::WA_WState_Created))
        QMetaObject::invokeMethod(this, [this] { DoRetext(); }, Qt::QueuedConnection);
}

void THtmlPane::DoRetext()
{
    const ThtRetextMode Mode = FMustRetext;
    if (Mode == ThtRetextMode::rtmNone || IsProcessing())
        return;
    const int32_t P = Position();
    const int32_t C = CaretPos();
    const int32_t L = CurrentSelLength(this);
    const QString S = Mode == ThtRetextMode::rtmNewText ? FText : Text();
    FMustRetext = ThtRetextMode::rtmNone;
    if (Mode == ThtRetextMode::rtmRetext && !FDocument)
        return;
    // Runs from the event loop: a page that fails to load again is
    // reported, not thrown into Qt.
    try {
        LoadFromString(S, QString(), ThtDocType::HTMLType);
        SetPosition(P);
        RestoreSelection(this, C, L);
    } catch (const std::exception& E) {
        qWarning("THtmlPane: reloading the page failed: %s", E.what());
    }
}

void THtmlPane::Reformat()
{
    ResizeLayout();
    if (FPaintPanel)
        FPaintPanel->update();
    // Moving the pointer onto itself makes the platform send a move event,
    // so the cursor shape and hover state follow the new layout.
    QCursor::setPos(QCursor::pos());
}

// ---------------------------------------------------------------------------
// Image cache

void THtmlPane::SetImageCacheCount(int32_t Value)
{
    if (Value < 0) {
        SetImageCacheCount(0);
        return;
    }
    if (Value > 20) {
        SetImageCacheCount(20);
        return;
    }
    if (Value == ImageCacheCount())
        return;
    THtBase::SetImageCacheCount(Value);
    if (FSectionList && FSectionList->ImageCache)
        FSectionList->ImageCache->SetCacheCount(Value);
}

// The document uses the given cache from now on. A local cache made before
// stays alive until the viewer goes, since the current page may still hold
// its pictures.
void THtmlPane::SetImageCache(ThtImageCache* ImageCache)
{
    FSectionList->ImageCache = ImageCache;
    SetViewerStateBit(vsLocalImageCache, false);
}

void THtmlPane::AgeImageCache()
{
    if (FSectionList && FSectionList->ImageCache)
        FSectionList->ImageCache->BumpAndCheck();
}

void THtmlPane::SetPrintScale(double Value)
{
    if (Value > 8)
        SetPrintScale(8);
    else if (Value < 0.125)
        SetPrintScale(0.125);
    else
        THtBase::SetPrintScale(Value);
}

// ---------------------------------------------------------------------------
// Automatic size

void THtmlPane::SetAutoSize(bool Value)
{
    if (Value == FAutoSize)
        return;
    FAutoSize = Value;
    if (Value)
        UpdateSize();
}

void THtmlPane::UpdateSize()
{
    if (!FAutoSize)
        return;
    FHScrollBar->hide();
    FVScrollBar->hide();
    setGeometry(x(), y(), FScrollWidth + 2, FMaxVertical + 2);
}

// ---------------------------------------------------------------------------
// Elements by id

TIDObject* THtmlPane::GetIDControl(const QString& ID) const
{
    TIDObjectList* List = FSectionList ? FSectionList->IDNameList() : nullptr;
    int I = 0;
    if (!List || !List->Find(ID, I))
        return nullptr;
    TIDObject* Obj = List->GetObject(I);
    return IsIDControl(Obj) ? Obj : nullptr;
}

ThtDisplayStyle THtmlPane::GetIDDisplay(const QString& ID) const
{
    TIDObjectList* List = FSectionList ? FSectionList->IDNameList() : nullptr;
    int I = 0;
    if (List && List->Find(ID, I))
        if (auto* Section = dynamic_cast<TSectionBase*>(List->GetObject(I)))
            return Section->Display();
    return ThtDisplayStyle::pdUnassigned;
}

void THtmlPane::SetIDDisplay(const QString& ID, ThtDisplayStyle Value)
{
    TIDObjectList* List = FSectionList ? FSectionList->IDNameList() : nullptr;
    int I = 0;
    if (!List || !List->Find(ID, I))
        return;
    auto* Section = dynamic_cast<TSectionBase*>(List->GetObject(I));
    if (!Section || Section->Display() == Value)
        return;
    HideDocumentControls(FSectionList.get());
    Section->SetDisplay(Value);
}

void THtmlPane::ToggleIDExpand(const QString& URL, bool& Handled)
{
    static const QString Prefix = QStringLiteral("IDEXPAND_");
    if (!URL.startsWith(Prefix, Qt::CaseInsensitive))
        return;
    const QString N = URL.mid(Prefix.size());
    const QString Plus = N + QLatin1String("Plus");
    const QString Minus = N + QLatin1String("Minus");
    const ThtDisplayStyle PlusDisplay = GetIDDisplay(Plus);
    const ThtDisplayStyle MinusDisplay = GetIDDisplay(Minus);
    SetIDDisplay(Plus, MinusDisplay);
    SetIDDisplay(Minus, PlusDisplay);
    Reformat();
    Handled = true;
}
