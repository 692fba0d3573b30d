/*
 * Stores, steps and paints a graphic that shows one picture out of its own image list. The scalar
 * settings run through one property table shared by setters, loading, saving and copying, while
 * the seven special images are plain references handled beside it by way of ImageField. On each
 * update the tick goes to the processor of the dataset in use, which reads the settings and index
 * answers given here; DoDraw then asks the dataset found by the same rule which image to paint.
 * Setters take the structure lock and tell, by update flags, how much of the running animation has
 * to be renewed.
 */
#include "design/resource_graphic_animation.h"
#include "platform/ui_text.h"

#include "design/resource_page.h"
#include "design/resource_page_list.h"
#include "model/colors.h"
#include "model/counted_objects.h"
#include "model/document_reader.h"
#include "model/global_repository.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "model/undo_recorder.h"
#include "platform/tick_count.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QPainter>
#include <memory>

namespace
{

// For changes that can alter which picture is shown: the content counts as changed and the
// animation starts over. The time setters do without it, so a new time does not ask for a restart.
constexpr TGraphicUpdateFlags cImageChange = gufContentChange | gufRestartAnimation;

// The names serve as JSON keys when loading and saving and as the property name handed to
// ChangeReference, and they equal the Q_PROPERTY names. Renaming one would leave the references in
// already stored documents unread under the new key.
const char* ImagePropertyName(TAnimationImageType aType)
{
    switch (aType) {
    case aitStaticImage: return "AnimationStaticImage";
    case aitAnimationFirstAndOff: return "AnimationFirstAndOffImage";
    case aitAnimationLastAndOn: return "AnimationLastAndOnImage";
    case aitAnimationHalt: return "AnimationHaltImage";
    case aitDisabled: return "AnimationDisabledImage";
    case aitError: return "AnimationErrorImage";
    case aitInvalid: return "AnimationInvalidImage";
    }
    return nullptr;
}

// Loops over this table dereference ImageField without a null test, so it may hold only types that
// ImageField knows. A new type needs an entry here besides its cases in the switches, or it is
// neither saved, copied nor released.
constexpr TAnimationImageType cImageTypes[] = {aitStaticImage, aitAnimationFirstAndOff, aitAnimationLastAndOn,
                                               aitAnimationHalt, aitDisabled, aitError, aitInvalid};

// TColor keeps red in the lowest byte, QRgb keeps blue there, so the channels are swapped one by
// one. 0x00FF8000 gives red 0, green 128, blue 255; qRgb sets alpha to 255.
QRgb OpaqueRGB(TColor aColor)
{
    return qRgb(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
}

// Pixels of the key colour become fully transparent; all others opaque.
void ApplyColorKey(QImage& aImage, QRgb aKey)
{
    // Alpha is forced to 255 on both sides of the comparison, so only the colour decides. With a
    // red key, a pixel 0x00FF0000 matches and becomes 0, while 0x0000FF00 becomes 0xFF00FF00.
    const QRgb key = aKey | 0xFF000000u;
    for (int y = 0; y < aImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(aImage.scanLine(y));
        for (int x = 0; x < aImage.width(); ++x)
            line[x] = (line[x] | 0xFF000000u) == key ? 0u : (line[x] | 0xFF000000u);
    }
}
} // namespace

// The list receives this while the fields declared after fImages are still uninitialised, so its
// constructor must not read them through the owner.
TResourceGraphicAnimation::TResourceGraphicAnimation(TItem* aOwner)
    : TResourceGraphicEditable(aOwner, rdaValue0), fImages(new TResourceAnimationImageList(this))
{
}

TResourceGraphicAnimation::~TResourceGraphicAnimation()
{
    // The references are released while the image list still exists, because the images they point
    // to go away with the list. The list is then detached from its owner before it is deleted.
    for (TAnimationImageType type : cImageTypes)
        ClearReference(*ImageField(type));
    fImages->SetOwner(nullptr);
    delete fImages;
    fImages = nullptr;
}

const TPropertyTable<TResourceGraphicAnimation>& TResourceGraphicAnimation::Properties()
{
    using C = TResourceGraphicAnimation;
    using P = TPropertyTable<C>;
    // Built once, on the first call. Loading writes the raw fields, but the times are saved
    // through their getters: a field holding 0 is written as 0.05, one holding 5000 as 3600.
    static const P table{
        P::Enum("AnimationStyle", &C::fAnimationStyle),
        P::Enum("SimpleAnimationMode", &C::fSimpleAnimationMode),
        // Written as the clamping getters answer.
        P::Float("SimpleAnimationTime", &C::fSimpleAnimationTime).SavedFrom(&C::SimpleAnimationTime),
        P::Float("SimpleAnimationExtraBreakMinTime", &C::fSimpleAnimationExtraBreakMinTime)
            .SavedFrom(&C::SimpleAnimationExtraBreakMinTime),
        P::Float("SimpleAnimationExtraBreakMaxTime", &C::fSimpleAnimationExtraBreakMaxTime)
            .SavedFrom(&C::SimpleAnimationExtraBreakMaxTime),
        P::Float("SpinningMinInterval", &C::fSpinningMinInterval).SavedFrom(&C::SpinningMinInterval),
        P::Float("SpinningMaxInterval", &C::fSpinningMaxInterval).SavedFrom(&C::SpinningMaxInterval),
        P::Enum("SpinningTestMode", &C::fSpinningTestMode),
    };
    return table;
}

TResourceGraphicAnimation* TResourceGraphicAnimation::CreateManual()
{
    // Declared before the animation, so it is still held when an exception deletes the half-built
    // object, and it covers all the setters below.
    TUndoLockGuard undoLock;
    std::unique_ptr<TResourceGraphicAnimation> animation(TItem::CreateManual<TResourceGraphicAnimation>());
    // No images chosen means no graphic: the exception leaves through the unique_ptr, which
    // deletes the object. On success release() hands ownership to the caller.
    if (!animation->fImages->DoUserAdd(nullptr, 0))
        throw EAbort();
    animation->SetAnimationStyle(rasSimpleAnimation);
    animation->SetSimpleAnimationMode(samRepeatUp);
    animation->SetSimpleAnimationTime(1);
    animation->SetSimpleAnimationExtraBreakMinTime(5);
    animation->SetSimpleAnimationExtraBreakMaxTime(10);
    animation->SetSpinningMinInterval(0.5);
    animation->SetSpinningMaxInterval(0.1);
    animation->SetSpinningTestMode(astmFast);
    return animation.release();
}

QString TResourceGraphicAnimation::AnimationStyleName(TResourceAnimationStyle aStyle)
{
    switch (aStyle) {
    case rasStaticImage: return TUiText::tr("Fixes Bild");
    case rasSimpleAnimation: return TUiText::tr("Einfache Animation");
    case rasRegularSymetric: return TUiText::tr("Linear (symmetrische Aufteilung)");
    case rasRegularAsymetric: return TUiText::tr("Linear (asymmetrische Aufteilung)");
    case rasRegularCircle: return TUiText::tr("Linear (Kreiswinkel)");
    case rasRegularSpinning: return TUiText::tr("Rotierend");
    }
    return QString();
}

QString TResourceGraphicAnimation::SimpleAnimationModeName(TSimpleAnimationMode aMode)
{
    switch (aMode) {
    case samRepeatUp: return TUiText::tr("Wiederholend aufsteigend");
    case samRepeatDown: return TUiText::tr("Wiederholend absteigend");
    case samUpDown: return TUiText::tr("Auf- und Absteigend");
    case samOnceUpWithoutStop: return TUiText::tr("Einmalig aufsteigend ohne Stoppbild");
    case samOnceDownWithoutStop: return TUiText::tr("Einmalig absteigend ohne Stoppbild");
    case samOnceUpWithStop: return TUiText::tr("Einmalig aufsteigend mit anschließendem Stoppbild");
    case samOnceDownWithStop: return TUiText::tr("Einmalig absteigend mit anschließendem Stoppbild");
    }
    return QString();
}

double TResourceGraphicAnimation::ClampTime(double aValue)
{
    // The negated comparison is deliberate in effect: every comparison with NaN is false, so NaN
    // lands on the lower limit instead of passing through. 0.01 gives 0.05, 7200 gives 3600, and 2
    // stays 2.
    if (!(aValue >= cMinTime)) // NaN too
        return cMinTime;
    return aValue > cMaxTime ? cMaxTime : aValue;
}

// Hands out the address of the field, so that reading, setting, loading and releasing share one
// mapping from type to field. A value outside the switch gives null, which the getter and setter
// test for.
TResourceAnimationImage** TResourceGraphicAnimation::ImageField(TAnimationImageType aType)
{
    switch (aType) {
    case aitStaticImage: return &fAnimationStaticImage;
    case aitAnimationFirstAndOff: return &fAnimationFirstAndOffImage;
    case aitAnimationLastAndOn: return &fAnimationLastAndOnImage;
    case aitAnimationHalt: return &fAnimationHaltImage;
    case aitDisabled: return &fAnimationDisabledImage;
    case aitError: return &fAnimationErrorImage;
    case aitInvalid: return &fAnimationInvalidImage;
    }
    return nullptr;
}

TResourceAnimationImage* TResourceGraphicAnimation::GetAnimationImage(TAnimationImageType aAnimationImageType) const
{
    // The const_cast only lets the const getter reuse ImageField; the field is read, not written.
    TResourceAnimationImage** field = const_cast<TResourceGraphicAnimation*>(this)->ImageField(aAnimationImageType);
    return field ? *field : nullptr;
}

void TResourceGraphicAnimation::SetAnimationImage(TAnimationImageType aAnimationImageType, TResourceAnimationImage* aAnimationImage)
{
    TResourceAnimationImage** field = ImageField(aAnimationImageType);
    if (!field)
        return;
    // The page update lock comes before the structure lock. DoApply nests them the same way round,
    // and keeping one order is what prevents two threads from blocking each other.
    TPageUpdateLockGuard lock(this);
    TStructureLockGuard structure(this);
    ChangeReference(ImagePropertyName(aAnimationImageType), *field, aAnimationImage, cImageChange, true);
}

void TResourceGraphicAnimation::SetAnimationStyle(TResourceAnimationStyle aValue)
{
    TStructureLockGuard structure(this);
    // ModifiedEx runs only when Set answers true. A new style can change the picture, the time of
    // the next step and the course of the animation, hence all three flags.
    if (Properties().Set(*this, &TResourceGraphicAnimation::fAnimationStyle, aValue))
        ModifiedEx(gufContentChange | gufCalculateNextAccess | gufRestartAnimation, false);
}

void TResourceGraphicAnimation::SetSimpleAnimationMode(TSimpleAnimationMode aValue)
{
    TStructureLockGuard structure(this);
    if (Properties().Set(*this, &TResourceGraphicAnimation::fSimpleAnimationMode, aValue))
        ModifiedEx(cImageChange, false);
}

// The name is pasted into both the setter and the field: SimpleAnimationTime yields
// SetSimpleAnimationTime writing fSimpleAnimationTime. The value is passed on as given; the range
// is applied by the getters. Only the next access is recalculated.
#define VESK_ANIMATION_TIME_SETTER(Name)                                                  \
    void TResourceGraphicAnimation::Set##Name(double aValue)                              \
    {                                                                                     \
        TStructureLockGuard structure(this);                                              \
        if (Properties().Set(*this, &TResourceGraphicAnimation::f##Name, aValue))         \
            ModifiedEx(gufCalculateNextAccess, false);                                    \
    }
VESK_ANIMATION_TIME_SETTER(SimpleAnimationTime)
VESK_ANIMATION_TIME_SETTER(SimpleAnimationExtraBreakMinTime)
VESK_ANIMATION_TIME_SETTER(SimpleAnimationExtraBreakMaxTime)
VESK_ANIMATION_TIME_SETTER(SpinningMinInterval)
VESK_ANIMATION_TIME_SETTER(SpinningMaxInterval)
#undef VESK_ANIMATION_TIME_SETTER

void TResourceGraphicAnimation::SetSpinningTestMode(TAnimationSpinningTestMode aValue)
{
    TStructureLockGuard structure(this);
    if (Properties().Set(*this, &TResourceGraphicAnimation::fSpinningTestMode, aValue))
        ModifiedEx(gufCalculateNextAccess | gufRestartAnimation, false);
}

// Tells which special images matter for the current style, whether or not they are set;
// HasAnimationImage answers the latter.
bool TResourceGraphicAnimation::GetHasAnimationImageType(TAnimationImageType aAnimationImageType) const
{
    switch (fAnimationStyle) {
    case rasStaticImage:
        return aAnimationImageType == aitStaticImage;
    case rasSimpleAnimation:
        return aAnimationImageType == aitAnimationFirstAndOff || aAnimationImageType == aitAnimationLastAndOn ||
               aAnimationImageType == aitAnimationHalt;
    case rasRegularSymetric:
    case rasRegularAsymetric:
    case rasRegularCircle:
    case rasRegularSpinning:
        // The range test relies on the order of the enum: the types the regular styles use must
        // stay between these two values.
        return aAnimationImageType >= aitAnimationFirstAndOff && aAnimationImageType <= aitInvalid;
    }
    return false;
}

bool TResourceGraphicAnimation::ImageExtraBreak(int aIndex) const
{
    TResourceAnimationImage* image = fImages->Get(aIndex);
    return image && image->ExtraBreak();
}

int TResourceGraphicAnimation::GetAnimationImageIndex(TAnimationImageType aAnimationImageType) const
{
    // An empty list has no valid index, and without this exit the fallback for the last image
    // would have to work from a count of 0.
    if (fImages->Count() == 0)
        return -1;
    // An image set explicitly wins; the switch below supplies positions for those left unset. With
    // four images and nothing set, first is 0, last is 3, halt is 0, and error, disabled and
    // invalid are -1.
    if (TResourceAnimationImage* image = GetAnimationImage(aAnimationImageType))
        return fImages->IndexOf(image);
    switch (aAnimationImageType) {
    case aitStaticImage:
    case aitAnimationFirstAndOff:
        return 0;
    case aitAnimationLastAndOn:
        return fImages->Count() - 1;
    case aitAnimationHalt:
        // Halt follows the first image: if that one is set and stands at index 2, the halt index
        // is 2 as well.
        return fAnimationFirstAndOffImage ? fImages->IndexOf(fAnimationFirstAndOffImage) : 0;
    default:
        return -1;
    }
}

// The three special states have no fallback position, so -1 comes back both for an ordinary state
// and for a special state whose image is not set.
int TResourceGraphicAnimation::GetStateImageIndex(TVariableValueState aState) const
{
    switch (aState) {
    case vvsError: return GetAnimationImageIndex(aitError);
    case vvsDisabled: return GetAnimationImageIndex(aitDisabled);
    case vvsInvalid: return GetAnimationImageIndex(aitInvalid);
    default: return -1;
    }
}

bool TResourceGraphicAnimation::IsReverseOrder() const
{
    // Needs both ends set explicitly, since the fallback positions run forwards. First at index 4
    // and last at index 1 means reverse order.
    return fAnimationFirstAndOffImage && fAnimationLastAndOnImage &&
           fImages->IndexOf(fAnimationLastAndOnImage) < fImages->IndexOf(fAnimationFirstAndOffImage);
}

bool TResourceGraphicAnimation::IsSpinningTestModeAvailable() const
{
    if (fAnimationStyle != rasRegularSpinning)
        return false;
    // With a data assignment the test mode is offered straight away. With a local dataset it is
    // offered only in the two variable modes, and only as long as no variable is chosen.
    if (AssignmentMode() == ramDataAssignment)
        return true;
    const TResourceMode mode = LocalDataset()->GetResourceMode();
    return (mode == rmVariableValue || mode == rmVariableDescription) && !LocalDataset()->Variable();
}

TResourceDataset* TResourceGraphicAnimation::UsedDataset(TResourceDatasetList* aDatasetList) const
{
    // Stepping and drawing both choose their dataset here, so with the same list they work on the
    // same one. A list without a match gives no fallback to the local dataset.
    return aDatasetList ? aDatasetList->FindByDataAssignment(DynamicDataAssignment()) : LocalDataset();
}

// Overrides ---------------------------------------------------------------------------

void TResourceGraphicAnimation::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                             TResourceItemCollection* aCollection)
{
    TResourceGraphicEditable::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        for (TAnimationImageType type : cImageTypes)
            CollectReference(aSender, aCollection, GetAnimationImage(type));
        break;
    case NotificationCode::ReferenceRemoved:
        // aSender is the item going away and aItem its replacement. The cast turns a null or an
        // item of another class into null, which clears the reference.
        if (aSender) {
            for (TAnimationImageType type : cImageTypes)
                if (GetAnimationImage(type) == aSender)
                    SetAnimationImage(type, dynamic_cast<TResourceAnimationImage*>(aItem));
            // An image of the own list matters even when no special reference names it, because
            // the animation may be stepping through it.
            if (aSender->Owner() == fImages)
                ModifiedEx(cImageChange, false);
        }
        break;
    case NotificationCode::AttachUserInterface:
        LogEditableLibraryWarnings();
        break;
    default:
        break;
    }
    // The list is notified last, after the references held here have been dealt with.
    fImages->Notification(aCode, aSender, aItem, aCollection);
}

TItem* TResourceGraphicAnimation::FindByParams(const TFindParams& aParams)
{
    if (TItem* found = TResourceGraphicEditable::FindByParams(aParams))
        return found;
    return fImages->FindByParams(aParams);
}

void TResourceGraphicAnimation::LogEditableLibraryWarnings()
{
    // The hints are meant for whoever edits a library, so nothing is logged without a global
    // repository or when it is not editable. An empty list is reported first; a single image is
    // reported only if the style is not already the static one.
    TGlobalRepository* library = GetGlobalRepository();
    if (!library || !library->GetEditable())
        return;
    QString warning;
    if (fImages->Count() == 0)
        warning = TUiText::tr("Warnung: Die Animation enthält keine Bilder!");
    else if (fImages->Count() == 1 && fAnimationStyle != rasStaticImage)
        warning = TUiText::tr("Warning: Der Animationsstil sollte von %1 auf %2 geändert werden!")
                      .arg(AnimationStyleName(fAnimationStyle), AnimationStyleName(rasStaticImage));
    if (warning.isEmpty())
        return;
    auto* pageList = FindOwnerOfClass<TResourcePageList>();
    TResourcePage* page = OwningPage();
    Log(pageList ? pageList->GetCaption(ctNameAndHintSingleLine) : QString(),
        page ? page->GetCaption(ctNameAndHintSingleLine) : QString(), warning);
}

void TResourceGraphicAnimation::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceGraphicEditable::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
    // By hand: the special images with the older keys they were stored under,
    // and the owned image list after them.
    for (TAnimationImageType type : cImageTypes) {
        // A reference to the pointer field itself, so loading writes it directly and bypasses
        // SetAnimationImage with its locks and update flags.
        TResourceAnimationImage*& field = *ImageField(type);
        if (LoadReference(this, aJSON, aLoader, ImagePropertyName(type), field))
            continue;
        // The keys are tried from newest to oldest and the first that loads ends the search, so a
        // current entry wins over an older one in the same document.
        if (type == aitStaticImage && LoadReference(this, aJSON, aLoader, "StaticImage", field))
            continue;
        // The older key carries the enumerator's name, for example AnimationImages(aitError). The
        // byte array must outlive the call below, which only gets a view of it.
        const QByteArray older = QByteArrayLiteral("AnimationImages(") +
                                 QMetaEnum::fromType<TAnimationImageType>().valueToKey(type) + ')';
        LoadReference(this, aJSON, aLoader, std::string_view(older.constData(), size_t(older.size())), field);
    }
    TItem* child = nullptr;
    // The loaded list replaces the one made by the constructor, which is detached and deleted. If
    // no list is loaded the existing one stays, so fImages remains usable either way.
    if (LoadClass(this, aJSON, aLoader, "Images", child, &TResourceAnimationImageList::staticMetaObject)) {
        fImages->SetOwner(nullptr);
        delete fImages;
        fImages = static_cast<TResourceAnimationImageList*>(child);
    }
}

void TResourceGraphicAnimation::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceGraphicEditable::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
    for (TAnimationImageType type : cImageTypes)
        StoreReference(this, aJSON, ImagePropertyName(type), GetAnimationImage(type));
    WriteObjectToJSON(aJSON, "Images", fImages, aParams);
}

void TResourceGraphicAnimation::InitDefaults(TBaseRepository* aRepository)
{
    TResourceGraphicEditable::InitDefaults(aRepository);
    // Only a TRepository offers a default graphic background; with another kind of repository, or
    // null, the colour the base class left stays in place.
    if (auto* repository = dynamic_cast<TRepository*>(aRepository))
        SetBackgroundColor(repository->DefaultGraphicBackgroundColor());
}

void TResourceGraphicAnimation::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    if (auto* source = dynamic_cast<TResourceGraphicAnimation*>(aSource)) {
        // The images must be copied first: each special image is then looked up as the
        // counterpart, in this list, of the source's image. Taking over the source's pointers
        // would tie this graphic to images owned by another one.
        fImages->Assign(source->fImages, aFlags, aCloneList);
        for (TAnimationImageType type : cImageTypes)
            SetAnimationImage(type, fImages->GetSameIndexItem(source->GetAnimationImage(type)));
        Properties().Assign(*this, *source, aFlags, aCloneList);
    }
    TResourceGraphicEditable::Assign(aSource, aFlags, aCloneList);
}

QString TResourceGraphicAnimation::GetCategory() const
{
    return TUiText::tr("Grafik/Animation");
}

bool TResourceGraphicAnimation::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TPageUpdateLockGuard lock(this);
    // Keeps what the base class applies and the style change below within one undo section.
    TUndoSectionGuard section(this);
    const bool result = TResourceGraphicEditable::DoApply(aExecute, aSource, aSourceClass);
    // A variable can be dropped here as an object or merely asked about by its class. The class
    // test is an exact comparison, so a class derived from TResourceVariable does not pass by its
    // meta object.
    if (!dynamic_cast<TResourceVariable*>(aSource) && aSourceClass != &TResourceVariable::staticMetaObject)
        return result;
    // The static and simple styles do not take part in the variable modes, so an applied variable
    // switches them to a linear style. With aExecute false the style is left alone and only the
    // answer is given.
    if (aExecute && (fAnimationStyle == rasStaticImage || fAnimationStyle == rasSimpleAnimation))
        SetAnimationStyle(rasRegularSymetric);
    return true;
}

void TResourceGraphicAnimation::AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes)
{
    TResourceGraphicEditable::AddValidResourceModes(aDataset, aModes);
    if (fAnimationStyle == rasStaticImage || fAnimationStyle == rasSimpleAnimation)
        return;
    // A local dataset gains just the variable value. A dataset of a list gains the image index and
    // image type modes too, provided it serves the slot this graphic is assigned to.
    if (AssignmentMode() == ramLocalDataset)
        aModes |= ResourceModeBit(rmVariableValue);
    else if (aDataset && aDataset->DataAssignment() == DynamicDataAssignment())
        aModes |= ResourceModeBit(rmVariableValue) | ResourceModeBit(rmStaticImageIndex) | ResourceModeBit(rmStaticImageType);
}

quint32 TResourceGraphicAnimation::UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                                                   TGraphicUpdateFlags& aUpdateFlags)
{
    quint32 due = TResourceGraphicEditable::UpdateAnimation(aTick, aDatasetList, aPage, aUpdateFlags);
    TResourceDataset* dataset = UsedDataset(aDatasetList);
    // Without a dataset or a page there is nothing to step, and the base class's due tick stands
    // alone.
    if (dataset && aPage)
        due = MinNonZero(due, dataset->GetGraphicsProcessor(this)->StepAnimation(aTick, dataset, this, aPage, aUpdateFlags));
    return due;
}

void TResourceGraphicAnimation::DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                                       TDrawParamData* aDrawParamData)
{
    TResourceGraphicEditable::DoDraw(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
    const QRect rect = GetExtent(gstAll).translated(aOffset);
    if (rect.isEmpty())
        return;
    TResourceDataset* dataset = UsedDataset(aDrawParamData ? aDrawParamData->fDatasetList : nullptr);
    // Filled in by the dataset together with the image. It starts at 0 so that a missing dataset
    // does not count as hidden, and the background is still painted.
    quint8 state = 0;
    TResourceAnimationImage* image = dataset ? dataset->GetAnimationImage(this, state) : nullptr;
    if (state == 2)
        return; // the variable is hidden
    TCountedObjects* counter = GetCountedObjects();
    // The bitmap is borrowed from the counter and returned at the end, so an exit added between
    // here and FreeBitmap has to return it too.
    QImage* temp = counter->CreateBitmap(QImage::Format_ARGB32, rect.width(), rect.height());
    if (!temp)
        return; // no bitmap this frame: the animation is skipped
    QImage* source = image ? image->GetImageBitmap() : nullptr;
    if (source && source->isNull())
        source = nullptr;
    // A background colour given by the caller takes precedence over the graphic's own.
    TResourceColor* background = aDrawParamData && aDrawParamData->fDrawBackgroundColor ? aDrawParamData->fDrawBackgroundColor
                                                                                         : BackgroundColor();
    const bool opaqueBackground = background && !background->Transparent();
    const QRgb backgroundRGB = opaqueBackground ? OpaqueRGB(background->Color()) : 0;
    const bool alpha = source && image->ImageBitmapAlpha();
    QRgb key = 0;
    // An image with its own alpha is blended over the background colour or over full transparency.
    // Other images go onto a solid fill, which is either the background itself or a key colour
    // removed afterwards.
    if (alpha) {
        if (opaqueBackground) {
            aCanvas.fillRect(rect, QColor::fromRgb(backgroundRGB));
            temp->fill(backgroundRGB);
        } else {
            temp->fill(Qt::transparent);
        }
    } else if (opaqueBackground) {
        temp->fill(backgroundRGB);
    } else {
        // The area around the image gets the image's transparent colour, so one pass clears both.
        // If that colour is red, red pixels and the surrounding fill vanish together. Without such
        // a colour, or without an image, the near-black 1, 1, 1 is the key.
        key = source && image->ImageBitmapTransparent() ? OpaqueRGB(image->ImageBitmapTransparentColor()) : qRgb(1, 1, 1);
        temp->fill(key);
    }
    if (source) {
        // The painter lives only in this block, so it has finished with the bitmap before the
        // pixels are edited and the bitmap is freed.
        QPainter painter(temp);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(GetContentOrigin(QPoint(0, 0), source->size()), *source);
    }
    if (!alpha && !opaqueBackground)
        ApplyColorKey(*temp, key);
    aCanvas.drawImage(rect.topLeft(), *temp);
    counter->FreeBitmap(temp);
}

TResourceGraphic* TResourceGraphicAnimation::FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                                         const QMetaObject* aResourceGraphicClass)
{
    // These two styles run without data from a slot, so a search by data assignment must not find
    // them, even if an assignment is still stored.
    if (fAnimationStyle == rasStaticImage || fAnimationStyle == rasSimpleAnimation)
        return nullptr;
    return TResourceGraphicEditable::FindByDynamicDataAssignment(aDynamicDataAssignment, aResourceGraphicClass);
}

TResourceDataAssignments TResourceGraphicAnimation::GetValidDataAssignments() const
{
    // Every assignment is allowed except the title, whose bit is masked out.
    return TResourceDataAssignments(cAllDataAssignments & ~DataAssignmentBit(rdaTitle));
}
