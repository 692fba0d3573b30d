/*
 * Draws the main window's small pictures in code with a painter, so no picture files are read. An
 * index passes through Render to Draw, whose switch builds the picture from the small shape
 * helpers above it. MainPicture returns one picture, while CreateMainImageLists walks the whole
 * index range and fills two lists in step. The disabled look is derived from the finished enabled
 * image and has no drawing of its own. The helpers share one painter and mostly leave their pen
 * and brush behind, so each step sets what it needs before it draws, and later shapes cover
 * earlier ones.
 */
#include "app/main_pictures.h"

#include "app/drawn_pictures.h"
#include "controls/image_list.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Ties a picture index to the name that MainPictureName puts after the number. Name points to a
// string literal, so nothing here owns or frees it.
struct TNamedPicture
{
    int Index;
    const char* Name;
};

// A new picture needs a value in TMainPicture, a row here and a case in Draw. Without the row its
// name ends in "Empty" although it is drawn; without the case it has a name but stays transparent.
// The texts are not always the enum names: mpTreeAdd is "ProjectTreeAdd" and mpNodeFolder is
// "Folder".
const TNamedPicture cNames[] = {
    { mpProjectNew, "ProjectNew" },
    { mpProjectOpen, "ProjectOpen" },
    { mpProjectSave, "ProjectSave" },
    { mpProjectSaveAs, "ProjectSaveAs" },
    { mpProjectExit, "ProjectExit" },
    { mpWindowCascade, "WindowCascade" },
    { mpWindowTileVertical, "WindowTileVertical" },
    { mpWindowTileHorizontal, "WindowTileHorizontal" },
    { mpWindowCloseAll, "WindowCloseAll" },
    { mpEditCut, "EditCut" },
    { mpEditCopy, "EditCopy" },
    { mpEditPaste, "EditPaste" },
    { mpEditPickup, "EditPickup" },
    { mpEditUndo, "EditUndo" },
    { mpEditRedo, "EditRedo" },
    { mpToolsLiveTest, "ToolsLiveTest" },
    { mpToolsVideoRecording, "ToolsVideoRecording" },
    { mpHelpShowIntegrated, "HelpShowIntegratedHelp" },
    { mpHelpHideIntegrated, "HelpHideIntegratedHelp" },
    { mpHelpOverview, "HelpOverview" },
    { mpHelpFirstSteps, "HelpFirstSteps" },
    { mpHelpOpenExternal, "HelpOpenExternal" },
    { mpHelpManual, "HelpManual" },
    { mpHelpSearchForUpdates, "HelpSearchForUpdates" },
    { mpHelpAbout, "HelpAbout" },
    { mpHelpChangeLog, "HelpChangeLog" },
    { mpHelpIoTStats, "HelpIoTStats" },
    { mpLanguageGerman, "LanguageGerman" },
    { mpLanguageEnglish, "LanguageEnglish" },
    { mpTreeAdd, "ProjectTreeAdd" },
    { mpTreeEdit, "ProjectTreeEdit" },
    { mpTreeRemove, "ProjectTreeRemove" },
    { mpTreeRename, "ProjectTreeRename" },
    { mpHelpInstallUpdateNormal, "HelpInstallUpdateNormal" },
    { mpHelpInstallUpdateInverted, "HelpInstallUpdateInverted" },
    { mpSortDescending, "SortDescending" },
    { mpSortAscending, "SortAscending" },
    { mpLibraryLargeIcons, "LibraryViewStyleLargeIcons" },
    { mpLibraryMediumIcons, "LibraryViewStyleMediumIcons" },
    { mpLibrarySmallIcons, "LibraryViewStyleSmallIcons" },
    { mpLibraryShowAll, "LibraryShowAll" },
    { mpSelectItemAdd, "SelectItemAdd" },
    { mpSelectItemEdit, "SelectItemEdit" },
    { mpSelectItemRemove, "SelectItemRemove" },
    { mpSelectItemClearAssignment, "SelectItemClearAssignment" },
    { mpSelectItemReload, "SelectItemReload" },
    { mpSelectItemAudioPlay, "SelectItemAudioPlay" },
    { mpSelectItemAudioStop, "SelectItemAudioStop" },
    { mpWatchEditValue, "WatchEditValue" },
    { mpWatchRemove, "WatchRemove" },
    { mpWatchRemoveAll, "WatchRemoveAll" },
    { mpEventsClearAll, "EventsClearAll" },
    { mpNodeAddOn, "AddOn" },
    { mpNodeDesignLibrary, "DesignLibrary" },
    { mpNodeSymbolLibrary, "SymbolLibrary" },
    { mpNodeMQTTBroker, "MQTTBroker" },
    { mpNodeFolder, "Folder" },
    { mpNodeProject, "Project" },
    { mpNodeSwitchDesign, "SwitchDesign" },
    { mpNodeSound, "Sound" },
    { mpNodeVeskSwitch, "VeskSwitch" },
    { mpNodeVariable, "Variable" },
    { mpNodeDate, "Date" },
    { mpNodeTime, "Time" },
    { mpNodeGlobalRoot, "GlobalRoot" },
    { mpNodeDocu, "Docu" },
};

// Searches the table from the top and returns nullptr for an index without a row, such as 9, so
// the caller has to check the result before using it.
const char* NameOf(int aIndex)
{
    for (const TNamedPicture& n : cNames)
        if (n.Index == aIndex)
            return n.Name;
    return nullptr;
}

// Light lines with a few clear colours: the pictures sit on the program's dark panels.
const QColor cLine(225, 228, 232);
const QColor cDark(36, 40, 46);
const QColor cPaper(236, 238, 240);
const QColor cBlue(80, 156, 230);
const QColor cGreen(72, 190, 96);
const QColor cRed(226, 72, 60);
const QColor cYellow(236, 190, 70);
const QColor cOrange(240, 140, 50);

// Replaces the whole pen but leaves the brush alone, so closed shapes still need their brush set.
// The round caps lengthen a line by half its width at both ends: one 2.4 wide reaches 1.2 past its
// end points, which the coordinates near the border have to allow for.
void Pen(QPainter& p, const QColor& aColor, double aWidth = 1.0)
{
    p.setPen(QPen(aColor, aWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// The outline is centred on the edge of r. With the pen 1 wide, edges at .5 make it cover whole
// units: a box from 1.5 to 14.5 fills 1 to 15 and leaves a margin of 1 in the 16 unit square.
void Box(QPainter& p, const QRectF& r, const QColor& aFill, const QColor& aLine = cLine)
{
    Pen(p, aLine);
    p.setBrush(aFill);
    p.drawRect(r);
}

// A sheet of paper with a folded corner, optionally with text lines.
void Sheet(QPainter& p, const QRectF& r, bool aLines)
{
    // The corner is cut off at a slant. For the sheet at (2.5, 1.5) that is 10 wide, the top edge
    // ends at x 9.5 and the slant runs to (12.5, 4.5).
    const double fold = 3;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    Pen(p, cLine);
    p.setBrush(cPaper);
    p.drawPath(sheet);
    if (aLines) {
        Pen(p, QColor(120, 126, 134));
        // The first line starts below the cut corner and the last stays more than 1 above the
        // bottom edge. A sheet from 1.5 to 14.5 gets lines at 5.5, 8, 10.5 and 13; one from 1.5 to
        // 11.5 gets only 5.5 and 8, as 10.5 is no longer below the limit.
        for (double y = r.top() + 4; y < r.bottom() - 1; y += 2.5)
            p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

// A badge in the lower right corner: plus, minus or cross.
enum TBadge { bPlus, bMinus, bCross };
// The disc has its centre at (12, 12) and hides whatever lies below it, so callers draw their main
// shape first and the badge last.
void Badge(QPainter& p, TBadge aKind, const QColor& aColor)
{
    p.setPen(Qt::NoPen);
    p.setBrush(aColor);
    p.drawEllipse(QRectF(8, 8, 8, 8));
    Pen(p, Qt::white, 1.6);
    if (aKind == bCross) {
        p.drawLine(QPointF(10.2, 10.2), QPointF(13.8, 13.8));
        p.drawLine(QPointF(13.8, 10.2), QPointF(10.2, 13.8));
        return;
    }
    // Plus and minus share this horizontal bar; only the plus adds the vertical one. The cross has
    // already returned, otherwise it would get the bar as well.
    p.drawLine(QPointF(9.8, 12), QPointF(14.2, 12));
    if (aKind == bPlus)
        p.drawLine(QPointF(12, 9.8), QPointF(12, 14.2));
}

// Passes on to the arrow drawing shared through drawn_pictures.h and keeps the call as short as
// the other helpers.
void Arrow(QPainter& p, QPointF aFrom, QPointF aTo, const QColor& aColor)
{
    DrawPictureArrow(p, aFrom, aTo, aColor);
}

void Plus(QPainter& p, const QColor& aColor)
{
    Pen(p, aColor, 2.6);
    p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
    p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
}

// Draws the two diagonals of r, so the shape of the rectangle sets the slant: a square gives the
// remove mark, the 14 by 10 flag field gives flatter diagonals.
void Cross(QPainter& p, const QRectF& r, const QColor& aColor, double aWidth = 2.4)
{
    Pen(p, aColor, aWidth);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// A thick yellow stroke is the body and a short thin one at the lower left is the tip. It has no
// background, so it can also be laid over a finished picture, as for mpProjectSaveAs.
void Pencil(QPainter& p)
{
    Pen(p, cYellow, 3);
    p.drawLine(QPointF(4, 12), QPointF(12.5, 3.5));
    Pen(p, cLine, 1.2);
    p.drawLine(QPointF(2, 14), QPointF(3.6, 12.4));
}

void Folder(QPainter& p)
{
    Pen(p, QColor(150, 110, 30));
    p.setBrush(cYellow);
    p.drawPolygon(QPolygonF({ QPointF(1.5, 3.5), QPointF(6.5, 3.5), QPointF(8, 5.5), QPointF(14.5, 5.5),
                              QPointF(14.5, 13.5), QPointF(1.5, 13.5) }));
}

// The title strip is inset by 0.5 so that it begins inside the frame line and does not paint over
// it.
void Window(QPainter& p, const QRectF& r)
{
    Box(p, r, cDark);
    p.setPen(Qt::NoPen);
    p.setBrush(cBlue);
    p.drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, 2));
}

void Circle(QPainter& p, const QColor& aFill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(aFill);
    p.drawEllipse(QRectF(1, 1, 14, 14));
}

// Centres the text in the whole 16 by 16 square, not in the shape below it, so that shape has to
// be centred at x 8 to match. The size is set in pixels, which keeps the letter independent of the
// screen's DPI.
void Letter(QPainter& p, const QString& aText, const QColor& aColor, int aPixelSize = 11)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(aPixelSize);
    font.setBold(true);
    p.setFont(font);
    p.setPen(aColor);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, aText);
}

// A curved arrow for undo (to the left) and redo (mirrored).
void TurnArrow(QPainter& p, bool aRedo)
{
    // The mirroring must not reach later drawing, so the painter state is saved here and restored
    // at the end. This also puts back the caller's pen and brush.
    p.save();
    if (aRedo) {
        // Moving by 16 and then scaling x by -1 maps x to 16 - x: the arrow tip at (1, 6) lands at
        // (15, 6) for redo.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    Pen(p, cBlue, 1.8);
    QPainterPath path;
    path.moveTo(4, 6);
    path.lineTo(10, 6);
    path.cubicTo(15, 6, 15, 13, 10, 13);
    path.lineTo(6, 13);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(cBlue);
    // The head covers the start of the line at x 4, so the line seems to grow out of its base at x
    // 5.5.
    p.drawPolygon(QPolygonF({ QPointF(1, 6), QPointF(5.5, 2), QPointF(5.5, 10) }));
    p.restore();
}

// The switch: a square plate with a screen and four key LEDs.
void SwitchPlate(QPainter& p, bool aLEDs)
{
    Pen(p, cLine);
    p.setBrush(cDark);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(cBlue);
    p.drawRect(QRectF(4, 4, 8, 6));
    if (aLEDs) {
        const QColor leds[4] = { cRed, cGreen, cBlue, cYellow };
        // The LEDs start at x 3.5, 6, 8.5 and 11. The last ends at 12.6, still inside the plate,
        // and the row at y 11.5 stays clear of the screen, which ends at 10.
        for (int i = 0; i < 4; ++i) {
            p.setBrush(leds[i]);
            p.drawRect(QRectF(3.5 + i * 2.5, 11.5, 1.6, 1.6));
        }
    }
}

void Speaker(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(cLine);
    p.drawPolygon(QPolygonF({ QPointF(1.5, 6), QPointF(4.5, 6), QPointF(8.5, 2.5), QPointF(8.5, 13.5),
                              QPointF(4.5, 10), QPointF(1.5, 10) }));
    Pen(p, cBlue, 1.4);
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at -60 and spanning 120 degrees gives a sound wave that bulges to the right.
    p.drawArc(QRectF(6, 5, 6, 6), -60 * 16, 120 * 16);
    p.drawArc(QRectF(5, 2.5, 10, 11), -60 * 16, 120 * 16);
}

void Eye(QPainter& p)
{
    Pen(p, cLine, 1.2);
    p.setBrush(Qt::NoBrush);
    QPainterPath eye;
    eye.moveTo(1, 7);
    eye.quadTo(7, 0, 13, 7);
    eye.quadTo(7, 14, 1, 7);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(cBlue);
    p.drawEllipse(QRectF(5, 4, 4, 6));
}

// aGlass fills the lens; a transparent colour leaves only the ring. The handle is drawn after the
// ring and its round cap overlaps it, so no gap shows between them.
void Magnifier(QPainter& p, const QColor& aGlass)
{
    Pen(p, cLine, 1.6);
    p.setBrush(aGlass);
    p.drawEllipse(QRectF(2, 2, 8, 8));
    Pen(p, cLine, 2.6);
    p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
}

void ViewSquares(QPainter& p, int aPerRow)
{
    const double gap = 1.5;
    // The squares and the gaps between them share 13 units. One per row gives a side of 13; two
    // give (13 - 1.5) / 2 = 5.75, with squares starting at 1.5 and 8.75 and the last ending at
    // 14.5. aPerRow must be at least 1, since it is the divisor.
    const double side = (13 - gap * (aPerRow - 1)) / aPerRow;
    for (int y = 0; y < aPerRow; ++y)
        for (int x = 0; x < aPerRow; ++x)
            Box(p, QRectF(1.5 + x * (side + gap), 1.5 + y * (side + gap), side, side), cBlue);
}

// The inverted form swaps the roles of the colours: a green arrow and base line on a light disc in
// place of white ones on green.
void InstallUpdate(QPainter& p, bool aInverted)
{
    Circle(p, aInverted ? cLine : cGreen);
    Arrow(p, QPointF(8, 3), QPointF(8, 11), aInverted ? cGreen : Qt::white);
    Pen(p, aInverted ? cGreen : Qt::white, 1.6);
    p.drawLine(QPointF(4.5, 12.5), QPointF(11.5, 12.5));
}

// Coordinates are written for a 16 by 16 square with y growing downwards. Indexes that share a
// case look the same or differ only by a check on aIndex inside it; an index without a case draws
// nothing.
void Draw(QPainter& p, int aIndex)
{
    switch (aIndex) {
    case mpProjectNew: Sheet(p, QRectF(2.5, 1.5, 10, 13), false); Badge(p, bPlus, cGreen); break;
    case mpProjectOpen: Folder(p); break;
    case mpProjectSave:
    case mpProjectSaveAs:
        Box(p, QRectF(1.5, 1.5, 13, 13), cBlue);
        Box(p, QRectF(4.5, 1.5, 7, 5), cPaper);
        Box(p, QRectF(3.5, 9.5, 9, 5), cDark);
        if (aIndex == mpProjectSaveAs)
            Pencil(p);
        break;
    case mpProjectExit:
        Box(p, QRectF(1.5, 1.5, 8, 13), cDark);
        Arrow(p, QPointF(5, 8), QPointF(14, 8), cRed);
        break;
    case mpWindowCascade: Window(p, QRectF(1.5, 1.5, 9, 8)); Window(p, QRectF(5.5, 6.5, 9, 8)); break;
    case mpWindowTileVertical: Window(p, QRectF(1.5, 2.5, 6, 11)); Window(p, QRectF(8.5, 2.5, 6, 11)); break;
    case mpWindowTileHorizontal: Window(p, QRectF(2.5, 1.5, 11, 6)); Window(p, QRectF(2.5, 8.5, 11, 6)); break;
    case mpWindowCloseAll: Window(p, QRectF(1.5, 1.5, 12, 11)); Badge(p, bCross, cRed); break;
    case mpEditCut:
        Pen(p, cLine, 1.4);
        p.drawLine(QPointF(4, 1.5), QPointF(10.5, 10));
        p.drawLine(QPointF(12, 1.5), QPointF(5.5, 10));
        p.setBrush(Qt::NoBrush);
        Pen(p, cRed, 1.6);
        p.drawEllipse(QRectF(1.5, 9.5, 4.5, 4.5));
        p.drawEllipse(QRectF(10, 9.5, 4.5, 4.5));
        break;
    case mpEditCopy: Sheet(p, QRectF(1.5, 1.5, 8, 10), true); Sheet(p, QRectF(6.5, 4.5, 8, 10), true); break;
    case mpEditPaste:
        Box(p, QRectF(2.5, 2.5, 10, 12), QColor(160, 110, 60));
        Box(p, QRectF(5.5, 1.5, 4, 2.5), cLine);
        Sheet(p, QRectF(6.5, 6.5, 8, 8), true);
        break;
    case mpEditPickup:
        Pen(p, cLine, 2.4);
        p.drawLine(QPointF(3, 13), QPointF(10, 6));
        p.setPen(Qt::NoPen);
        p.setBrush(cLine);
        p.drawEllipse(QRectF(9.5, 1.5, 5, 5));
        p.setBrush(cBlue);
        p.drawEllipse(QRectF(1, 12.5, 3, 3));
        break;
    case mpEditUndo: TurnArrow(p, false); break;
    case mpEditRedo: TurnArrow(p, true); break;
    case mpToolsLiveTest:
        Circle(p, cGreen);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({ QPointF(6, 4), QPointF(12, 8), QPointF(6, 12) }));
        break;
    case mpToolsVideoRecording:
        Circle(p, cLine);
        p.setPen(Qt::NoPen);
        p.setBrush(cRed);
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    case mpHelpShowIntegrated:
    case mpHelpHideIntegrated:
        Window(p, QRectF(1.5, 1.5, 13, 13));
        // A filled area at the right stands for the shown pane; the hidden one leaves just a
        // dividing line at the same x 9.
        if (aIndex == mpHelpShowIntegrated) {
            p.setPen(Qt::NoPen);
            p.setBrush(cBlue);
            p.drawRect(QRectF(9, 4, 5, 10));
        } else {
            Pen(p, cLine);
            p.drawLine(QPointF(9, 4), QPointF(9, 14));
        }
        break;
    case mpHelpOverview: Circle(p, cBlue); Letter(p, QStringLiteral("?"), Qt::white); break;
    case mpHelpFirstSteps:
        Pen(p, cLine, 1.4);
        p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 14.5));
        p.setPen(Qt::NoPen);
        p.setBrush(cGreen);
        p.drawPolygon(QPolygonF({ QPointF(4, 2), QPointF(14, 5), QPointF(4, 8.5) }));
        break;
    case mpHelpOpenExternal:
        Box(p, QRectF(2.5, 1.5, 11, 13), cBlue);
        Pen(p, cLine, 1.2);
        p.drawLine(QPointF(5, 1.5), QPointF(5, 14.5));
        Letter(p, QStringLiteral("?"), Qt::white, 9);
        break;
    case mpHelpManual: Sheet(p, QRectF(2.5, 1.5, 11, 13), false); Letter(p, QStringLiteral("A"), cRed, 9); break;
    case mpHelpSearchForUpdates: Magnifier(p, cGreen); break;
    case mpHelpAbout: Circle(p, cBlue); Letter(p, QStringLiteral("i"), Qt::white); break;
    case mpHelpChangeLog:
    case mpNodeDocu: Sheet(p, QRectF(2.5, 1.5, 11, 13), true); break;
    case mpHelpIoTStats:
        p.setPen(Qt::NoPen);
        p.setBrush(cBlue);
        p.drawRect(QRectF(2, 9, 3, 5));
        p.setBrush(cGreen);
        p.drawRect(QRectF(6.5, 5, 3, 9));
        p.setBrush(cOrange);
        p.drawRect(QRectF(11, 2, 3, 12));
        Pen(p, cLine);
        p.drawLine(QPointF(1, 14.5), QPointF(15, 14.5));
        break;
    case mpLanguageGerman:
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRect(QRectF(1, 3, 14, 3.4));
        p.setBrush(QColor(221, 0, 0));
        p.drawRect(QRectF(1, 6.4, 14, 3.3));
        p.setBrush(QColor(255, 206, 0));
        p.drawRect(QRectF(1, 9.7, 14, 3.3));
        Pen(p, cLine, 0.8);
        // The brush is still gold from the last stripe. Without clearing it, the frame would be
        // filled and cover all three stripes.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 2.5, 15, 11));
        break;
    case mpLanguageEnglish:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(1, 33, 105));
        p.drawRect(QRectF(1, 3, 14, 10));
        // The order builds the flag from back to front: white diagonals, thinner red ones on top,
        // then the upright cross in the same way. The width differences leave the white borders,
        // (3.6 - 2) / 2 = 0.8 on either side of the upright red bars.
        Cross(p, QRectF(1, 3, 14, 10), Qt::white, 2.4);
        Cross(p, QRectF(1, 3, 14, 10), QColor(200, 16, 46), 1);
        Pen(p, Qt::white, 3.6);
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        Pen(p, QColor(200, 16, 46), 2);
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        break;
    case mpTreeAdd:
    case mpSelectItemAdd: Plus(p, cGreen); break;
    case mpTreeEdit:
    case mpSelectItemEdit: Pencil(p); break;
    case mpTreeRemove:
    case mpSelectItemRemove: Cross(p, QRectF(3.5, 3.5, 9, 9), cRed); break;
    case mpTreeRename:
        Box(p, QRectF(1.5, 4.5, 13, 7), cDark);
        Pen(p, cLine, 1.2);
        p.drawLine(QPointF(11, 2.5), QPointF(11, 13.5));
        p.drawLine(QPointF(9.5, 2.5), QPointF(12.5, 2.5));
        p.drawLine(QPointF(9.5, 13.5), QPointF(12.5, 13.5));
        Pen(p, cBlue, 1.6);
        p.drawLine(QPointF(3.5, 8), QPointF(9, 8));
        break;
    case mpHelpInstallUpdateNormal: InstallUpdate(p, false); break;
    case mpHelpInstallUpdateInverted: InstallUpdate(p, true); break;
    case mpSortDescending:
    case mpSortAscending: {
        p.setPen(Qt::NoPen);
        p.setBrush(cLine);
        const bool up = aIndex == mpSortAscending;
        // Ascending has its base at y 10 and its tip at 5, so it points up; descending has its
        // base at 6 and its tip at 11.
        p.drawPolygon(QPolygonF({ QPointF(4, up ? 10 : 6), QPointF(12, up ? 10 : 6), QPointF(8, up ? 5 : 11) }));
        break;
    }
    case mpLibraryLargeIcons: ViewSquares(p, 1); break;
    case mpLibraryMediumIcons: ViewSquares(p, 2); break;
    case mpLibrarySmallIcons:
        for (int i = 0; i < 3; ++i) {
            // Rows are 5 apart. A box 3 high from 1.5 has its middle at y 3, which is where its
            // line is drawn; the next rows follow at 8 and 13.
            Box(p, QRectF(1.5, 1.5 + i * 5, 3, 3), cBlue);
            Pen(p, cLine, 1.2);
            p.drawLine(QPointF(6.5, 3 + i * 5), QPointF(14.5, 3 + i * 5));
        }
        break;
    // The badge lies over most of the magnifier's handle, while the empty ring at the upper left
    // stays visible.
    case mpLibraryShowAll: Magnifier(p, Qt::transparent); Badge(p, bCross, cRed); break;
    case mpSelectItemClearAssignment:
        Pen(p, cLine, 1.6);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 5.5, 6, 5), 2, 2);
        p.drawRoundedRect(QRectF(8.5, 5.5, 6, 5), 2, 2);
        Pen(p, cRed, 1.6);
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        break;
    case mpSelectItemReload:
        Pen(p, cLine, 2);
        p.setBrush(Qt::NoBrush);
        // The arc runs anticlockwise from 60 to 340 degrees and leaves a gap of 80 at the right.
        // The arrowhead below sits over its upper end.
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(cLine);
        p.drawPolygon(QPolygonF({ QPointF(9, 0), QPointF(14, 3.5), QPointF(9, 7) }));
        break;
    case mpSelectItemAudioPlay:
        p.setPen(Qt::NoPen);
        p.setBrush(cGreen);
        p.drawPolygon(QPolygonF({ QPointF(4, 2), QPointF(14, 8), QPointF(4, 14) }));
        break;
    case mpSelectItemAudioStop:
        p.setPen(Qt::NoPen);
        p.setBrush(cRed);
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    case mpWatchEditValue: Eye(p); Pen(p, cYellow, 2.4); p.drawLine(QPointF(9, 14), QPointF(15, 8)); break;
    case mpWatchRemove: Eye(p); Badge(p, bCross, cRed); break;
    // The minus tells this picture from mpWatchRemove, which has the same eye and badge colour but
    // a cross.
    case mpWatchRemoveAll: Eye(p); Badge(p, bMinus, cRed); break;
    case mpEventsClearAll:
        for (int i = 0; i < 4; ++i) {
            Pen(p, cLine, 1.2);
            p.drawLine(QPointF(1.5, 2.5 + i * 3), QPointF(12.5, 2.5 + i * 3));
        }
        Badge(p, bCross, cRed);
        break;
    case mpNodeAddOn:
        Box(p, QRectF(2.5, 4.5, 11, 9), cDark);
        Pen(p, cLine, 1.6);
        p.drawLine(QPointF(6, 1.5), QPointF(6, 4.5));
        p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
        p.setPen(Qt::NoPen);
        p.setBrush(cGreen);
        p.drawEllipse(QRectF(6, 7, 4, 4));
        break;
    case mpNodeDesignLibrary:
        Pen(p, cLine);
        p.setBrush(QColor(120, 80, 160));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 170, 230));
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    case mpNodeSymbolLibrary: {
        QPolygonF star;
        // Ten corners, 36 degrees apart, alternate between radius 7 and 3. The first angle is -90
        // degrees, which is up because y grows downwards, giving the top point (8, 1.5). The
        // centre is at y 8.5 because the lower points reach only about 14.2, so the star looks
        // centred.
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 3 : 7, a = -M_PI / 2 + i * M_PI / 5;
            star << QPointF(8 + r * std::cos(a), 8.5 + r * std::sin(a));
        }
        Pen(p, QColor(150, 110, 30));
        p.setBrush(cYellow);
        p.drawPolygon(star);
        break;
    }
    case mpNodeMQTTBroker:
        p.setPen(Qt::NoPen);
        p.setBrush(cGreen);
        p.drawEllipse(QRectF(6, 9, 4, 4));
        Pen(p, cLine, 1.4);
        p.setBrush(Qt::NoBrush);
        // Both arcs run from 30 to 150 degrees and so open upwards above the green dot, like radio
        // waves.
        p.drawArc(QRectF(3.5, 6.5, 9, 9), 30 * 16, 120 * 16);
        p.drawArc(QRectF(1, 3.5, 14, 14), 30 * 16, 120 * 16);
        p.drawLine(QPointF(8, 13), QPointF(8, 15));
        break;
    case mpNodeFolder: Folder(p); break;
    case mpNodeProject:
        Folder(p);
        p.setPen(Qt::NoPen);
        p.setBrush(cBlue);
        p.drawRect(QRectF(6, 8, 5, 4));
        break;
    case mpNodeSwitchDesign: SwitchPlate(p, true); break;
    case mpNodeSound: Speaker(p); break;
    case mpNodeVeskSwitch: SwitchPlate(p, false); break;
    case mpNodeVariable:
        Pen(p, cOrange);
        p.setBrush(cDark);
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
        Letter(p, QStringLiteral("x"), cOrange, 10);
        break;
    case mpNodeDate:
        Box(p, QRectF(1.5, 2.5, 13, 12), cPaper);
        p.setPen(Qt::NoPen);
        p.setBrush(cRed);
        p.drawRect(QRectF(2, 3, 12, 3));
        p.setBrush(cDark);
        // Two rows of three day marks, at x 3.5, 7 and 10.5 and y 7.5 and 10.7, fit below the red
        // header, which ends at 6.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                p.drawRect(QRectF(3.5 + x * 3.5, 7.5 + y * 3.2, 2, 2));
        break;
    case mpNodeTime:
        Pen(p, cLine);
        p.setBrush(cDark);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        Pen(p, cLine, 1.4);
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case mpNodeGlobalRoot:
        Pen(p, cLine);
        p.setBrush(cBlue);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        break;
    default: break; // empty picture
    }
}

// Both public ways to a picture come through here. Nothing is cached, so each call draws again.
// The index is not checked; one without a case in Draw adds nothing to the image.
QImage Render(int aIndex)
{
    return RenderDrawnPicture(cMainPictureSize, [aIndex](QPainter& p) { Draw(p, aIndex); });
}

} // namespace

QString MainPictureName(int aIndex)
{
    if (aIndex < 0 || aIndex >= cMainPictureCount)
        return {};
    const char* name = NameOf(aIndex);
    // The index is padded with zeros to three digits, so 0 gives "000_ProjectNew" and 9, which has
    // no row, gives "009_Empty".
    return QStringLiteral("%1_%2").arg(aIndex, 3, 10, QLatin1Char('0')).arg(QLatin1String(name ? name : "Empty"));
}

QPixmap MainPicture(int aIndex, bool aDisabled)
{
    // A bad index ends here with a null pixmap, which callers can tell from the transparent
    // picture of an unused index inside the range. Beyond this point the application object must
    // exist, as QPixmap needs it.
    if (aIndex < 0 || aIndex >= cMainPictureCount)
        return {};
    const QImage image = Render(aIndex);
    return QPixmap::fromImage(aDisabled ? DisabledPictureLook(image) : image);
}

namespace
{
// The object name is the only thing set differently for the two looks here; the pictures are added
// by the caller.
TImageList* NewMainImageList(bool aDisabled, QObject* aParent)
{
    auto* list = new TImageList(cMainPictureSize, cMainPictureSize, aParent);
    list->setObjectName(aDisabled ? QStringLiteral("VirtualImageListDisabled") : QStringLiteral("VirtualImageListEnabled"));
    return list;
}
} // namespace

// Both references are overwritten without deleting what they pointed to, so a second call adds
// another pair of lists under aParent.
void CreateMainImageLists(TImageList*& aEnabled, TImageList*& aDisabled, QObject* aParent)
{
    aEnabled = NewMainImageList(false, aParent);
    aDisabled = NewMainImageList(true, aParent);
    // Unused indexes are added too. Skipping them would shift the later pictures, and a list
    // position would no longer equal its TMainPicture value.
    for (int i = 0; i < cMainPictureCount; ++i) {
        const QImage image = Render(i);
        aEnabled->Add(QPixmap::fromImage(image));
        aDisabled->Add(QPixmap::fromImage(DisabledPictureLook(image)));
    }
}
