#pragma once
// GIF87a/GIF89a decoder: reads every image of a file and composes them into
// one strip bitmap (frames side by side, each already combined with the ones
// before it) with a transparency mask.

#include "html/image/graphic_errors.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVector>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class ThtBitmap;

struct TGifSignature
{
    char rSignature[7] = "------";
};

struct TGifScreenDescriptor
{
    int rWidth = 0;
    int rHeight = 0;
    bool rGlobalColorValid = false;
    int rColorResolution = 0;
    bool rSorted = false;
    int rGlobalColorSize = 0;
    int rBackgroundIndex = 0;
    int rAspectRatio = 0;
    int rGlobalColorTable = -1;
};

// Colours are the platform's value: red + green * 256 + blue * 65536.
struct TGifColorTable
{
    int rSize = 0;
    std::array<int32_t, 256> rColors{};
};

struct TGifDataSubBlock
{
    QByteArray rData;
};

enum : uint8_t {
    kGifGraphicControl = 0xF9,
    kGifComment = 0xFE,
    kGifPlainText = 0x01,
    kGifApplication = 0xFF
};

struct TGifExtension
{
    uint8_t rLabel = 0;
    // graphic control
    int rDisposal = 0;
    bool rUserInput = false;
    bool rTransparentValid = false;
    int rDelay = 0;
    int rTransparentIndex = 0;
    // plain text
    int rGridLeft = 0, rGridTop = 0, rGridWidth = 0, rGridHeight = 0;
    int rCellWidth = 0, rCellHeight = 0, rForegroundIndex = 0, rBackgroundIndex = 0;
    // application
    QByteArray rIdentifier;
    QByteArray rAuthentication;
    // comment, plain text and application data
    std::vector<TGifDataSubBlock> rData;
};

struct TGifImageDescriptor
{
    int rIndex = 0;
    int rLeft = 0;
    int rTop = 0;
    int rWidth = 0;
    int rHeight = 0;
    bool rLocalColorValid = false;
    bool rInterlaced = false;
    bool rSorted = false;
    int rLocalColorSize = 0;
    int rLocalColorTable = -1;
    int rLZWSize = 0;
    std::vector<TGifExtension> rExtensionList;
    // One colour index per pixel, row after row; empty when reading stopped
    // before the pixels were stored.
    QByteArray rPixelList;
    int rPixelCount = 0;
    QImage rBitmap;
};

class TGif
{
public:
    // The colour a transparent index shows in Bitmap(): red 37, green 7, blue 23.
    static constexpr int32_t TransparentColor = 1509157;
    // Strip files above these sizes are refused ("Animated GIF too large").
    static constexpr int64_t MaxStripBytes = 200000000;
    static constexpr int64_t MaxTransparentStripBytes = 100000000;
    // All images of a file together hold at most this many pixels.
    static constexpr int64_t MaxTotalPixels = MaxStripBytes / 3;
    // What a file may decode to besides: no more pixels than its image data
    // can fill (an LZW code of at least a byte and a half makes at most 4096
    // of them), and never less than a picture of 2048 x 2048. A few bytes
    // that declare a screen or an image of millions of pixels cost no more
    // than that.
    static constexpr int64_t MinPixelBudget = 2048 * 2048;
    static constexpr int64_t PixelsPerDataByte = 4096;
    // The budget of a file whose images hold DataBytes of LZW data.
    static int64_t PixelBudget(int64_t DataBytes)
    {
        return std::max(MinPixelBudget, DataBytes * PixelsPerDataByte);
    }

    TGif();
    ~TGif();
    TGif(const TGif&) = delete;
    TGif& operator=(const TGif&) = delete;

    void FreeImage();
    // Decodes the whole stream from its first byte. Raises
    // EInvalidGraphicOperation "TGif: ..." on failure before the first image;
    // later faults end reading with the images read so far.
    void LoadFromStream(QIODevice& Source);
    void LoadFromBytes(const QByteArray& Source);

    int Width() const { return fScreenDescriptor.rWidth; }
    int Height() const { return fScreenDescriptor.rHeight; }
    int ImageCount() const { return int(fImageDescriptorList.size()); }
    bool Transparent() const;
    int LoopCount() const { return FLoopCount; }
    int ImageLeft(int I) const { return Image(I).rLeft; }
    int ImageTop(int I) const { return Image(I).rTop; }
    int ImageWidth(int I) const { return Image(I).rWidth; }
    int ImageHeight(int I) const { return Image(I).rHeight; }
    // Hundredths of a second; 1 when 0 or without a graphic control extension.
    int ImageDelay(int I) const;
    // 0 to 3.
    int ImageDisposal(int I) const;
    // -1 without transparency.
    int TransparentIndex(int I) const;

    // A new strip bitmap owned by the caller.
    ThtBitmap* GetStripBitmap() const;

    QString Signature() const { return QString::fromLatin1(fSignature.rSignature); }
    const TGifScreenDescriptor& ScreenDescriptor() const { return fScreenDescriptor; }
    const TGifImageDescriptor& ImageDescriptor(int I) const;
    const TGifColorTable& ColorTable(int I) const;
    int ColorTableCount() const { return int(fColorTableList.size()); }
    int ImageDepth(int I) const;
    // The image alone at its own size, 24 bits, the transparent index's colour
    // replaced by TransparentColor.
    const QImage& Bitmap(int I);

private:
    struct TGifZip;

    const TGifImageDescriptor& Image(int I) const;
    const TGifExtension* GraphicControl(int I) const;
    [[noreturn]] void Fail(int ErrorNo, const QString& Special = QString()) const;
    int ReadByte();
    int ReadWord();
    void ReadColorTable(int Size, int& TableIndex);
    void ReadSubBlocks(std::vector<TGifDataSubBlock>* Blocks, QByteArray* Concat);
    void ReadExtension();
    void ReadImage();
    void DecodeImage(TGifImageDescriptor& Image);
    void FitScreenToImages();

    QByteArray fIOStream;
    qsizetype fPos = 0;
    QByteArray fDataStream;
    std::vector<TGifExtension> fExtension;
    TGifSignature fSignature;
    TGifScreenDescriptor fScreenDescriptor;
    std::vector<std::unique_ptr<TGifImageDescriptor>> fImageDescriptorList;
    std::vector<TGifColorTable> fColorTableList;
    int64_t fTotalPixels = 0;
    // The LZW data of the images read, in bytes.
    int64_t fDataBytes = 0;
    int FLoopCount = -1;
};
