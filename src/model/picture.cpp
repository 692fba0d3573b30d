/*
 * Recognises a picture by its leading bytes, checks its size against the limits before decoding,
 * and decodes it through Qt's image reader. For a GIF the block structure is walked first, which
 * gives the frame count and the byte range of each frame; a frame is then decoded as a small GIF
 * of its own, put together from those ranges. Loading decodes the first frame and keeps the source
 * bytes, from which later frames are decoded on request. A load that fails leaves the picture
 * cleared.
 */
#include "model/picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace
{
// Width and height are reported as 16-bit values; larger pictures are refused.
constexpr int cMaxSide = 65535;

// Refers to the byte array without copying it, so the array must outlive the walker. Skip and Byte
// check what is left and do not move on failure; At checks nothing, so a successful Left must come
// before it.
class TByteWalker
{
public:
    explicit TByteWalker(const QByteArray& aData) : fData(aData) {}
    bool Left(qsizetype aCount) const { return aCount >= 0 && fPos + aCount <= fData.size(); }
    bool Skip(qsizetype aCount)
    {
        if (!Left(aCount))
            return false;
        fPos += aCount;
        return true;
    }
    bool Byte(quint8& aValue)
    {
        if (!Left(1))
            return false;
        aValue = quint8(fData[fPos++]);
        return true;
    }
    // Low byte first: 0x40 followed by 0x01 gives 0x0140 = 320. With a single byte left, that byte
    // is consumed and aValue stays as it was.
    bool Word(quint16& aValue)
    {
        quint8 lo = 0, hi = 0;
        if (!Byte(lo) || !Byte(hi))
            return false;
        aValue = quint16(lo | (hi << 8));
        return true;
    }
    quint8 At(qsizetype aOffset) const { return quint8(fData[fPos + aOffset]); }
    qsizetype Pos() const { return fPos; }
    // Skips data sub-blocks up to their terminator; False when the data ends first.
    bool SkipSubBlocks()
    {
        for (;;) {
            quint8 size = 0;
            if (!Byte(size))
                return false;
            if (size == 0)
                return true;
            if (!Skip(size))
                return false;
        }
    }

private:
    const QByteArray& fData;
    qsizetype fPos = 0;
};

TPictureFormat DetectFormat(const QByteArray& aData)
{
    if (aData.startsWith("GIF87a") || aData.startsWith("GIF89a"))
        return TPictureFormat::pfGIF;
    if (aData.startsWith("\x89PNG\r\n\x1a\n"))
        return TPictureFormat::pfPNG;
    if (aData.startsWith("\xFF\xD8\xFF"))
        return TPictureFormat::pfJPEG;
    if (aData.startsWith("BM"))
        return TPictureFormat::pfBMP;
    return TPictureFormat::pfNone;
}

const char* ReaderFormat(TPictureFormat aFormat)
{
    switch (aFormat) {
    case TPictureFormat::pfGIF: return "gif";
    case TPictureFormat::pfPNG: return "png";
    case TPictureFormat::pfJPEG: return "jpeg";
    case TPictureFormat::pfBMP: return "bmp";
    default: return "";
    }
}

// A reader over the bytes with the size limit set before anything is decoded.
struct TLimitedReader
{
    // Declared before Reader, so it is destroyed after it: the reader keeps a pointer to this
    // buffer.
    QBuffer Buffer;
    QImageReader Reader;
    TLimitedReader(const QByteArray& aData, TPictureFormat aFormat)
    {
        Buffer.setData(aData);
        Buffer.open(QIODevice::ReadOnly);
        Reader.setDevice(&Buffer);
        Reader.setFormat(ReaderFormat(aFormat));
        Reader.setAllocationLimit(TPicture::cAllocationLimitMB);
        Reader.setAutoTransform(false);
    }
};

bool SizeAllowed(const QSize& aSize)
{
    if (!aSize.isValid() || aSize.isEmpty() || aSize.width() > cMaxSide || aSize.height() > cMaxSide)
        return false;
    // Four bytes for each pixel: 8192 x 8192 needs 268435456 bytes, exactly 256 MB, and passes;
    // 8193 x 8192 is refused. The qint64 keeps the product from overflowing int.
    return qint64(aSize.width()) * aSize.height() * 4 <= qint64(TPicture::cAllocationLimitMB) * 1024 * 1024;
}

// PNG colour types 4 and 6 carry an alpha channel.
bool PNGHasAlphaChannel(const QByteArray& aData)
{
    // Signature (8), chunk length (4), "IHDR" (4), width, height (8), depth (1), colour type.
    if (aData.size() < 26 || aData.mid(12, 4) != "IHDR")
        return false;
    const quint8 colourType = quint8(aData[25]);
    return colourType == 4 || colourType == 6;
}

// A GIF of one frame: the header with the global colour table, the frame, the trailer.
QByteArray GIFFrameBytes(const QByteArray& aData, const TGIFHeaderInfo& aInfo, int aIndex)
{
    if (aIndex < 0 || aIndex >= aInfo.FrameRanges.size())
        return QByteArray();
    const auto [start, length] = aInfo.FrameRanges[aIndex];
    // The global colour table comes along with the header, so a frame without a table of its own
    // still finds its colours. A header of 781 bytes and a range of {781, 500} give 1282 bytes
    // with the trailer.
    return aData.left(aInfo.HeaderSize) + aData.mid(start, length) + char(0x3B);
}

// Alpha 0 counts as transparent only, 1 to 254 as both transparent and partial, 255 as neither.
bool HasPartialAlpha(const QImage& aImage, bool& aAnyTransparent)
{
    aAnyTransparent = false;
    const QImage argb = aImage.convertToFormat(QImage::Format_ARGB32);
    bool partial = false;
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a < 255)
                aAnyTransparent = true;
            if (a > 0 && a < 255)
                partial = true;
        }
    }
    return partial;
}
} // namespace

bool ReadGIFHeaderInfo(const QByteArray& aData, TGIFHeaderInfo& aInfo)
{
    // Reset first, so nothing of an earlier picture remains. On False it may still hold the size
    // and colour read up to that point.
    aInfo = TGIFHeaderInfo();
    if (!aData.startsWith("GIF87a") && !aData.startsWith("GIF89a"))
        return false;
    TByteWalker w(aData);
    w.Skip(6);
    quint16 width = 0, height = 0;
    quint8 packed = 0, background = 0, aspect = 0;
    if (!w.Word(width) || !w.Word(height) || !w.Byte(packed) || !w.Byte(background) || !w.Byte(aspect))
        return false;
    aInfo.Width = width;
    aInfo.Height = height;
    if (packed & 0x80) {
        // The low three bits n stand for 2^(n+1) entries of three bytes: n = 7 means 256 entries,
        // 768 bytes.
        const int entries = 1 << ((packed & 0x07) + 1);
        if (!w.Left(qsizetype(entries) * 3))
            return false;
        // An index beyond the table leaves the colour black. Entry bytes 255, 128, 0 become
        // 0x0080FF, red lowest.
        if (background < entries)
            aInfo.BackgroundColor = TColor(w.At(background * 3)) | TColor(w.At(background * 3 + 1)) << 8 |
                                    TColor(w.At(background * 3 + 2)) << 16;
        w.Skip(qsizetype(entries) * 3);
    }
    aInfo.HeaderSize = w.Pos();
    qsizetype controlStart = -1; // the graphic control extension of the next frame
    for (;;) {
        const qsizetype start = w.Pos();
        quint8 introducer = 0;
        if (!w.Byte(introducer) || introducer == 0x3B)
            break;
        if (introducer == 0x21) {
            quint8 label = 0;
            if (!w.Byte(label))
                break;
            // Graphic control extension: block size 4, then the packed byte
            // whose lowest bit says that a transparent colour index follows.
            if (label == 0xF9 && w.Left(2) && w.At(0) >= 1 && (w.At(1) & 0x01))
                aInfo.Transparent = true;
            // At only looked ahead, so the position is still on the first size byte and the whole
            // extension is skipped from there.
            if (!w.SkipSubBlocks())
                break;
            // Remembered only while it stands directly before the frame; another extension in
            // between drops it from the frame's range.
            controlStart = label == 0xF9 ? start : -1;
        } else if (introducer == 0x2C) {
            quint8 imagePacked = 0;
            // The eight bytes are the frame's position and size; the packed byte after them tells
            // whether a local colour table follows.
            if (!w.Skip(8) || !w.Byte(imagePacked))
                break;
            // Three bytes times 2^(n+1) entries, as for the global table: n = 1 skips 12 bytes.
            if ((imagePacked & 0x80) && !w.Skip(qsizetype(3) << ((imagePacked & 0x07) + 1)))
                break;
            // A frame counts once its descriptor is complete; its data may be cut short.
            ++aInfo.FrameCount;
            const qsizetype frameStart = controlStart >= 0 ? controlStart : start;
            controlStart = -1;
            // One byte for the minimum code size of the compression, then the pixel data in
            // sub-blocks.
            const bool complete = w.Skip(1) && w.SkipSubBlocks();
            // A frame cut short gets everything up to the end of the data, so that the decoder can
            // still try it.
            aInfo.FrameRanges.append({frameStart, (complete ? w.Pos() : aData.size()) - frameStart});
            if (!complete)
                break;
        } else {
            break;
        }
    }
    return aInfo.FrameCount > 0;
}

void TPicture::Clear()
{
    fGIF = TGIFHeaderInfo();
    fData.clear();
    fFormat = TPictureFormat::pfNone;
    fWidth = fHeight = fFrameCount = 0;
    fTransparent = fPartialTransparency = false;
    fTransparentColor = 0;
    fFirstFrame = QImage();
}

bool TPicture::LoadFromData(const QByteArray& aData)
{
    // aData must not be the reference that SaveToData of this same picture returned, as this call
    // empties it.
    Clear();
    const TPictureFormat format = DetectFormat(aData);
    if (format == TPictureFormat::pfNone)
        return false;
    TGIFHeaderInfo gif;
    if (format == TPictureFormat::pfGIF && !ReadGIFHeaderInfo(aData, gif))
        return false;
    TLimitedReader r(format == TPictureFormat::pfGIF ? GIFFrameBytes(aData, gif, 0) : aData, format);
    // Checked from the picture's header before any pixel is decoded; the decoded image is checked
    // again below.
    if (!SizeAllowed(r.Reader.size()))
        return false;
    QImage first = r.Reader.read();
    if (first.isNull() || !SizeAllowed(first.size()))
        return false;
    // The members are filled only after the first frame decoded, so the earlier returns leave the
    // picture empty.
    fData = aData;
    fFormat = format;
    fWidth = first.width();
    fHeight = first.height();
    fFrameCount = 1;
    switch (format) {
    case TPictureFormat::pfGIF:
        fFrameCount = gif.FrameCount;
        fGIF = gif;
        fTransparent = gif.Transparent;
        fTransparentColor = gif.BackgroundColor;
        fFirstFrame = first.convertToFormat(QImage::Format_ARGB32);
        break;
    case TPictureFormat::pfPNG: {
        fFirstFrame = first.convertToFormat(QImage::Format_ARGB32);
        bool anyTransparent = false;
        // A PNG with an alpha channel counts as partially transparent even if all its pixels are
        // opaque. Without such a channel the pixels decide: alpha 0 alone makes it transparent, a
        // pixel of alpha 128 makes it partial as well.
        const bool partial = first.hasAlphaChannel() && HasPartialAlpha(first, anyTransparent);
        const bool alphaChannel = PNGHasAlphaChannel(aData);
        fPartialTransparency = alphaChannel || partial;
        fTransparent = fPartialTransparency || anyTransparent;
        break;
    }
    default:
        // JPEG and BMP are drawn opaque, whatever a 32-bit bitmap holds.
        fFirstFrame = first.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
        break;
    }
    // A conversion that fails gives a null image; the members set above are then taken back.
    if (fFirstFrame.isNull()) {
        Clear();
        return false;
    }
    return true;
}

bool TPicture::LoadFromFile(const QString& aFileName)
{
    Clear();
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Checked before readAll, so that a larger file is never brought into memory; exactly 256 MB
    // still passes.
    if (file.size() > qint64(cAllocationLimitMB) * 1024 * 1024)
        return false;
    return LoadFromData(file.readAll());
}

// Frame 0 comes from the copy made while loading; later frames are decoded anew at each call, so a
// caller that shows them repeatedly pays for it each time.
QImage TPicture::Frame(int aIndex) const
{
    if (aIndex < 0 || aIndex >= fFrameCount)
        return QImage();
    if (aIndex == 0)
        return fFirstFrame;
    // A GIF frame is decoded on its own: the header and this frame's blocks.
    TLimitedReader r(GIFFrameBytes(fData, fGIF, aIndex), fFormat);
    if (!SizeAllowed(r.Reader.size()))
        return QImage();
    const QImage frame = r.Reader.read();
    // Callers may count on each frame having the picture's size, so a frame of another size is
    // given up.
    if (frame.isNull() || frame.size() != QSize(fWidth, fHeight))
        return QImage();
    return frame.convertToFormat(QImage::Format_ARGB32);
}
