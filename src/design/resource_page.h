#pragma once
// One screen of the switch display: a resource that owns a group of graphic
// items and renders them over its background into a cached preview. The base
// of switch layout pages and library pages.
#include "design/resource_graphic.h"
#include "model/page_update_target.h"
#include "model/resource_item.h"
#include <atomic>

class QImage;
class TResourcePage;

// What a page asks of the page list that holds it (page lists implement it).
class TPageContainer
{
public:
    virtual ~TPageContainer() = default;
    // The wish to wake the list's page update thread.
    virtual void WakeUpPageUpdateThread() = 0;
    virtual TResourcePage* GetActivePage() const = 0;
    // The list's thread lock: while held, wake-ups are only collected.
    virtual void ThreadLock() = 0;
    virtual void ThreadUnLock() = 0;
};

class TResourcePage : public TResourceItem, public TPageUpdateTarget
{
    Q_GADGET
    VESK_ITEM_CLASS

public:
    explicit TResourcePage(TItem* aOwner = nullptr);
    ~TResourcePage() override;

    // Update requests collected for the page update thread; the main thread
    // ors flags in, the update thread takes them out with a mask.
    std::atomic<TGraphicUpdateFlags> PageUpdateFlags{0};

    TResourceGraphic* ResourceGraphics() const { return fResourceGraphics; }

    // Virtual operations ---------------------------------------------------------
    bool UsesLEDVariable(TResourceItem* aVariable) const override;
    virtual quint32 UpdateAnimations(quint32 aTickCount, TResourceDatasetList* aDatasetList, TGraphicUpdateFlags& aUpdateFlags);
    virtual bool GetIsHot() const;
    virtual TColor GetBackgroundColor() const;
    virtual void DoDrawBackground(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                                  TDrawParamData* aDrawParamData);
    virtual void ExportToClipBoard();
    virtual bool CanAddText() const;
    virtual bool CanAddAnimation() const;
    virtual QRect GetUsableDrawArea() const;
    // Selecting graphics deselects a selected key (switch layout pages fill it in).
    virtual void DeselectButton();
    // The design library page whose background this page uses (switch layout pages); nil here.
    virtual TResourcePage* UsedDesignLibraryPage() const;
    // The title a library page shows for a data slot where no data is bound; empty here.
    virtual QString UsedDataTitle(TResourceDataAssignment aDataAssignment) const;

    // Overrides ------------------------------------------------------------------
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    TItem* FindByParams(const TFindParams& aParams) override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify) override;
    QString GetHint() const override;
    // "2. Seite", after the page's own name when it has one: while a page is
    // built, only its own keys and its number are known.
    QString GetPlaceCaption(int aIndex) const override;
    // A new counted bitmap holding the preview on black; the caller frees it
    // through the counter. Nil without a preview.
    QImage* GetDragImage() const override;
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;

    // Other operations -----------------------------------------------------------
    // The preview, rendered first when there is none; nil when it cannot be made.
    QImage* GetPreviewBitmap();
    bool HasPreviewBitmap() const { return fPreviewBitmap != nullptr; }
    void RenderPreviewBitmap();
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage, TDrawParamData* aDrawParamData);
    bool IsActivePage() const;
    // Nesting lock used on the main thread: while held, flags are only
    // collected; the last unlock wakes the update thread once.
    void ThreadLock() { ++fThreadLockCounter; }
    void ThreadUnLock();
    int ThreadLockCounter() const { return fThreadLockCounter; }
    void PageListThreadLock() override;
    void PageListThreadUnLock() override;

private:
    int fThreadLockCounter = 0;
    QImage* fPreviewBitmap = nullptr;        // Owned (counted).
    TResourceGraphic* fResourceGraphics;     // Owned.
};

// The colour a display fills with: the no-colour value is black.
QColor DisplayColor(TColor aColor);
