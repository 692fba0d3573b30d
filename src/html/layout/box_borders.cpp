/*
 * Turns border edges into QPainter polygons and stroked lines, and draws two simpler boxes
 * straight from coordinates. DrawBoxBorder reduces both rectangles to edges, limits and measures
 * them, then builds up to five rings of corner points with one numbering, so that a side is two
 * neighbouring points on two rings. Its loop visits the sides in that order; only dashed and
 * dotted sides carry state, an open path, on to the next side.
 */
#include "html/layout/box_borders.h"

#include "html/style/style_types.h"

#include <QColor>
#include <QPainter>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPolygon>
#include <QRegion>
#include <algorithm>

namespace {

// The values index the per-side arrays and the points from Corners, so all three must keep the
// same order.
enum TSide { sLeft, sTop, sRight, sBottom };

// A rectangle as four edges, right and bottom exclusive.
struct TEdges
{
    int L, T, R, B;
};

TEdges EdgesOf(const QRect& R)
{
    // QRect::right() is left + width - 1, so the exclusive edge is added up instead: left 10 and
    // width 5 give 15, not 14.
    return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

// Corner points in the order (L, B), (L, T), (R, T), (R, B): side k runs
// from point k to point k + 1.
std::array<QPoint, 4> Corners(const TEdges& E)
{
    return {QPoint(E.L, E.B), QPoint(E.L, E.T), QPoint(E.R, E.T), QPoint(E.R, E.B)};
}

ThtColor MapComponents(ThtColor C, int (*Map)(int))
{
    const ThtColor R = ThtColorToRGB(C);
    return RGBColor(Map(GetRValue(R)), Map(GetGValue(R)), Map(GetBValue(R)));
}

// Adding 127, half of 255, rounds to the nearest integer: 100 gives 16127 / 255 = 63, where plain
// division would give 62.
int DarkerComponent(int V) { return (V * 160 + 127) / 255; }
int LighterComponent(int V) { return 128 + V / 2; }

// Leaves the brush changed and would outline the shape with the current pen, so DrawBoxBorder sets
// NoPen first and puts save and restore around the calls.
void FillPolygon(QPainter& Canvas, const QPoint& A, const QPoint& B, const QPoint& C, const QPoint& D, ThtColor Color)
{
    const QPoint Points[4] = {A, B, C, D};
    Canvas.setBrush(ThtColorToQColor(Color));
    Canvas.drawPolygon(Points, 4, Qt::OddEvenFill);
}

}  // namespace

ThtColor DarkerColor(ThtColor C) { return MapComponents(C, DarkerComponent); }
ThtColor LighterColor(ThtColor C) { return MapComponents(C, LighterComponent); }

void DrawBoxBorder(QPainter& Canvas, const QRect& ORect, const QRect& IRect, const ThtBorderColors& Colors,
                   const ThtBorderStyles& Styles, ThtColor BGround, bool /*Print*/,
                   const ThtThemedColorFunc& ThemedColor)
{
    TEdges O = EdgesOf(ORect);
    TEdges I = EdgesOf(IRect);
    // Only the vertical extent is limited: a tall block scrolled far away
    // would otherwise build huge polygons.
    O.T = std::max(O.T, -200);
    I.T = std::max(I.T, -200);
    O.B = std::min(O.B, 5000);
    I.B = std::min(I.B, 5000);

    // Measured after the limits: top edges at -500 and -490 both became -200, so that side has
    // width 0 and paints nothing.
    const std::array<int, 4> W = {I.L - O.L, I.T - O.T, O.R - I.R, O.B - I.B};
    if (W[sLeft] == 0 && W[sTop] == 0 && W[sRight] == 0 && W[sBottom] == 0)
        return;

    auto Has = [&](ThtBorderStyle S) { return std::find(Styles.begin(), Styles.end(), S) != Styles.end(); };
    const bool HasMiddle = Has(ThtBorderStyle::bssGroove) || Has(ThtBorderStyle::bssRidge) ||
                           Has(ThtBorderStyle::bssDashed) || Has(ThtBorderStyle::bssDotted);
    const bool HasDouble = Has(ThtBorderStyle::bssDouble);
    const bool HasBroken = Has(ThtBorderStyle::bssDashed) || Has(ThtBorderStyle::bssDotted);

    const auto OP = Corners(O);
    const auto IP = Corners(I);
    std::array<QPoint, 4> MP{}, D1P{}, D2P{};
    // The ring halfway through the band: groove and ridge change shade on it, and dashed and
    // dotted pens are centred on it.
    if (HasMiddle)
        MP = Corners({(O.L + I.L) / 2, (O.T + I.T) / 2, (O.R + I.R) / 2, (O.B + I.B) / 2});
    if (HasDouble) {
        std::array<int, 4> T{};
        // Each line of a double border gets a third, and a remainder of 2 gives both one more
        // pixel: width 5 makes 2 + 2 with a gap of 1, width 4 makes 1 + 1 with a gap of 2.
        for (int K = 0; K < 4; ++K)
            T[K] = W[K] / 3 + (W[K] % 3 == 2 ? 1 : 0);
        D1P = Corners({O.L + T[sLeft], O.T + T[sTop], O.R - T[sRight], O.B - T[sBottom]});
        D2P = Corners({I.L - T[sLeft], I.T - T[sTop], I.R + T[sRight], I.B + T[sBottom]});
    }

    auto Themed = [&](ThtColor C) { return ThemedColor ? ThemedColor(C, ThtStyleElement::htseClient) : ThtColorToRGB(C); };

    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(Qt::NoPen);

    // These styles leave gaps that would show whatever was painted before. Subtracting the inner
    // rectangle keeps the fill off the content.
    if (BGround != clNone && (HasBroken || HasDouble)) {
        const QRegion Band = QRegion(O.L, O.T, O.R - O.L, O.B - O.T).subtracted(QRegion(I.L, I.T, I.R - I.L, I.B - I.T));
        const QColor Fill = ThtColorToQColor(Themed(BGround));
        for (const QRect& R : Band)
            Canvas.fillRect(R, Fill);
    }

    // An open dashed or dotted line runs on over following sides of the same
    // style, colour and width, so equal sides form one continuous frame.
    QPainterPath Path;
    bool PathOpen = false;
    // Each new path sets this again, so sLeft on the last side means the line was never broken.
    int PathOpenedBy = -1;
    QPen PathPen;

    for (int K = 0; K < 4; ++K) {
        const int K1 = (K + 1) % 4;
        const ThtColor C = Themed(Colors[K]);
        const bool LeftOrTop = K == sLeft || K == sTop;
        switch (Styles[K]) {
        case ThtBorderStyle::bssSolid:
            // Neighbouring sides share the slanted edge from outer to inner corner, so sides of
            // unequal width still meet.
            FillPolygon(Canvas, OP[K], OP[K1], IP[K1], IP[K], C);
            break;
        case ThtBorderStyle::bssInset:
            FillPolygon(Canvas, OP[K], OP[K1], IP[K1], IP[K], LeftOrTop ? DarkerColor(C) : LighterColor(C));
            break;
        case ThtBorderStyle::bssOutset:
            FillPolygon(Canvas, OP[K], OP[K1], IP[K1], IP[K], LeftOrTop ? LighterColor(C) : DarkerColor(C));
            break;
        case ThtBorderStyle::bssGroove:
        case ThtBorderStyle::bssRidge: {
            // Groove is dark outside on the left and top, ridge on the right and bottom. For a
            // ridge's right side both operands are false, which compares equal: dark outside.
            const bool OuterDark = (Styles[K] == ThtBorderStyle::bssGroove) == LeftOrTop;
            FillPolygon(Canvas, OP[K], OP[K1], MP[K1], MP[K], OuterDark ? DarkerColor(C) : LighterColor(C));
            FillPolygon(Canvas, MP[K], MP[K1], IP[K1], IP[K], OuterDark ? LighterColor(C) : DarkerColor(C));
            break;
        }
        case ThtBorderStyle::bssDouble:
            FillPolygon(Canvas, OP[K], OP[K1], D1P[K1], D1P[K], C);
            FillPolygon(Canvas, D2P[K], D2P[K1], IP[K1], IP[K], C);
            break;
        case ThtBorderStyle::bssDashed:
        case ThtBorderStyle::bssDotted: {
            if (!PathOpen) {
                const bool Dashed = Styles[K] == ThtBorderStyle::bssDashed;
                PathPen = QPen(ThtColorToQColor(C), W[K], Dashed ? Qt::DashLine : Qt::DotLine,
                               Dashed ? Qt::SquareCap : Qt::RoundCap, Qt::MiterJoin);
                Path = QPainterPath(MP[K]);
                PathOpen = true;
                PathOpenedBy = K;
            }
            Path.lineTo(MP[K1]);
            // K < 3 must come first, as it guards the K + 1 indexes.
            const bool GoesOn =
                K < 3 && Styles[K + 1] == Styles[K] && Colors[K + 1] == Colors[K] && W[K + 1] == W[K];
            if (!GoesOn) {
                // All four sides are one line: closing it gives the first corner a mitre join
                // instead of two caps.
                if (K == 3 && PathOpenedBy == sLeft)
                    Path.closeSubpath();
                // A zero width would be a hairline in Qt; a border of no width
                // shows nothing.
                if (PathPen.width() > 0) {
                    Canvas.strokePath(Path, PathPen);
                }
                PathOpen = false;
            }
            break;
        }
        case ThtBorderStyle::bssNone:
            break;
        }
    }
    Canvas.restore();
}

void DrawFormControlFrame(QPainter& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Raised,
                          bool MonoBlack, bool Disabled, ThtColor Color, const ThtThemedColorFunc& ThemedColor)
{
    auto Themed = [&ThemedColor](ThtColor C) {
        return ThtColorToQColor(ThemedColor ? ThemedColor(C, ThtStyleElement::htseClient) : ThtColorToRGB(C));
    };
    const QPaintDevice* Device = Canvas.device();
    const bool Mono = MonoBlack && Device && Device->depth() == 1;
    --X2;
    --Y2;
    Canvas.save();
    // A black box would hide what the control draws on it: monochrome boxes
    // are white.
    Canvas.fillRect(QRect(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1)),
                    Mono ? QColor(Qt::white) : Themed(Disabled ? clBtnFace : Color));
    const int W = Mono ? 1 : 2;
    QPen Pen(Mono ? QColor(Qt::black) : Themed(Raised ? clBtnHighlight : clBtnShadow), W);
    Pen.setCapStyle(Qt::SquareCap);
    Pen.setJoinStyle(Qt::MiterJoin);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    // The pen stays inside the frame (X1..X2, Y1..Y2 inclusive now): lines
    // run half a pen inside the edges.
    const double H = W / 2.0;
    // With X1 = 0 and X2 passed as 10, X2 is 9 by now and H is 1: the vertical lines run at x = 1
    // and x = 9, and the 2-pixel pen covers columns 0-1 and 8-9.
    const QPointF LB(X1 + H, Y2 + 1 - H), LT(X1 + H, Y1 + H), RT(X2 + 1 - H, Y1 + H), RB(X2 + 1 - H, Y2 + 1 - H);
    Canvas.setPen(Pen);
    Canvas.drawLine(LB, LT);
    Canvas.drawLine(LT, RT);
    Pen.setColor(Mono ? QColor(0xC0, 0xC0, 0xC0) : Themed(Raised ? clBtnShadow : clBtnHighlight));
    Canvas.setPen(Pen);
    // Drawn second, so the top right and bottom left corners, where the square caps overlap, take
    // this colour.
    Canvas.drawLine(RT, RB);
    Canvas.drawLine(RB, LB);
    Canvas.restore();
}

void FillColorRect(QPainter& Canvas, int X1, int Y1, int X2, int Y2, ThtColor Color)
{
    // Empty or reversed ranges paint nothing.
    if (X2 > X1 && Y2 > Y1)
        Canvas.fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), ThtColorToQColor(Color));
}
