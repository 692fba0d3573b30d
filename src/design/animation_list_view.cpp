// The image list view of an animation: columns, row drawing and clicks.
#include "design/animation_list_view.h"
#include "platform/ui_text.h"
#include "controls/list_view.h"
#include "controls/list_view_cells.h"
#include "design/resource_graphic_animation.h"
#include "platform/vesk_error.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMetaEnum>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTreeView>

namespace
{

// A column's tag: the image type's ordinal, or minus the extra field's ordinal.
int ColumnTag(const TListView* aView, int aColumn)
{
    // A column that does not exist reads as tag 0, which the range tests below treat as an image
    // type. Callers therefore stay within Columns().Count().
    const TListColumn* column = aView->Columns().Items(aColumn);
    return column ? int(column->Tag()) : 0;
}

// Extra fields use the negative half of the tag range: aefIndex (1) is tag -1 and aefRotated (8)
// is tag -8. aefReserved holds ordinal 0, as minus 0 could not be told from image type 0.
bool IsExtraField(int aTag, TAnimationExtraField aField)
{
    return aTag == -int(aField);
}

// The widths the list view shows now (the stored one where it reports 0).
void ReadBackWidths(const TListView* aView, TAnimationColumnSettings& aSettings)
{
    // Widths are matched by tag, not by position, because the set of columns differs between
    // animations. An entry without a column keeps the width it had.
    for (int column = 0; column < aView->Columns().Count(); ++column) {
        const int tag = ColumnTag(aView, column);
        const int reported = aView->ReportedColumnWidth(column);
        const int width = reported != 0 ? reported : aView->Columns()[column]->Width();
        // Both range tests keep the array index in bounds. Tag -2, for example, writes
        // ExtraFields[2], the file name column.
        if (tag >= 0 && tag < cAnimationImageTypeCount)
            aSettings.ImageTypes[tag] = width;
        else if (tag < 0 && -tag < cAnimationExtraFieldCount)
            aSettings.ExtraFields[-tag] = width;
    }
}

// The list view's object name is the settings section, so two list views of one form need
// different names to keep separate widths.
QString Section(const QObject* aListView)
{
    return aListView->objectName();
}

// Starting widths where none are stored: the number and file name columns show
// their title and their longest text whole (as drawn: 2 pixels inset on each
// side), so a new panel lists readable file names rather than "Wette...".
int TextColumnWidth(const QWidget* aView, const QString& aTitle, const QStringList& aTexts)
{
    // The result is the widest of the title and the texts, each with its own padding. With a
    // header margin of 4, a title 20 pixels wide needs 20 + 8 + 4 = 32 and a text of 30 needs 36,
    // so the column gets 36.
    const QFontMetrics metrics(aView->font());
    const int margin = aView->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, aView);
    int width = metrics.horizontalAdvance(aTitle) + 2 * margin + 4;
    for (const QString& text : aTexts)
        width = std::max(width, metrics.horizontalAdvance(text) + 4 + 2);
    return width;
}
} // namespace

TFormValueServices& FormValueServices()
{
    // One instance for the whole program, made at the first call. It is returned by reference so
    // that the functions can be installed in it; until then they are empty, and calling an empty
    // std::function throws, hence the tests before each use.
    static TFormValueServices services;
    return services;
}

QString AnimationImageTypeTitle(TAnimationImageType aType)
{
    switch (aType) {
    case aitStaticImage: return TUiText::tr("Fixes Bild");
    case aitAnimationFirstAndOff: return TUiText::tr("Startbild");
    case aitAnimationLastAndOn: return TUiText::tr("Endbild");
    case aitAnimationHalt: return TUiText::tr("Stoppbild");
    case aitDisabled: return TUiText::tr("Deaktiviertbild");
    case aitError: return TUiText::tr("Fehlerbild");
    case aitInvalid: return TUiText::tr("Ungültigbild");
    }
    // Reached only by a value outside the listed types. The switch has no default label, so a
    // compiler can warn when a new enumerator lacks a title.
    return QString();
}

QString AnimationExtraFieldTitle(TAnimationExtraField aField)
{
    switch (aField) {
    case aefReserved: return TUiText::tr("Reserviert");
    case aefIndex: return TUiText::tr("Nr.");
    case aefFilename: return TUiText::tr("Datei");
    case aefProperties: return TUiText::tr("Eigenschaften");
    case aefFilestate: return TUiText::tr("Letzte Aktualisierung");
    case aefExtraBreak: return TUiText::tr("Sonderpause");
    case aefHorizontalMirrored: return TUiText::tr("Horizontal spiegeln");
    case aefVerticalMirrored: return TUiText::tr("Vertikal spiegeln");
    case aefRotated: return TUiText::tr("Drehen");
    }
    return QString();
}

// Builds the columns, and rebuilds them when the animation's image types or style have changed.
// The first call fills the settings from the form or from measured defaults; later calls first
// save the widths now on screen, so a rebuild keeps what the user dragged.
void TResourceGraphicAnimation::ListViewInitColumns(QObject* aListView, TAnimationColumnSettings& aAnimationColumnSettings)
{
    auto* view = qobject_cast<TListView*>(aListView);
    if (!view)
        return;
    view->Columns().BeginUpdate();
    TAnimationColumnSettings& settings = aAnimationColumnSettings;
    // The columns still stand as the previous call left them, so their widths must be read before
    // the Set calls below overwrite them.
    if (settings.Loaded) {
        ReadBackWidths(view, settings);
    } else {
        const TFormValueServices& form = FormValueServices();
        // The enumerator names are the keys of the stored widths, for example "aefFilename", so
        // renaming one loses its stored width. key(i) goes by position in the enum, which equals
        // the ordinal only while the values run from 0 without gaps.
        const QMetaEnum types = QMetaEnum::fromType<TAnimationImageType>();
        const QMetaEnum fields = QMetaEnum::fromType<TAnimationExtraField>();
        for (int i = 0; i < cAnimationImageTypeCount; ++i)
            settings.ImageTypes[i] = form.LoadValue ? form.LoadValue(view, Section(view), QLatin1String(types.key(i)), 50) : 50;
        // Texts are measured in the font of the inner report view, where there is one, as that is
        // where the cells are drawn.
        const QWidget* report = ListViewReport(view);
        const QWidget* textView = report ? report : view;
        QStringList names;
        // Without an image list the names stay empty, and the file name column falls back to its
        // title or 50 pixels, whichever is wider.
        for (int i = 0; fImages && i < fImages->Count(); ++i)
            names.append(fImages->Get(i)->GetCaption(ctNameAndHintSingleLine));
        for (int i = 0; i < cAnimationExtraFieldCount; ++i) {
            int width = 50;
            // The highest row number stands for all of them: 12 images measure "12", and an empty
            // animation still measures "1".
            if (i == aefIndex)
                width = TextColumnWidth(textView, AnimationExtraFieldTitle(aefIndex), { QString::number(std::max(1, ImageCount())) });
            else if (i == aefFilename)
                width = std::max(50, TextColumnWidth(textView, AnimationExtraFieldTitle(aefFilename), names));
            // The measured width is only the default handed to LoadValue, so a stored width wins
            // over it.
            settings.ExtraFields[i] = form.LoadValue ? form.LoadValue(view, Section(view), QLatin1String(fields.key(i)), width) : width;
        }
        // From now on the settings hold real widths: the next call reads back instead of loading,
        // and ListViewDoneColumns may store them.
        settings.Loaded = true;
    }
    int column = 0;
    auto set = [&](int aTag, const QString& aTitle, int aWidth) { view->Columns().Set(column, aTitle, aTag, aWidth); };
    // Adds one extra field column. The check keeps aefReserved out, whose tag 0 would read as an
    // image type, and keeps the index into ExtraFields in range.
    auto extra = [&](TAnimationExtraField aField) {
        if (aField == aefReserved || int(aField) >= cAnimationExtraFieldCount)
            throw EVeskError(QStringLiteral("%1.ListViewPrepareColumns: aefReserved must not be used or has wrong value!").arg(ClassName()));
        set(-int(aField), AnimationExtraFieldTitle(aField), settings.ExtraFields[aField]);
    };
    extra(aefIndex);
    extra(aefFilename);
    // Only the image types this animation has get a column, so a column's position says nothing
    // about its type; drawing and clicks go by the tag.
    for (int i = 0; i < cAnimationImageTypeCount; ++i)
        if (GetHasAnimationImageType(TAnimationImageType(i)))
            set(i, AnimationImageTypeTitle(TAnimationImageType(i)), settings.ImageTypes[i]);
    if (fAnimationStyle == rasSimpleAnimation)
        extra(aefExtraBreak);
    extra(aefHorizontalMirrored);
    extra(aefVerticalMirrored);
    extra(aefRotated);
    extra(aefProperties);
    extra(aefFilestate);
    // Set after the last column, so that columns left from an earlier, longer layout drop out,
    // such as the extra break after a change of style.
    view->Columns().SetCount(column);
    view->Columns().EndUpdate();
}

// Counterpart of ListViewInitColumns: takes the final widths from the columns, stores them under
// the same section and names, then removes the columns.
void TResourceGraphicAnimation::ListViewDoneColumns(QObject* aListView, TAnimationColumnSettings& aAnimationColumnSettings)
{
    auto* view = qobject_cast<TListView*>(aListView);
    if (!view)
        return;
    TAnimationColumnSettings& settings = aAnimationColumnSettings;
    // Settings that were never loaded hold only zeros, and storing those would replace the widths
    // saved earlier.
    if (settings.Loaded) {
        ReadBackWidths(view, settings);
        if (const TFormValueServices& form = FormValueServices(); form.StoreValue) {
            const QMetaEnum types = QMetaEnum::fromType<TAnimationImageType>();
            const QMetaEnum fields = QMetaEnum::fromType<TAnimationExtraField>();
            // All entries are written, including those without a column now. They still hold the
            // loaded width, so a type that is absent this time keeps its width for later.
            for (int i = 0; i < cAnimationImageTypeCount; ++i)
                form.StoreValue(view, Section(view), QLatin1String(types.key(i)), settings.ImageTypes[i]);
            for (int i = 0; i < cAnimationExtraFieldCount; ++i)
                form.StoreValue(view, Section(view), QLatin1String(fields.key(i)), settings.ExtraFields[i]);
        }
    }
    // Must come last, as ReadBackWidths needs the columns.
    view->Columns().Clear();
}

// Draws the base class's part first and then each cell over it, choosing the content by the
// column's tag.
void TResourceGraphicAnimation::DrawListViewItem(QObject* aControl, QPainter* aPainter, TResourceItem* aItem, const QRect& aRect,
                                                 bool aSelected, bool aHot)
{
    TResourceGraphicEditable::DrawListViewItem(aControl, aPainter, aItem, aRect, aSelected, aHot);
    auto* list = qobject_cast<TListView*>(aControl);
    QTreeView* view = ListViewReport(aControl);
    auto* image = dynamic_cast<TResourceAnimationImage*>(aItem);
    // Outside the report view, or for an item that is not an animation image, the base class's
    // drawing is all there is.
    if (!view || !aPainter || !image)
        return;
    // Zero-based position in the animation. The number column shows it plus one, and the special
    // image columns compare it with the index of the image in use.
    const int row = fImages->IndexOf(image);
    for (int column = 0; column < list->Columns().Count(); ++column) {
        const QRect cell = ListViewCell(view, column, aRect);
        const int tag = ColumnTag(list, column);
        if (IsExtraField(tag, aefIndex)) {
            DrawListViewCellText(aPainter, cell, QString::number(row + 1));
        } else if (IsExtraField(tag, aefFilename)) {
            DrawListViewCellText(aPainter, cell, image->GetCaption(ctNameAndHintSingleLine));
        } else if (IsExtraField(tag, aefProperties)) {
            DrawListViewCellText(aPainter, cell, image->GetImageInfo());
        } else if (IsExtraField(tag, aefFilestate)) {
            DrawListViewCellText(aPainter, cell, image->GetLastUpdateText());
        } else if (IsExtraField(tag, aefExtraBreak)) {
            // Where no extra break is possible the cell stays blank, and ListViewMouseDown makes
            // the same test, so a click there changes nothing.
            if (image->ExtraBreakPossible())
                DrawListViewCellCheckBox(aPainter, view, cell, image->ExtraBreak(), true);
        } else if (IsExtraField(tag, aefHorizontalMirrored)) {
            DrawListViewCellCheckBox(aPainter, view, cell, image->HorizontalMirrored(), true);
        } else if (IsExtraField(tag, aefVerticalMirrored)) {
            DrawListViewCellCheckBox(aPainter, view, cell, image->VerticalMirrored(), true);
        } else if (IsExtraField(tag, aefRotated)) {
            DrawListViewCellCheckBox(aPainter, view, cell, image->Rotated(), true);
        } else if (tag >= aitStaticImage && tag <= aitAnimationHalt) {
            // GetAnimationImageIndex tells which row is in effect, GetAnimationImage which image
            // was assigned. If the first gives 0 and the second null, row 0 gets a greyed tick and
            // the other rows an empty box.
            const auto type = TAnimationImageType(tag);
            if (row != GetAnimationImageIndex(type))
                DrawListViewCellCheckBox(aPainter, view, cell, false, true);
            else // ticked; greyed when the row is only the implied default
                DrawListViewCellCheckBox(aPainter, view, cell, true, GetAnimationImage(type) == image);
        } else if (tag >= aitDisabled && tag <= aitInvalid) {
            // These types have no implied default: without an assignment no row is ticked.
            DrawListViewCellCheckBox(aPainter, view, cell, GetAnimationImage(TAnimationImageType(tag)) == image, true);
        } else {
            DrawListViewCellText(aPainter, cell, QStringLiteral("Unknown"));
        }
    }
    // Drawn last, so that the cells do not paint over it.
    if (aSelected)
        DrawListViewFocus(aPainter, view, aRect);
}

// Turns a click into a change of one flag or one special image: the point gives the row's image,
// then the column whose check box was hit, and its tag picks the setter. The mouse button is not
// looked at.
void TResourceGraphicAnimation::ListViewMouseDown(QObject* aControl, int, int, const QPoint& aPoint)
{
    auto* list = qobject_cast<TListView*>(aControl);
    QTreeView* view = ListViewReport(aControl);
    // The row data is an untyped pointer, so it has to be stored as a TItem*; only from there can
    // dynamic_cast find the image class.
    void* data = view ? ListViewRowDataAt(aControl, aPoint) : nullptr;
    auto* image = data ? dynamic_cast<TResourceAnimationImage*>(static_cast<TItem*>(data)) : nullptr;
    // An item that is not in this animation's own list is ignored.
    if (!image || fImages->IndexOf(image) < 0)
        return;
    const QRect row = view->visualRect(view->indexAt(aPoint));
    for (int column = 0; column < list->Columns().Count(); ++column) {
        // Only the check box square reacts, so a click beside it in the same cell changes nothing.
        if (!ListViewCellSquare(ListViewCell(view, column, row)).contains(aPoint))
            continue;
        const int tag = ColumnTag(list, column);
        if (IsExtraField(tag, aefExtraBreak)) {
            if (image->ExtraBreakPossible())
                image->SetExtraBreak(!image->ExtraBreak());
        } else if (IsExtraField(tag, aefHorizontalMirrored)) {
            image->SetHorizontalMirrored(!image->HorizontalMirrored());
        } else if (IsExtraField(tag, aefVerticalMirrored)) {
            image->SetVerticalMirrored(!image->VerticalMirrored());
        } else if (IsExtraField(tag, aefRotated)) {
            image->SetRotated(!image->Rotated());
        } else if (tag >= 0 && tag < cAnimationImageTypeCount) {
            const auto type = TAnimationImageType(tag);
            // A click on the assigned image clears the assignment. On a greyed, merely implied row
            // GetAnimationImage differs from the row's image, so the click assigns it and the tick
            // turns solid.
            SetAnimationImage(type, GetAnimationImage(type) == image ? nullptr : image);
        }
        // At most one column handles a click. A hit in a text column also ends here, without
        // effect.
        return;
    }
}
