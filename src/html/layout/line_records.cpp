/*
 * Holds what painting needs after line layout: it sets up a line's record, paints the box pieces
 * on a line and queues floating images until DrawImages. Box edges are kept in document
 * coordinates and shifted by the offsets at each paint. The image queue only borrows its pointers.
 */
#include "html/layout/line_records.h"

#include "html/layout/html_document.h"

ThtLineRec::ThtLineRec(const ThtDocument* SL)
{
    FirstDraw = SL && SL->InlineList() && SL->InlineList()->Count() > 0;
}

#include "html/style/style_margins.h"
#include "html/style/style_types.h"

#include <QPainter>

#include "html/layout/image_objects.h"

#include "html/layout/box_borders.h"

void ThtBorderRec::PaintBorder(QPainter* Canvas, int32_t XOffset, int32_t YOffset, bool Print, const ThtDocument& Doc)
{
    if (!Canvas)
        return;
    // Edges as kept: right and bottom lie just after the box.
    const int32_t L = BRect.left() + XOffset, T = BRect.top() - YOffset;
    const int32_t R = BRect.right() + XOffset, B = BRect.bottom() - YOffset;
    QRect Inner;
    // setCoords takes the last pixel inside, so the edges drop by one: L 10 and R 50 give a width
    // of 40.
    Inner.setCoords(L, T, R - 1, B - 1);

    // A box broken across lines has no vertical border at the break.
    if (OpenStart)
        MarginAt(MargArray, BorderLeftStyle) = int32_t(ThtBorderStyle::bssNone);
    // This overwrites the record itself, so the style stays off for later paints too. The border's
    // width is untouched and still counts in Outer.
    if (OpenEnd)
        MarginAt(MargArray, BorderRightStyle) = int32_t(ThtBorderStyle::bssNone);

    const ThtColor Back = ThtColor(MarginAt(MargArray, BackgroundColor));
    // A box with no width or height gets no fill, though its borders are still drawn.
    if (Back != clNone && R > L && B > T)
        Canvas->fillRect(Inner, ThtColorToQColor(Doc.ThemedColorToRGB(Back, ThtStyleElement::htseClient) | PaletteRelative));

    QRect Outer;
    Outer.setCoords(L - MarginAt(MargArray, BorderLeftWidth), T - MarginAt(MargArray, BorderTopWidth),
                    R - 1 + MarginAt(MargArray, BorderRightWidth), B - 1 + MarginAt(MargArray, BorderBottomWidth));
    const ThtBorderColors Colors = {
        ThtColor(MarginAt(MargArray, BorderLeftColor)), ThtColor(MarginAt(MargArray, BorderTopColor)),
        ThtColor(MarginAt(MargArray, BorderRightColor)), ThtColor(MarginAt(MargArray, BorderBottomColor))};
    const ThtBorderStyles Styles = {
        ThtBorderStyle(MarginAt(MargArray, BorderLeftStyle)), ThtBorderStyle(MarginAt(MargArray, BorderTopStyle)),
        ThtBorderStyle(MarginAt(MargArray, BorderRightStyle)), ThtBorderStyle(MarginAt(MargArray, BorderBottomStyle))};
    DrawBoxBorder(*Canvas, Outer, Inner, Colors, Styles, Back, Print,
                  [&Doc](ThtColor C, ThtStyleElement E) { return Doc.ThemedColorToRGB(C, E); });
}

void TDrawList::AddImage(TImageObj* Obj, QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO)
{
    // Null objects are dropped here because DrawImages dereferences AObj unchecked.
    if (Obj)
        FItems.push_back({Obj, Canvas, X, Y, YBaseline, FO});
}

void TDrawList::DrawImages()
{
    // Taken out first: an image that queues again while painting waits for the next pass.
    const std::vector<TImageRec> Items = std::move(FItems);
    // A moved-from vector is valid but its content is unspecified; clear makes it surely empty.
    FItems.clear();
    for (const TImageRec& R : Items)
        R.AObj->DrawInline(R.ACanvas, R.AX, R.AY, R.AYBaseline, R.AFO);
}
