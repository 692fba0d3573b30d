/*
 * Reduces a bitmap to a palette of at most 256 colours. MapBitmapToPalette picks or builds the
 * palette, then sends each 24-bit pixel through a dither engine, which asks a colour lookup for
 * the index and for the colour it stands for. The Floyd-Steinberg engine needs that colour to work
 * out the error it passes on. Optimised palettes come from an octree that merges leaves whenever
 * it holds too many. Engines keep the column and direction between calls, so a row must be
 * finished before NextLine.
 */
#include "html/image/dither.h"

#include "html/image/ht_bitmap.h"
#include "html/style/ht_globals.h"

#include <cstdlib>

// The order matters: BuildQuantizedPalette puts the first ten entries at the start of its palette
// and the last ten at the end, and SetBitmapPixelFormat fills with entry 0, black.
const QVector<QRgb>& DefaultStockPalette()
{
    static const QVector<QRgb> P = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),     qRgb(128, 128, 0),   qRgb(0, 0, 128),
        qRgb(128, 0, 128),   qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(192, 220, 192), qRgb(166, 202, 240),
        qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128), qRgb(255, 0, 0),     qRgb(0, 255, 0),
        qRgb(255, 255, 0),   qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),   qRgb(255, 255, 255)};
    return P;
}

TColorLookup::TColorLookup(const QVector<QRgb>&) {}

TColorLookup::~TColorLookup() = default;

// Seeds the table of 32 * 32 * 32 cells, blue in the high bits, with -1 for unknown. When two
// palette colours share a cell the lower index keeps it, so duplicates resolve to the first.
TFastColorLookup::TFastColorLookup(const QVector<QRgb>& Palette) : TColorLookup(Palette), FInverseLookup(32768, -1)
{
    FColors = std::min<int>(256, int(Palette.size()));
    for (int I = 0; I < FColors; ++I) {
        const QRgb C = Palette[I];
        FPaletteEntries[size_t(I)] = C;
        int16_t& Cell = FInverseLookup[size_t((qBlue(C) / 8) * 1024 + (qGreen(C) / 8) * 32 + qRed(C) / 8)];
        if (Cell == -1)
            Cell = int16_t(I);
    }
}

// Uses the constructor's cell numbering: pure red (255, 0, 0) is cell 31. An unknown cell is
// searched by the sum of the channel differences and the answer is stored, so the first colour
// asked for decides for its whole cell and results depend on the order of calls.
uint8_t TFastColorLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    int16_t& Cell = FInverseLookup[size_t((Red >> 3) | ((Green & 0xF8) << 2) | ((Blue & 0xF8) << 7))];
    if (Cell < 0) {
        int Best = 0;
        // Above the largest possible sum, 3 * 255 = 765, so the first entry is always taken; on a
        // tie the lower index stays.
        int BestDistance = 0x30000;
        for (int I = 0; I < FColors; ++I) {
            const QRgb C = FPaletteEntries[size_t(I)];
            const int D = std::abs(Red - qRed(C)) + std::abs(Green - qGreen(C)) + std::abs(Blue - qBlue(C));
            if (D < BestDistance) {
                BestDistance = D;
                Best = I;
            }
        }
        Cell = int16_t(Best);
    }
    const QRgb C = FPaletteEntries[size_t(Cell & 0xFF)];
    R = uint8_t(qRed(C));
    G = uint8_t(qGreen(C));
    B = uint8_t(qBlue(C));
    return uint8_t(Cell & 0xFF);
}

TNetscapeColorLookup::TNetscapeColorLookup(const QVector<QRgb>& Palette) : TColorLookup(Palette)
{
    FColors = 216;
}

// Each level starts 3 below its multiple of 51, so 48 to 98 give level 1. For (100, 50, 255) the
// levels are 2, 1 and 5: index 72 + 6 + 5 = 83, colour (102, 51, 255). The index formula must
// match the loop order of BuildNetscapePalette.
uint8_t TNetscapeColorLookup::Lookup(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const int LR = (Red + 3) / 51;
    const int LG = (Green + 3) / 51;
    const int LB = (Blue + 3) / 51;
    R = uint8_t(LR * 51);
    G = uint8_t(LG * 51);
    B = uint8_t(LB * 51);
    return uint8_t(36 * LR + 6 * LG + LB);
}

TDitherEngine::TDitherEngine(int AWidth, TColorLookup* Lookup) : FLookup(Lookup), FWidth(AWidth) {}

TDitherEngine::~TDitherEngine() = default;

uint8_t TDitherEngine::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const uint8_t Index = FLookup->Lookup(Red, Green, Blue, R, G, B);
    FColumn += FDirection;
    return Index;
}

// Turns round for the next row: with width 4, columns 0 to 3 are followed by 3 down to 0.
void TDitherEngine::NextLine()
{
    FDirection = -FDirection;
    FColumn = FDirection == 1 ? 0 : FWidth - 1;
}

// Column X keeps its error in cell X + 1. The extra cell at each end takes the share that falls
// outside the row, so Spread needs no edge test.
TFloydSteinbergEngine::TFloydSteinbergEngine(int AWidth, TColorLookup* Lookup) : TDitherEngine(AWidth, Lookup)
{
    for (TComponent* C : {&FR, &FG, &FB})
        C->Errors.assign(size_t(std::max(AWidth, 0)) + 2, 0);
}

// Adds the error from the previous pixel and from the row above, rounded from sixteenths.
// CurrentError then holds the adjusted value, not an error, until Spread replaces it. The clamp
// keeps the result within the byte that Dither casts it to.
int TFloydSteinbergEngine::Adjust(TComponent& C, uint8_t Value) const
{
    // Division truncates toward zero.
    const int Adjusted = Value + (C.CurrentError + C.Errors[size_t(C.Cursor + FDirection)] + 8) / 16;
    C.CurrentError = std::clamp(Adjusted, 0, 255);
    return C.CurrentError;
}

// Shares the error out as 7 ahead, 3 below behind, 5 below and 1 below ahead. The cell written
// lies behind the one Adjust just read, so one array serves both rows. The statement order
// matters, as each sum is used before it is overwritten. A value of 100 mapped to 128 gives E =
// -28 and sends -196 ahead, so a following 100 becomes 89 if the row above adds nothing.
void TFloydSteinbergEngine::Spread(TComponent& C, int PaletteValue) const
{
    const int E = C.CurrentError - PaletteValue;
    C.Errors[size_t(C.Cursor)] = C.BelowPrevError + 3 * E;
    C.BelowPrevError = C.BelowError + 5 * E;
    C.BelowError = E;
    C.CurrentError = 7 * E;
    C.Cursor += FDirection;
}

uint8_t TFloydSteinbergEngine::Dither(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B)
{
    const uint8_t AR = uint8_t(Adjust(FR, Red));
    const uint8_t AG = uint8_t(Adjust(FG, Green));
    const uint8_t AB = uint8_t(Adjust(FB, Blue));
    const uint8_t Index = TDitherEngine::Dither(AR, AG, AB, R, G, B);
    Spread(FR, R);
    Spread(FG, G);
    Spread(FB, B);
    return Index;
}

void TFloydSteinbergEngine::NextLine()
{
    for (TComponent* C : {&FR, &FG, &FB}) {
        // The last partial cell of the row; the share beyond the end is dropped.
        C->Errors[size_t(C->Cursor)] = C->BelowPrevError;
        C->CurrentError = C->BelowError = C->BelowPrevError = 0;
    }
    // Must come before the cursors are set, since they start from the new direction.
    TDitherEngine::NextLine();
    for (TComponent* C : {&FR, &FG, &FB})
        C->Cursor = FDirection == 1 ? 0 : FWidth + 1;
}

// Inner nodes go to the front of their level's list, where ReduceTree finds them. ColorBits is at
// most 8, so inner levels 0 to 7 fit the array.
TOctreeNode::TOctreeNode(int Level, int ColorBits, int& LeafCount, TReducibleNodes& ReducibleNodes)
{
    IsLeaf = Level == ColorBits;
    if (IsLeaf) {
        ++LeafCount;
    } else {
        Next = ReducibleNodes[size_t(Level)];
        ReducibleNodes[size_t(Level)] = this;
    }
}

TOctreeNode::~TOctreeNode()
{
    for (int I = 7; I >= 0; --I)
        delete Child[size_t(I)];
}

TColorQuantizer::TColorQuantizer(int MaxColors, int ColorBits)
    : FMaxColors(MaxColors), FColorBits(std::clamp(ColorBits, 1, 8))
{
}

TColorQuantizer::~TColorQuantizer()
{
    delete FTree;
}

// Each level picks a child from one bit of each channel, highest first: (200, 100, 50) takes child
// 4 at level 0 and child 6 at level 1. A merged node counts as a leaf, so the descent stops there
// and later colours join its sums.
void TColorQuantizer::AddColorAt(TOctreeNode*& Node, uint8_t R, uint8_t G, uint8_t B, int Level)
{
    if (!Node)
        Node = new TOctreeNode(Level, FColorBits, FLeafCount, FReducibleNodes);
    if (Node->IsLeaf) {
        ++Node->PixelCount;
        Node->RedSum += R;
        Node->GreenSum += G;
        Node->BlueSum += B;
        return;
    }
    const int Mask = 0x80 >> Level;
    const int Shift = 7 - Level;
    const int Index = (((R & Mask) >> Shift) << 2) | (((G & Mask) >> Shift) << 1) | ((B & Mask) >> Shift);
    AddColorAt(Node->Child[size_t(Index)], R, G, B, Level + 1);
}

void TColorQuantizer::AddColor(uint8_t Red, uint8_t Green, uint8_t Blue)
{
    AddColorAt(FTree, Red, Green, Blue, 0);
    while (FLeafCount > FMaxColors)
        if (!ReduceTree())
            break;
}

// Merges the newest node of the deepest level that has inner nodes. Nothing below it is still an
// inner node, so all its children are leaves and their sums can simply be added up.
bool TColorQuantizer::ReduceTree()
{
    int Level = FColorBits - 1;
    while (Level > 0 && !FReducibleNodes[size_t(Level)])
        --Level;
    TOctreeNode* Node = FReducibleNodes[size_t(Level)];
    // The root is a leaf already: nothing more to merge.
    if (!Node)
        return false;
    FReducibleNodes[size_t(Level)] = Node->Next;
    int64_t Red = 0, Green = 0, Blue = 0;
    int Children = 0;
    for (TOctreeNode*& C : Node->Child) {
        if (!C)
            continue;
        Red += C->RedSum;
        Green += C->GreenSum;
        Blue += C->BlueSum;
        Node->PixelCount += C->PixelCount;
        ++Children;
        delete C;
        C = nullptr;
    }
    Node->RedSum = Red;
    Node->GreenSum = Green;
    Node->BlueSum = Blue;
    Node->IsLeaf = true;
    // Three children turning into one leaf lower the count by 2. A single child lowers it by 0,
    // which is why AddColor repeats the call.
    FLeafCount -= Children - 1;
    return true;
}

bool TColorQuantizer::ProcessImage(TDIBReader& DIB)
{
    const QImage& Bitmap = DIB.Bitmap();
    for (int Y = 0; Y < Bitmap.height(); ++Y) {
        const uint8_t* P = DIB.GetScanline(Y);
        for (int X = 0; X < Bitmap.width(); ++X, P += 3)
            AddColor(P[2], P[1], P[0]);
    }
    return true;
}

// Appends the average colour of each leaf, rounded down, without clearing the array first.
void TColorQuantizer::GetColorTable(QVector<TRGBQuad>& RGBQuadArray) const
{
    auto Walk = [&](auto&& Self, const TOctreeNode* Node) -> void {
        if (!Node)
            return;
        if (Node->IsLeaf) {
            TRGBQuad Q;
            if (Node->PixelCount > 0) {
                Q.rgbRed = uint8_t(Node->RedSum / Node->PixelCount);
                Q.rgbGreen = uint8_t(Node->GreenSum / Node->PixelCount);
                Q.rgbBlue = uint8_t(Node->BlueSum / Node->PixelCount);
            }
            RGBQuadArray.append(Q);
            return;
        }
        for (const TOctreeNode* C : Node->Child)
            Self(Self, C);
    };
    Walk(Walk, FTree);
}

QVector<QRgb> BuildNetscapePalette()
{
    QVector<QRgb> P;
    P.reserve(216);
    for (int I = 0; I < 6; ++I)
        for (int J = 0; J < 6; ++J)
            for (int K = 0; K < 6; ++K)
                P.append(qRgb(I * 51, J * 51, K * 51));
    return P;
}

// With system colours, Colors is ignored and the 236 quantized entries fill 10 to 245. Entries the
// quantizer leaves unused stay black.
QVector<QRgb> BuildQuantizedPalette(QImage& Bitmap, int Colors, int ColorBits, bool WithSystemColors)
{
    const int Size = WithSystemColors ? 256 : std::max(Colors, 0);
    const int First = WithSystemColors ? 10 : 0;
    const int Wanted = WithSystemColors ? 236 : Size;
    QVector<QRgb> P(Size, qRgb(0, 0, 0));
    if (WithSystemColors) {
        const QVector<QRgb>& Stock = DefaultStockPalette();
        for (int I = 0; I < 10; ++I) {
            P[I] = Stock[I];
            P[246 + I] = Stock[10 + I];
        }
    }
    TDIBReader Reader(Bitmap, TPixelFormat::pf24bit);
    TColorQuantizer Q(Wanted, ColorBits);
    Q.ProcessImage(Reader);
    QVector<TRGBQuad> Table;
    Q.GetColorTable(Table);
    for (int I = 0; I < Table.size() && I < Wanted; ++I)
        P[First + I] = qRgb(Table[I].rgbRed, Table[I].rgbGreen, Table[I].rgbBlue);
    return P;
}

void SetBitmapPixelFormat(QImage& Bitmap, TPixelFormat Format)
{
    if (Format != TPixelFormat::pf8bit) {
        SetPixelFormat(Bitmap, Format);
        return;
    }
    QImage Fresh(Bitmap.width(), Bitmap.height(), QImage::Format_Indexed8);
    if (!Fresh.isNull()) {
        Fresh.setColorTable(DefaultStockPalette());
        Fresh.fill(0);
    }
    Bitmap = Fresh;
}

std::unique_ptr<ThtBitmap> MapBitmapToPalette(QImage& Bitmap, uint8_t Choice, uint8_t Dither)
{
    auto Result = std::make_unique<ThtBitmap>(false);
    if (Choice == pcNone) {
        Result->Image() = Bitmap;
        SetPixelFormat(Result->Image(), TPixelFormat::pf24bit);
        return Result;
    }
    Result->Image() = QImage(Bitmap.width(), Bitmap.height(), QImage::Format_RGB32);
    SetBitmapPixelFormat(Result->Image(), TPixelFormat::pf8bit);
    // Converts Bitmap before the palette is built, so the second reader in BuildQuantizedPalette
    // finds it in 24 bits already.
    TDIBReader Reader(Bitmap, TPixelFormat::pf24bit);

    QVector<QRgb> Palette;
    switch (Choice) {
    case pcWindows20:
        Palette = DefaultStockPalette();
        break;
    case pcNetscape:
        Palette = BuildNetscapePalette();
        break;
    case pcSharedPalette:
        Palette = SharedPalette;
        break;
    case pcOptimizedWindows:
        Palette = BuildQuantizedPalette(Bitmap, 256, 8, true);
        break;
    default:
        return Result;
    }
    if (!Palette.isEmpty())
        Result->Image().setColorTable(Palette);
    std::unique_ptr<TColorLookup> Lookup;
    if (Choice == pcNetscape)
        Lookup = std::make_unique<TNetscapeColorLookup>(Palette);
    else
        Lookup = std::make_unique<TFastColorLookup>(Palette);
    // An empty palette leaves the stock colour table and a bitmap filled with index 0.
    if (Lookup->Colors() == 0)
        return Result;
    std::unique_ptr<TDitherEngine> Engine;
    if (Dither == dcNearest)
        Engine = std::make_unique<TDitherEngine>(Bitmap.width(), Lookup.get());
    else if (Dither == dcFloydSteinberg)
        Engine = std::make_unique<TFloydSteinbergEngine>(Bitmap.width(), Lookup.get());
    else
        return Result;
    {
        TDIBWriter Writer(Result->Image(), TPixelFormat::pf8bit);
        uint8_t R, G, B;
        for (int I = 0; I < Bitmap.height(); ++I) {
            // Pixels are stored blue, green, red, hence the offsets 2, 1, 0 below. The column
            // leaves the row at Width or at -1, depending on direction, so the loop tests both
            // ends.
            const uint8_t* Src = Reader.GetScanline(I);
            uint8_t* Dst = Writer.GetScanline(I);
            // Dither moves the column on in the row's direction.
            for (int C = Engine->Column(); C >= 0 && C < Engine->Width(); C = Engine->Column())
                Dst[C] = Engine->Dither(Src[3 * C + 2], Src[3 * C + 1], Src[3 * C], R, G, B);
            Engine->NextLine();
        }
        // The writer puts the rows into Result when it goes.
    }
    return Result;
}
