#pragma once
// A bitmap captured as a device-independent bitmap for drawing and printing,
// and the pixel memory blocks of printed bitmaps.

#include "html/image/dib.h"

#include <QRect>
#include <vector>

class QPainter;

// Raster operations of DrawDIB.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;

class TDib
{
public:
    // Captures Bitmap: 1, 4 and 8 bits keep their colour table, 16 and 32
    // bits are described as 24. Raises EOutOfMemory when no row can be read
    // and EAbort when the pixel memory cannot be had.
    explicit TDib(const QImage& Bitmap);
    ~TDib();
    TDib(const TDib&) = delete;
    TDib& operator=(const TDib&) = delete;

    // A new screen bitmap (device format) made from the DIB.
    QImage CreateDIBmp() const;
    // Stretches the whole DIB into (X, Y, W, H) with the raster operation.
    void DrawDIB(QPainter& DC, int X, int Y, int W, int H, uint32_t ROP) const;

    const TBitmapInfoHeader* Info() const { return reinterpret_cast<const TBitmapInfoHeader*>(FInfo.data()); }
    int InfoSize() const { return int(FInfo.size()); }
    const uint8_t* Image() const { return FImage.data(); }
    int ImageSize() const { return int(FImage.size()); }

private:
    std::vector<uint8_t> FInfo;
    std::vector<uint8_t> FImage;
};

struct ThtAllocRec
{
    void* Ptr = nullptr;
    int ASize = 0;
};

// A block of Size bytes; EAbort when it cannot be had.
ThtAllocRec* AllocateImageMemory(int Size);
void FreeImageMemory(ThtAllocRec* Rec);
