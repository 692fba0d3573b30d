#include "html/layout/line_records.h"

#include "html/layout/html_document.h"

ThtLineRec::ThtLineRec(const ThtDocument* SL)
{
    FirstDraw = SL && SL->InlineList() && SL->InlineList()->Count() > 0;
}

#include "html/style/style_margins.h"
#include "html/style/style_types.h"

#include <QPainter>

#if __has_include("html/layout/box_borders.h")
#include "html/layout/box_borders.h"
#define HT_HAS_BOX_BORDERS 1
#endif

namespace {

QColor RgbToQColor(ThtColor C) { return QColor(int(C & 0xFF), int((C >> 8) & 0xFF), int((C >> 16) & 0xFF)); }

} // namespace

void ThtBorderRec::PaintBorder(QPainter* Canvas, int32_t XOffset, int32_t YOffset, bool Print, const ThtDocument& Doc)
{
    if (!Canvas)
        return;
    // Edges as kept: right and bottom lie just after the box.
    const int32_t L = BRect.left() + XOffset, T = BRect.top() - YOffset;
    const int32_t R = BRect.right() + XOffset, B = BRect.bottom() - YOffset;
    QRect Inner;
    Inner.setCoords(L, T, R - 1, B - 1);

    // A box broken across lines has no vertical border at the break.
    if (OpenStart)
        MarginAt(MargArray, BorderLeftStyle) = int32_t(ThtBorderStyle::bssNone);
    if (OpenEnd)
        MarginAt(MargArray, BorderRightStyle) = int32_t(ThtBorderStyle::bssNone);

    const ThtColor Back = ThtColor(MarginAt(MargArray, BackgroundColor));
    if (Back != clNone && R > L && B > T)
        Canvas->fillRect(Inner, RgbToQColor(Doc.ThemedColor(Back, ThtStyleElement::htseClient) | PaletteRelative));

#if HT_HAS_BOX_BORDERS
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
                  [&Doc](ThtColor C, ThtStyleElement E) { return Doc.ThemedColor(C, E); });
#else
    (void)Print;
#endif
}
