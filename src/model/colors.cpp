/*
 * Colours are numbers with red in the low byte, then green, then blue, and one reserved value
 * stands for transparent. A colour's value is set, compared, copied, loaded and saved through one
 * property table, and a successful set also refreshes the pages that use it. The list orders
 * colours with the transparent one first and looks them up by value. Two of its lookups add the
 * colour they need when it is missing, with undo recording locked.
 */
#include "model/colors.h"

#include "platform/text_compare.h"
#include "model/binding_refresher.h"
#include "model/undo_recorder.h"
#include "model/class_registry.h"
#include "model/property_table.h"

#include <QPainter>
#include <QRect>

namespace
{
// Stays null until SetEditFormClass is called, so GetEditFormClass can return null.
const QMetaObject* gColorEditFormClass = nullptr;
} // namespace

void RegisterColorClasses()
{
    RegisterItemClass<TResourceColor>();
    RegisterItemClass<TResourceColorList>();
}

// TResourceColor --------------------------------------------------------------

TResourceColor::TResourceColor(TItem* aOwner)
    : TResourceItem(aOwner)
{
}

TResourceColor* TResourceColor::CreateManual(TColor aColor)
{
    // The guard lives until the return, so creating the item and setting its first value both
    // happen under the lock.
    TUndoLockGuard lock;
    TResourceColor* color = TItem::CreateManual<TResourceColor>();
    color->SetColor(aColor);
    return color;
}

const TPropertyTable<TResourceColor>& TResourceColor::Properties()
{
    using C = TResourceColor;
    using P = TPropertyTable<C>;
    // Built on the first call and then shared by all colours. A field entered here takes part in
    // SetColor's kind of set, in FindByParams, Assign, loading and saving alike.
    static const P table{
        P::Color("Color", &C::fColor).Flags(spfRefreshByResource),
    };
    return table;
}

void TResourceColor::SetColor(TColor aValue)
{
    TUIManagerLockGuard lock;
    // Pages are refreshed and the change is reported only when the table's Set returns true. The
    // lock taken above is held until both calls are done.
    if (Properties().Set(*this, &TResourceColor::fColor, aValue))
    {
        UpdateAffectedPages(this, this, gufContentChange);
        Changed();
    }
}

QString TResourceColor::GetHexText() const
{
    // The low byte is printed first: 0xFF8000 has red 00, green 80 and blue FF and gives
    // "#0080FF". The top byte is dropped, so values that differ only there share one text.
    return QString::asprintf("#%.2X%.2X%.2X", fColor & 0xFF, (fColor >> 8) & 0xFF, (fColor >> 16) & 0xFF);
}

QString TResourceColor::GetColorName() const
{
    const QString text = ColorToJSONText(fColor);
    // The prefix test is case-sensitive; a text without it counts as having no standard name.
    return text.startsWith(QLatin1String("cl")) ? text.mid(2) : QString();
}

bool TResourceColor::IsSelectable(TUIControlFlags aFlags) const
{
    // For the transparent colour the flag alone decides; the base class is not asked.
    if (Transparent())
        return (aFlags & uicfTransparentColorAllowed) != 0;
    return TResourceItem::IsSelectable(aFlags);
}

TItem* TResourceColor::FindByParams(const TFindParams& aParams)
{
    if (aParams.Mode == 1)
        if (auto* other = dynamic_cast<TResourceColor*>(aParams.Item); other && other != this)
        {
            // In mode 1 two transparent colours match whatever their names are, while other
            // colours need the same name, case included, and equal properties. Without a match the
            // base class goes on with the search.
            if (Transparent() && other->Transparent())
                return this;
            if (!Transparent() && !other->Transparent() && EditName() == other->EditName() &&
                Properties().Equal(*this, *other))
                return this;
        }
    return TResourceItem::FindByParams(aParams);
}

void TResourceColor::Assign(TItem* aSource, TCloneFlags aFlags, TCloneList* aCloneList)
{
    // A source of another class skips the colour properties, but the base class still gets it.
    if (auto* source = dynamic_cast<TResourceColor*>(aSource))
        Properties().Assign(*this, *source, aFlags, aCloneList);
    TResourceItem::Assign(aSource, aFlags, aCloneList);
}

void TResourceColor::LoadFromJSON(const TJSONValue& aJSON, TReferenceLoader* aLoader)
{
    TResourceItem::LoadFromJSON(aJSON, aLoader);
    Properties().Load(*this, aJSON, aLoader);
}

void TResourceColor::SaveToJSON(TJSONWriter& aJSON, TJSONSaveParmas aParams) const
{
    TResourceItem::SaveToJSON(aJSON, aParams);
    Properties().Save(*this, aJSON, aParams);
}

QString TResourceColor::GetHint() const
{
    if (Transparent())
        return QStringLiteral("Transparent");
    const QString name = GetColorName();
    // The standard name appears only while the colour has no name of its own: an unnamed 0x0000FF
    // reads "Red (#FF0000)", a named one just "#FF0000".
    if (EditName().isEmpty() && !name.isEmpty())
        return QStringLiteral("%1 (%2)").arg(name, GetHexText());
    return GetHexText();
}

const QMetaObject* TResourceColor::GetEditFormClass() const
{
    return gColorEditFormClass;
}

void TResourceColor::SetEditFormClass(const QMetaObject* aClass)
{
    gColorEditFormClass = aClass;
}

bool TResourceColor::UserOperationAllowed(TUserOperation aOperation, TResourceItem* aIgnoreLinksOf) const
{
    // The transparent colour refuses these three operations before links are looked at, so
    // aIgnoreLinksOf makes no difference to it.
    if (Transparent() && (aOperation == uoEdit || aOperation == uoRename || aOperation == uoRemove))
        return false;
    return TResourceItem::UserOperationAllowed(aOperation, aIgnoreLinksOf);
}

bool TResourceColor::CanExport() const
{
    return !Transparent() && TResourceItem::CanExport();
}

// TResourceColorList ------------------------------------------------------------

TResourceColorList::TResourceColorList(TItem* aOwner)
    : TResourceItemList(aOwner)
{
}

TResourceColorList* TResourceColorList::CreateManualEx(TItem* aOwner)
{
    TUndoLockGuard lock;
    auto* list = TItem::CreateManual<TResourceColorList>();
    list->SetOwner(aOwner);
    list->AddSortingOnce([list] {
        // With red in the low byte, the last three values are red, green and blue in that order.
        for (TColor c : {clNone, TColor(0xFFFFFF), TColor(0x000000), TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)})
            list->AddToEnd(TResourceColor::CreateManual(c));
    });
    return list;
}

const QMetaObject* TResourceColorList::GetChildItemClass() const
{
    return &TResourceColor::staticMetaObject;
}

int TResourceColorList::Compare(TResourceItem* aItem1, TResourceItem* aItem2) const
{
    if (aItem1 == aItem2)
        return 0;
    auto* c1 = dynamic_cast<TResourceColor*>(aItem1);
    auto* c2 = dynamic_cast<TResourceColor*>(aItem2);
    if (!c1 || !c2)
        return 0;
    // Transparent colours come first; after that the own name decides, then the standard name,
    // then the hexadecimal text.
    if (c1->Transparent() != c2->Transparent())
        return c1->Transparent() ? -1 : 1;
    int result = vesk::platform::CompareTextEmptyLast(c1->EditName(), c2->EditName());
    if (result == 0)
        result = vesk::platform::CompareTextEmptyLast(c1->GetColorName(), c2->GetColorName());
    // The text puts red first, so the order is not that of the numbers: 0x001000 ("#001000") sorts
    // before 0x000010 ("#100000") when the names are equal.
    if (result == 0)
        result = QString::compare(c1->GetHexText(), c2->GetHexText(), Qt::CaseInsensitive);
    return result;
}

TResourceColor* TResourceColorList::FindByColor(TColor aColor) const
{
    // Colours with different names may share a value; the first in list order is returned.
    for (int i = 0; i < Count(); ++i)
        if (TResourceColor* c = Get(i); c && c->Color() == aColor)
            return c;
    return nullptr;
}

TResourceColor* TResourceColorList::GetFallbackTextColor()
{
    for (int i = 0; i < Count(); ++i)
        if (TResourceColor* c = Get(i); c && !c->Transparent() && c->Color() != clBlack)
            return c;
    // Reached only when the search found nothing. The lock covers both making and adding the
    // colour, so a mere lookup records no undo step.
    TUndoLockGuard lock;
    TResourceColor* white = TResourceColor::CreateManual(clWhite);
    AddToEnd(white);
    return white;
}

TResourceColor* TResourceColorList::GetTransparentColor()
{
    if (TResourceColor* c = FindByColor(clNone))
        return c;
    TUndoLockGuard lock;
    TResourceColor* transparent = TResourceColor::CreateManual(clNone);
    // Position 0 agrees with Compare, which puts transparent colours before the others.
    Insert(transparent, 0);
    return transparent;
}

void TResourceColorList::DrawComboItem(QPainter* aPainter, const QString& aEntryText, TResourceItem* aItem,
                                       const QRect& aRect, TUIControlFlags aFlags)
{
    if (!aPainter)
        return;
    // The caller chooses the row's background by setting the painter's brush before the call.
    const QBrush background = aPainter->brush();
    aPainter->fillRect(aRect, background);
    auto* color = dynamic_cast<TResourceColor*>(aItem);
    const bool swatch = color && !color->Transparent();
    if (swatch)
    {
        QRect square = aRect.adjusted(2, 2, -2, -2);
        // In a row 20 high the swatch is 16 by 16, with a margin of 2.
        square.setWidth(square.height());
        const TColor c = color->Color();
        aPainter->save();
        aPainter->fillRect(square, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        aPainter->setPen(Qt::white);
        aPainter->setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle at the right and bottom, so it
        // is shrunk to stay on the swatch.
        aPainter->drawRect(square.adjusted(0, 0, -1, -1));
        aPainter->restore();
    }
    aPainter->setBrush(background);
    QRect textRect = aRect;
    QString text = aEntryText;
    if (aItem)
    {
        // Transparent items are indented too, so that captions line up. In a row 20 high the text
        // starts 26 from the left: 20 + 4, plus 2 when drawn. Without an item the entry text stays
        // at the left edge.
        textRect.setLeft(aRect.left() + aRect.height() + 4);
        text = aItem->GetCaption(ctNameAndHintSingleLine);
    }
    const int textHeight = aPainter->fontMetrics().height();
    aPainter->save();
    aPainter->setClipRect(aRect);
    // drawText takes the baseline, hence the ascent: a row of 20 with a font height of 14 and
    // ascent 11 puts it 3 + 11 = 14 below the top.
    aPainter->drawText(textRect.left() + 2, textRect.top() + (textRect.height() - textHeight) / 2 +
                                                aPainter->fontMetrics().ascent(),
                       text);
    aPainter->restore();
}

QColor ColorToQColor(TColor aColor)
{
    // Transparency is not carried over: clNone also becomes an opaque colour, so callers must test
    // for it beforehand.
    return QColor(int(aColor & 0xFF), int((aColor >> 8) & 0xFF), int((aColor >> 16) & 0xFF));
}
