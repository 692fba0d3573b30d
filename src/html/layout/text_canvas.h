#pragma once
// Measuring and writing text on the canvas. Every width layout works with
// comes from here, in whole pixels, so that line breaking, painting and hit
// tests agree. A font metrics provider with fixed character widths (tests)
// replaces the real font's measurements.
#include <QSize>
#include <cstdint>
#include <memory>

class QFont;
class QPainter;
class QString;
class ThtFont;
struct ThtTextMetrics;

// The Qt font for a viewer font: resolved family, pixel height, styles and
// the extra character spacing.
QFont MakeQFont(const ThtFont& Font);

// While it lives, texts measured on Canvas on this thread take what they
// need of the canvas (its device's resolution) from it, and the width
// tables of the fonts last measured: a layout pass measures many thousands
// of texts on one canvas, whose device stays as it is meanwhile. Scopes
// nest; a null canvas or one without a device changes nothing.
class TMeasuringCanvas
{
public:
    explicit TMeasuringCanvas(QPainter* Canvas);
    ~TMeasuringCanvas();
    TMeasuringCanvas(const TMeasuringCanvas&) = delete;
    TMeasuringCanvas& operator=(const TMeasuringCanvas&) = delete;

    struct TState;

private:
    std::unique_ptr<TState> FState;
};

// Gives the canvas the font (for writing text); Canvas may be null.
void AssignToCanvas(const ThtFont& Font, QPainter* Canvas);

// Forgets the widths of texts measured on this thread. They are kept from
// page to page, so that loading a page again measures nothing; another
// page's words would otherwise pile up with every page viewed.
void ForgetTextWidths();
// How many texts' widths this thread keeps.
int CachedTextWidths();

// Width and height of the first Count UTF-16 units of Text in Font. The
// height is the font's cell height. Canvas may be null (screen metrics).
QSize GetTextSize(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count);
int32_t GetTextWidth(QPainter* Canvas, const ThtFont& Font, const QString& Text);
// GetTextSize's width, for painting, which measures its pieces again on
// every paint: the widths of texts longer than a word are kept too, with
// the shaped texts TextOutAt writes.
int32_t GetPaintedTextWidth(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count);

// How many of the first Max units of Text fit in Width pixels; Extent gets
// the size of the units that fit. 0 and an empty extent when Width <= 0 or
// Max is 0. A surrogate pair is never split.
int32_t CountCharsThatFit(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Max,
                          int32_t Width, QSize& Extent);

// The end of the last whole word (words end at spaces; an ideograph or a
// kana is a word of its own) among the first Max units of Text that fits in
// Width by the sum of its words' widths, 0 for none: a guess, cheap because
// words are mostly measured already, that the caller confirms by measuring
// the prefix.
int32_t GuessWordEndThatFits(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Max,
                             int32_t Width);

// Right edges of each of the first Count units, measured from the start
// (Extents[I] is the width of units 0..I).
void GetCharExtents(QPainter* Canvas, const ThtFont& Font, const char16_t* Text, int32_t Count,
                    int32_t* Extents);

// Height, ascent, descent and leading of the font.
void GetFontTextMetrics(const ThtFont& Font, ThtTextMetrics& Metrics);

// Writes Count units of Text with their cell's top left at (X, Y) in Font,
// in the canvas's pen colour.
void TextOutAt(QPainter* Canvas, const ThtFont& Font, int32_t X, int32_t Y, const char16_t* Text, int32_t Count);
