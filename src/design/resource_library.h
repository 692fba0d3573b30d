#pragma once
// Libraries and their pages. A library page is a page of a library with the
// titles of its eleven data slots, datasets that run its animations in the
// library viewer, a hot state and a thumbnail. A library is a page list that
// the library manager can take out of the library viewer, whose name matches
// all of its pages in a search, and that cannot be removed while in use.
#include "design/library_types.h"
#include "design/resource_page_list.h"
#include <atomic>
#include <functional>

class TResourceDatasetList;

// The eleven data slot titles, one field per slot.
struct TDataTitles
{
    QString Title, Value0, Value1, Value2, Value3, Value4, Value5, Value6, Value7, Value8, Value9;
    QString& operator[](int aSlot);
    const QString& operator[](int aSlot) const;
};

class TResourceLibraryPage : public TResourcePage
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(QString DataTitle READ DataTitle WRITE SetDataTitle)
    Q_PROPERTY(QString DataValue0 READ DataValue0 WRITE SetDataValue0)
    Q_PROPERTY(QString DataValue1 READ DataValue1 WRITE SetDataValue1)
    Q_PROPERTY(QString DataValue2 READ DataValue2 WRITE SetDataValue2)
    Q_PROPERTY(QString DataValue3 READ DataValue3 WRITE SetDataValue3)
    Q_PROPERTY(QString DataValue4 READ DataValue4 WRITE SetDataValue4)
    Q_PROPERTY(QString DataValue5 READ DataValue5 WRITE SetDataValue5)
    Q_PROPERTY(QString DataValue6 READ DataValue6 WRITE SetDataValue6)
    Q_PROPERTY(QString DataValue7 READ DataValue7 WRITE SetDataValue7)
    Q_PROPERTY(QString DataValue8 READ DataValue8 WRITE SetDataValue8)
    Q_PROPERTY(QString DataValue9 READ DataValue9 WRITE SetDataValue9)

public:
    explicit TResourceLibraryPage(TItem* aOwner = nullptr);
    ~TResourceLibraryPage() override;
    static const TPropertyTable<TResourceLibraryPage>& Properties();

    // Requests for the library page update thread (gufContentChange,
    // gufRestartAnimation, gufIsHotChange); the thread takes them all per pass.
    std::atomic<TGraphicUpdateFlags> fAnimationUpdateFlags{0};

    // The stored title of a slot (empty: the default applies) and its setter.
    const QString& GetDataTitle(TResourceDataAssignment aSlot) const { return fDataTitles[aSlot]; }
    void SetDataTitleOf(TResourceDataAssignment aSlot, const QString& aValue);
    QString DataTitle() const { return fDataTitles.Title; }
    QString DataValue0() const { return fDataTitles.Value0; }
    QString DataValue1() const { return fDataTitles.Value1; }
    QString DataValue2() const { return fDataTitles.Value2; }
    QString DataValue3() const { return fDataTitles.Value3; }
    QString DataValue4() const { return fDataTitles.Value4; }
    QString DataValue5() const { return fDataTitles.Value5; }
    QString DataValue6() const { return fDataTitles.Value6; }
    QString DataValue7() const { return fDataTitles.Value7; }
    QString DataValue8() const { return fDataTitles.Value8; }
    QString DataValue9() const { return fDataTitles.Value9; }
    void SetDataTitle(const QString& aValue) { SetDataTitleOf(rdaTitle, aValue); }
    void SetDataValue0(const QString& aValue) { SetDataTitleOf(rdaValue0, aValue); }
    void SetDataValue1(const QString& aValue) { SetDataTitleOf(rdaValue1, aValue); }
    void SetDataValue2(const QString& aValue) { SetDataTitleOf(rdaValue2, aValue); }
    void SetDataValue3(const QString& aValue) { SetDataTitleOf(rdaValue3, aValue); }
    void SetDataValue4(const QString& aValue) { SetDataTitleOf(rdaValue4, aValue); }
    void SetDataValue5(const QString& aValue) { SetDataTitleOf(rdaValue5, aValue); }
    void SetDataValue6(const QString& aValue) { SetDataTitleOf(rdaValue6, aValue); }
    void SetDataValue7(const QString& aValue) { SetDataTitleOf(rdaValue7, aValue); }
    void SetDataValue8(const QString& aValue) { SetDataTitleOf(rdaValue8, aValue); }
    void SetDataValue9(const QString& aValue) { SetDataTitleOf(rdaValue9, aValue); }

    // Overrides ------------------------------------------------------------------
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    void ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify) override;
    void SetIsHot(bool aValue) override;
    QString GetCategory() const override;
    QString GetDetailText() const override;
    // A new counted bitmap of the thumbnail's size, black, with the thumbnail
    // drawn at (0, 0); the caller frees it. Nil without a thumbnail.
    QImage* GetDragImage() const override;
    bool GetIsHot() const override { return fIsHot.load(); }
    void ExportToClipBoard() override;
    QString UsedDataTitle(TResourceDataAssignment aDataAssignment) const override;

    // Other operations -------------------------------------------------------------
    // The thumbnail, rendered first when there is none; nil when it cannot be made.
    QImage* GetImageListBitmap();
    bool HasImageListBitmap() const { return fImageListBitmap != nullptr; }
    // Created empty, without owner, on first use.
    TResourceDatasetList* GetAnimationDatasetList();
    // Renders the thumbnail. Main thread only.
    void UpdateImageListBitmap();
    // The pool memory the thumbnail that UpdateImageListBitmap would create
    // takes; 0 once there is one.
    std::size_t NewImageListBitmapBytes() const;
    // The owning library, nil when the page is not in one.
    class TResourceLibrary* GetLibrary() const;
    // Wakes the library viewer's page update thread (nothing without one).
    static void TriggerLibraryUpdateThread();

private:
    TResourceDatasetList* fAnimationDatasetList = nullptr; // Owned, no owner item; nil until used.
    std::atomic<bool> fIsHot{false}; // set by the viewer, read by its thread
    TDataTitles fDataTitles;
    QImage* fImageListBitmap = nullptr; // Owned (counted); nil until used.
};

// While one lives on a thread, the thumbnails UpdateImageListBitmap draws
// there share one painter; none outlives the last batch of the thread.
class TThumbnailBatch
{
public:
    TThumbnailBatch();
    ~TThumbnailBatch();
    TThumbnailBatch(const TThumbnailBatch&) = delete;
    TThumbnailBatch& operator=(const TThumbnailBatch&) = delete;
};

class TResourceLibrary : public TResourcePageList
{
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(bool DisabledInLibraryManager READ DisabledInLibraryManager WRITE SetDisabledInLibraryManager)

public:
    explicit TResourceLibrary(TItem* aOwner = nullptr);
    static const TPropertyTable<TResourceLibrary>& Properties();

    TResourceLibraryPage* Get(int aIndex) const { return static_cast<TResourceLibraryPage*>(TResourcePageList::Get(aIndex)); }
    void Put(int aIndex, TResourceLibraryPage* aPage) { TResourcePageList::Put(aIndex, aPage); }

    // The title a page of this library shows for an empty slot title.
    virtual QString DefaultDataTitle(TResourceDataAssignment aSlot) const;

    // Overrides ------------------------------------------------------------------
    bool CanExport() const override;
    void Changed() override;
    void CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter) override;
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    bool UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const override;

    // Re-reads every animation image of the library from its file, after a
    // confirmation, with progress in the status bar and a report at the end.
    void ReloadAllImages();

    // "Unknown": the title of an empty slot outside a design or icon library.
    static QString UnknownDataTitle();
};

// The loop of ReloadAllImages over collected images: confirmation, progress
// text, failure report (at most 19 names) or success message. aReload
// re-reads one image from its file, gives its file name and answers False
// when that failed. The prompts go through the prompt service.
void ReloadLibraryImages(const QList<TResourceItem*>& aImages, const std::function<bool(TResourceItem* aImage, QString& aFileName)>& aReload);

// The search test of a library page with fixed texts: True for no words;
// else when a non-empty word occurs in the page's own name or its category
// (letter case ignored) or in one of the upper-cased texts. The upper-cased
// texts are fixed tables that live as long as the program: their answers are
// kept per search.
bool LibraryPageMatches(const TResourceItem* aPage, const QStringList& aWords, const QString& aUpperText1, const QString& aUpperText2);

// The colour list of the store the item lies in; nil outside a store or without one.
class TResourceColorList* StoreColorListOf(const TItem* aItem);
