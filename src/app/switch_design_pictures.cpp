/*
 * Paints the tool bar symbols in code and hands them out by index as names, pixmaps, a filled list
 * or icons. SwitchDesignerPicture goes through Render into the switch in Draw, whose coordinates
 * assume a canvas of 16 by 16 units, and derives the disabled look from the finished enabled
 * image. CreateSwitchDesignerImageList repeats that for each index in turn. The name table and the
 * switch share one numbering, so a new symbol needs an entry at the same index in both. Nothing is
 * kept between calls: each call paints afresh.
 */
#include "app/switch_design_pictures.h"

#include "app/drawn_pictures.h"

#include "controls/image_list.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The position in the table is the picture index, so the null entries have to stay: dropping the
// one at 4 would move each later name down by one. For a null entry SwitchDesignerPictureName
// builds a name from the number.
const char* const cNames[cSwitchDesignerPictureCount] = {
    "000_SwitchDesignerShowGrid",
    "001_SwitchDesignerSnapToGrid",
    "002_SwitchDesignerAddText",
    "003_SwitchDesignerAddAnimation",
    nullptr,
    "005_SwitchDesignerRemove",
    "006_SwitchDesignerScreenshot",
    nullptr, nullptr, nullptr,
    "010_SwitchDesignerMoveLeft",
    "011_SwitchDesignerMoveRight",
    "012_SwitchDesignerMoveUp",
    "013_SwitchDesignerMoveDown",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "020_SwitchDesignerAlignVerticalLeft",
    "021_SwitchDesignerAlignVerticalCenter",
    "022_SwitchDesignerAlignVerticalRight",
    "023_SwitchDesignerAlignHorizontalTop",
    "024_SwitchDesignerAlignHorizontalCenter",
    "025_SwitchDesignerAlignHorizontalBottom",
    "026_SwitchDesignerFullWidth",
    "027_SwitchDesignerFullHeight",
    nullptr, nullptr,
    "030_SwitchDesignerOrderToFront",
    "031_SwitchDesignerOrderFrontOne",
    "032_SwitchDesignerOrderBackOne",
    "033_SwitchDesignerOrderToBack",
    "034_SwitchDesignerGroupObjects",
    "035_SwitchDesignerUngroupObjects",
    "036_SwitchDesignerStayOnTop",
    nullptr, nullptr, nullptr,
    "040_SwitchDesignerPageAdd",
    "041_SwitchDesignerPageRemove",
    "042_SwitchDesignerPageUp",
    "043_SwitchDesignerPageDown",
    "044_SwitchDesignerPreviewSizeLarge",
    "045_SwitchDesignerPreviewSizeSmall",
};

const QColor cInk(48, 52, 60);
const QColor cBlue(42, 127, 212);
const QColor cLightBlue(170, 206, 240);
const QColor cRed(208, 52, 44);
const QColor cGreen(46, 150, 70);
const QColor cPaper(250, 250, 250);

// An arrow from aFrom to aTo with a head at aTo.
void Arrow(QPainter& p, QPointF aFrom, QPointF aTo, const QColor& aColor)
{
    DrawPictureArrow(p, aFrom, aTo, aColor);
}

// Leaves its pen and brush set on the painter, so a caller that goes on drawing by itself inherits
// them.
void Box(QPainter& p, const QRectF& r, const QColor& aFill, const QColor& aLine = cInk)
{
    // A pen one unit wide straddles the path, which is why the rectangles start at halves: an edge
    // at 1.5 covers exactly 1 to 2, while an edge at 2 would lie half in each of two columns.
    p.setPen(QPen(aLine, 1));
    p.setBrush(aFill);
    p.drawRect(r);
}

// A sheet of paper with a folded corner.
void Page(QPainter& p)
{
    QPainterPath sheet;
    sheet.moveTo(2.5, 1.5);
    sheet.lineTo(9.5, 1.5);
    sheet.lineTo(12.5, 4.5);
    sheet.lineTo(12.5, 14.5);
    sheet.lineTo(2.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(cInk, 1));
    p.setBrush(cPaper);
    p.drawPath(sheet);
    // The outline cuts the corner off diagonally; these two strokes meet at (9.5, 4.5) and close
    // the triangle that reads as the fold.
    p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
}

// A badge in the lower right corner: plus or minus.
void Badge(QPainter& p, bool aPlus, const QColor& aColor)
{
    p.setPen(Qt::NoPen);
    p.setBrush(aColor);
    // The circle spans 8 to 16 with its centre at (12, 12); the strokes run from 9.8 to 14.2, so
    // 1.8 units of colour remain at both ends.
    p.drawEllipse(QRectF(8, 8, 8, 8));
    p.setPen(QPen(Qt::white, 1.6));
    p.drawLine(QPointF(9.8, 12), QPointF(14.2, 12));
    if (aPlus)
        p.drawLine(QPointF(12, 9.8), QPointF(12, 14.2));
}

// Three bars of different length aligned to one line (vertical aVertical: bars run across).
void AlignBars(QPainter& p, int aMode, bool aHorizontalBars)
{
    // aMode 0 left/top, 1 centre, 2 right/bottom.
    const double lengths[2] = {11, 7};
    for (int i = 0; i < 2; ++i) {
        const double len = lengths[i];
        // Lengths 11 and 7 start at 3 and 3 in mode 0, at 2.5 and 4.5 in mode 1 (both centred on
        // 8), and at 2 and 6 in mode 2 (both ending at 13).
        double start = aMode == 0 ? 3 : aMode == 1 ? 8 - len / 2 : 13 - len;
        // Standing bars are the lying ones with x and y exchanged; the step of 6 puts the two bars
        // at 3.5 and 9.5.
        const QRectF bar = aHorizontalBars ? QRectF(start, 3.5 + i * 6, len, 3.5) : QRectF(3.5 + i * 6, start, 3.5, len);
        Box(p, bar, cLightBlue, cBlue);
    }
    p.setPen(QPen(cInk, 1.4));
    // The line keeps 1.5 units away from the bars' common edge at 3 or 13. In mode 1 it runs
    // through the bars at 8, so it has to be drawn after them.
    const double line = aMode == 0 ? 1.5 : aMode == 1 ? 8 : 14.5;
    if (aHorizontalBars)
        p.drawLine(QPointF(line, 1), QPointF(line, 15));
    else
        p.drawLine(QPointF(1, line), QPointF(15, line));
}

// Two stacked rectangles, the blue one in front or behind.
void Order(QPainter& p, bool aFront, bool aAllTheWay)
{
    const QRectF back(1.5, 1.5, 8, 8), front(6.5, 6.5, 8, 8);
    if (aFront) {
        Box(p, back, cPaper);
        Box(p, front, cLightBlue, cBlue);
    } else {
        Box(p, front, cPaper);
        Box(p, back, cLightBlue, cBlue);
    }
    // The extra stroke lies in a corner that both rectangles leave free: lower left for the front,
    // upper right for the back.
    if (aAllTheWay) {
        p.setPen(QPen(cBlue, 1.4));
        if (aFront)
            p.drawLine(QPointF(1, 14.5), QPointF(5, 14.5));
        else
            p.drawLine(QPointF(11, 1.5), QPointF(15, 1.5));
    }
}

// The case numbers are the picture indexes. A case that draws on after a helper has to set its own
// pen and brush, because the helpers here do not restore the painter.
void Draw(QPainter& p, int aIndex)
{
    switch (aIndex) {
    case 0: // grid (light lines: the tool bars are dark)
        p.setPen(QPen(cLightBlue, 1));
        // The step of 4.3 spreads four lines over the canvas: 1.5, 5.8, 10.1 and 14.4.
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(1.5 + i * 4.3, 1), QPointF(1.5 + i * 4.3, 15));
            p.drawLine(QPointF(1, 1.5 + i * 4.3), QPointF(15, 1.5 + i * 4.3));
        }
        break;
    case 1: // snap to grid: grid points and a point caught on one
        p.setPen(Qt::NoPen);
        p.setBrush(cInk);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                p.drawRect(QRectF(1.5 + x * 4.3, 1.5 + y * 4.3, 1.2, 1.2));
        // The circle spans 7.1 to 12.1 and swallows the grid point at 10.1, so it is painted after
        // the dots.
        p.setBrush(cRed);
        p.drawEllipse(QRectF(7.1, 7.1, 5, 5));
        break;
    // The braces give the font a scope of its own; without them the later case labels would jump
    // past its initialisation, which does not compile.
    case 2: { // text
        QFont font(QStringLiteral("Sans Serif"));
        // A size in pixels keeps the letter in proportion to the canvas; a point size would depend
        // on the device's resolution.
        font.setPixelSize(15);
        font.setBold(true);
        p.setFont(font);
        // Light as the switch's texts: a dark letter on the dark tool bar read as disabled.
        p.setPen(cPaper);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case 3: // animation: a film strip with a picture
        Box(p, QRectF(1.5, 2.5, 13, 11), cInk, cInk);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The holes start at 2.5, 5.7, 8.9 and 12.1; the last ends at 13.7, still inside the
        // strip's edge at 14.5.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(2.5 + i * 3.2, 3.3, 1.6, 1.2));
            p.drawRect(QRectF(2.5 + i * 3.2, 11.5, 1.6, 1.2));
        }
        p.setBrush(cLightBlue);
        p.drawRect(QRectF(3, 5.5, 10, 5));
        p.setBrush(cGreen);
        p.drawPolygon(QPolygonF({QPointF(3, 10.5), QPointF(7, 6.5), QPointF(10, 10.5)}));
        break;
    case 5: // remove
        p.setPen(QPen(cRed, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case 6: // screenshot: a camera
        Box(p, QRectF(1.5, 4.5, 13, 9), cInk, cInk);
        p.setBrush(cInk);
        p.drawRect(QRectF(5, 2.5, 5, 2));
        // The lens is centred on (8, 9), the middle of the camera body; the white pen sets it off
        // from the dark body.
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(cLightBlue);
        p.drawEllipse(QRectF(5, 6, 6, 6));
        break;
    // The four arrows mirror each other about 8: tail 14 and tip 2.5 become tail 2 and tip 13.5.
    case 10: Arrow(p, QPointF(14, 8), QPointF(2.5, 8), cBlue); break;
    case 11: Arrow(p, QPointF(2, 8), QPointF(13.5, 8), cBlue); break;
    case 12: Arrow(p, QPointF(8, 14), QPointF(8, 2.5), cBlue); break;
    case 13: Arrow(p, QPointF(8, 2), QPointF(8, 13.5), cBlue); break;
    // 20 to 22 have lying bars along an upright line, 23 to 25 standing bars along a level one,
    // with the same three modes.
    case 20: AlignBars(p, 0, true); break;
    case 21: AlignBars(p, 1, true); break;
    case 22: AlignBars(p, 2, true); break;
    case 23: AlignBars(p, 0, false); break;
    case 24: AlignBars(p, 1, false); break;
    case 25: AlignBars(p, 2, false); break;
    case 26: // full width
        Box(p, QRectF(1.5, 4.5, 13, 7), cLightBlue, cBlue);
        Arrow(p, QPointF(8, 8), QPointF(2.5, 8), cInk);
        Arrow(p, QPointF(8, 8), QPointF(13.5, 8), cInk);
        break;
    case 27: // full height
        Box(p, QRectF(4.5, 1.5, 7, 13), cLightBlue, cBlue);
        Arrow(p, QPointF(8, 8), QPointF(8, 2.5), cInk);
        Arrow(p, QPointF(8, 8), QPointF(8, 13.5), cInk);
        break;
    case 30: Order(p, true, true); break;
    case 31: Order(p, true, false); break;
    case 32: Order(p, false, false); break;
    case 33: Order(p, false, true); break;
    case 34: // group: two items in one dashed frame
        Box(p, QRectF(3.5, 3.5, 4, 4), cLightBlue, cBlue);
        Box(p, QRectF(8.5, 8.5, 4, 4), cLightBlue, cBlue);
        p.setPen(QPen(cInk, 1, Qt::DashLine));
        // Box has left its light blue brush set; without this the frame would be filled and cover
        // both items.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        break;
    case 35: // ungroup: two items apart, frame broken
        Box(p, QRectF(1.5, 1.5, 5, 5), cLightBlue, cBlue);
        Box(p, QRectF(9.5, 9.5, 5, 5), cLightBlue, cBlue);
        p.setPen(QPen(cRed, 1.4));
        p.drawLine(QPointF(10, 2), QPointF(14, 6));
        p.drawLine(QPointF(14, 2), QPointF(10, 6));
        break;
    case 36: // stay on top: a pin
        p.setPen(QPen(cInk, 1.4));
        p.drawLine(QPointF(8, 9), QPointF(8, 15));
        // The pen of the needle stays in use and outlines both parts of the head.
        p.setBrush(cRed);
        p.drawRect(QRectF(4.5, 1.5, 7, 3));
        p.drawPolygon(QPolygonF({QPointF(5.5, 4.5), QPointF(10.5, 4.5), QPointF(12.5, 9), QPointF(3.5, 9)}));
        break;
    case 40: Page(p); Badge(p, true, cGreen); break;
    case 41: Page(p); Badge(p, false, cRed); break;
    case 42: Page(p); Arrow(p, QPointF(12, 15), QPointF(12, 8), cBlue); break;
    case 43: Page(p); Arrow(p, QPointF(12, 7), QPointF(12, 14), cBlue); break;
    case 44: // large preview
        Box(p, QRectF(1.5, 1.5, 13, 13), cLightBlue, cBlue);
        break;
    case 45: // small preview
        // The transparent fill leaves the frame hollow, so that the small blue box shows its share
        // of the area.
        Box(p, QRectF(1.5, 1.5, 13, 13), Qt::transparent, cInk);
        Box(p, QRectF(1.5, 8.5, 6, 6), cLightBlue, cBlue);
        break;
    default: break; // empty picture
    }
}

QImage Render(int aIndex)
{
    return RenderDrawnPicture(cSwitchDesignerPictureSize, [aIndex](QPainter& p) { Draw(p, aIndex); });
}

} // namespace

QString SwitchDesignerPictureName(int aIndex)
{
    // This has to come before the table is read, since the index is used there unchecked.
    if (aIndex < 0 || aIndex >= cSwitchDesignerPictureCount)
        return {};
    if (const char* name = cNames[aIndex])
        return QString::fromLatin1(name);
    // The number is padded with zeros to three digits, so 4 gives "004_Empty" and 28 gives
    // "028_Empty".
    return QStringLiteral("%1_Empty").arg(aIndex, 3, 10, QLatin1Char('0'));
}

QPixmap SwitchDesignerPicture(int aIndex, bool aDisabled)
{
    if (aIndex < 0 || aIndex >= cSwitchDesignerPictureCount)
        return {};
    const QImage image = Render(aIndex);
    return QPixmap::fromImage(aDisabled ? DisabledPictureLook(image) : image);
}

TImageList* CreateSwitchDesignerImageList(bool aDisabled, QObject* aParent)
{
    auto* list = new TImageList(cSwitchDesignerPictureSize, cSwitchDesignerPictureSize, aParent);
    list->setObjectName(aDisabled ? QStringLiteral("ImageListDisabled") : QStringLiteral("ImageListEnabled"));
    // The gaps are added as well: a picture's place in the list comes from the order of the Add
    // calls and has to equal its index.
    for (int i = 0; i < cSwitchDesignerPictureCount; ++i)
        list->Add(SwitchDesignerPicture(i, aDisabled));
    return list;
}

// Both lists have to hold the pictures in the same order, since one index serves for both looks.
QIcon SwitchDesignerIcon(const TImageList* aEnabled, const TImageList* aDisabled, int aIndex)
{
    return ImageListIcon(aEnabled, aDisabled, aIndex);
}
