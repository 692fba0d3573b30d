// The animated GIF graphic: frames from the decoder, the timer-driven frame
// changes with their iteration rules, drawing the current frame and copies.
#include "html/image/gif_image.h"
#include "html/image/gif_decoder.h"
#include "gif_test_data.h"
#include "platform/tick_count.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace GifTestData;

namespace {

// Steps the millisecond tick by hand for the test's lifetime.
class GifImageClock : public ::testing::Test
{
protected:
    // The tick source reads Now out of this fixture, so whatever asks for the tick sees time stand
    // still until a test adds to Now.
    void SetUp() override
    {
        SetTickCountSource([this] { return Now; });
    }
    // The lambda set in SetUp holds this fixture's address, so it must be replaced before the
    // fixture goes away with the end of the test.
    void TearDown() override { SetTickCountSource({}); }
    // Runs CheckTime every 10 ms for Ms milliseconds; returns the frames shown.
    std::vector<int> Run(TGIFImage& G, int Ms)
    {
        // A frame is noted when its number differs before and after a step, so the frame shown at
        // the start is not in the list, and one step adds at most one entry.
        std::vector<int> Shown;
        for (int T = 0; T < Ms; T += 10) {
            Now += 10;
            const int Before = G.CurrentFrame();
            G.CheckTime(nullptr);
            if (G.CurrentFrame() != Before)
                Shown.push_back(G.CurrentFrame());
        }
        return Shown;
    }
    quint32 Now = 1000;
};

// Frames of one colour each (indices 1, 2, 3, ...) with the given delays.
QByteArray Frames(const std::vector<int>& Delays, int Loops = -1)
{
    // Loops of -1 writes no loop extension at all, which is a different file from one with a loop
    // count of 0.
    QByteArray B = Header(2, 2);
    if (Loops >= 0)
        B += Netscape(Loops);
    // The colour index runs 1, 2, 3, 1, ... and so avoids index 0, black. Delays are in hundredths
    // of a second, as the file stores them: 5 stands for 50 ms.
    for (size_t I = 0; I < Delays.size(); ++I)
        B += GraphicControl(0, Delays[I]) + Image(0, 0, 2, 2, Fill(4, 1 + int(I) % 3));
    return B;
}

// An exception from LoadFromBytes passes through to the caller, and the unique_ptr frees the
// half-loaded image on the way.
std::unique_ptr<TGIFImage> Load(const QByteArray& Data)
{
    auto G = std::make_unique<TGIFImage>();
    G->LoadFromBytes(Data);
    return G;
}

TEST_F(GifImageClock, FramesFromTheDecoder)
{
    auto G = Load(ReadFixture(QStringLiteral("animated.gif")));
    EXPECT_TRUE(G->IsAnimated());
    EXPECT_TRUE(G->IsTransparent());
    EXPECT_EQ(G->NumFrames(), 3);
    EXPECT_EQ(G->NumIterations(), 0); // loop count 0: for ever
    EXPECT_EQ(G->Width(), 20);        // as a plain bitmap: the first frame
    EXPECT_EQ(G->Height(), 16);
    // The strip is as wide as all frames together: 3 frames of 20 pixels make 60.
    EXPECT_EQ(G->Strip()->Width(), 60);
    EXPECT_FALSE(G->WithTransparentMask());
    // Frames are numbered from 1, so 2 is the middle one and 3 the last.
    const TgfFrame* F2 = G->Frames().Frames(2);
    EXPECT_EQ(F2->frLeft, 4);
    EXPECT_EQ(F2->frTop, 3);
    EXPECT_EQ(F2->frWidth, 10);
    EXPECT_EQ(F2->frHeight, 8);
    EXPECT_EQ(F2->frDisposalMethod, TDisposalType::dtDoNothing);
    EXPECT_EQ(G->Frames().Frames(1)->frDisposalMethod, TDisposalType::dtToBackground);
    // Delays 0, 5 and 10 hundredths: 30, 50 and 100 ms.
    EXPECT_EQ(G->Frames().Frames(1)->frDelay, 30);
    EXPECT_EQ(F2->frDelay, 50);
    EXPECT_EQ(G->Frames().Frames(3)->frDelay, 100);
    EXPECT_EQ(G->Image().pixel(0, 0), G->Strip()->Image().pixel(0, 0));

    // The signature alone, with no screen size after it, is refused with an exception instead of
    // giving an empty image.
    EXPECT_THROW(Load(QByteArray("GIF89a")), EInvalidGraphicOperation);
}

TEST_F(GifImageClock, IterationsFollowTheLoopCount)
{
    struct Case
    {
        int Loops;
        int Iterations;
        std::vector<int> Shown; // frame changes within 600 ms
    } Cases[] = {
        {-1, 1, {2, 3}},                   // no loop extension: runs once
        {2, 3, {2, 3, 1, 2, 3, 1, 2, 3}},  // shown three times
    };
    // The loop count says how often to repeat after the first showing, so 2 gives 3 iterations.
    // Nine showings are eight changes from the first frame; at 50 ms each they end after 400 ms,
    // and 600 ms leaves time for the animation to switch itself off.
    for (const Case& C : Cases) {
        auto G = Load(Frames({5, 5, 5}, C.Loops));
        EXPECT_EQ(G->NumIterations(), C.Iterations);
        G->SetAnimate(true);
        EXPECT_EQ(Run(*G, 600), C.Shown) << C.Loops;
        EXPECT_FALSE(G->Animate()) << C.Loops;
        EXPECT_EQ(G->CurrentFrame(), 3) << C.Loops; // the last frame stays
    }

    auto Forever = Load(Frames({5, 5, 5}, 0));
    Forever->SetAnimate(true);
    // With 50 ms a frame, 1510 ms hold 30 changes; the 31st would be due at 1550 ms.
    EXPECT_EQ(Run(*Forever, 1510).size(), 30u);
    EXPECT_TRUE(Forever->Animate());
}

TEST_F(GifImageClock, EachFrameGetsItsDelay)
{
    // 0 in the file gives 30 ms, 5 gives 50 ms.
    auto G = Load(Frames({0, 5}, 0));
    G->SetAnimate(true);
    // Stepping by single milliseconds pins each change to its exact tick. The sums run 30, 30 + 50
    // = 80, 110, 160 and 190; the next would be 240, past the 200 steps.
    std::vector<quint32> Changes;
    const quint32 Start = Now;
    for (int T = 0; T < 200; ++T) {
        ++Now;
        const int Before = G->CurrentFrame();
        G->CheckTime(nullptr);
        if (G->CurrentFrame() != Before)
            Changes.push_back(Now - Start);
    }
    EXPECT_EQ(Changes, (std::vector<quint32>{30, 80, 110, 160, 190}));
}

TEST_F(GifImageClock, SingleImageStaysOnItsFrame)
{
    auto G = Load(Frames({5}));
    EXPECT_FALSE(G->IsAnimated());
    G->SetAnimate(true);
    EXPECT_TRUE(G->Animate());
    // Animate may be switched on for a single image, but the interval stays 0, so 200 ms, four
    // times the frame's delay, change nothing.
    EXPECT_EQ(G->CurrentInterval, 0u); // no timing started
    Run(*G, 200);
    EXPECT_EQ(G->CurrentFrame(), 1);
}

TEST_F(GifImageClock, SetCurrentFrameWraps)
{
    auto G = Load(Frames({5, 5, 5, 5, 5}));
    // The numbers form a ring of 1 to 5: one below the first is the last, one above the last is
    // the first.
    G->SetCurrentFrame(0);
    EXPECT_EQ(G->CurrentFrame(), 5);
    G->SetCurrentFrame(6);
    EXPECT_EQ(G->CurrentFrame(), 1);
    G->SetCurrentFrame(3);
    EXPECT_EQ(G->CurrentFrame(), 3);
}

TEST_F(GifImageClock, DrawShowsTheCurrentFrameOnly)
{
    auto G = Load(Frames({5, 5, 5}));
    QImage Target(4, 4, QImage::Format_RGB32);
    // White is not among the colours of the frames, so an untouched pixel can be told from a drawn
    // one.
    Target.fill(Qt::white);
    {
        QPainter P(&Target);
        G->SetVisible(false);
        G->Draw(P, QRect(0, 0, 4, 4));
        // A hidden image leaves its drawn rectangle unset as well as the pixels.
        EXPECT_TRUE(G->StretchedRect().isNull());
        EXPECT_EQ(Target.pixel(1, 1), qRgb(255, 255, 255));
        G->SetVisible(true);
        G->SetCurrentFrame(2);
        G->Draw(P, QRect(0, 0, 4, 4));
    }
    // The 2 by 2 frame is stretched over the whole 4 by 4 target, so both opposite corners must
    // carry its colour.
    EXPECT_EQ(G->StretchedRect(), QRect(0, 0, 4, 4));
    for (const QPoint& Pt : {QPoint(0, 0), QPoint(3, 3)})
        EXPECT_EQ(Target.pixel(Pt), qRgb(0, 255, 0)); // frame 2 is index 2: green
}

TEST_F(GifImageClock, CopiesAnimateOnTheirOwn)
{
    auto G = Load(ReadFixture(QStringLiteral("animated.gif")));
    G->SetCurrentFrame(2);
    G->SetAnimate(true);
    auto C = TGIFImage::CreateCopy(*G);
    EXPECT_TRUE(C->IsCopy);
    EXPECT_FALSE(C->Animate());
    // The copy takes over the frames and the loop count but not the playing state: the source is
    // on frame 2 and running, the copy on frame 1 and stopped.
    EXPECT_EQ(C->CurrentFrame(), 1);
    EXPECT_EQ(C->NumFrames(), 3);
    EXPECT_EQ(C->NumIterations(), 0);
    EXPECT_TRUE(C->IsTransparent());
    ASSERT_NE(C->Strip(), G->Strip());
    EXPECT_EQ(C->Strip()->Image(), G->Strip()->Image());
    EXPECT_NE(C->Strip()->BitmapMask(), nullptr);
    EXPECT_EQ(C->Frames().Frames(3)->frDelay, 100);
    G.reset(); // the copy owns what it draws
    C->SetAnimate(true);
    // Frame 1 lasts 30 ms and frame 2 lasts 50, so after 40 ms exactly one change has happened.
    Run(*C, 40);
    EXPECT_EQ(C->CurrentFrame(), 2);
}

} // namespace
