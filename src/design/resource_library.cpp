#include "design/resource_library.h"
#include "platform/ui_text.h"
#include "design/library_services.h"
#include "design/resource_animation_image.h"
#include "design/resource_dataset.h"
#include "model/binding_refresher.h"
#include "model/clipboard_repository.h"
#include "model/bitmap_pool.h"
#include "model/colors.h"
#include "model/counted_objects.h"
#include "model/library_search.h"
#include "model/preview_images.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "platform/prompt_service.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
constexpr std::array<QString TDataTitles::*, 11> cTitleFields{
    &TDataTitles::Title,  &TDataTitles::Value0, &TDataTitles::Value1, &TDataTitles::Value2,
    &TDataTitles::Value3, &TDataTitles::Value4, &TDataTitles::Value5, &TDataTitles::Value6,
    &TDataTitles::Value7, &TDataTitles::Value8, &TDataTitles::Value9,
};

// Thumbnails have 32 bits per pixel.
constexpr QImage::Format cThumbnailFormat = QImage::Format_ARGB32_Premultiplied;

// Images per thread that thumbnails are drawn on, one per thumbnail size (the
// title and icon pages of a library alternate): each keeps its paint engine.
// Inside a TThumbnailBatch each also keeps one painter on it, since beginning
// a painter costs more than a thumbnail's text.
struct TThumbnailScratch
{
    struct TEntry
    {
        std::unique_ptr<QImage> image;
        std::unique_ptr<QPainter> painter; // active on image, only inside a batch
        const void* baseState = nullptr; // the engine's state when begun
    };
    static constexpr int cSizes = 4;
    std::array<TEntry, cSizes> entries;
    int next = 0; // the entry a new size takes
    int batches = 0;

    void EndPainters()
    {
        for (TEntry& e : entries)
            e.painter.reset();
    }
};

TThumbnailScratch& ThreadScratch()
{
    thread_local TThumbnailScratch scratch;
    return scratch;
}

TThumbnailScratch::TEntry& ThumbnailScratch(int aWidth, int aHeight)
{
    TThumbnailScratch& scratch = ThreadScratch();
    const QSize size(aWidth, aHeight);
    for (TThumbnailScratch::TEntry& e : scratch.entries)
        if (e.image && e.image->size() == size)
            return e;
    TThumbnailScratch::TEntry& e = scratch.entries[size_t(scratch.next)];
    scratch.next = (scratch.next + 1) % TThumbnailScratch::cSizes;
    e.painter.reset();
    e.image = std::make_unique<QImage>(aWidth, aHeight, cThumbnailFormat);
    return e;
}

// The painter's current state object. A restore brings the state the
// matching save copied back into use, so after a thumbnail's drawing and the
// batch's restore it is the state of the painter just begun again unless the
// drawing left a save unrestored.
struct TEngineState : QPaintEngine
{
    static const void* Of(const QPainter& aPainter) { return aPainter.paintEngine()->*(&TEngineState::state); }
};

const void* EngineState(const QPainter& aPainter)
{
    return TEngineState::Of(aPainter);
}

// The batch's painter on a scratch image, begun on first use; nil outside a batch.
QPainter* BatchPainter(TThumbnailScratch::TEntry& aScratch)
{
    if (!ThreadScratch().batches || aScratch.image->isNull())
        return nullptr;
    if (!aScratch.painter) {
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(aScratch.image.get()))
            return nullptr;
        aScratch.baseState = EngineState(*painter);
        aScratch.painter = std::move(painter);
    }
    return aScratch.painter.get();
}
} // namespace

QString& TDataTitles::operator[](int aSlot)
{
    return this->*cTitleFields[size_t(std::clamp(aSlot, 0, 10))];
}

const QString& TDataTitles::operator[](int aSlot) const
{
    return this->*cTitleFields[size_t(std::clamp(aSlot, 0, 10))];
}

// TResourceLibraryPage ---------------------------------------------------------------

TResourceLibraryPage::TResourceLibraryPage(TItem* aOwner) : TResourcePage(aOwner) {}

TResourceLibraryPage::~TResourceLibraryPage()
{
    if (TPreviewImages* images = GetPreviewImages())
        images->UnregisterReference(this);
    if (fImageListBitmap)
        GetCountedObjects()->FreeBitmap(fImageListBitmap);
    if (fAnimationDatasetList) {
        fAnimationDatasetList->SetOwner(nullptr);
        delete fAnimationDatasetList;
        fAnimationDatasetList = nullptr;
    }
}

const TPropertyTable<TResourceLibraryPage>& TResourceLibraryPage::Properties()
{
    using C = TResourceLibraryPage;
    using P = TPropertyTable<C>;
    using T = TDataTitles;
    // "DataTitle(%s)" with the slot's value name; every key is written, empty ones too.
    static const P table{
        P::String("DataTitle(rdaTitle)", &C::fDataTitles, &T::Title).Property("DataTitle"),
        P::String("DataTitle(rdaValue0)", &C::fDataTitles, &T::Value0).Property("DataValue0"),
        P::String("DataTitle(rdaValue1)", &C::fDataTitles, &T::Value1).Property("DataValue1"),
        P::String("DataTitle(rdaValue2)", &C::fDataTitles, &T::Value2).Property("DataValue2"),
        P::String("DataTitle(rdaValue3)", &C::fDataTitles, &T::Value3).Property("DataValue3"),
        P::String("DataTitle(rdaValue4)", &C::fDataTitles, &T::Value4).Property("DataValue4"),
        P::String("DataTitle(rdaValue5)", &C::fDataTitles, &T::Value5).Property("DataValue5"),
        P::String("DataTitle(rdaValue6)", &C::fDataTitles, &T::Value6).Property("DataValue6"),
        P::String("DataTitle(rdaValue7)", &C::fDataTitles, &T::Value7).Property("DataValue7"),
        P::String("DataTitle(rdaValue8)", &C::fDataTitles, &T::Value8).Property("DataValue8"),
        P::String("DataTitle(rdaValue9)", &C::fDataTitles, &T::Value9).Property("DataValue9"),
    };
    return table;
}

void TResourceLibraryPage::SetDataTitleOf(TResourceDataAssignment aSlot, const QString& aValue)
{
    if (int(aSlot) > rdaValue9)
        return;
    if (Properties().Set(*this, &TResourceLibraryPage::fDataTitles, cTitleFields[aSlot], aValue))
        ModifiedEx(gufContentChange | gufChildren, false);
}

void TResourceLibraryPage::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourcePage::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceLibraryPage::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourcePage::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceLibraryPage::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceLibraryPage*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourcePage::Assign(aSource, aFlags, aCloneList);
}

void TResourceLibraryPage::ModifiedEx(TGraphicUpdateFlags aFlags, bool aNotify)
{
    TResourcePage::ModifiedEx(aFlags, aNotify);
    if (!(aFlags & gufContentChange))
        return;
    UpdateAffectedPages(this, this, aFlags);
    TResourceLibrary* library = GetLibrary();
    if (library)
        UpdateAffectedPages(library, this, aFlags);
    const TGraphicUpdateFlags before = fAnimationUpdateFlags.fetch_or(gufContentChange);
    if (!(before & gufContentChange) && library)
        TriggerLibraryUpdateThread();
}

void TResourceLibraryPage::SetIsHot(bool aValue)
{
    if (fIsHot.load() == aValue)
        return;
    fIsHot.store(aValue);
    fAnimationUpdateFlags.fetch_or(gufRestartAnimation | gufIsHotChange);
    if (GetLibrary())
        TriggerLibraryUpdateThread();
}

QString TResourceLibraryPage::GetCategory() const
{
    if (TResourceLibrary* library = GetLibrary())
        return library->GetCategory();
    return QString();
}

QString TResourceLibraryPage::GetDetailText() const
{
    if (TResourceLibrary* library = GetLibrary())
        return library->EditName();
    return QString();
}

QImage* TResourceLibraryPage::GetDragImage() const
{
    QImage* thumbnail = const_cast<TResourceLibraryPage*>(this)->GetImageListBitmap();
    if (!thumbnail)
        return nullptr;
    QImage* image = GetCountedObjects()->CreateBitmap(QImage::Format_ARGB32_Premultiplied, thumbnail->width(), thumbnail->height());
    if (!image)
        return nullptr;
    image->fill(Qt::black);
    QPainter canvas(image);
    canvas.drawImage(0, 0, *thumbnail);
    return image;
}

void TResourceLibraryPage::ExportToClipBoard()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (QImage* thumbnail = GetImageListBitmap())
        QApplication::clipboard()->setImage(*thumbnail);
}

QString TResourceLibraryPage::UsedDataTitle(TResourceDataAssignment aDataAssignment) const
{
    if (int(aDataAssignment) > rdaValue9)
        return TResourceLibrary::UnknownDataTitle();
    const QString own = fDataTitles[aDataAssignment].trimmed();
    if (!own.isEmpty())
        return own;
    if (TResourceLibrary* library = GetLibrary())
        return library->DefaultDataTitle(aDataAssignment);
    return TResourceLibrary::UnknownDataTitle();
}

QImage* TResourceLibraryPage::GetImageListBitmap()
{
    if (!fImageListBitmap)
        UpdateImageListBitmap();
    return fImageListBitmap;
}

TResourceDatasetList* TResourceLibraryPage::GetAnimationDatasetList()
{
    if (!fAnimationDatasetList)
        fAnimationDatasetList = new TResourceDatasetList(nullptr);
    return fAnimationDatasetList;
}

std::size_t TResourceLibraryPage::NewImageListBitmapBytes() const
{
    if (fImageListBitmap)
        return 0;
    const QRect r = GetUsableDrawArea();
    return PooledImageBytes(r.width(), r.height(), cThumbnailFormat);
}

void TResourceLibraryPage::UpdateImageListBitmap()
{
    // The library viewer's thread steps the same graphics under this lock.
    TStructureLockGuard structure(this);
    const QRect r = GetUsableDrawArea();
    const int width = std::max(r.width(), 0), height = std::max(r.height(), 0);
    // A new thumbnail's pixels are read first once the list shows it.
    bool fresh = true;
    if (fImageListBitmap) {
        fresh = fImageListBitmap->size() != QSize(width, height);
        if (fresh)
            *fImageListBitmap = CreatePooledImage(width, height, cThumbnailFormat);
    } else {
        // A new thumbnail starts its animations from the beginning.
        TGraphicUpdateFlags flags = gufRestartAnimation;
        UpdateAnimations(0, GetAnimationDatasetList(), flags);
        fAnimationUpdateFlags.store(flags);
        fImageListBitmap = GetCountedObjects()->CreateBitmap(cThumbnailFormat, width, height, true);
    }
    if (!fImageListBitmap || fImageListBitmap->isNull())
        return;
    const QColor background = DisplayColor(GetBackgroundColor());
    const auto draw = [&](QPainter& canvas) {
        TDrawParamData params = TDrawParamData::CreateDataset(GetAnimationDatasetList());
        params.fCanvasFill = &background;
        const QPoint offset(-r.x(), -r.y());
        DoDrawBackground(offset, canvas, zlBottom, this, &params);
        DoDraw(offset, canvas, zlBottom, this, &params);
        DoDrawBackground(offset, canvas, zlTop, this, &params);
        DoDraw(offset, canvas, zlTop, this, &params);
    };
    // Drawn on this thread's scratch image and copied: a painted image keeps
    // its own paint engine, which made and kept one engine per thumbnail.
    TThumbnailScratch::TEntry& entry = ThumbnailScratch(width, height);
    QImage& scratch = *entry.image;
    if (scratch.isNull() || scratch.bytesPerLine() != fImageListBitmap->bytesPerLine()) {
        fImageListBitmap->fill(background);
        QPainter canvas(fImageListBitmap);
        draw(canvas);
        return;
    }
    scratch.fill(background);
    if (QPainter* shared = BatchPainter(entry)) {
        // Each thumbnail starts from the state of a painter just begun.
        shared->save();
        try {
            draw(*shared);
        } catch (...) {
            entry.painter.reset();
            throw;
        }
        shared->restore();
        if (EngineState(*shared) != entry.baseState)
            entry.painter.reset(); // the next thumbnail starts from a painter of its own
    } else {
        QPainter canvas(&scratch);
        draw(canvas);
    }
    if (fresh)
        CopyToFreshMemory(fImageListBitmap->bits(), scratch.constBits(), size_t(scratch.sizeInBytes()));
    else
        std::memcpy(fImageListBitmap->bits(), scratch.constBits(), size_t(scratch.sizeInBytes()));
}

TThumbnailBatch::TThumbnailBatch()
{
    ++ThreadScratch().batches;
}

TThumbnailBatch::~TThumbnailBatch()
{
    TThumbnailScratch& scratch = ThreadScratch();
    if (--scratch.batches == 0)
        scratch.EndPainters();
}

TResourceLibrary* TResourceLibraryPage::GetLibrary() const
{
    // The class chain of the meta-objects answers as a dynamic_cast would,
    // without its type-name comparisons: the library search asks once per page.
    TItem* owner = Owner();
    return owner && owner->InheritsClass(&TResourceLibrary::staticMetaObject) ? static_cast<TResourceLibrary*>(owner) : nullptr;
}

void TResourceLibraryPage::TriggerLibraryUpdateThread()
{
    if (const auto& trigger = LibraryServices().TriggerLibraryUpdateThread)
        trigger();
}

// TResourceLibrary -------------------------------------------------------------------

TResourceLibrary::TResourceLibrary(TItem* aOwner) : TResourcePageList(aOwner) {}

const TPropertyTable<TResourceLibrary>& TResourceLibrary::Properties()
{
    using C = TResourceLibrary;
    using P = TPropertyTable<C>;
    static const P table{
        P::Boolean("DisabledInLibraryManager", static_cast<bool C::*>(&C::fDisabledInLibraryManager)),
    };
    return table;
}

QString TResourceLibrary::DefaultDataTitle(TResourceDataAssignment) const
{
    return UnknownDataTitle();
}

QString TResourceLibrary::UnknownDataTitle()
{
    return QStringLiteral("Unknown");
}

bool TResourceLibrary::CanExport() const
{
    TBaseRepository* store = GetRepository();
    return store && store->GetEditable() && TResourcePageList::CanExport();
}

void TResourceLibrary::Changed()
{
    TResourcePageList::Changed();
    if (TBindingRefresher* m = GetBindingRefresher())
        m->UpdateLibraryViewer(vcufData);
}

void TResourceLibrary::CollectLibraryItems(const QStringList& aWords, TResourceItemCollection* aCollection, int& aCounter)
{
    // A library whose name holds a search word lists all of its pages.
    if (!aWords.isEmpty()) {
        for (const QString& w : aWords)
            if (!w.isEmpty() && EditName().contains(w, Qt::CaseInsensitive)) {
                TResourcePageList::CollectLibraryItems(QStringList(), aCollection, aCounter);
                return;
            }
    }
    TResourcePageList::CollectLibraryItems(aWords, aCollection, aCounter);
}

void TResourceLibrary::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourcePageList::Notification(aCode, aSender, aItem, aCollection);
    if (aCode == NotificationCode::CollectLibraryItems && aCollection && aCollection->IndexOf(this) < 0)
        aCollection->AddToEnd(this);
}

void TResourceLibrary::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourcePageList::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceLibrary::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourcePageList::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

void TResourceLibrary::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceLibrary*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourcePageList::Assign(aSource, aFlags, aCloneList);
}

void TResourceLibrary::ReloadAllImages()
{
    // Every animation image of the library adds itself.
    TResourceItemCollection images;
    Notification(NotificationCode::CollectAnimationImages, nullptr, nullptr, &images);
    const QList<TResourceItem*> collected = images.Items();
    images.Clear();
    ReloadLibraryImages(collected, [](TResourceItem* aImage, QString& aFileName) {
        auto* image = dynamic_cast<TResourceAnimationImage*>(aImage);
        if (!image)
            return false;
        const bool reloaded = image->ReloadImage(QString(), -1);
        aFileName = image->Filename();
        return reloaded;
    });
}

bool TResourceLibrary::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    if (!TResourcePageList::UserOperationAllowed(aOperation, aIgnoreLinksOf))
        return false;
    // Still used by a switch page or an icon link elsewhere: not removable.
    return aOperation != uoRemove || !HasActiveLinks(aIgnoreLinksOf);
}

TResourceColorList* StoreColorListOf(const TItem* aItem)
{
    TBaseRepository* store = aItem ? aItem->GetRepository() : nullptr;
    return store ? dynamic_cast<TResourceColorList*>(store->GetListForClass(&TResourceColor::staticMetaObject)) : nullptr;
}

namespace
{
vesk::platform::TPromptResult AskCentred(vesk::platform::TPromptKind aKind, vesk::platform::TPromptButtons aButtons, const QString& aText)
{
    return vesk::platform::Ask(aKind, aButtons, aText, vesk::platform::TPromptResult::prNone, true);
}

} // namespace

void ReloadLibraryImages(const QList<TResourceItem*>& aImages, const std::function<bool(TResourceItem* aImage, QString& aFileName)>& aReload)
{
    using namespace vesk::platform;
    const int count = int(aImages.size());
    if (count == 0) {
        AskCentred(TPromptKind::pkWarning, TPromptButtons::pbOK, TUiText::tr("Es wurden keine Bilder gefunden!"));
        return;
    }
    struct TClearProgress
    {
        ~TClearProgress() { GetCountedObjects()->SetProgressInfo(QString()); }
    } clearProgress;
    if (AskCentred(TPromptKind::pkConfirmation, TPromptButtons::pbYesNoCancel,
                   TUiText::tr("Es wurden %1 Bilder gefunden.\rWollen Sie alle Bilder aus dem Dateisystem neu laden?").arg(count)) !=
        TPromptResult::prYes)
        return;
    int failures = 0;
    QString names;
    for (int j = 0; j < count; ++j) {
        QString fileName;
        if (!aReload(aImages.at(j), fileName)) {
            ++failures;
            if (failures < 20)
                names += QLatin1Char('\r') + fileName;
        }
        char percent[32];
        std::snprintf(percent, sizeof(percent), "%1.0f", double(j + 1) * 100.0 / double(count));
        GetCountedObjects()->SetProgressInfo(
            TUiText::tr("%1% abgeschlossen, aktualisiere Bild %2 von %3.").arg(QString::fromLatin1(percent)).arg(j + 1).arg(count));
    }
    if (failures > 0)
        AskCentred(TPromptKind::pkWarning, TPromptButtons::pbOK,
                   TUiText::tr("Von den insgesamt %1 Bildern konnten %2 Bilder NICHT aktualisiert werden!").arg(count).arg(failures) + names);
    else
        AskCentred(TPromptKind::pkConfirmation, TPromptButtons::pbOK, TUiText::tr("Alle %1 Bilder wurden efoglreich aktualisiert.").arg(count));
}

namespace
{
// Whether a text shared by many pages (a kind's keyword text, a library's
// category) holds one of the search words, worked out once per text and
// search instead of once per page. The entries are dropped when the words
// change. Main thread.
class TSharedTextMatches
{
public:
    void SetWords(const QStringList& aWords)
    {
        if (aWords == fWords)
            return;
        fWords = aWords;
        const QStringList& upper = UpperCaseWords(aWords);
        fSearched.clear();
        fSearchedUpper.clear();
        // Words holding a line feed would match across the joined parts of a
        // keyword text; no page text holds one, so they match nothing.
        for (qsizetype i = 0; i < aWords.size(); ++i)
            if (!aWords.at(i).isEmpty() && !aWords.at(i).contains(QLatin1Char('\n'))) {
                fSearched.append(aWords.at(i));
                fSearchedUpper.append(upper.at(i));
            }
        fCategories.clear();
        fFixedTexts.clear();
        fLastCategory = nullptr;
        fLastFixed[0] = fLastFixed[1] = {};
    }
    // The words that can match, as typed.
    const QStringList& Searched() const { return fSearched; }

    // A category is found by where its characters lie and compared before
    // its answer is used: it may be a text made for the call.
    bool CategoryMatches(const QString& aCategory)
    {
        // Pages of one library follow each other: the last answer first.
        if (fLastCategory && fLastCategory->first == aCategory)
            return fLastCategory->second;
        auto found = fCategories.find(aCategory.constData());
        if (found == fCategories.end() || found->first != aCategory)
            found = fCategories.insert(aCategory.constData(), {aCategory, ContainsAny(aCategory, fSearched, Qt::CaseInsensitive)});
        fLastCategory = &*found;
        return found->second;
    }
    // An upper-cased text of a table that lives as long as the program: found
    // by the text object itself.
    bool FixedTextMatches(const QString& aUpperText, int aSlot)
    {
        // Pages of one kind follow each other: the last answer in the same place first.
        TLastFixed& last = fLastFixed[aSlot];
        if (last.Text == &aUpperText)
            return last.Matches;
        auto found = fFixedTexts.constFind(&aUpperText);
        if (found == fFixedTexts.constEnd())
            found = fFixedTexts.insert(&aUpperText, ContainsAny(aUpperText, fSearchedUpper, Qt::CaseSensitive));
        last = {&aUpperText, *found};
        return last.Matches;
    }

    static bool ContainsAny(const QString& aText, const QStringList& aWords, Qt::CaseSensitivity aCase)
    {
        for (const QString& w : aWords)
            if (aText.contains(w, aCase))
                return true;
        return false;
    }

private:
    QStringList fWords;
    QStringList fSearched;
    QStringList fSearchedUpper;
    struct TLastFixed
    {
        const QString* Text = nullptr;
        bool Matches = false;
    };
    // Entries of a QHash stay where they are until it is cleared or rehashed;
    // only inserting can rehash, and each insert renews the pointer.
    QHash<const QChar*, std::pair<QString, bool>> fCategories;
    const std::pair<QString, bool>* fLastCategory = nullptr;
    QHash<const QString*, bool> fFixedTexts;
    TLastFixed fLastFixed[2];
};
} // namespace

bool LibraryPageMatches(const TResourceItem* aPage, const QStringList& aWords, const QString& aUpperText1, const QString& aUpperText2)
{
    if (aWords.isEmpty())
        return true;
    // The page's own name differs from page to page; category and keyword
    // texts are shared.
    thread_local TSharedTextMatches shared;
    shared.SetWords(aWords);
    if (shared.Searched().isEmpty())
        return false;
    if (TSharedTextMatches::ContainsAny(aPage->EditName(), shared.Searched(), Qt::CaseInsensitive))
        return true;
    return shared.CategoryMatches(aPage->GetCategory()) || shared.FixedTextMatches(aUpperText1, 0) ||
           shared.FixedTextMatches(aUpperText2, 1);
}
