/*
 * Keeps an animated GIF as one wide strip of frames plus a list with each frame's place and delay.
 * Loading fills both and leaves frame 1 as the inherited bitmap, whose size then serves as the
 * size of one frame. Draw cuts the current frame out of the strip and remembers the target
 * rectangle. CheckTime moves to the next frame when its time has come and asks for a repaint of
 * that rectangle; it does nothing until SetAnimate(true) has been called.
 */
#include "html/image/gif_image.h"

#include "html/image/gif_decoder.h"
#include "platform/tick_count.h"

#include <QIODevice>
#include <QWidget>

std::unique_ptr<TgfFrame> TgfFrame::CreateCopy(const TgfFrame& Item)
{
    return std::make_unique<TgfFrame>(Item);
}

TGIFImage::TGIFImage() = default;

TGIFImage::~TGIFImage() = default;

// Assign covers the inherited bitmap, and the GIF fields follow one by one, so a new field needs
// its own line here. FAnimate, the timing and FStretchedRect keep their defaults.
std::unique_ptr<TGIFImage> TGIFImage::CreateCopy(const TGIFImage& Item)
{
    auto Result = std::make_unique<TGIFImage>();
    Result->Assign(Item);
    Result->FAnimated = Item.FAnimated;
    Result->FImageWidth = Item.FImageWidth;
    Result->FImageHeight = Item.FImageHeight;
    Result->FNumFrames = Item.FNumFrames;
    Result->FNumIterations = Item.FNumIterations;
    Result->FTransparent = Item.FTransparent;
    Result->FVisible = Item.FVisible;
    Result->IsCopy = true;
    if (Item.FStrip) {
        Result->FStrip = std::make_unique<ThtBitmap>();
        Result->FStrip->Assign(*Item.FStrip);
    }
    for (int I = 1; I <= Item.FFrames.Count(); ++I)
        Result->FFrames.Add(TgfFrame::CreateCopy(*Item.FFrames.Frames(I)));
    Result->FCurrentFrame = 1;
    Result->CurrentIteration = 1;
    return Result;
}

void TGIFImage::LoadFromStream(QIODevice& Stream)
{
    if (!Stream.isSequential())
        Stream.seek(0);
    LoadFromBytes(Stream.readAll());
}

void TGIFImage::LoadFromBytes(const QByteArray& Data)
{
    // Decoding into locals comes first, so an exception there leaves the picture already held
    // unchanged.
    TGif Gif;
    Gif.LoadFromBytes(Data);
    std::unique_ptr<ThtBitmap> NewStrip(Gif.GetStripBitmap());

    FNumFrames = Gif.ImageCount();
    FAnimated = FNumFrames > 1;
    FImageWidth = Gif.Width();
    FImageHeight = Gif.Height();
    const int Loops = Gif.LoopCount();
    // Turns a repeat count into a number of plays: negative gives 1, 0 stays 0 for endless, and 2
    // repeats give 3 plays.
    FNumIterations = Loops < 0 ? 1 : Loops == 0 ? 0 : Loops + 1;
    FTransparent = Gif.Transparent();
    FStrip = std::move(NewStrip);
    FFrames.Clear();
    for (int I = 0; I < FNumFrames; ++I) {
        auto F = std::make_unique<TgfFrame>();
        F->frDisposalMethod = TDisposalType(Gif.ImageDisposal(I));
        F->frLeft = Gif.ImageLeft(I);
        F->frTop = Gif.ImageTop(I);
        F->frWidth = Gif.ImageWidth(I);
        F->frHeight = Gif.ImageHeight(I);
        // Hundredths of a second; very short delays run at 30 ms.
        F->frDelay = std::max(30, Gif.ImageDelay(I) * 10);
        FFrames.Add(std::move(F));
    }
    // As a plain bitmap: the first frame, without its own transparency (the
    // strip's mask draws it).
    Assign(*FStrip);
    SetWithTransparentMask(false);
    // Narrows the strip to frame 1. Draw relies on this, since it takes Width() as the distance
    // between frames.
    Image() = Image().copy(0, 0, FImageWidth, FImageHeight);
}

void TGIFImage::Draw(QPainter& Canvas, const QRect& ARect)
{
    if (!FVisible || FFrames.Count() == 0 || !FStrip)
        return;
    FStretchedRect = ARect;
    // With frames 50 pixels wide, frame 3 starts at x = 100.
    const QRect Source((FCurrentFrame - 1) * Width(), 0, Width(), Height());
    FStrip->StretchDraw(Canvas, ARect, Source);
}

void TGIFImage::CheckTime(QWidget* WinControl)
{
    if (!FAnimate)
        return;
    const quint32 Now = GetTickCount32();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32.
    if (Now - LastTime < CurrentInterval)
        return;
    LastTime = Now;
    if (FCurrentFrame == FNumFrames) {
        // Tested at the end of the last frame, so a finished animation stops there instead of
        // jumping back to frame 1.
        if (FNumIterations > 0 && CurrentIteration >= FNumIterations) {
            SetAnimate(false);
            return;
        }
        ++CurrentIteration;
    }
    ++FCurrentFrame;
    if (FCurrentFrame > FNumFrames || FCurrentFrame <= 0)
        FCurrentFrame = 1;
    if (WinControl)
        WinControl->update(FStretchedRect);
    if (FCurrentFrame <= FFrames.Count())
        CurrentInterval = quint32(std::max(1, FFrames.Frames(FCurrentFrame)->frDelay));
}

void TGIFImage::SetAnimate(bool Value)
{
    if (Value == FAnimate)
        return;
    FAnimate = Value;
    if (Value && FNumFrames > 1 && FCurrentFrame >= 1 && FCurrentFrame <= FFrames.Count()) {
        // Restarts the clock so that the current frame gets its full delay, however long the
        // animation stood still.
        CurrentInterval = quint32(std::max(1, FFrames.Frames(FCurrentFrame)->frDelay));
        LastTime = GetTickCount32();
    }
}

void TGIFImage::SetCurrentFrame(int Value)
{
    if (Value == FCurrentFrame)
        return;
    if (Value > FNumFrames)
        FCurrentFrame = 1;
    else if (Value <= 0)
        FCurrentFrame = FNumFrames;
    else
        FCurrentFrame = Value;
}

void TGIFImage::SetIsTransparent(bool Value)
{
    if (Value == FTransparent)
        return;
    // The image's own mask stays unused: the strip's mask draws transparency.
    FTransparent = Value;
}
