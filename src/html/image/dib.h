#pragma once
// Bitmaps as device-independent bitmaps (DIBs): a 40-byte info header, a
// colour table for 8 bits per pixel or fewer and rows padded to 32 bits,
// bottom-up. TDIBReader reads a bitmap's rows in a chosen pixel format,
// TDIBWriter builds a DIB copy whose rows the caller writes and puts it back
// into the bitmap. The platform bitmap is a QImage.

#include "html/image/graphic_errors.h"

#include <QByteArray>
#include <QImage>
#include <QVector>
#include <cstdint>
#include <vector>

class GIFException : public EInvalidGraphic
{
public:
    using EInvalidGraphic::EInvalidGraphic;
};

// The platform's pixel formats. QImage formats map to them as follows:
// Mono 1 bit; Indexed8 with up to 16 colours 4 bits, with more 8 bits;
// RGB555 15; RGB16 16; BGR888/RGB888 24; RGB32/ARGB32 32; the screen's own
// ARGB32_Premultiplied is the device format; anything else custom.
enum class TPixelFormat : uint8_t { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

#pragma pack(push, 1)
struct TBitmapInfoHeader
{
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

struct TRGBQuad
{
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

TPixelFormat GetPixelFormat(const QImage& Bitmap);
// Converts the bitmap in place (nothing when it already has the format).
void SetPixelFormat(QImage& Bitmap, TPixelFormat Format);

int AlignedRowBytes(int Bits, int BitsPerPixel, int Alignment);
// The header for reading Bitmap in PixelFormat (1, 4, 8 or 24 bits).
void InitializeDIBHeader(const QImage& Bitmap, TBitmapInfoHeader& Info, TPixelFormat PixelFormat);
// Header plus colour table (plus three masks for bit fields).
int DIBInfoSize(const TBitmapInfoHeader& Info);
void GetDIBSizesFor(const QImage& Bitmap, int& InfoSize, int& ImageSize, TPixelFormat PixelFormat);
// Fills Info (header and colour table, DIBInfoSize bytes) and Bits
// (biSizeImage bytes) from Bitmap; a non-empty Palette is the colour table
// the pixels are matched to. True when at least one row was read.
bool ReadDIB(const QImage& Bitmap, const QVector<QRgb>& Palette, uint8_t* Info, uint8_t* Bits,
             TPixelFormat PixelFormat);
// Palette entries (red, green, blue, flags) become RGBQUADs in place.
void SwapRedBlue(void* Entries, int Count);

// Decodes a DIB from its info block (header and colour table) and pixel rows:
// 1, 4 and 8 bits with a colour table, 24 and 32 bits, uncompressed, bottom-up
// or top-down. False with a reason for anything damaged or unsupported.
bool DecodeDIB(const uint8_t* Info, qsizetype InfoSize, const uint8_t* Bits, qsizetype BitsSize, QImage& Image,
               QString* Error);
// A bitmap file ("BM", file header, DIB); raises EInvalidGraphic "Bitmap
// image is not valid: ..." when it is damaged.
QImage ReadDIBFile(const QByteArray& Data);
// The bitmap file of a DIB.
QByteArray DIBFileBytes(const uint8_t* Info, int InfoSize, const uint8_t* Bits, int BitsSize);

class TDIB
{
public:
    TDIB(QImage& ABitmap, TPixelFormat APixelFormat);
    virtual ~TDIB();
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    virtual uint8_t* GetScanline(int Row) = 0;
    QImage& Bitmap() const { return FBitmap; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }

protected:
    QImage& FBitmap; // Not owned.
    TPixelFormat FPixelFormat;
};

// Converts the caller's bitmap to the pixel format (it keeps it afterwards)
// and hands out its rows, top row 0.
class TDIBReader : public TDIB
{
public:
    TDIBReader(QImage& ABitmap, TPixelFormat APixelFormat);
    uint8_t* GetScanline(int Row) override;
};

// A DIB copy of the bitmap, built on the first GetScanline; its rows go back
// into the bitmap on UpdateBitmap and on destruction.
class TDIBWriter : public TDIB
{
public:
    TDIBWriter(QImage& ABitmap, TPixelFormat APixelFormat);
    ~TDIBWriter() override;
    uint8_t* GetScanline(int Row) override;
    void UpdateBitmap();

    const TBitmapInfoHeader* Header() const;
    int DIBInfoSize() const { return FDIBInfoSize; }
    int DIBBitsSize() const { return FDIBBitsSize; }
    const uint8_t* DIBInfo() const { return FDIBInfo.empty() ? nullptr : FDIBInfo.data(); }
    const uint8_t* DIBBits() const { return FDIBBits.empty() ? nullptr : FDIBBits.data(); }

private:
    void CreateDIB();
    void FreeDIB();

    std::vector<uint8_t> FDIBInfo;
    std::vector<uint8_t> FDIBBits;
    int FDIBInfoSize = 0;
    int FDIBBitsSize = 0;
};
