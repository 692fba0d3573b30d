// DIB headers, row layout, the reader and writer, bitmap files against Qt's
// own BMP reader, and the captured DIB.
#include "html/image/dib.h"
#include "html/image/dib_capture.h"
#include "gif_test_data.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Builds a picture whose colour can be worked out from the position, so tests can check single
// bytes against arithmetic. Pixel (3, 1) is red 3*40 = 120, green 70, blue 3*1*13 = 39. Each
// channel wraps at 256, so red at X = 7 is 280 - 256 = 24.
QImage Picture(int W, int H)
{
    QImage I(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            I.setPixel(X, Y, qRgb((X * 40) % 256, (Y * 70) % 256, (X * Y * 13) % 256));
    return I;
}

TEST(Dib, RowAndInfoSizes)
{
    const QImage B = Picture(10, 3);
    // Image sizes are the row bits rounded up to 32, times 3 rows: at 8 bits, 10 pixels need 80
    // bits, so 12 bytes and 36 in all. Info sizes are the 40-byte header plus 4 bytes for each
    // entry of a full palette: 256, 16 or 2 entries, and none at 24 bits.
    struct Case
    {
        TPixelFormat Format;
        int InfoSize;
        int ImageSize;
    } Cases[] = {
        {TPixelFormat::pf24bit, 40, 96},
        {TPixelFormat::pf8bit, 1064, 36},
        {TPixelFormat::pf4bit, 104, 24},
        {TPixelFormat::pf1bit, 48, 12},
    };
    for (const Case& C : Cases) {
        int InfoSize = 0, ImageSize = 0;
        GetDIBSizesFor(B, InfoSize, ImageSize, C.Format);
        EXPECT_EQ(InfoSize, C.InfoSize) << int(C.Format);
        EXPECT_EQ(ImageSize, C.ImageSize) << int(C.Format);
    }
    // 240 bits are 30 bytes, padded to the next multiple of 4.
    EXPECT_EQ(AlignedRowBytes(10, 24, 32), 32);
    // With BI_BITFIELDS, three 4-byte channel masks follow the 40-byte header, giving 52.
    TBitmapInfoHeader Fields;
    Fields.biBitCount = 24;
    Fields.biCompression = BI_BITFIELDS;
    EXPECT_EQ(DIBInfoSize(Fields), 52);

    int I = 0, S = 0;
    try {
        GetDIBSizesFor(B, I, S, TPixelFormat::pf32bit);
        ADD_FAILURE();
    } catch (const GIFException& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid pixel format"));
    }
    // The format is one accepted above, so the null image alone has to cause this exception.
    try {
        GetDIBSizesFor(QImage(), I, S, TPixelFormat::pf8bit);
        ADD_FAILURE();
    } catch (const GIFException& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Bitmap image is not valid"));
    }
}

TEST(Dib, ReaderConvertsTheBitmapInPlace)
{
    QImage B = Picture(4, 2);
    // Constructing the reader changes B itself, not a private copy, which is why the next check
    // looks at B.
    TDIBReader R(B, TPixelFormat::pf24bit);
    EXPECT_EQ(GetPixelFormat(B), TPixelFormat::pf24bit);
    const uint8_t* Row = R.GetScanline(1);
    EXPECT_EQ(Row[3 * 3 + 0], 3 * 1 * 13); // blue first
    EXPECT_EQ(Row[3 * 3 + 1], 70);
    EXPECT_EQ(Row[3 * 3 + 2], 120);
    // The picture has two rows, so 2 is the first index past the end.
    EXPECT_THROW(R.GetScanline(2), EInvalidGraphicOperation);
}

TEST(Dib, WriterRowsAreBottomUp)
{
    QImage B = Picture(5, 2);
    TDIBWriter W(B, TPixelFormat::pf24bit);
    uint8_t* Row0 = W.GetScanline(0);
    uint8_t* Row1 = W.GetScanline(1);
    EXPECT_EQ(Row1, W.DIBBits());
    // Row 1, the bottom one, opens the buffer and row 0 follows one stride later: 5 pixels take 15
    // bytes, padded to 16.
    EXPECT_EQ(Row0, W.DIBBits() + AlignedRowBytes(5, 24, 32));
    for (int Row : {-1, 2})
        try {
            W.GetScanline(Row);
            ADD_FAILURE() << Row;
        } catch (const EInvalidGraphicOperation& E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Scan line index out of range"));
        }
}

TEST(Dib, WriterTakesTheBitmapPalette)
{
    QVector<QRgb> Palette;
    for (int I = 0; I < 20; ++I)
        Palette.append(qRgb(I, 100 + I, 200 + I));
    QImage B(3, 2, QImage::Format_Indexed8);
    B.setColorTable(Palette);
    B.fill(0);
    TDIBWriter W(B, TPixelFormat::pf8bit);
    W.GetScanline(0);
    // The colour table starts right after the 40-byte header. Its entries hold blue first, so
    // palette entry 19, qRgb(19, 119, 219), reads back as 219, 119, 19.
    const auto* Quads = reinterpret_cast<const TRGBQuad*>(W.DIBInfo() + 40);
    EXPECT_EQ(Quads[19].rgbBlue, 219);
    EXPECT_EQ(Quads[19].rgbGreen, 119);
    EXPECT_EQ(Quads[19].rgbRed, 19);
    // The table has 256 slots whatever the palette length, and those past the 20 supplied colours
    // must be zero.
    for (int I = 20; I < 256; ++I)
        EXPECT_EQ(Quads[I].rgbBlue | Quads[I].rgbGreen | Quads[I].rgbRed | Quads[I].rgbReserved, 0) << I;
}

TEST(Dib, WriterPutsWrittenRowsBack)
{
    QImage Written(3, 2, QImage::Format_Indexed8);
    // Seventeen colours are one more than 4 bits can index, so this palette needs 8 bits.
    Written.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(9, 9, 9), qRgb(1, 2, 3),
                           qRgb(4, 5, 6), qRgb(7, 8, 9), qRgb(10, 11, 12), qRgb(13, 14, 15), qRgb(16, 17, 18),
                           qRgb(19, 20, 21), qRgb(22, 23, 24), qRgb(25, 26, 27), qRgb(28, 29, 30),
                           qRgb(31, 32, 33), qRgb(34, 35, 36), qRgb(37, 38, 39)});
    Written.fill(0);
    {
        // The inner scope matters: the image is inspected only after the writer has been
        // destroyed, when the written rows must be back in it.
        TDIBWriter W(Written, TPixelFormat::pf8bit);
        W.GetScanline(0)[2] = 1;
        W.GetScanline(1)[0] = 2;
    }
    EXPECT_EQ(Written.pixel(2, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Written.pixel(0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(Written.pixel(1, 1), qRgb(0, 0, 0));

    QImage Untouched = Picture(3, 2);
    const QImage Before = Untouched;
    {
        // No scanline is requested, so destroying the writer must leave the image as it was, even
        // though pf8bit differs from its format.
        TDIBWriter W(Untouched, TPixelFormat::pf8bit);
    }
    EXPECT_EQ(Untouched.format(), QImage::Format_RGB32);
    EXPECT_EQ(Untouched, Before);
}

TEST(Dib, BitmapFilesReadLikeQt)
{
    for (const char* Name : {"rgb24.bmp", "pal8.bmp", "pal4_topdown.bmp", "mono.bmp"}) {
        SCOPED_TRACE(Name);
        const QByteArray Data = GifTestData::ReadFixture(QString::fromLatin1(Name));
        ASSERT_FALSE(Data.isEmpty());
        const QImage Ours = ReadDIBFile(Data);
        QBuffer Buf;
        // The buffer is not opened here because QImageReader opens a closed device itself.
        Buf.setData(Data);
        const QImage Ref = QImageReader(&Buf, "bmp").read();
        // Sizes must match before the loop below uses Ref's bounds to index Ours.
        ASSERT_EQ(Ours.size(), Ref.size());
        // The mask drops alpha, so only colour is compared.
        for (int Y = 0; Y < Ref.height(); ++Y)
            for (int X = 0; X < Ref.width(); ++X)
                ASSERT_EQ(Ours.pixel(X, Y) & 0xFFFFFF, Ref.pixel(X, Y) & 0xFFFFFF) << X << "," << Y;
    }
    EXPECT_EQ(GetPixelFormat(ReadDIBFile(GifTestData::ReadFixture(QStringLiteral("pal8.bmp")))),
              TPixelFormat::pf8bit); // 20 colours
    EXPECT_EQ(GetPixelFormat(ReadDIBFile(GifTestData::ReadFixture(QStringLiteral("pal4_topdown.bmp")))),
              TPixelFormat::pf4bit);
}

TEST(Dib, DamagedBitmapFilesAreRefused)
{
    const QByteArray Good = GifTestData::ReadFixture(QStringLiteral("pal8.bmp"));
    // Overwrites bytes in a copy at an absolute file offset and keeps the length. The info header
    // starts at 14, so width is at 18 and height at 22. Numbers are little-endian: "\0\2\0\0" at
    // 46 means 512 colours, above the 256 that 8 bits can index. Lengths are passed explicitly
    // because a plain C string would end at the first zero byte.
    auto Patched = [&](int Offset, QByteArray Bytes) {
        QByteArray B = Good;
        B.replace(Offset, Bytes.size(), Bytes);
        return B;
    };
    struct Case
    {
        const char* Name;
        QByteArray Data;
    } Cases[] = {
        {"empty", QByteArray()},
        {"no signature", Patched(0, "XX")},
        {"pixel offset beyond the end", Patched(10, QByteArray("\xFF\xFF\0\0", 4))},
        {"pixel offset inside the header", Patched(10, QByteArray("\x10\0\0\0", 4))},
        {"rows cut off", Good.left(Good.size() - 3)},
        {"huge height", Patched(22, QByteArray("\xFF\xFF\xFF\x7F", 4))},
        {"most negative height", Patched(22, QByteArray("\0\0\0\x80", 4))},
        {"zero width", Patched(18, QByteArray(4, '\0'))},
        {"two planes", Patched(26, QByteArray("\2\0", 2))},
        {"16 bits", Patched(28, QByteArray("\x10\0", 2))},
        {"compressed", Patched(30, QByteArray("\1\0\0\0", 4))},
        {"too many colours", Patched(46, QByteArray("\0\2\0\0", 4))},
        {"header size beyond the info", Patched(14, QByteArray("\xFF\0\0\0", 4))},
    };
    for (const Case& C : Cases) {
        try {
            ReadDIBFile(C.Data);
            ADD_FAILURE() << C.Name;
        } catch (const EInvalidGraphic& E) {
            // Only the prefix is compared, as the rest of the message may differ by case. Another
            // exception type would escape and fail the test.
            EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Bitmap image is not valid: "))) << C.Name;
        }
    }
}

TEST(Dib, EveryFormatSurvivesARoundTrip)
{
    // Nine pixels leave partly filled bytes at 1 and 4 bits, and padding in rows of every format
    // tested.
    QImage Source = Picture(9, 5);
    for (TPixelFormat F : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf24bit}) {
        // Each format starts from a fresh full-colour copy, so one reduction cannot affect the
        // next.
        QImage Converted = Source;
        SetPixelFormat(Converted, F);
        int InfoSize = 0, BitsSize = 0;
        GetDIBSizesFor(Converted, InfoSize, BitsSize, F);
        // The buffers take their sizes from GetDIBSizesFor, so these must match what ReadDIB
        // writes.
        std::vector<uint8_t> Info(static_cast<size_t>(InfoSize)), Bits(static_cast<size_t>(BitsSize));
        ASSERT_TRUE(ReadDIB(Converted, {}, Info.data(), Bits.data(), F));
        const QImage Back = ReadDIBFile(DIBFileBytes(Info.data(), InfoSize, Bits.data(), BitsSize));
        EXPECT_EQ(GetPixelFormat(Back), F) << int(F);
        // The comparison is with Converted, not Source, because reducing the format may already
        // have changed colours.
        for (int Y = 0; Y < 5; ++Y)
            for (int X = 0; X < 9; ++X)
                ASSERT_EQ(Back.pixel(X, Y), Converted.pixel(X, Y)) << int(F) << " " << X << "," << Y;
    }
}

TEST(Dib, CapturedBitmaps)
{
    for (QImage::Format F : {QImage::Format_RGB16, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        const QImage B = Picture(7, 3).convertToFormat(F);
        TDib D(B);
        EXPECT_EQ(D.Info()->biBitCount, 24);
        EXPECT_EQ(D.InfoSize(), 40);
        // Seven pixels take 21 bytes, padded to 24, for 3 rows.
        EXPECT_EQ(D.ImageSize(), 24 * 3);
        const QImage Screen = D.CreateDIBmp();
        EXPECT_EQ(GetPixelFormat(Screen), TPixelFormat::pfDevice);
        // B is already in format F, so precision lost by RGB16 is in the expected value too.
        EXPECT_EQ(Screen.pixel(6, 2), B.pixel(6, 2));
    }
    QImage Indexed(2, 1, QImage::Format_Indexed8);
    Indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
    Indexed.setPixel(0, 0, 1);
    Indexed.setPixel(1, 0, 0);
    TDib D(Indexed);
    EXPECT_EQ(D.Info()->biBitCount, 8);
    // Two colours still give a full table: 40 + 256*4.
    EXPECT_EQ(D.InfoSize(), 1064);
    QImage Target(4, 2, QImage::Format_RGB32);
    Target.fill(Qt::white);
    {
        // The painter must be destroyed before Target is read, since that ends painting.
        QPainter P(&Target);
        D.DrawDIB(P, 0, 0, 4, 2, SRCCOPY);
    }
    // Stretching 2x1 to 4x2 makes each source pixel a 2x2 block. The opposite corners show index 1
    // on the left and index 0 on the right, and both differ from the white fill.
    EXPECT_EQ(Target.pixel(0, 0), qRgb(200, 100, 50));
    EXPECT_EQ(Target.pixel(3, 1), qRgb(1, 2, 3));
    EXPECT_THROW(TDib{QImage()}, EOutOfMemory);
}

} // namespace
