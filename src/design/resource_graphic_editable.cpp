/*
 * Gives a graphic its source of data and draws the text kind of it. The content comes from the
 * graphic's own dataset or, where a library page allows it, from a data slot filled by the page
 * being drawn. AssignmentMode and DynamicDataAssignment choose between these and correct a stored
 * value that is not valid at the graphic's present place. Missing colours and fonts are filled in
 * from the repository when they are read, so reading can change the object. DoDraw joins these
 * parts: it fetches the text, fills the background and then draws the characters, and its
 * parameters may replace colours and font.
 */
#include "design/resource_graphic_editable.h"
#include "platform/ui_text.h"

#include "design/resource_library.h"
#include "design/resource_page.h"
#include "model/clipboard_repository.h"
#include "model/document_reader.h"
#include "model/property_table.h"
#include "model/repository.h"
#include "model/undo_recorder.h"

#include <QCoreApplication>
#include <QPainter>

// TResourceGraphicEditable ---------------------------------------------------------------

TResourceGraphicEditable::TResourceGraphicEditable(TItem* aOwner, TResourceDataAssignment aDefaultDataAssignment)
    : TResourceGraphicBase(aOwner), fLocalDataset(new TResourceDataset(this, aDefaultDataAssignment))
{
}

TResourceGraphicEditable::~TResourceGraphicEditable()
{
    // The dataset is detached first, so during its own destruction it no longer has this
    // half-destroyed item as owner.
    fLocalDataset->SetOwner(nullptr);
    delete fLocalDataset;
    fLocalDataset = nullptr;
    ClearReference(fBackgroundColor);
}

const TPropertyTable<TResourceGraphicEditable>& TResourceGraphicEditable::Properties()
{
    using C = TResourceGraphicEditable;
    using P = TPropertyTable<C>;
    // The defaults named here match the corrections made by the getters: ramLocalDataset is also
    // the mode that AssignmentMode falls back to, and rdaTitle is where the search for a valid
    // slot begins.
    static const P table{
        P::Reference("BackgroundColor", &C::fBackgroundColor).Update(gufContentChange),
        P::Enum("DynamicDataAssignment", &C::fDynamicDataAssignment).Default(rdaTitle),
        P::Enum("AssignmentMode", &C::fAssignmentMode).Default(ramLocalDataset),
        P::Child("LocalDataset", &C::fLocalDataset),
    };
    return table;
}

// Gives null without a repository or when its list has another type. The colour getters then leave
// their reference unset.
TResourceColorList* TResourceGraphicEditable::StoreColorList() const
{
    TBaseRepository* store = GetRepository();
    return store ? dynamic_cast<TResourceColorList*>(store->GetListForClass(&TResourceColor::staticMetaObject)) : nullptr;
}

TResourceFontList* TResourceGraphicEditable::StoreFontList() const
{
    TBaseRepository* store = GetRepository();
    return store ? dynamic_cast<TResourceFontList*>(store->GetListForClass(&TResourceFont::staticMetaObject)) : nullptr;
}

bool TResourceGraphicEditable::LiesOnLibraryPage() const
{
    // Walks up the owners, starting with the direct one. Classes derived from the library page
    // count too.
    for (const TItem* o = Owner(); o; o = o->Owner())
        if (o->InheritsClass(&TResourceLibraryPage::staticMetaObject))
            return true;
    return false;
}

TResourceColor* TResourceGraphicEditable::BackgroundColor() const
{
    // An unset colour is replaced by the list's transparent colour and remembered, hence the
    // const_cast. Without a repository the result can still be null, so callers have to test it.
    if (!fBackgroundColor)
        if (TResourceColorList* colors = StoreColorList())
            return const_cast<TResourceGraphicEditable*>(this)->DefaultReference(fBackgroundColor,
                                                                                colors->GetTransparentColor(), gufContentChange, true);
    return fBackgroundColor;
}

void TResourceGraphicEditable::SetBackgroundColor(TResourceColor* aValue)
{
    // The table entry carries Update(gufContentChange), so unlike the enum setters this one makes
    // no ModifiedEx call of its own.
    Properties().Set(*this, &TResourceGraphicEditable::fBackgroundColor, aValue);
}

TResourceDataAssignment TResourceGraphicEditable::DynamicDataAssignment() const
{
    const TResourceDataAssignments valid = GetValidDataAssignments();
    const TResourceDataAssignment stored = fDynamicDataAssignment.load();
    // An empty mask means no restriction, so the stored slot stands.
    if (valid == 0 || (valid & DataAssignmentBit(stored)))
        return stored;
    TResourceDataAssignment first = rdaTitle;
    // Takes the first permitted slot, counting up from rdaTitle; if the lowest permitted one is
    // two above it, two steps are made. An override of GetValidDataAssignments that returns a
    // non-empty mask must include a slot at or above rdaTitle, or this loop has no end.
    while (!(valid & DataAssignmentBit(first)))
        first = TResourceDataAssignment(first + 1);
    // Stored directly and not through the table, so a read that corrects the slot makes no
    // ModifiedEx call.
    fDynamicDataAssignment.store(first);
    return first;
}

void TResourceGraphicEditable::SetDynamicDataAssignment(TResourceDataAssignment aValue)
{
    // Held until the end of the method, so it covers both the new value and the report that
    // follows.
    TStructureLockGuard structure(this);
    if (Properties().Set(*this, &TResourceGraphicEditable::fDynamicDataAssignment, aValue))
        ModifiedEx(gufContentChange, false);
}

TResourceAssignmentModes TResourceGraphicEditable::ValidAssignmentModes() const
{
    // The result is a mask with one bit for each mode. Data slots are allowed only below a library
    // page; elsewhere just the local dataset is.
    if (LiesOnLibraryPage())
        return TResourceAssignmentModes(1u << ramLocalDataset | 1u << ramDataAssignment);
    return TResourceAssignmentModes(1u << ramLocalDataset);
}

TResourceAssignmentMode TResourceGraphicEditable::AssignmentMode() const
{
    const TResourceAssignmentMode stored = fAssignmentMode.load();
    // Without a repository the stored mode is returned unchecked. A graphic that is not in a tree
    // yet would find no library page above it and lose a mode that may be valid once it is
    // inserted.
    if (GetRepository() && !(ValidAssignmentModes() & (1u << stored))) {
        // A graphic copied from a library page to a layout falls back to its own dataset.
        fAssignmentMode.store(ramLocalDataset);
        return ramLocalDataset;
    }
    return stored;
}

void TResourceGraphicEditable::SetAssignmentMode(TResourceAssignmentMode aValue)
{
    TStructureLockGuard structure(this);
    // A new mode changes where the content comes from, so besides the redraw the next access is
    // recalculated and the animation restarts.
    if (Properties().Set(*this, &TResourceGraphicEditable::fAssignmentMode, aValue))
        ModifiedEx(gufContentChange | gufCalculateNextAccess | gufRestartAnimation, false);
}

void TResourceGraphicEditable::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceGraphicBase::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceGraphicEditable::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceGraphicBase::SaveToJSON(aJSON, aParams);
    // Written as the getters give them: the filled-in colour, the corrected slot and mode.
    BackgroundColor();
    DynamicDataAssignment();
    AssignmentMode();
    Properties().Save(*this, aJSON, aParams);
}

void TResourceGraphicEditable::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem,
                                            TResourceItemCollection* aCollection)
{
    TResourceGraphicBase::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fBackgroundColor);
        break;
    case NotificationCode::CollectAffectedPages:
        // The null test matters: an unset colour is null as well, and a null sender would
        // otherwise match it.
        if (aSender && aSender == fBackgroundColor)
            AddAffectedPage(aCollection);
        break;
    case NotificationCode::ReferenceRemoved:
        // aItem is the replacement. If it is null or not a colour, the reference becomes null and
        // the next call of BackgroundColor fills in the default.
        if (aSender && aSender == fBackgroundColor)
            SetBackgroundColor(dynamic_cast<TResourceColor*>(aItem));
        break;
    default:
        break;
    }
    // The dataset gets every notification, including codes that this class ignores.
    fLocalDataset->Notification(aCode, aSender, aItem, aCollection);
}

void TResourceGraphicEditable::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // Not in key order: the dataset first, whose mode correction then sees the
    // graphic's old assignment; the rest read through the source's getters.
    if (auto* source = dynamic_cast<TResourceGraphicEditable*>(aSource)) {
        fLocalDataset->Assign(source->fLocalDataset, aFlags, aCloneList);
        SetAssignmentMode(source->AssignmentMode());
        SetBackgroundColor(source->BackgroundColor());
        SetDynamicDataAssignment(source->DynamicDataAssignment());
    }
    // Runs for a source of any class, so a graphic that is not editable still passes on what the
    // base classes know.
    TResourceGraphicBase::Assign(aSource, aFlags, aCloneList);
}

// With aExecute false this tells whether the source would be accepted. It is true as soon as the
// inherited class, this class or the dataset accepts.
bool TResourceGraphicEditable::DoApply(bool aExecute, TResourceItem* aSource, const QMetaObject* aSourceClass)
{
    TPageUpdateLockGuard lock(this);
    TUndoSectionGuard section(this);
    bool result = TResourceGraphicBase::DoApply(aExecute, aSource, aSourceClass);
    // The source may be given as an object or only by its class, so either one identifies a
    // variable.
    if (dynamic_cast<TResourceVariable*>(aSource) || aSourceClass == &TResourceVariable::staticMetaObject) {
        // A variable is always accepted. On execution the mode changes to the local dataset first,
        // because that is where the variable is put next.
        result = true;
        if (aExecute)
            SetAssignmentMode(ramLocalDataset);
    }
    // Called even when the result is already true, since this call hands the source to the
    // dataset.
    if (fLocalDataset->DoApply(aExecute, aSource, aSourceClass))
        result = true;
    return result;
}

TResourceGraphic* TResourceGraphicEditable::FindByDynamicDataAssignment(TResourceDataAssignment aDynamicDataAssignment,
                                                                        const QMetaObject* aResourceGraphicClass)
{
    // Both getters may correct stored values, so the search compares the slot and mode that are
    // really in effect. A null class matches any graphic.
    if (AssignmentMode() == ramDataAssignment && DynamicDataAssignment() == aDynamicDataAssignment &&
        (!aResourceGraphicClass || InheritsClass(aResourceGraphicClass)))
        return this;
    return TResourceGraphicBase::FindByDynamicDataAssignment(aDynamicDataAssignment, aResourceGraphicClass);
}

void TResourceGraphicEditable::FindByAssignmentMode(TResourceAssignmentMode aAssignmentMode, TResourceGraphic*& aGroupedResource,
                                                    TResourceItemCollection*& aEditableGraphicCollection)
{
    if (AssignmentMode() == aAssignmentMode) {
        // The first match creates the collection and sets the group: the owner if that is a
        // graphic, otherwise the match itself. Later matches are only added. The first caller
        // passes null for the collection and has to delete it afterwards.
        if (!aEditableGraphicCollection) {
            aEditableGraphicCollection = new TResourceItemCollection(nullptr);
            auto* owner = dynamic_cast<TResourceGraphic*>(Owner());
            aGroupedResource = owner ? owner : this;
        }
        aEditableGraphicCollection->AddToEnd(this);
    }
    // The search goes on with the same references, so further matches join the same collection.
    TResourceGraphicBase::FindByAssignmentMode(aAssignmentMode, aGroupedResource, aEditableGraphicCollection);
}

// TResourceGraphicText -------------------------------------------------------------------

TResourceGraphicText::TResourceGraphicText(TItem* aOwner) : TResourceGraphicEditable(aOwner, rdaTitle) {}

const TPropertyTable<TResourceGraphicText>& TResourceGraphicText::Properties()
{
    using C = TResourceGraphicText;
    using P = TPropertyTable<C>;
    static const P table{
        P::Reference("Color", &C::fColor).Update(gufContentChange),
        P::Reference("Font", &C::fFont).Update(gufContentChange),
    };
    return table;
}

TResourceGraphicText::~TResourceGraphicText()
{
    ClearReference(fColor);
    ClearReference(fFont);
}

TResourceGraphicText* TResourceGraphicText::CreateManual(TResourceVariable* aResourceVariable)
{
    // Held for the whole creation. A caller that wants the insertion to be undoable opens its own
    // section afterwards, as the drop code does.
    TUndoLockGuard undoLock;
    auto* text = TItem::CreateManual<TResourceGraphicText>();
    text->DoApply(true, aResourceVariable, nullptr);
    const QRect r = text->PosAndSize();
    // The position stays as created. The size is set after the variable is applied and equals the
    // 64 x 16 frame shown while dragging.
    text->SetPosAndSize(QRect(r.x(), r.y(), 64, 16));
    return text;
}

TResourceColor* TResourceGraphicText::Color() const
{
    // Works like BackgroundColor, but with the list's fallback text colour: an unset reference is
    // filled and kept.
    if (!fColor)
        if (TResourceColorList* colors = StoreColorList())
            return const_cast<TResourceGraphicText*>(this)->DefaultReference(fColor,
                                                                            colors->GetFallbackTextColor(), gufContentChange, true);
    return fColor;
}

void TResourceGraphicText::SetColor(TResourceColor* aValue)
{
    Properties().Set(*this, &TResourceGraphicText::fColor, aValue);
}

TResourceFont* TResourceGraphicText::Font() const
{
    // Can still give null when no font list is available, which is why DoDraw tests the font
    // before using it.
    if (!fFont)
        if (TResourceFontList* fonts = StoreFontList())
            return const_cast<TResourceGraphicText*>(this)->DefaultReference(fFont, fonts->GetFallbackFont(),
                                                                            gufContentChange, true);
    return fFont;
}

void TResourceGraphicText::SetFont(TResourceFont* aValue)
{
    Properties().Set(*this, &TResourceGraphicText::fFont, aValue);
}

void TResourceGraphicText::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceGraphicEditable::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceGraphicText::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceGraphicEditable::SaveToJSON(aJSON, aParams);
    // Written as the getters give them: a missing colour or font filled in.
    Color();
    Font();
    Properties().Save(*this, aJSON, aParams);
}

void TResourceGraphicText::InitDefaults(TBaseRepository* aRepository)
{
    TResourceGraphicEditable::InitDefaults(aRepository);
    // Only a TRepository provides these defaults. With another repository the references stay as
    // they are, and the getters fill unset ones later with the fallbacks of the lists.
    if (auto* repository = dynamic_cast<TRepository*>(aRepository)) {
        SetColor(repository->DefaultTextColor());
        SetBackgroundColor(repository->DefaultTextBackgroundColor());
        SetFont(repository->DefaultTextFont());
    }
}

void TResourceGraphicText::Notification(TNotificationCode aCode, TItem* aSender, TItem* aItem, TResourceItemCollection* aCollection)
{
    TResourceGraphicEditable::Notification(aCode, aSender, aItem, aCollection);
    switch (aCode) {
    case NotificationCode::CollectAffectedPages:
        // As with the background colour, the sender is tested for null first so that it does not
        // match an unset reference.
        if (aSender && (aSender == fColor || aSender == fFont))
            AddAffectedPage(aCollection);
        break;
    case NotificationCode::CollectReferences:
        CollectReference(aSender, aCollection, fColor);
        CollectReference(aSender, aCollection, fFont);
        break;
    case NotificationCode::ReferenceRemoved:
        // The colour and the font are tested separately. A replacement of the wrong type turns
        // into null, and the getter then supplies the fallback.
        if (aSender && aSender == fColor)
            SetColor(dynamic_cast<TResourceColor*>(aItem));
        if (aSender && aSender == fFont)
            SetFont(dynamic_cast<TResourceFont*>(aItem));
        break;
    default:
        break;
    }
}

void TResourceGraphicText::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // The text's own references are copied before the inherited Assign handles the dataset, mode,
    // background and slot.
    if (auto* source = dynamic_cast<TResourceGraphicText*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceGraphicEditable::Assign(aSource, aFlags, aCloneList);
}

QString TResourceGraphicText::GetCategory() const
{
    return TUiText::tr("Text");
}

void TResourceGraphicText::AddValidResourceModes(TResourceDataset* aDataset, TResourceModes& aModes)
{
    TResourceGraphicEditable::AddValidResourceModes(aDataset, aModes);
    // The modes are offered when the text uses its own dataset, or when the given dataset fills
    // the slot that the text shows. For any other dataset, or for null in slot mode, nothing is
    // added here.
    if (AssignmentMode() == ramLocalDataset || (aDataset && aDataset->DataAssignment() == DynamicDataAssignment()))
        aModes |= ResourceModeBit(rmVariableValue) | ResourceModeBit(rmVariableDescription) |
                  ResourceModeBit(rmStaticPagename) | ResourceModeBit(rmStaticText);
}

quint32 TResourceGraphicText::UpdateAnimation(quint32 aTick, TResourceDatasetList* aDatasetList, TResourcePage* aPage,
                                              TGraphicUpdateFlags& aUpdateFlags)
{
    const quint32 due = TResourceGraphicEditable::UpdateAnimation(aTick, aDatasetList, aPage, aUpdateFlags);
    // A text is redrawn whenever its data has to be recalculated.
    if (aUpdateFlags & gufCalculateNextAccess)
        aUpdateFlags |= gufContentChange;
    return due;
}

TResourceDataAssignments TResourceGraphicText::GetValidDataAssignments() const
{
    return cAllDataAssignments;
}

namespace
{
// Draws the font's text into the painter's image when it has one (pixels
// straight into the bitmap), else through a temporary image.
void DrawTextPixels(QPainter& aCanvas, TResourceFont* aFont, TColor aColor, const QRect& aClip, const QPoint& aOrigin,
                    const QString& aText)
{
    const QTransform& t = aCanvas.worldTransform();
    QPaintDevice* device = aCanvas.device();
    // The device type has to be checked first, because the static_cast is valid only for a device
    // that really is a QImage.
    auto* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    // Writing pixels directly bypasses the painter's transform. A pure shift can be added by hand;
    // scaling or rotation needs the painter, and so does an image that is not 32 bits deep.
    if (image && image->depth() == 32 && t.type() <= QTransform::TxTranslate) {
        // Rounded to whole pixels and added to clip and origin alike: a shift of 10 moves a clip
        // at x 5 to x 15.
        const QPoint shift(qRound(t.dx()), qRound(t.dy()));
        aFont->DrawFontText(*image, aColor, aClip.translated(shift), aOrigin + shift, aText);
        return;
    }
    QImage layer(aClip.size(), QImage::Format_ARGB32_Premultiplied);
    // An empty clip gives a null image, and there is nothing to draw.
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    // The layer begins at the clip's corner, so the origin is made relative to it: origin x 20
    // with a clip at 12 becomes 8. drawImage puts the layer back in place under the painter's
    // transform.
    aFont->DrawFontText(layer, aColor, QRect(QPoint(0, 0), aClip.size()), aOrigin - aClip.topLeft(), aText);
    aCanvas.drawImage(aClip.topLeft(), layer);
}
} // namespace

void TResourceGraphicText::DoDraw(const QPoint& aOffset, QPainter& aCanvas, TZLayer aZLayer, TResourcePage* aDrawingPage,
                                  TDrawParamData* aDrawParamData)
{
    TResourceGraphicEditable::DoDraw(aOffset, aCanvas, aZLayer, aDrawingPage, aDrawParamData);
    // The extent in canvas coordinates. It serves as background area, clip and base for the
    // alignment.
    const QRect rect = GetExtent(gstAll).translated(aOffset);
    // Filled in by GetText together with the two colours. The branches that do not call it leave
    // state at 0 and both colours null, so the later defaults apply.
    quint8 state = 0;
    TResourceColor* textColor = nullptr;
    TResourceColor* backgroundColor = nullptr;
    QString text;
    // Text in slot mode depends on the page being drawn: a library page shows the title of the
    // slot, another page shows the content from the dataset list in the parameters, and without
    // such a list a fixed word appears.
    if (AssignmentMode() == ramLocalDataset)
        text = LocalDataset()->GetText(aDrawingPage, OwningPage(), textColor, backgroundColor, state);
    else if (aDrawingPage && aDrawingPage->InheritsClass(&TResourceLibraryPage::staticMetaObject))
        text = aDrawingPage->UsedDataTitle(DynamicDataAssignment());
    else if (aDrawParamData && aDrawParamData->fDatasetList)
        text = aDrawParamData->fDatasetList->FindByDataAssignment(DynamicDataAssignment())
                   ->GetText(aDrawingPage, OwningPage(), textColor, backgroundColor, state);
    else
        text = QStringLiteral("unknown");
    // Returns before the background is filled, so neither background nor text is painted for it.
    if (state == 2)
        return; // the variable is hidden
    // The colour from the dataset comes first, then the one in the draw parameters, then the
    // text's own.
    if (!backgroundColor)
        backgroundColor = aDrawParamData && aDrawParamData->fDrawBackgroundColor ? aDrawParamData->fDrawBackgroundColor
                                                                                 : BackgroundColor();
    if (backgroundColor && !backgroundColor->Transparent())
        aCanvas.fillRect(rect, ColorToQColor(backgroundColor->Color()));
    // The same order as for the background, except that in state 1 a disabled colour from the
    // parameters goes before their normal draw colour.
    if (!textColor) {
        if (state == 1 && aDrawParamData && aDrawParamData->fDisabledDrawColor)
            textColor = aDrawParamData->fDisabledDrawColor;
        else if (aDrawParamData && aDrawParamData->fDrawColor)
            textColor = aDrawParamData->fDrawColor;
        else
            textColor = Color();
    }
    TResourceFont* font = aDrawParamData && aDrawParamData->fDrawFont ? aDrawParamData->fDrawFont : Font();
    // A missing font or colour leaves out only the text; the background has been painted by now.
    if (!font || !textColor)
        return;
    const QSize size = font->GetFontTextExtent(text);
    // rect already contains aOffset, so its corner is the offset that GetContentOrigin needs to
    // give canvas coordinates.
    const QPoint origin = GetContentOrigin(rect.topLeft(), size);
    // rect is passed as the clip, so text larger than the item is cut at its edges. With centred
    // alignment both ends are lost equally, give or take a pixel of rounding.
    DrawTextPixels(aCanvas, font, textColor->Color(), rect, origin, text);
}
