#pragma once
// Painting CSS box borders: the band between an outer and an inner rectangle,
// each side in its own style, colour and width.
#include "html/style/ht_globals.h"

#include <QRect>
#include <array>
#include <functional>

class QPainter;
enum class ThtBorderStyle : uint8_t;

// Per-side values, in the order left, top, right, bottom.
using ThtBorderColors = std::array<ThtColor, 4>;
using ThtBorderStyles = std::array<ThtBorderStyle, 4>;
// The document's colour conversion (themed colour to red-green-blue).
using ThtThemedColorFunc = std::function<ThtColor(ThtColor, ThtStyleElement)>;

// A colour with each component mapped darker (v * 160 / 255) or lighter
// (128 + v / 2); system colours are resolved first.
ThtColor DarkerColor(ThtColor C);
ThtColor LighterColor(ThtColor C);

// Paints the band between ORect and IRect. Both rectangles are taken as
// edges: right and bottom are exclusive (left + width, top + height), as
// TSectionBase::EdgeRect builds them. Side joins are the diagonals from outer
// to inner corners. BGround (clNone for none) fills the band first when a side
// is dashed, dotted or double. Print is accepted for the callers' symmetry and
// not used. Without ThemedColor, colours are only resolved to RGB. The
// painter's pen, brush and render hints are left as they were.
void DrawBoxBorder(QPainter& Canvas, const QRect& ORect, const QRect& IRect, const ThtBorderColors& Colors,
                   const ThtBorderStyles& Styles, ThtColor BGround, bool Print,
                   const ThtThemedColorFunc& ThemedColor = {});

// The box of a printed form control (X2, Y2 exclusive): filled with Color
// (clBtnFace when Disabled) and framed 2 pixels wide in the button shadow
// and highlight colours, left and top light when Raised. With MonoBlack on
// a one-bit device the box is white in a 1-pixel black and silver frame.
// The painter's pen and brush are left as they were.
void DrawFormControlFrame(QPainter& Canvas, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, bool Raised,
                          bool MonoBlack, bool Disabled, ThtColor Color, const ThtThemedColorFunc& ThemedColor = {});
// Fills X1, Y1 to X2, Y2 (exclusive) with Color; the brush stays as it was.
void FillColorRect(QPainter& Canvas, int X1, int Y1, int X2, int Y2, ThtColor Color);
