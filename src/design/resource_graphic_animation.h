/*
 * Combines an editable graphic with the read-only view a graphics processor needs to animate it.
 * The processor sees the object as TAnimationAccess and asks for style, times and image positions;
 * the page and the editor use it as TResourceGraphicEditable to load, copy, notify and draw it.
 * The images belong to one list, and the special images are further pointers that are turned into
 * list positions on request. Changes should go through the setters, which lock and report the
 * change; loading writes the fields directly.
 */
#pragma once
// The editable graphic that shows one image of its own image list, chosen
// by the animation style, its dataset's data and time. The dataset's
// processor steps it on the page update thread; the drawing shows the image
// the processor chose.
#include "design/graphics_processor.h"
#include "design/resource_animation_image.h"
#include "design/resource_graphic_editable.h"

// A newly constructed object is a static image with an empty set of special images and all times
// at the lower limit. CreateManual replaces these values for graphics the user adds.
class TResourceGraphicAnimation : public TResourceGraphicEditable, public TAnimationAccess
{
    // A gadget has readable and writable meta properties but no signals, so changes are announced
    // through ModifiedEx and Notification. Images has no WRITE part: the list can be edited but
    // not exchanged through its property.
    Q_GADGET
    VESK_ITEM_CLASS
    Q_PROPERTY(TResourceAnimationImageList* Images READ Images)
    Q_PROPERTY(TResourceAnimationImage* AnimationStaticImage READ AnimationStaticImage WRITE SetAnimationStaticImage)
    Q_PROPERTY(TResourceAnimationImage* AnimationFirstAndOffImage READ AnimationFirstAndOffImage WRITE SetAnimationFirstAndOffImage)
    Q_PROPERTY(TResourceAnimationImage* AnimationLastAndOnImage READ AnimationLastAndOnImage WRITE SetAnimationLastAndOnImage)
    Q_PROPERTY(TResourceAnimationImage* AnimationHaltImage READ AnimationHaltImage WRITE SetAnimationHaltImage)
    Q_PROPERTY(TResourceAnimationImage* AnimationDisabledImage READ AnimationDisabledImage WRITE SetAnimationDisabledImage)
    Q_PROPERTY(TResourceAnimationImage* AnimationErrorImage READ AnimationErrorImage WRITE SetAnimationErrorImage)
    Q_PROPERTY(TResourceAnimationImage* AnimationInvalidImage READ AnimationInvalidImage WRITE SetAnimationInvalidImage)
    Q_PROPERTY(VeskDesign::TResourceAnimationStyle AnimationStyle READ AnimationStyle WRITE SetAnimationStyle)
    Q_PROPERTY(VeskDesign::TSimpleAnimationMode SimpleAnimationMode READ SimpleAnimationMode WRITE SetSimpleAnimationMode)
    Q_PROPERTY(double SimpleAnimationTime READ SimpleAnimationTime WRITE SetSimpleAnimationTime)
    Q_PROPERTY(double SimpleAnimationExtraBreakMinTime READ SimpleAnimationExtraBreakMinTime WRITE SetSimpleAnimationExtraBreakMinTime)
    Q_PROPERTY(double SimpleAnimationExtraBreakMaxTime READ SimpleAnimationExtraBreakMaxTime WRITE SetSimpleAnimationExtraBreakMaxTime)
    Q_PROPERTY(double SpinningMinInterval READ SpinningMinInterval WRITE SetSpinningMinInterval)
    Q_PROPERTY(double SpinningMaxInterval READ SpinningMaxInterval WRITE SetSpinningMaxInterval)
    Q_PROPERTY(VeskDesign::TAnimationSpinningTestMode SpinningTestMode READ SpinningTestMode WRITE SetSpinningTestMode)

public:
    // Times are kept within this range, in seconds.
    static constexpr double cMinTime = 0.05;
    // One hour. Together with cMinTime it bounds what the time getters return and therefore what
    // is saved.
    static constexpr double cMaxTime = 3600;

    explicit TResourceGraphicAnimation(TItem* aOwner = nullptr);
    ~TResourceGraphicAnimation() override;
    // One table for the whole class, describing fields by member pointer. A new scalar setting
    // needs an entry here to be loaded, saved and copied; the special images and the list are
    // handled separately.
    static const TPropertyTable<TResourceGraphicAnimation>& Properties();
    // The constructor for the user: lets the user pick the images, then
    // starts as a simple animation; raises EAbort when the user cancels.
    static TResourceGraphicAnimation* CreateManual();

    // "Fixes Bild" ... "Rotierend"; "Wiederholend aufsteigend" ...
    static QString AnimationStyleName(TResourceAnimationStyle aStyle);
    // Display text in the user interface language; a value outside the enum gives an empty string,
    // as with AnimationStyleName.
    static QString SimpleAnimationModeName(TSimpleAnimationMode aMode);

    // The list stays owned by the graphic. Do not keep the pointer across LoadFromJSON, which may
    // delete the list and put another in its place.
    TResourceAnimationImageList* Images() const { return fImages; }
    TResourceAnimationImage* AnimationStaticImage() const { return fAnimationStaticImage; }
    TResourceAnimationImage* AnimationFirstAndOffImage() const { return fAnimationFirstAndOffImage; }
    TResourceAnimationImage* AnimationLastAndOnImage() const { return fAnimationLastAndOnImage; }
    TResourceAnimationImage* AnimationHaltImage() const { return fAnimationHaltImage; }
    TResourceAnimationImage* AnimationDisabledImage() const { return fAnimationDisabledImage; }
    TResourceAnimationImage* AnimationErrorImage() const { return fAnimationErrorImage; }
    TResourceAnimationImage* AnimationInvalidImage() const { return fAnimationInvalidImage; }
    // The named setters only supply the type, so locking, change tracking and update flags are the
    // same for all seven images.
    void SetAnimationStaticImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitStaticImage, aValue); }
    void SetAnimationFirstAndOffImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitAnimationFirstAndOff, aValue); }
    void SetAnimationLastAndOnImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitAnimationLastAndOn, aValue); }
    void SetAnimationHaltImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitAnimationHalt, aValue); }
    void SetAnimationDisabledImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitDisabled, aValue); }
    void SetAnimationErrorImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitError, aValue); }
    void SetAnimationInvalidImage(TResourceAnimationImage* aValue) { SetAnimationImage(aitInvalid, aValue); }
    // The special image of that type; nil for other values.
    TResourceAnimationImage* GetAnimationImage(TAnimationImageType aAnimationImageType) const;
    // Null clears the reference, and an unknown type is ignored. The image is not checked for
    // membership in Images, yet the index methods look it up there, so pass one from this list.
    void SetAnimationImage(TAnimationImageType aAnimationImageType, TResourceAnimationImage* aAnimationImage);

    // The scalar setters share one pattern: take the structure lock, let the property table store
    // the value, and report a modification only if the table says so. They differ in the update
    // flags they raise.
    void SetAnimationStyle(TResourceAnimationStyle aValue);
    void SetSimpleAnimationMode(TSimpleAnimationMode aValue);
    void SetSimpleAnimationTime(double aValue);
    void SetSimpleAnimationExtraBreakMinTime(double aValue);
    void SetSimpleAnimationExtraBreakMaxTime(double aValue);
    void SetSpinningMinInterval(double aValue);
    void SetSpinningMaxInterval(double aValue);
    void SetSpinningTestMode(TAnimationSpinningTestMode aValue);
    // The special images the style uses.
    bool GetHasAnimationImageType(TAnimationImageType aAnimationImageType) const;

    // What the processor reads (TAnimationAccess) ---------------------------------
    TResourceGraphicEditable* AnimationGraphic() override { return this; }
    TResourceAnimationStyle AnimationStyle() const override { return fAnimationStyle; }
    TSimpleAnimationMode SimpleAnimationMode() const override { return fSimpleAnimationMode; }
    // The times in seconds, within 0.05 ... 3600.
    double SimpleAnimationTime() const override { return ClampTime(fSimpleAnimationTime); }
    // Clamped on every read, so the processor gets a usable number even if a loaded document holds
    // 0, a negative value or NaN: each comes out as 0.05. Minimum and maximum are clamped
    // separately and not compared with each other.
    double SimpleAnimationExtraBreakMinTime() const override { return ClampTime(fSimpleAnimationExtraBreakMinTime); }
    double SimpleAnimationExtraBreakMaxTime() const override { return ClampTime(fSimpleAnimationExtraBreakMaxTime); }
    double SpinningMinInterval() const override { return ClampTime(fSpinningMinInterval); }
    double SpinningMaxInterval() const override { return ClampTime(fSpinningMaxInterval); }
    TAnimationSpinningTestMode SpinningTestMode() const override { return fSpinningTestMode; }
    // Answers 0 when there is no list, which lets the caller treat that like an empty one.
    int ImageCount() const override { return fImages ? fImages->Count() : 0; }
    // False as well when the list gives no image for the index.
    bool ImageExtraBreak(int aIndex) const override;
    // True only for an image set explicitly. GetAnimationImageIndex may still answer a position
    // when this is false, since it falls back to the ends of the list.
    bool HasAnimationImage(TAnimationImageType aType) const override { return GetAnimationImage(aType) != nullptr; }
    // Position in Images, or -1 if the list is empty or the type has neither an image nor a
    // fallback.
    int GetAnimationImageIndex(TAnimationImageType aAnimationImageType) const override;
    int GetStateImageIndex(TVariableValueState aState) const override;
    // True if the last image stands before the first one in the list; false whenever either of
    // them is not set.
    bool IsReverseOrder() const override;
    bool IsSpinningTestModeAvailable() const override;

    // Overrides ------------------------------------------------------------------
    TResourceDataAssignment GetDefaultDataAssignment() const override { return rdaValue0; }
    // Keeps the special references valid when images are removed or replaced, and passes each
    // notification on to the image list.
    void Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection) override;
    // The images are searched too (references to them are resolved by GUID).
    TItem* FindByParams(const TFindParams& aParams) override;
    void LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader) override;
    void SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const override;
    void InitDefaults(TBaseRepository* aRepository) override;
    // Copies the images before the references to them, so that the copy points into its own list.
    // A source of another class only gets the base class's treatment.
    void Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList) override;
    QString GetCategory() const override;
    QString GetHint() const override { return QString(); }
    // With aExecute false this only tells whether the source can be applied. A variable is always
    // accepted, whatever the base class answers.
    bool DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass) override;
    void AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes) override;
    quint32 UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                            TGraphicUpdateFlags& aUpdateFlags) override;
    void DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                TDrawParamData* aDrawParamData) override;
    // Null for the static and simple styles, which do not use slot data.
    TResourceGraphic* FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                  const QMetaObject* aResourceGraphicClass) override;
    TResourceDataAssignments GetValidDataAssignments() const override;

private:
    // Brings a time into cMinTime ... cMaxTime; NaN becomes cMinTime.
    static double ClampTime(double aValue);
    // Address of the field for a type, or null for an unknown one. Writing through it skips the
    // locks and the change report.
    TResourceAnimationImage** ImageField(TAnimationImageType aType);
    void ClampTimes();
    // The dataset the drawing and the stepping use: the one of the dynamic
    // slot in aDatasetList when given, else the local dataset.
    TResourceDataset* UsedDataset(TResourceDatasetList* aDatasetList) const;
    // Called when a user interface is attached; it only logs and changes nothing.
    void LogEditableLibraryWarnings();

    // Declared first and so initialised first. Created by the constructor, possibly replaced by
    // LoadFromJSON, and deleted by the destructor after the references below have been released.
    TResourceAnimationImageList* fImages;                   // Owned.
    // Null means not set, in which case the index methods choose a fallback position or -1. These
    // pointers must not outlive the images in the list, so they are released or redirected when an
    // image goes.
    TResourceAnimationImage* fAnimationStaticImage = nullptr;      // Referenced.
    TResourceAnimationImage* fAnimationFirstAndOffImage = nullptr; // Referenced.
    TResourceAnimationImage* fAnimationLastAndOnImage = nullptr;   // Referenced.
    TResourceAnimationImage* fAnimationHaltImage = nullptr;        // Referenced.
    TResourceAnimationImage* fAnimationDisabledImage = nullptr;    // Referenced.
    TResourceAnimationImage* fAnimationErrorImage = nullptr;       // Referenced.
    TResourceAnimationImage* fAnimationInvalidImage = nullptr;     // Referenced.
    // Written by the setters under the structure lock, which the update thread
    // holds while it reads them. Times are kept clamped.
    TResourceAnimationStyle fAnimationStyle = rasStaticImage;
    TSimpleAnimationMode fSimpleAnimationMode = samRepeatUp;
    // Seconds. Read the times through their getters, which apply the limits, and not from the
    // fields.
    double fSimpleAnimationTime = cMinTime;
    double fSimpleAnimationExtraBreakMinTime = cMinTime;
    double fSimpleAnimationExtraBreakMaxTime = cMinTime;
    double fSpinningMinInterval = cMinTime;
    double fSpinningMaxInterval = cMinTime;
    TAnimationSpinningTestMode fSpinningTestMode = astmNone;
};
