#pragma once
// Colour reduction: lookups that map a colour to a palette index, dither
// engines that walk the rows in serpentine order, an octree quantizer that
// builds an optimised palette, and MapBitmapToPalette tying them together.
// Palettes are colour tables (QVector<QRgb>).

#include "html/image/dib.h"

#include <QVector>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ThtBitmap;

enum : uint8_t { pcNone = 0, pcWindows20 = 1, pcNetscape = 3, pcSharedPalette = 4, pcOptimizedWindows = 5 };
enum : uint8_t { dcNearest = 0, dcFloydSteinberg = 1 };

// The system's default 20-colour palette.
const QVector<QRgb>& DefaultStockPalette();

class TColorLookup
{
public:
    explicit TColorLookup(const QVector<QRgb>& Palette);
    virtual ~TColorLookup();
    // The palette index of the colour; R, G, B receive the palette's colour.
    virtual uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) = 0;
    int Colors() const { return FColors; }

protected:
    int FColors = 0;
};

// A 15-bit inverse table in front of a full search: the first colour of each
// 5-bit cell decides the answer for the whole cell.
class TFastColorLookup : public TColorLookup
{
public:
    explicit TFastColorLookup(const QVector<QRgb>& Palette);
    uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;

private:
    std::array<QRgb, 256> FPaletteEntries{};
    std::vector<int16_t> FInverseLookup;
};

// The 216-colour cube of BuildNetscapePalette, computed.
class TNetscapeColorLookup : public TColorLookup
{
public:
    explicit TNetscapeColorLookup(const QVector<QRgb>& Palette);
    uint8_t Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
};

// Nearest colour, no error diffusion.
class TDitherEngine
{
public:
    TDitherEngine(int AWidth, TColorLookup* Lookup);
    virtual ~TDitherEngine();
    virtual uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B);
    virtual void NextLine();
    int Direction() const { return FDirection; }
    int Column() const { return FColumn; }
    int Width() const { return FWidth; }

protected:
    int FDirection = 1;
    int FColumn = 0;
    TColorLookup* FLookup; // Not owned.
    int FWidth;
};

// Floyd-Steinberg error diffusion with one row of errors per component, in
// sixteenths.
class TFloydSteinbergEngine : public TDitherEngine
{
public:
    TFloydSteinbergEngine(int AWidth, TColorLookup* Lookup);
    uint8_t Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override;
    void NextLine() override;

private:
    struct TComponent
    {
        std::vector<int> Errors;
        int Cursor = 0;
        int CurrentError = 0;
        int BelowError = 0;
        int BelowPrevError = 0;
    };
    int Adjust(TComponent& C, uint8_t Value) const;
    void Spread(TComponent& C, int PaletteValue) const;
    TComponent FR, FG, FB;
};

class TOctreeNode;
using TReducibleNodes = std::array<TOctreeNode*, 8>;

class TOctreeNode
{
public:
    TOctreeNode(int Level, int ColorBits, int& LeafCount, TReducibleNodes& ReducibleNodes);
    ~TOctreeNode();
    TOctreeNode(const TOctreeNode&) = delete;
    TOctreeNode& operator=(const TOctreeNode&) = delete;

    bool IsLeaf = false;
    int64_t PixelCount = 0;
    // 64 bits: sums of large images do not fit 32.
    int64_t RedSum = 0;
    int64_t GreenSum = 0;
    int64_t BlueSum = 0;
    TOctreeNode* Next = nullptr;
    std::array<TOctreeNode*, 8> Child{};
};

class TColorQuantizer
{
public:
    TColorQuantizer(int MaxColors, int ColorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Feeds every pixel of a 24-bit reader. Always true.
    bool ProcessImage(TDIBReader& DIB);
    void AddColor(uint8_t Red, uint8_t Green, uint8_t Blue);
    // One entry per leaf, depth first.
    void GetColorTable(QVector<TRGBQuad>& RGBQuadArray) const;
    int ColorCount() const { return FLeafCount; }

private:
    void AddColorAt(TOctreeNode*& Node, uint8_t R, uint8_t G, uint8_t B, int Level);
    bool ReduceTree();

    TOctreeNode* FTree = nullptr; // Owned.
    int FLeafCount = 0;
    TReducibleNodes FReducibleNodes{};
    int FMaxColors;
    int FColorBits;
};

QVector<QRgb> BuildNetscapePalette();
// Reads the bitmap as 24 bits (converting it in place) and builds an
// optimised palette of Colors entries, or of 236 between the system's first
// and last ten colours.
QVector<QRgb> BuildQuantizedPalette(QImage& Bitmap, int Colors, int ColorBits, bool WithSystemColors);
// pf8bit gives a new 8-bit bitmap of the same size without converting pixels.
void SetBitmapPixelFormat(QImage& Bitmap, TPixelFormat Format);
// A new 8-bit bitmap with the chosen palette (or, for pcNone, a 24-bit copy);
// Bitmap becomes 24-bit. The DIB errors pass on.
std::unique_ptr<ThtBitmap> MapBitmapToPalette(QImage& Bitmap, uint8_t Choice, uint8_t Dither);
