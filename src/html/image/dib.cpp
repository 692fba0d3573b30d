/*
 * Converts between QImage and the Windows DIB layout: a 40-byte header, a blue-green-red colour
 * table and rows padded to 32 bits. ReadDIB writes that layout and DecodeDIB reads it, with
 * ReadDIBFile and DIBFileBytes adding the bitmap file header around it. TDIBReader converts its
 * image at once and hands out the image's own rows. TDIBWriter builds a DIB buffer at the first
 * GetScanline, and rows written there reach the image through UpdateBitmap, at the latest in the
 * destructor.
 */
#include "html/image/dib.h"

#include <QtDebug>
#include <cstring>
#include <new>

namespace
{
// The order matters, because a pixel's 4-bit value is an index into this table: 7 is the light
// grey and 15 is white.
const QVector<QRgb>& Vga16Palette()
{
    static const QVector<QRgb> P = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return P;
}

// Zero marks a format that has no DIB form here, among them the 15, 16 and 32-bit ones;
// InitializeDIBHeader turns it into an exception.
int BitCountOf(TPixelFormat F)
{
    switch (F) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf24bit:
        return 24;
    default:
        return 0;
    }
}

// Rounds a row up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, rounded to 96, which is
// 12 bytes. The 64-bit width keeps the product from overflowing for widths taken from a header.
int64_t RowBytes64(int64_t Width, int BitsPerPixel)
{
    return ((Width * BitsPerPixel + 31) & ~int64_t(31)) >> 3;
}

// The bitmap's pixels as colour indices into Table (at most 2^Bits entries).
QImage IndexedPixels(const QImage& Bitmap, const QVector<QRgb>& Palette, int Bits, QVector<QRgb>& Table)
{
    const int MaxColors = 1 << Bits;
    // A given palette wins, cut to what Bits can index; otherwise the bitmap's own colours are
    // kept where they fit, and a fixed or computed table serves the rest. The images returned hold
    // one byte per pixel, which ReadDIB counts on.
    if (!Palette.isEmpty()) {
        Table = Palette.mid(0, MaxColors);
    } else if (Bitmap.format() == QImage::Format_Indexed8 && Bitmap.colorCount() <= MaxColors) {
        Table = Bitmap.colorTable();
        return Bitmap;
    } else if (Bits == 1) {
        Table = Bitmap.depth() == 1 && Bitmap.colorCount() == 2 ? Bitmap.colorTable()
                                                                 : QVector<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)};
    } else if (Bits == 4) {
        Table = Vga16Palette();
    } else {
        const QImage Q = Bitmap.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
        Table = Q.colorTable();
        return Q;
    }
    if (Bitmap.format() == QImage::Format_Indexed8 && Bitmap.colorTable() == Table)
        return Bitmap;
    return Bitmap.convertToFormat(QImage::Format_Indexed8, Table, Qt::ThresholdDither | Qt::AvoidDither);
}
} // namespace

TPixelFormat GetPixelFormat(const QImage& Bitmap)
{
    switch (Bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8:
        // Qt has no 4-bit format, so an Indexed8 image with 16 colours or fewer passes for pf4bit
        // although it stores a byte per pixel.
        return Bitmap.colorCount() <= 16 ? TPixelFormat::pf4bit : TPixelFormat::pf8bit;
    case QImage::Format_RGB555:
        return TPixelFormat::pf15bit;
    case QImage::Format_RGB16:
        return TPixelFormat::pf16bit;
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
        return TPixelFormat::pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return TPixelFormat::pf32bit;
    case QImage::Format_ARGB32_Premultiplied:
        return TPixelFormat::pfDevice;
    default:
        return TPixelFormat::pfCustom;
    }
}

void SetPixelFormat(QImage& Bitmap, TPixelFormat Format)
{
    if (Bitmap.isNull() || GetPixelFormat(Bitmap) == Format)
        return;
    // Colours go to their nearest match without a dither pattern.
    const Qt::ImageConversionFlags Flags = Qt::ThresholdDither | Qt::AvoidDither;
    switch (Format) {
    case TPixelFormat::pf1bit:
        Bitmap = Bitmap.convertToFormat(QImage::Format_Mono, Flags);
        break;
    case TPixelFormat::pf4bit:
        Bitmap = Bitmap.convertToFormat(QImage::Format_Indexed8, Vga16Palette(), Flags);
        break;
    case TPixelFormat::pf8bit:
        Bitmap = Bitmap.convertToFormat(QImage::Format_Indexed8, Flags);
        break;
    case TPixelFormat::pf15bit:
        Bitmap = Bitmap.convertToFormat(QImage::Format_RGB555);
        break;
    case TPixelFormat::pf16bit:
        Bitmap = Bitmap.convertToFormat(QImage::Format_RGB16);
        break;
    case TPixelFormat::pf24bit:
        // BGR888 has the byte order of a 24-bit DIB row, so rows can be copied without swapping.
        Bitmap = Bitmap.convertToFormat(QImage::Format_BGR888);
        break;
    case TPixelFormat::pf32bit:
        Bitmap = Bitmap.convertToFormat(QImage::Format_RGB32);
        break;
    case TPixelFormat::pfDevice:
        Bitmap = Bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        break;
    case TPixelFormat::pfCustom:
        break;
    }
}

// Bits is the number of pixels in the row. Alignment counts bits and must be a power of two for
// the mask to work: 5 pixels of 8 bits at 32 give 40, rounded to 64, so 8 bytes.
int AlignedRowBytes(int Bits, int BitsPerPixel, int Alignment)
{
    const int64_t A = Alignment;
    return int(((int64_t(Bits) * BitsPerPixel + A - 1) & ~(A - 1)) >> 3);
}

// Throws for an empty bitmap and for a format without a bit count. The positive height declares
// the rows bottom-up, which ReadDIB and TDIBWriter::GetScanline follow.
void InitializeDIBHeader(const QImage& Bitmap, TBitmapInfoHeader& Info, TPixelFormat PixelFormat)
{
    if (Bitmap.isNull())
        throw GIFException(QStringLiteral("Bitmap image is not valid"));
    Info = TBitmapInfoHeader();
    Info.biSize = 40;
    Info.biWidth = Bitmap.width();
    Info.biHeight = Bitmap.height();
    const int Bits = BitCountOf(PixelFormat);
    if (Bits == 0)
        throw GIFException(QStringLiteral("Invalid pixel format"));
    Info.biBitCount = uint16_t(Bits);
    Info.biPlanes = 1;
    Info.biSizeImage = uint32_t(AlignedRowBytes(Info.biWidth, Bits, 32)) * uint32_t(std::abs(Info.biHeight));
}

int DIBInfoSize(const TBitmapInfoHeader& Info)
{
    // The colour table counts at its full size: 40 + 4 * 256 = 1064 bytes at 8 bits, 104 at 4
    // bits, and no table at 24.
    int Size = Info.biBitCount <= 8 ? 40 + 4 * (1 << Info.biBitCount) : 40;
    if ((Info.biCompression & 3) != 0)
        Size += 12;
    return Size;
}

void GetDIBSizesFor(const QImage& Bitmap, int& InfoSize, int& ImageSize, TPixelFormat PixelFormat)
{
    TBitmapInfoHeader Info;
    InitializeDIBHeader(Bitmap, Info, PixelFormat);
    InfoSize = DIBInfoSize(Info);
    ImageSize = int(Info.biSizeImage);
}

// Info and Bits must have the sizes GetDIBSizesFor gives for the same bitmap and format, as
// nothing is checked here. An empty Palette means the colours come from the bitmap. False tells
// that Qt could not convert the pixels.
bool ReadDIB(const QImage& Bitmap, const QVector<QRgb>& Palette, uint8_t* Info, uint8_t* Bits,
             TPixelFormat PixelFormat)
{
    TBitmapInfoHeader H;
    InitializeDIBHeader(Bitmap, H, PixelFormat);
    std::memcpy(Info, &H, sizeof H);
    const int W = H.biWidth;
    const int Rows = H.biHeight;
    const int Bpp = H.biBitCount;
    const int64_t Stride = RowBytes64(W, Bpp);
    // The 4-bit and 1-bit loops OR their pixels into the row, so it must start at zero; this also
    // gives the padding bytes a fixed value.
    std::memset(Bits, 0, size_t(H.biSizeImage));
    // Stored bottom-up: picture row Y is DIB row Rows - 1 - Y.
    auto Target = [&](int Y) { return Bits + (Rows - 1 - Y) * Stride; };
    if (Bpp == 24) {
        const QImage Src = Bitmap.convertToFormat(QImage::Format_BGR888);
        if (Src.isNull())
            return false;
        for (int Y = 0; Y < Rows; ++Y)
            std::memcpy(Target(Y), Src.constScanLine(Y), size_t(W) * 3);
        return Rows > 0;
    }
    QVector<QRgb> Table;
    const QImage Src = IndexedPixels(Bitmap, Palette, Bpp, Table);
    if (Src.isNull())
        return false;
    auto* Quads = reinterpret_cast<TRGBQuad*>(Info + 40);
    // The whole table is written, with black for entries beyond the palette, since the header size
    // reserves room for it.
    for (int I = 0; I < (1 << Bpp); ++I)
        Quads[I] = I < Table.size() ? TRGBQuad{uint8_t(qBlue(Table[I])), uint8_t(qGreen(Table[I])),
                                               uint8_t(qRed(Table[I])), 0}
                                    : TRGBQuad{};
    for (int Y = 0; Y < Rows; ++Y) {
        uint8_t* D = Target(Y);
        const uint8_t* S = Src.constScanLine(Y);
        if (Bpp == 8) {
            std::memcpy(D, S, size_t(W));
        } else if (Bpp == 4) {
            // The left pixel of a pair takes the high half: indices 1, 2, 3 become the bytes 0x12
            // and 0x30.
            for (int X = 0; X < W; ++X)
                D[X >> 1] |= uint8_t((S[X] & 15) << ((X & 1) ? 0 : 4));
        } else {
            // The leftmost pixel is the highest bit: pixel 9 sets 0x40 in byte 1.
            for (int X = 0; X < W; ++X)
                if (S[X] & 1)
                    D[X >> 3] |= uint8_t(0x80 >> (X & 7));
        }
    }
    return Rows > 0;
}

void SwapRedBlue(void* Entries, int Count)
{
    auto* P = static_cast<uint8_t*>(Entries);
    for (int I = 0; I < Count; ++I, P += 4)
        std::swap(P[0], P[2]);
}

// Image is assigned only after the whole DIB has been read, so a failure leaves it as it was.
// Error may be null; when given, it receives the reason.
bool DecodeDIB(const uint8_t* Info, qsizetype InfoSize, const uint8_t* Bits, qsizetype BitsSize, QImage& Image,
               QString* Error)
{
    auto Fail = [&](const char* Why) {
        if (Error)
            *Error = QString::fromLatin1(Why);
        return false;
    };
    if (!Info || InfoSize < 40)
        return Fail("the header is incomplete");
    TBitmapInfoHeader H;
    // Copied and not cast, because Info may be unaligned: ReadDIBFile passes an address 14 bytes
    // into the file.
    std::memcpy(&H, Info, sizeof H);
    if (H.biSize < 40 || H.biSize > uint64_t(InfoSize))
        return Fail("the header size is wrong");
    const int64_t W = H.biWidth;
    const bool TopDown = H.biHeight < 0;
    // Widened before the sign changes, since the lowest 32-bit value has no positive counterpart
    // in 32 bits.
    const int64_t Rows = TopDown ? -int64_t(H.biHeight) : int64_t(H.biHeight);
    if (W <= 0 || Rows <= 0)
        return Fail("the bitmap has no pixels");
    if (H.biPlanes != 1)
        return Fail("the plane count is not 1");
    const int Bpp = H.biBitCount;
    if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 24 && Bpp != 32)
        return Fail("the bit count is not supported");
    if (H.biCompression != BI_RGB)
        return Fail("compressed bitmaps are not supported");
    const int64_t Stride = RowBytes64(W, Bpp);
    // The rows must all be there: no allocation beyond what the data holds.
    if (!Bits || Stride * Rows > BitsSize)
        return Fail("the pixel data is truncated");
    if (W > 32767 || Rows > 32767)
        return Fail("the bitmap is too large");

    QVector<QRgb> Table;
    if (Bpp <= 8) {
        // Zero stands for a full table, 256 entries at 8 bits. A larger count than the pixels can
        // index is refused.
        const uint32_t Count = H.biClrUsed ? H.biClrUsed : (1u << Bpp);
        if (Count > (1u << Bpp))
            return Fail("the colour table is too large");
        if (H.biSize + uint64_t(Count) * 4 > uint64_t(InfoSize))
            return Fail("the colour table is truncated");
        // The table starts after biSize bytes and not after a fixed 40, so longer headers are read
        // correctly too.
        const uint8_t* Q = Info + H.biSize;
        for (uint32_t I = 0; I < Count; ++I, Q += 4)
            Table.append(qRgb(Q[2], Q[1], Q[0]));
    }
    const QImage::Format Format = Bpp == 1 ? QImage::Format_Mono
                                  : Bpp <= 8 ? QImage::Format_Indexed8
                                  : Bpp == 24 ? QImage::Format_BGR888
                                              : QImage::Format_RGB32;
    QImage Result(int(W), int(Rows), Format);
    if (Result.isNull())
        return Fail("out of memory");
    // Tracks the highest index in use, so that the table can be extended to cover it: with 2
    // entries and a pixel of 5 it grows to 6. For 1-bit rows 1 is assumed without looking.
    int MaxIndex = -1;
    for (int64_t Y = 0; Y < Rows; ++Y) {
        const uint8_t* S = Bits + (TopDown ? Y : Rows - 1 - Y) * Stride;
        uint8_t* D = Result.scanLine(int(Y));
        switch (Bpp) {
        case 1:
            std::memcpy(D, S, size_t((W + 7) / 8));
            MaxIndex = std::max(MaxIndex, 1);
            break;
        case 4:
            for (int64_t X = 0; X < W; ++X) {
                D[X] = (X & 1) ? S[X >> 1] & 15 : S[X >> 1] >> 4;
                MaxIndex = std::max(MaxIndex, int(D[X]));
            }
            break;
        case 8:
            std::memcpy(D, S, size_t(W));
            for (int64_t X = 0; X < W; ++X)
                MaxIndex = std::max(MaxIndex, int(D[X]));
            break;
        case 24:
            std::memcpy(D, S, size_t(W) * 3);
            break;
        default: {
            // The fourth byte of a pixel is ignored, and qRgb makes the pixel opaque.
            auto* L = reinterpret_cast<QRgb*>(D);
            for (int64_t X = 0; X < W; ++X, S += 4)
                L[X] = qRgb(S[2], S[1], S[0]);
        }
        }
    }
    if (Bpp <= 8) {
        // Indices beyond the table show black.
        while (Table.size() <= MaxIndex)
            Table.append(qRgb(0, 0, 0));
        Result.setColorTable(Table);
    }
    Image = Result;
    return true;
}

// Data starts with a 14-byte file header whose bytes 10 to 13 give the pixel offset, lowest byte
// first. What lies between is passed as header and colour table: a full 8-bit table puts the
// offset at 14 + 1064 = 1078. Invalid data ends in EInvalidGraphic with the reason.
QImage ReadDIBFile(const QByteArray& Data)
{
    auto Invalid = [](const QString& Why) {
        return EInvalidGraphic(QStringLiteral("Bitmap image is not valid: %1").arg(Why));
    };
    if (Data.size() < 14 + 40 || !Data.startsWith("BM"))
        throw Invalid(QStringLiteral("no bitmap file header"));
    const auto* P = reinterpret_cast<const uint8_t*>(Data.constData());
    const uint32_t Offset = uint32_t(P[10]) | (uint32_t(P[11]) << 8) | (uint32_t(P[12]) << 16) | (uint32_t(P[13]) << 24);
    if (Offset < 14 + 40 || Offset > uint64_t(Data.size()))
        throw Invalid(QStringLiteral("the pixel offset is wrong"));
    QImage Result;
    QString Why;
    if (!DecodeDIB(P + 14, Offset - 14, P + Offset, Data.size() - Offset, Result, &Why))
        throw Invalid(Why);
    return Result;
}

// Builds the file that ReadDIBFile reads back: "BM", the total size, a reserved zero and the pixel
// offset make up the 14 bytes, and the two buffers follow unchanged.
QByteArray DIBFileBytes(const uint8_t* Info, int InfoSize, const uint8_t* Bits, int BitsSize)
{
    QByteArray B;
    B.reserve(14 + InfoSize + BitsSize);
    auto Put32 = [&](uint32_t V) {
        for (int I = 0; I < 4; ++I)
            B.append(char((V >> (8 * I)) & 255));
    };
    B.append("BM");
    Put32(uint32_t(14 + InfoSize + BitsSize));
    Put32(0);
    Put32(uint32_t(14 + InfoSize));
    B.append(reinterpret_cast<const char*>(Info), InfoSize);
    B.append(reinterpret_cast<const char*>(Bits), BitsSize);
    return B;
}

TDIB::TDIB(QImage& ABitmap, TPixelFormat APixelFormat) : FBitmap(ABitmap), FPixelFormat(APixelFormat) {}

TDIB::~TDIB() = default;

TDIBReader::TDIBReader(QImage& ABitmap, TPixelFormat APixelFormat) : TDIB(ABitmap, APixelFormat)
{
    SetPixelFormat(FBitmap, APixelFormat);
}

uint8_t* TDIBReader::GetScanline(int Row)
{
    // An empty image has height 0, so it ends here for whatever row is asked.
    if (Row < 0 || Row >= FBitmap.height())
        throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    return FBitmap.scanLine(Row);
}

TDIBWriter::TDIBWriter(QImage& ABitmap, TPixelFormat APixelFormat) : TDIB(ABitmap, APixelFormat) {}

TDIBWriter::~TDIBWriter()
{
    // An exception leaving a destructor would end the program, so a failed update is logged; the
    // image then keeps its former pixels.
    try {
        UpdateBitmap();
    } catch (const EVeskError& E) {
        qWarning("TDIBWriter: the written rows were not put back: %s", qPrintable(E.Message()));
    }
    FreeDIB();
}

const TBitmapInfoHeader* TDIBWriter::Header() const
{
    return FDIBInfo.empty() ? nullptr : reinterpret_cast<const TBitmapInfoHeader*>(FDIBInfo.data());
}

void TDIBWriter::FreeDIB()
{
    FDIBInfo.clear();
    // Clearing a vector keeps its memory reserved, so its return is requested separately.
    FDIBInfo.shrink_to_fit();
    FDIBBits.clear();
    FDIBBits.shrink_to_fit();
    FDIBInfoSize = 0;
    FDIBBitsSize = 0;
}

// Starts afresh from the image, so rows written since the last UpdateBitmap are lost. On an
// exception the buffers are emptied again, which keeps empty FDIBBits a reliable sign that there
// is no DIB.
void TDIBWriter::CreateDIB()
{
    if (FBitmap.isNull())
        throw GIFException(QStringLiteral("Bitmap image is not valid"));
    FreeDIB();
    try {
        int InfoSize = 0, BitsSize = 0;
        GetDIBSizesFor(FBitmap, InfoSize, BitsSize, FPixelFormat);
        FDIBInfo.assign(size_t(InfoSize), 0);
        try {
            FDIBBits.assign(size_t(BitsSize), 0);
        } catch (const std::bad_alloc&) {
            throw EOutOfMemory(QStringLiteral("Failed to allocate memory for GIF DIB"));
        }
        FDIBInfoSize = InfoSize;
        FDIBBitsSize = BitsSize;
        const QVector<QRgb> Palette = FBitmap.colorTable();
        if (!ReadDIB(FBitmap, Palette, FDIBInfo.data(), FDIBBits.data(), FPixelFormat))
            throw GIFException(QStringLiteral("Failed to create DIB from Bitmap"));
        auto* H = reinterpret_cast<TBitmapInfoHeader*>(FDIBInfo.data());
        // The entries are laid down as red, green, blue and then swapped into DIB order. A palette
        // of 3 colours at 8 bits fills 3 entries and zeroes the other 253.
        if (H->biBitCount <= 8 && !Palette.isEmpty()) {
            int Colors = H->biClrUsed ? int(H->biClrUsed) : 1 << H->biBitCount;
            const int Entries = std::min(int(Palette.size()), Colors);
            auto* Quads = FDIBInfo.data() + 40;
            for (int I = 0; I < Entries; ++I) {
                const uint8_t Entry[4] = {uint8_t(qRed(Palette[I])), uint8_t(qGreen(Palette[I])),
                                          uint8_t(qBlue(Palette[I])), 0};
                std::memcpy(Quads + 4 * I, Entry, 4);
            }
            SwapRedBlue(Quads, Entries);
            std::memset(Quads + 4 * Entries, 0, size_t(Colors - Entries) * 4);
        }
    } catch (...) {
        FreeDIB();
        throw;
    }
}

// Row counts from the top of the picture. The first call builds the DIB, and the pointer returned
// goes stale when the DIB is freed or built again.
uint8_t* TDIBWriter::GetScanline(int Row)
{
    if (FDIBBits.empty())
        CreateDIB();
    if (FDIBBits.empty())
        throw GIFException(QStringLiteral("Image has no DIB"));
    if (Row < 0 || Row >= FBitmap.height())
        throw EInvalidGraphicOperation(QStringLiteral("Scan line index out of range"));
    const TBitmapInfoHeader* H = Header();
    // Bottom-up storage turns the row over: of 10 rows, picture row 0 is stored as row 9.
    if (H->biHeight > 0)
        Row = H->biHeight - Row - 1;
    return FDIBBits.data() + int64_t(Row) * AlignedRowBytes(H->biWidth, H->biBitCount, 32);
}

// Without a DIB, that is when no row was asked for, the image stays untouched. Otherwise the
// buffers go through the file form, so DecodeDIB checks them and decides the image's new format.
// The DIB is kept, and further rows can be written and put back.
void TDIBWriter::UpdateBitmap()
{
    if (FDIBInfo.empty() || FDIBBits.empty())
        return;
    FBitmap = ReadDIBFile(DIBFileBytes(FDIBInfo.data(), FDIBInfoSize, FDIBBits.data(), FDIBBitsSize));
}
