#pragma once
// What line layout leaves for painting and hit tests: one record per line of
// a text section, and the pieces of bordered inline boxes that fall on it.
#include "html/style/style_properties.h"

#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class TFontObj;
class ThtDocument;
class TImageObj;

// The part of an inline box on one line.
struct ThtBorderRec
{
    int32_t BStart = 0;      // buffer positions: first character, the one after
    int32_t BEnd = 0;
    bool OpenStart = false;  // the box began on an earlier line
    bool OpenEnd = false;    // the box goes on on a later line
    QRect BRect;             // inner rectangle at the line's first paint; right() and
                             // bottom() are the edges after the box, 0 right: not known yet
    ThtMarginArray MargArray{};

    // Paints the piece's background and borders with BRect moved right by
    // XOffset and up by YOffset; a break at either end has no border there.
    void PaintBorder(QPainter* Canvas, int32_t XOffset, int32_t YOffset, bool Print, const ThtDocument& Doc);
};

using ThtBorderRecList = std::vector<std::unique_ptr<ThtBorderRec>>;

class ThtLineRec
{
public:
    // FirstDraw starts set when SL has inline boxes.
    explicit ThtLineRec(const ThtDocument* SL);
    void Clear() { BorderList.reset(); }

    int32_t Start = 0;  // buffer index of the line's first character
    int32_t SpaceBefore = 0;
    int32_t SpaceAfter = 0;
    int32_t LineHt = 0;
    int32_t LineImgHt = 0;
    int32_t Ln = 0;
    int32_t Descent = 0;
    int32_t LineIndent = 0;
    int32_t DrawXX = 0;
    int32_t DrawWidth = 0;
    int32_t DrawY = 0;
    int32_t Spaces = 0;
    int32_t Extra = 0;
    int32_t FirstX = 0;
    std::unique_ptr<ThtBorderRecList> BorderList;  // null when the line crosses no inline box
    // The flags last, side by side: a page holds a record per line, and
    // 72 bytes fit a smaller malloc class than 80.
    bool FirstDraw = false;
    bool Drawn = false;
    bool Shy = false;
};

using TLineRecList = std::vector<std::unique_ptr<ThtLineRec>>;

// A floating image whose painting waits until the whole document is painted,
// so that it lies over the text.
struct TImageRec
{
    TImageObj* AObj = nullptr;
    QPainter* ACanvas = nullptr;
    int32_t AX = 0;
    int32_t AY = 0;
    int32_t AYBaseline = 0;
    TFontObj* AFO = nullptr;
};

class TDrawList
{
public:
    void AddImage(TImageObj* Obj, QPainter* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO);
    // Paints every queued image in the order queued and empties the list.
    void DrawImages();
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    const TImageRec& operator[](int I) const { return FItems[size_t(I)]; }

private:
    std::vector<TImageRec> FItems;
};
