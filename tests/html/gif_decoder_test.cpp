// GIF decoding and strip composition, against Qt's own GIF reader where it
// has one and against hand-built files for the faults.
#include "html/image/gif_decoder.h"
#include "html/image/ht_bitmap.h"
#include "gif_test_data.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace GifTestData;

namespace {

std::unique_ptr<ThtBitmap> Strip(const TGif& G)
{
    return std::unique_ptr<ThtBitmap>(G.GetStripBitmap());
}

bool MaskTransparent(const ThtBitmap& B, int X, int Y)
{
    return B.BitmapMask() && qGray(B.BitmapMask()->Image().pixel(X, Y)) >= 128;
}

QString LoadError(const QByteArray& Data)
{
    TGif G;
    try {
        G.LoadFromBytes(Data);
    } catch (const EInvalidGraphicOperation& E) {
        return E.Message();
    }
    return QStringLiteral("loaded %1").arg(G.ImageCount());
}

// Every frame of the strip shows what Qt's reader shows: the same colour where
// the mask is opaque; in the first frame nothing where it is transparent (Qt
// fills a disposed frame with the background colour, the viewer shows through).
void ExpectFramesLikeQt(const QString& Name, int ExpectedFrames)
{
    SCOPED_TRACE(Name.toStdString());
    const QByteArray Data = ReadFixture(Name);
    ASSERT_FALSE(Data.isEmpty());
    TGif G;
    G.LoadFromBytes(Data);
    ASSERT_EQ(G.ImageCount(), ExpectedFrames);
    auto S = Strip(G);
    QBuffer Buf;
    Buf.setData(Data);
    QImageReader Qt(&Buf, "gif");
    for (int K = 0; K < ExpectedFrames; ++K) {
        const QImage Ref = Qt.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Ref.size(), QSize(G.Width(), G.Height())) << "frame " << K;
        int Differences = 0;
        for (int Y = 0; Y < G.Height(); ++Y)
            for (int X = 0; X < G.Width(); ++X) {
                const QRgb Want = Ref.pixel(X, Y);
                const int SX = K * G.Width() + X;
                if (MaskTransparent(*S, SX, Y))
                    Differences += K == 0 && qAlpha(Want) != 0;
                else
                    Differences += qAlpha(Want) != 255 || (S->Image().pixel(SX, Y) & 0xFFFFFF) != (Want & 0xFFFFFF);
            }
        EXPECT_EQ(Differences, 0) << "frame " << K;
    }
}

TEST(GifDecoder, ReferenceFilesDecodeLikeQt)
{
    ExpectFramesLikeQt(QStringLiteral("plain.gif"), 1);
    ExpectFramesLikeQt(QStringLiteral("interlaced.gif"), 1);
    ExpectFramesLikeQt(QStringLiteral("transparent.gif"), 1);
    // 256 colours of noise: the code table fills and is cleared; no trailer.
    ExpectFramesLikeQt(QStringLiteral("noise.gif"), 1);
    // The table fills up and is used as it stands, without a clear code.
    ExpectFramesLikeQt(QStringLiteral("noise_full_table.gif"), 1);
    // Disposal to background, a partly transparent frame with its own
    // palette, an interlaced frame inside the screen.
    ExpectFramesLikeQt(QStringLiteral("animated.gif"), 3);
}

TEST(GifDecoder, InterlacedAndPlainGiveTheSamePixels)
{
    TGif A, B;
    A.LoadFromBytes(ReadFixture(QStringLiteral("plain.gif")));
    B.LoadFromBytes(ReadFixture(QStringLiteral("interlaced.gif")));
    EXPECT_TRUE(B.ImageDescriptor(0).rInterlaced);
    EXPECT_EQ(A.ImageDescriptor(0).rPixelList, B.ImageDescriptor(0).rPixelList);
    // Odd heights leave passes empty.
    for (int H : {1, 2, 3, 5, 9}) {
        std::vector<int> Rows;
        for (int Y : {0, 8, 4, 2, 6, 1, 3, 5, 7})
            if (Y < H)
                Rows.push_back(Y % 4);
        TGif I;
        I.LoadFromBytes(Header(1, H) + Image(0, 0, 1, H, Rows, true));
        const QByteArray& P = I.ImageDescriptor(0).rPixelList;
        for (int Y = 0; Y < H; ++Y)
            EXPECT_EQ(int(P[Y]), Y % 4) << "height " << H << " row " << Y;
    }
}

TEST(GifDecoder, FrameFactsFromExtensions)
{
    TGif G;
    G.LoadFromBytes(ReadFixture(QStringLiteral("animated.gif")));
    EXPECT_EQ(G.LoopCount(), 0);
    EXPECT_TRUE(G.Transparent());
    EXPECT_EQ(G.ImageDelay(0), 1); // 0 in the file
    EXPECT_EQ(G.ImageDelay(1), 5);
    EXPECT_EQ(G.ImageDisposal(0), 2);
    EXPECT_EQ(G.ImageDisposal(1), 1);
    EXPECT_EQ(G.TransparentIndex(0), -1);
    EXPECT_EQ(G.TransparentIndex(1), 0);
    EXPECT_EQ(G.ImageLeft(1), 4);
    EXPECT_EQ(G.ImageTop(1), 3);
    EXPECT_EQ(G.ImageWidth(1), 10);
    EXPECT_EQ(G.ImageHeight(1), 8);
    EXPECT_EQ(G.ColorTableCount(), 2);
    EXPECT_EQ(G.ImageDepth(1), 4);
    EXPECT_EQ(G.ColorTable(1).rColors[1], 200);
    EXPECT_THROW(G.ColorTable(2), EInvalidGraphicOperation);
    EXPECT_THROW(G.ImageDescriptor(-1), EInvalidGraphicOperation);

    TGif P;
    P.LoadFromBytes(ReadFixture(QStringLiteral("plain.gif")));
    EXPECT_EQ(P.LoopCount(), -1);
    EXPECT_FALSE(P.Transparent());
    EXPECT_EQ(P.ImageDelay(0), 1);
    EXPECT_EQ(P.ImageDisposal(0), 0);
    EXPECT_EQ(P.TransparentIndex(0), -1);

    // Disposal 6 is read as 2; the last loop extension wins.
    TGif D;
    D.LoadFromBytes(Header(1, 1) + Netscape(7) + Netscape(3) + GraphicControl(6, 0) + Image(0, 0, 1, 1, {1}));
    EXPECT_EQ(D.ImageDisposal(0), 2);
    EXPECT_EQ(D.LoopCount(), 3);
}

TEST(GifDecoder, HeaderAndBlockFaults)
{
    const QByteArray One = Image(0, 0, 1, 1, {1});
    struct Case
    {
        const char* Name;
        QByteArray Data;
        const char* Result;
    } Cases[] = {
        {"lower-case signature", Header(1, 1, "gif89a") + One + ";", "loaded 1"},
        {"87a", Header(1, 1, "GIF87a") + One, "loaded 1"},
        {"version 90a", Header(1, 1, "GIF90a") + One, "TGif: Invalid GIF Signature Code"},
        {"empty", QByteArray(), "TGif: Invalid GIF Signature Code"},
        {"garbage before the image", Header(1, 1) + "X" + One, "TGif: Unknown Graphics Operation Code"},
        {"garbage after the image", Header(1, 1) + One + "X" + One, "loaded 1"},
        {"no trailer", Header(1, 1) + One + One, "loaded 2"},
        {"zero block ends", Header(1, 1) + One + QByteArray(1, '\0') + One, "loaded 1"},
        {"no image", Header(1, 1) + ";", "TGif: No Image Description"},
        {"unknown extension", Header(1, 1) + QByteArray("!\xF8\0", 3) + One, "TGif: unknown extension: 00F8"},
        {"graphic control size", Header(1, 1) + QByteArray("!\xF9\x05\0\0\0\0\0\0", 9) + One,
         "TGif: Invalid Extension Block Size"},
        {"graphic control terminator", Header(1, 1) + QByteArray("!\xF9\x04\0\0\0\0\x07", 8) + One,
         "TGif: Invalid Extension Block Terminator"},
        {"plain text size", Header(1, 1) + QByteArray("!\x01\x0B", 3) + QByteArray(11, '\0') + One,
         "TGif: Invalid Extension Block Size"},
        {"short comment", Header(1, 1) + QByteArray("!\xFE\x09" "abc", 6), "TGif: Unexpected end of file"},
        {"comment and application skipped", Header(1, 1) + QByteArray("!\xFE\x03" "abc\0", 7)
                                               + QByteArray("!\xFF\x02xy\x01z\0", 8) + One,
         "loaded 1"},
        // Faults inside an image keep the image with what was read of it.
        {"no colour table", Header(1, 1, "GIF89a", false) + One, "loaded 1"},
        {"zero width", Header(1, 1) + Image(0, 0, 0, 1, {}), "loaded 1"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(LoadError(C.Data), QString::fromLatin1(C.Result)) << C.Name;
}

TEST(GifDecoder, DamagedImagesKeepWhatWasDecoded)
{
    // A code beyond the next free code after one good pixel.
    QByteArray Bad = Header(4, 1);
    Bad += QByteArray(",\0\0\0\0\x04\0\x01\0\0\x02", 11);
    // 3-bit codes: clear(4), 1, then 7 (the next free code is 6).
    const uint32_t Bits = 4 | (1 << 3) | (7 << 6);
    Bad += QByteArray("\x02", 1) + char(Bits & 255) + char(Bits >> 8) + QByteArray(1, '\0');
    Bad += Image(0, 0, 4, 1, Fill(4, 3)); // never reached
    TGif G;
    G.LoadFromBytes(Bad);
    ASSERT_EQ(G.ImageCount(), 1);
    EXPECT_EQ(G.ImageDescriptor(0).rPixelList, QByteArray("\x01\0\0\0", 4));

    // A minimum code size of 12 fails at the first code; the image stays black.
    QByteArray Wide = Header(2, 1) + QByteArray(",\0\0\0\0\x02\0\x01\0\0\x0C\x01\x00\x00", 14);
    TGif W;
    W.LoadFromBytes(Wide);
    ASSERT_EQ(W.ImageCount(), 1);
    EXPECT_EQ(W.ImageDescriptor(0).rPixelList, QByteArray(2, '\0'));

    // Truncated inside the second image's data: two images, the first whole.
    const QByteArray Full = ReadFixture(QStringLiteral("animated.gif"));
    for (int Cut = 40; Cut < Full.size(); Cut += 7) {
        TGif T;
        try {
            T.LoadFromBytes(Full.left(Cut));
        } catch (const EInvalidGraphicOperation&) {
            continue; // nothing of an image yet
        }
        EXPECT_GE(T.ImageCount(), 1) << Cut;
        auto S = Strip(T);
        EXPECT_EQ(S->Width(), T.Width() * T.ImageCount()) << Cut;
    }
}

TEST(GifDecoder, ImagesAreCutAtTheScreenEdges)
{
    // 3x2 screen; an image 4 wide and 3 high at column 1.
    std::vector<int> Px;
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X)
            Px.push_back(1 + (X + Y) % 3);
    TGif G;
    G.LoadFromBytes(Header(3, 2) + Image(1, 0, 4, 3, Px));
    EXPECT_EQ(G.ImageHeight(0), 2); // cut to the screen
    EXPECT_EQ(G.ImageWidth(0), 4);  // kept
    auto S = Strip(G);
    ASSERT_EQ(S->Image().size(), QSize(3, 2));
    EXPECT_EQ(S->Image().pixel(0, 0) & 0xFFFFFF, 0u);         // not covered: black
    EXPECT_EQ(S->Image().pixel(1, 0), qRgb(255, 0, 0));      // index 1
    EXPECT_EQ(S->Image().pixel(2, 0), qRgb(0, 255, 0));      // index 2
    EXPECT_EQ(S->Image().pixel(2, 1), qRgb(0, 0, 255));      // row 1: index 3
}

TEST(GifDecoder, TransparentFramesShowThePreviousFrame)
{
    // Frame 0: 2x1 red | green with disposal 2; frame 1 covers only column 0
    // with the transparent index, frame 2 draws blue at column 1.
    TGif G;
    G.LoadFromBytes(Header(2, 1) + GraphicControl(2, 0) + Image(0, 0, 2, 1, {1, 2})
                    + GraphicControl(1, 0, 0) + Image(0, 0, 1, 1, {0})
                    + GraphicControl(0, 0, 0) + Image(1, 0, 1, 1, {3}));
    auto S = Strip(G);
    const QImage& C = S->Image();
    ASSERT_EQ(C.size(), QSize(6, 1));
    EXPECT_EQ(C.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(C.pixel(1, 0), qRgb(0, 255, 0));
    EXPECT_FALSE(MaskTransparent(*S, 0, 0));
    // Frame 1: the transparent pixel keeps frame 0's colour, but frame 0's
    // rectangle was disposed: the mask is transparent there.
    EXPECT_EQ(C.pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(C.pixel(3, 0), qRgb(0, 255, 0));
    EXPECT_TRUE(MaskTransparent(*S, 2, 0));
    EXPECT_TRUE(MaskTransparent(*S, 3, 0));
    // Frame 2: column 1 blue and opaque, column 0 still transparent.
    EXPECT_EQ(C.pixel(5, 0), qRgb(0, 0, 255));
    EXPECT_FALSE(MaskTransparent(*S, 5, 0));
    EXPECT_TRUE(MaskTransparent(*S, 4, 0));

    // In frame 0 the transparent index is black and transparent.
    TGif T;
    T.LoadFromBytes(Header(2, 1) + GraphicControl(0, 0, 1) + Image(0, 0, 2, 1, {1, 2}));
    auto TS = Strip(T);
    EXPECT_EQ(TS->Image().pixel(0, 0) & 0xFFFFFF, 0u);
    EXPECT_TRUE(MaskTransparent(*TS, 0, 0));
    EXPECT_FALSE(MaskTransparent(*TS, 1, 0));
}

TEST(GifDecoder, StripSizeLimit)
{
    // Each frame a band along the screen's bottom with data enough to fill
    // its share of the strip, and the screen is where the images reach.
    auto Frames = [](int N, bool Transparent) {
        QByteArray B = Header(1000, 1000);
        const QByteArray Band = Image(0, 992, 1000, 8, Fill(400, 1));
        for (int I = 0; I < N; ++I)
            B += GraphicControl(0, 0, Transparent ? 0 : -1) + Band;
        return B;
    };
    auto StripError = [](const QByteArray& Data) -> QString {
        TGif G;
        G.LoadFromBytes(Data);
        try {
            Strip(G);
        } catch (const EInvalidGraphicOperation& E) {
            return E.Message();
        }
        return QStringLiteral("ok");
    };
    EXPECT_EQ(StripError(Frames(67, false)), QStringLiteral("TGif: Animated GIF too large"));
    EXPECT_EQ(StripError(Frames(34, true)), QStringLiteral("TGif: Animated GIF too large"));
    EXPECT_EQ(StripError(Frames(33, true)), QStringLiteral("ok"));

    // A huge screen and image: refused before any pixel memory is taken.
    TGif Huge;
    Huge.LoadFromBytes(Header(65535, 65535) + Image(0, 0, 65535, 65535, {1}));
    ASSERT_EQ(Huge.ImageCount(), 1);
    EXPECT_TRUE(Huge.ImageDescriptor(0).rPixelList.isEmpty());
    EXPECT_THROW(Strip(Huge), EInvalidGraphicOperation);
}

// A few bytes may declare a screen or an image of millions of pixels: what
// the file decodes to stays within what its data can fill (a 65-byte file
// with a 12,304 x 4,397 screen around a 16 x 12 image once took 777 MB).
TEST(GifDecoder, SmallFileCostsNoMoreThanItsDataCanFill)
{
    std::vector<int> Px;
    for (int I = 0; I < 16 * 12; ++I)
        Px.push_back(1 + I % 3);
    const QByteArray Huge = Header(12304, 4397) + Image(0, 0, 16, 12, Px) + ";";
    ASSERT_LT(Huge.size(), 256);
    TGif G;
    G.LoadFromBytes(Huge);
    // The screen is cut to where its image reaches; the picture is the same.
    EXPECT_EQ(QSize(G.Width(), G.Height()), QSize(16, 12));
    auto S = Strip(G);
    ASSERT_EQ(S->Image().size(), QSize(16, 12));
    EXPECT_EQ(S->Image().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(S->Image().pixel(1, 0), qRgb(0, 255, 0));

    // An image placed far out keeps the screen up to it: too large for the
    // data, refused with the size error before any strip memory is taken.
    TGif Far;
    Far.LoadFromBytes(Header(12304, 4397) + Image(12000, 4000, 16, 12, Px) + ";");
    EXPECT_EQ(Far.Width(), 12016);
    EXPECT_THROW(Strip(Far), EInvalidGraphicOperation);
    try {
        Strip(Far);
    } catch (const EInvalidGraphicOperation& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("TGif: Animated GIF too large"));
    }

    // An image declared far larger than its data: its pixels are never
    // allocated and the strip is refused; the same size with data that
    // could fill it loads.
    TGif Declared;
    Declared.LoadFromBytes(Header(3000, 3000) + Image(0, 0, 3000, 3000, Px));
    ASSERT_EQ(Declared.ImageCount(), 1);
    EXPECT_TRUE(Declared.ImageDescriptor(0).rPixelList.isEmpty());
    EXPECT_THROW(Strip(Declared), EInvalidGraphicOperation);
    TGif Full;
    Full.LoadFromBytes(Header(3000, 2000) + Image(0, 0, 3000, 2000, Fill(3000, 2)));
    EXPECT_EQ(QSize(Full.Width(), Full.Height()), QSize(3000, 2000));
    EXPECT_EQ(Full.ImageDescriptor(0).rPixelList.size(), 3000 * 2000);
    EXPECT_EQ(Full.ImageDescriptor(0).rPixelList[2999], 2);

    // Small pictures keep a screen wider than their images, as the file has it.
    TGif Small;
    Small.LoadFromBytes(Header(100, 80) + Image(10, 10, 16, 12, Px));
    EXPECT_EQ(QSize(Small.Width(), Small.Height()), QSize(100, 80));
    EXPECT_EQ(Strip(Small)->Image().size(), QSize(100, 80));
}

TEST(GifDecoder, SingleImageBitmapMarksTheTransparentColour)
{
    TGif G;
    G.LoadFromBytes(Header(2, 1) + GraphicControl(0, 0, 2) + Image(0, 0, 2, 1, {1, 2}));
    const QImage& B = G.Bitmap(0);
    ASSERT_EQ(B.size(), QSize(2, 1));
    EXPECT_EQ(B.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(B.pixel(1, 0), qRgb(37, 7, 23));
}

} // namespace
