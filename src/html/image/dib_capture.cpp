/*
 * Copies a QImage into an info block (header and colour table) and a block of padded pixel rows,
 * then turns them back into pictures on demand. The constructor fills both blocks once;
 * CreateDIBmp and DrawDIB each decode them afresh. The allocation functions work apart from that,
 * pairing a malloc block with its size until FreeImageMemory releases both.
 */
#include "html/image/dib_capture.h"

#include <QPainter>
#include <cstdlib>
#include <new>

TDib::TDib(const QImage& Bitmap)
{
    int B = Bitmap.depth();
    TPixelFormat Format = TPixelFormat::pf24bit;
    if (B <= 1) {
        B = 1;
        Format = TPixelFormat::pf1bit;
    } else if (B <= 4) {
        B = 4;
        Format = TPixelFormat::pf4bit;
    } else if (B <= 8) {
        B = 8;
        Format = TPixelFormat::pf8bit;
    }
    const int Bits = B <= 8 ? B : 24;
    try {
        // The table is reserved in full whatever the bitmap uses: 8 bits take 40 + 4 * 256 = 1064
        // bytes.
        FInfo.assign(size_t(B <= 8 ? 40 + 4 * (1 << B) : 40), 0);
        if (!Bitmap.isNull())
            FImage.assign(size_t(AlignedRowBytes(Bitmap.width(), Bits, 32)) * size_t(Bitmap.height()), 0);
    } catch (const std::bad_alloc&) {
        throw EAbort();
    }
    // A null bitmap has no pixel block and ends here, before ReadDIB is called.
    if (Bitmap.isNull() || !ReadDIB(Bitmap, Bitmap.colorTable(), FInfo.data(), FImage.data(), Format))
        throw EOutOfMemory(QStringLiteral("Out of memory"));
}

TDib::~TDib() = default;

QImage TDib::CreateDIBmp() const
{
    QImage Result;
    if (!DecodeDIB(FInfo.data(), qsizetype(FInfo.size()), FImage.data(), qsizetype(FImage.size()), Result, nullptr))
        return QImage();
    return Result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void TDib::DrawDIB(QPainter& DC, int X, int Y, int W, int H, uint32_t ROP) const
{
    QImage Picture;
    if (!DecodeDIB(FInfo.data(), qsizetype(FInfo.size()), FImage.data(), qsizetype(FImage.size()), Picture, nullptr))
        return;
    // Stays in force for SRCCOPY and for codes not listed below, so the picture replaces what was
    // there.
    QPainter::CompositionMode Mode = QPainter::CompositionMode_Source;
    switch (ROP) {
    case SRCPAINT:
        Mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case SRCAND:
        Mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case SRCINVERT:
        Mode = QPainter::RasterOp_SourceXorDestination;
        break;
    default:
        break;
    }
    DC.save();
    DC.setCompositionMode(Mode);
    DC.drawImage(QRect(X, Y, W, H), Picture.convertToFormat(QImage::Format_RGB32));
    DC.restore();
}

ThtAllocRec* AllocateImageMemory(int Size)
{
    if (Size < 0)
        throw EAbort();
    auto* Rec = new ThtAllocRec;
    Rec->ASize = Size;
    // Zero bytes still take one, so a null Ptr can only mean failure.
    Rec->Ptr = std::malloc(size_t(std::max(Size, 1)));
    if (!Rec->Ptr) {
        delete Rec;
        throw EAbort();
    }
    return Rec;
}

void FreeImageMemory(ThtAllocRec* Rec)
{
    if (!Rec)
        return;
    std::free(Rec->Ptr);
    delete Rec;
}
