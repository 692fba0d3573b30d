#pragma once
// The viewer's GIF graphic: all frames side by side in one strip, the current
// frame drawn, frames advanced by the document's animation timer. As a plain
// bitmap it holds the first frame.

#include "html/image/ht_bitmap.h"

#include <QByteArray>
#include <QRect>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class QWidget;

enum class TDisposalType : uint8_t { dtUndefined, dtDoNothing, dtToBackground, dtToPrevious };

class TgfFrame
{
public:
    TgfFrame() = default;
    static std::unique_ptr<TgfFrame> CreateCopy(const TgfFrame& Item);

    int frLeft = 0;
    int frTop = 0;
    int frWidth = 0;
    int frHeight = 0;
    // Milliseconds, at least 30.
    int frDelay = 0;
    TDisposalType frDisposalMethod = TDisposalType::dtUndefined;
};

// The frames in file order; Frames(I) is 1-based.
class TgfFrameList
{
public:
    int Count() const { return int(FItems.size()); }
    TgfFrame* Frames(int I) const { return FItems.at(size_t(I - 1)).get(); }
    TgfFrame* GetFrame(int I) const { return Frames(I); }
    void Add(std::unique_ptr<TgfFrame> Frame) { FItems.push_back(std::move(Frame)); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TgfFrame>> FItems;
};

class TGIFImage : public ThtBitmap
{
public:
    TGIFImage();
    ~TGIFImage() override;
    // A copy for another use in a document: same frames, own animation state
    // (starts at frame 1, not animating).
    static std::unique_ptr<TGIFImage> CreateCopy(const TGIFImage& Item);

    // Decodes a GIF; the decoder's exceptions pass to the caller.
    void LoadFromStream(QIODevice& Stream);
    void LoadFromBytes(const QByteArray& Data);

    // Draws the current frame stretched into ARect.
    void Draw(QPainter& Canvas, const QRect& ARect) override;
    // Advances the animation when the current frame's time is over and
    // repaints the drawn rectangle in WinControl (may be null).
    void CheckTime(QWidget* WinControl);

    bool IsAnimated() const { return FAnimated; }
    bool IsTransparent() const { return FTransparent; }
    void SetIsTransparent(bool Value);
    int NumFrames() const { return FNumFrames; }
    // 0 for ever.
    int NumIterations() const { return FNumIterations; }
    bool Animate() const { return FAnimate; }
    void SetAnimate(bool Value);
    int CurrentFrame() const { return FCurrentFrame; }
    void SetCurrentFrame(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    QRect StretchedRect() const { return FStretchedRect; }

    ThtBitmap* Strip() const { return FStrip.get(); }
    const TgfFrameList& Frames() const { return FFrames; }

    int CurrentIteration = 1;
    quint32 LastTime = 0;
    quint32 CurrentInterval = 0;
    // Set by the image wrapper when drawn, cleared by the document's layout.
    bool ShowIt = false;
    bool IsCopy = false;

private:
    bool FAnimated = false;
    int FImageWidth = 0;
    int FImageHeight = 0;
    int FCurrentFrame = 1;
    int FNumFrames = 0;
    int FNumIterations = 1;
    bool FTransparent = false;
    bool FVisible = true;
    bool FAnimate = false;
    QRect FStretchedRect;
    std::unique_ptr<ThtBitmap> FStrip;
    TgfFrameList FFrames;
};
