#pragma once
// Edge, border, box and gradient drawing of the framed panel and the colour
// picker. Lines are one pixel wide and drawn from their start up to, not
// including, their end; the drawing routines return the rectangle left inside
// what they drew. Colours may be system colours (resolved when drawn) and
// clNone draws nothing.
#include "controls/vc_types.h"

#include <QFont>
#include <QString>

class QPainter;
class QWidget;

namespace Vc
{

TRect DrawEdgeLines(QPainter& aCanvas, const TRect& aRect, TColor aUpperLeft, TColor aLowerRight, TSides aSides);
TRect DrawEdgeBands(QPainter& aCanvas, const TRect& aRect, TColor aUpperLeft, TColor aLowerRight, int aWidth,
                    TSides aSides);
TRect Draw3DEdge(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, bool aLowered, TSides aSides);
TRect DrawButtonEdge(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, bool aDown, TSides aSides);
// Styles fsNone to fsFlatBold; fsFlatRounded draws nothing here (see DrawPanelBorder).
TRect DrawStyledEdge(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, TFrameStyleEx aStyle,
                     TSides aSides);
TRect DrawRoundedOutline(QPainter& aCanvas, const TRect& aRect, TColor aColor, TSides aSides);
// Both return the rectangle shrunk by 1.
TRect DrawOutlineBox(QPainter& aCanvas, const TRect& aRect, TColor aColor);
TRect DrawFilledBox(QPainter& aCanvas, const TRect& aRect, TColor aFrameColor, TColor aFillColor);

// What a panel border is made of: outer frame, a band of BorderWidth, inner frame.
struct TPanelBorderLook
{
    TFrameStyleEx OuterStyle = fsNone;
    TFrameStyleEx InnerStyle = fsNone;
    int BorderWidth = 0;
    TSides Sides = sdAllSides;
    int BevelWidth = 1;
    TColor BandColor = clBtnFace;
    TColor Highlight = clBtnHighlight;
    TColor Shadow = clBtnShadow;
    TColor FlatColor = clBtnShadow;
    int FlatAdjustment = 0;
    TColor ClientColor = clBtnFace;
    TColor ParentColor = clBtnFace;
    bool Transparent = false;
};
TRect DrawPanelBorder(const QWidget* aControl, QPainter& aCanvas, const TRect& aRect, const TPanelBorderLook& aLook);

// A font turned by aAngle degrees; Escapement is the angle in tenths of a degree.
struct TAngledFont
{
    QFont Font;
    int Escapement = 0;
};
TAngledFont CreateAngledFont(const QFont& aFont, int aAngle);

// Text drawing flags.
enum TDrawTextFlag : int {
    dtLeft = 0x0,
    dtCenter = 0x1,
    dtRight = 0x2,
    dtVCenter = 0x4,
    dtBottom = 0x8,
    dtWordBreak = 0x10,
    dtSingleLine = 0x20,
    dtExpandTabs = 0x40,
    dtCalcRect = 0x400
};
// Draws aText in aRect with the canvas font and pen colour (with dtCalcRect
// only measures) and returns the text height.
int DrawTextInRect(QPainter& aCanvas, const QString& aText, const TRect& aRect, int aFlags);

// Repaints every child of aPanel whose property "Transparent" is True.
void InvalidateTransparentChildren(QWidget* aPanel);

// A gradient of aStart to aStop in one of ten shapes. Every shape steps its
// colour channels as 16.16 fixed-point numbers; aColorSteps groups the steps
// into bands (1: every colour change starts a band).
void PaintGradient(QPainter& aCanvas, const TRect& aRect, TGradientDirection aDirection, TColor aStart,
                   TColor aStop, int aColorSteps);

// Paints what aPanel's parent shows under aPanel (its background and its own
// painting, without its child controls) into aCanvas at the panel's origin;
// with aInvalidateParent the parent is asked to repaint as well.
void DrawParentBackground(QWidget* aPanel, QPainter& aCanvas, bool aInvalidateParent);

} // namespace Vc
