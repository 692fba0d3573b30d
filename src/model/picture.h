#pragma once
// A picture object: the bytes of a GIF, PNG, JPEG or BMP file together with
// what the drawing needs to know of them (size, frames, transparency). It
// keeps the file's own bytes as its stream form, so a saved and reloaded
// picture decodes to the same pixels. Made and freed through the counter
// (TCountedObjects::CreatePicture / FreePicture).
#include "model/vesk_types.h"
#include <QByteArray>
#include <QImage>
#include <QList>
#include <utility>
#include <QString>

enum class TPictureFormat : quint8 { pfNone, pfGIF, pfPNG, pfJPEG, pfBMP };

// What the GIF structure says without decoding the pixels: the logical
// screen, the background colour (from the global colour table), whether any
// frame has a transparent colour, and the number of frames.
struct TGIFHeaderInfo
{
    int Width = 0;
    int Height = 0;
    TColor BackgroundColor = 0; // red in the low byte; black without a global colour table
    bool Transparent = false;
    int FrameCount = 0;
    // Bytes of the header, the logical screen and the global colour table.
    qsizetype HeaderSize = 0;
    // Each frame's bytes: its graphic control extension (when one stands
    // right before it), its descriptor, colour table and data.
    QList<std::pair<qsizetype, qsizetype>> FrameRanges; // start, length
};

// Walks the blocks of a GIF file; False when the bytes are no GIF or the
// structure ends before the first frame. Frames after a damaged block are not
// counted. Never reads outside aData.
bool ReadGIFHeaderInfo(const QByteArray& aData, TGIFHeaderInfo& aInfo);

class TPicture
{
public:
    // Decoded pixels above this size are refused (the reader never allocates them).
    static constexpr int cAllocationLimitMB = 256;

    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // Detects the format and decodes the first frame; False (and empty) for
    // bytes that are no readable picture of the four formats.
    bool LoadFromData(const QByteArray& aData);
    // Reads the file (refusing files above the allocation limit) and decodes it.
    bool LoadFromFile(const QString& aFileName);
    void Clear();

    // The stream form: the bytes the picture was loaded from; empty without one.
    const QByteArray& SaveToData() const { return fData; }
    TPictureFormat Format() const { return fFormat; }
    bool HasGraphic() const { return fFormat != TPictureFormat::pfNone; }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // Frames of a GIF; 1 for every other picture; 0 without a graphic.
    int FrameCount() const { return fFrameCount; }
    // Frame aIndex as 32-bit ARGB of the picture's size (a GIF frame on its
    // own, transparent where it draws nothing); null for an index outside the
    // frames or a frame that cannot be decoded.
    QImage Frame(int aIndex) const;
    // The graphic has transparent pixels (a GIF transparency colour, a PNG with
    // alpha or a transparency chunk).
    bool Transparent() const { return fTransparent; }
    // The graphic has levels of transparency (a PNG with an alpha channel).
    bool SupportsPartialTransparency() const { return fPartialTransparency; }
    // GIF: the background colour; other formats: black.
    TColor TransparentColor() const { return fTransparentColor; }

private:
    QByteArray fData;
    TPictureFormat fFormat = TPictureFormat::pfNone;
    int fWidth = 0;
    int fHeight = 0;
    int fFrameCount = 0;
    bool fTransparent = false;
    bool fPartialTransparency = false;
    TColor fTransparentColor = 0;
    QImage fFirstFrame;
    TGIFHeaderInfo fGIF;
};
