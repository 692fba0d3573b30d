// Loading pictures from real files: detection by the leading bytes, the kind
// of image and transparency each format gives, and refusal of bad data.
#include "gif_test_data.h"
#include "html/image/gif_image.h"
#include "html/image/ht_bitmap.h"
#include "html/image/ht_image.h"
#include "html/image/image_loader.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Writes the picture into memory with Qt's own encoder. A failed save is reported under the
// format's name but does not stop the test, so the caller still gets whatever bytes were written.
QByteArray Encode(const QImage& aImage, const char* aFormat)
{
    QByteArray Bytes;
    QBuffer Buf(&Bytes);
    Buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(aImage.save(&Buf, aFormat)) << aFormat;
    return Bytes;
}

// A 4 x 3 picture: red, except a blue lower-left pixel and a transparent top-right one.
QImage Sample()
{
    // The format needs an alpha channel for the transparent pixel. Tests that convert the picture
    // to RGB32 lose that transparency and keep the blue corner, the pixel that lower-left
    // transparency looks at.
    QImage I(4, 3, QImage::Format_ARGB32);
    I.fill(qRgb(255, 0, 0));
    I.setPixel(0, 2, qRgb(0, 0, 255));
    I.setPixel(3, 0, qRgba(0, 0, 0, 0));
    return I;
}

// A PNG chunk with its length and check sum.
QByteArray PngChunk(const char* aType, const QByteArray& aData)
{
    QByteArray C;
    const uint32_t Len = uint32_t(aData.size());
    // PNG numbers are stored with the high byte first. The length counts the data alone, without
    // type or check sum: six bytes of data give a length of 6 and a chunk of 4 + 4 + 6 + 4 = 18
    // bytes.
    C.append(char(Len >> 24)).append(char(Len >> 16)).append(char(Len >> 8)).append(char(Len));
    const QByteArray Body = QByteArray(aType, 4) + aData;
    C.append(Body);
    // The check sum covers type and data but not the length, which is why Body is put together
    // first.
    const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Body.constData()), uInt(Body.size())));
    C.append(char(Crc >> 24)).append(char(Crc >> 16)).append(char(Crc >> 8)).append(char(Crc));
    return C;
}

// An RGB PNG (no alpha channel) with one transparent colour: pure green.
QByteArray PngWithTransparentColor()
{
    // A format without alpha makes the encoder write plain RGB, the kind of PNG in which a tRNS
    // chunk names a single transparent colour.
    QImage I(4, 3, QImage::Format_RGB888);
    I.fill(QColor(255, 0, 0));
    I.setPixelColor(1, 1, QColor(0, 255, 0));
    QByteArray Png = Encode(I, "png");
    // The search finds the chunk's type, and the chunk itself begins four bytes earlier with its
    // length. The new chunk has to go in front of it, because tRNS must come before the picture
    // data.
    const int Idat = Png.indexOf("IDAT") - 4;
    // Eight is the length of the PNG signature. If the search found nothing, the result would be
    // -5 and fail here.
    EXPECT_GT(Idat, 8);
    // Offset 25 is 8 bytes of signature, 8 of chunk length and type, 8 of width and height and 1
    // of bit depth.
    EXPECT_EQ(Png[25], 2); // colour type RGB
    // The colour is given as three 16-bit samples for red, green and blue, so 00FF in the middle
    // is green 255 at 8 bits a sample.
    const QByteArray Trns = PngChunk("tRNS", QByteArray::fromHex("000000FF0000"));
    return Png.left(Idat) + Trns + Png.mid(Idat);
}

// Sends test data through a real file and then through LoadHtImage, so detection and reading work
// on a QFile as they do for pictures on disk.
class ImageLoader : public ::testing::Test
{
protected:
    // Writes the bytes under the given name, opens the file again for reading and returns what the
    // loader makes of it, which is null for refused data.
    std::unique_ptr<ThtImage> LoadFile(const QString& aName, const QByteArray& aBytes,
                                       ThtImageTransparency aTr = ThtImageTransparency::itrNone)
    {
        const QString Path = fDir.filePath(aName);
        QFile Out(Path);
        EXPECT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write(aBytes);
        // Closing writes out what is still buffered; otherwise the second QFile could see a
        // shorter file.
        Out.close();
        QFile In(Path);
        EXPECT_TRUE(In.open(QIODevice::ReadOnly));
        In.read(2); // the loader starts from the beginning whatever was read
        // The file closes when this returns, so the image has to be complete by then and cannot go
        // back to its source later.
        return LoadHtImage(&In, aTr);
    }

    // Removed with its files when the fixture goes, so the names used in one test cannot meet
    // those of another.
    QTemporaryDir fDir;
};

TEST(ImageFormat, DetectedByLeadingBytes)
{
    // The smallest array that can hold the EMF signature, which sits at offset 40 and takes four
    // bytes.
    QByteArray Emf(44, '\0');
    Emf[0] = 1;
    Emf.replace(40, 4, " EMF");
    // Hits stand beside near misses: a signature cut short, one with a wrong character, a start
    // like that of an EMF but without the signature, and a metafile header that differs in its
    // last byte. The near misses must give ifUnknown and not the closest kind.
    const struct
    {
        QByteArray Bytes;
        ThtImageFormat Format;
    } Cases[] = {
        {"GIF", ThtImageFormat::ifUnknown},
        {"GIF87a", ThtImageFormat::ifGif},
        {"GIF89a", ThtImageFormat::ifGif},
        {"GIF9", ThtImageFormat::ifUnknown},
        {QByteArray::fromHex("49492A00"), ThtImageFormat::ifTiff},
        {QByteArray::fromHex("4D4D002A"), ThtImageFormat::ifTiff},
        {QByteArray::fromHex("89504E470D0A1A0A"), ThtImageFormat::ifPng},
        {QByteArray::fromHex("D7CDC69A0000"), ThtImageFormat::ifMetafile},
        {Emf, ThtImageFormat::ifMetafile},
        {QByteArray::fromHex("01000000") + QByteArray(12, '\0'), ThtImageFormat::ifUnknown},
        {QByteArray::fromHex("010009000003"), ThtImageFormat::ifMetafile},
        {QByteArray::fromHex("020009000001"), ThtImageFormat::ifMetafile},
        {QByteArray::fromHex("010009000002"), ThtImageFormat::ifUnknown},
        {QByteArray::fromHex("00000100"), ThtImageFormat::ifIco},
        {QByteArray::fromHex("00000200"), ThtImageFormat::ifCur},
        {"BMxx", ThtImageFormat::ifBmp},
        {QByteArray::fromHex("FFD8FFE0"), ThtImageFormat::ifJpeg},
        {"<html>", ThtImageFormat::ifUnknown},
    };
    // Each case goes through both overloads, the one for bytes and the one for a device, which
    // must agree. The bytes are printed in hex on failure, since most are not text.
    for (const auto& C : Cases) {
        EXPECT_EQ(DetectImageFormat(C.Bytes), C.Format) << C.Bytes.toHex().constData();
        QBuffer Buf;
        Buf.setData(C.Bytes);
        Buf.open(QIODevice::ReadOnly);
        EXPECT_EQ(DetectImageFormat(Buf), C.Format);
    }
}

TEST_F(ImageLoader, BitmapIsFoundByContentNotName)
{
    auto Img = LoadFile(QStringLiteral("photo.png"), Encode(Sample().convertToFormat(QImage::Format_RGB32), "bmp"));
    // The cast also checks the class, which is a plain bitmap image and not the graphic that a PNG
    // gives. B points into Img and must not be used once Img is assigned again below.
    auto* B = dynamic_cast<ThtBitmapImage*>(Img.get());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Width(), 4);
    EXPECT_EQ(B->Height(), 3);
    EXPECT_EQ(B->Transp, ThtImageTransparency::itrNone);
    EXPECT_EQ(B->Mask(), nullptr);
    EXPECT_EQ(B->Bitmap()->Image().pixel(0, 2) & 0xFFFFFF, 0x0000FFu);

    // Asked for lower-left transparency: the blue pixel's colour becomes the mask.
    Img = LoadFile(QStringLiteral("ll.bmp"), Encode(Sample().convertToFormat(QImage::Format_RGB32), "bmp"),
                   ThtImageTransparency::itrLLCorner);
    ASSERT_NE(Img, nullptr);
    ASSERT_NE(Img->Mask(), nullptr);
    // The blue corner at 0, 2 is masked, while its red neighbour in the same row stays opaque.
    EXPECT_TRUE(MaskPixelIsWhite(Img->Mask()->Image(), 0, 2));
    EXPECT_FALSE(MaskPixelIsWhite(Img->Mask()->Image(), 1, 2));
    EXPECT_TRUE(Img->Bitmap()->WithTransparentMask());
}

TEST_F(ImageLoader, IconKeepsItsMaskUnlessLowerLeftIsAsked)
{
    const QByteArray Ico = Encode(Sample(), "ico");
    QByteArray Cur = Ico;
    // Icon and cursor files share one layout and differ in the type at offset 2, which is 1 for
    // icons and 2 for cursors. Changing that byte turns the encoded icon into a cursor file.
    Cur[2] = 2;
    for (const QByteArray& Bytes : {Ico, Cur}) {
        // Adds the type byte to failure messages, so they tell the icon pass from the cursor pass.
        SCOPED_TRACE(int(Bytes[2]));
        auto Img = LoadFile(QStringLiteral("x.ico"), Bytes, ThtImageTransparency::itrNone);
        ASSERT_NE(Img, nullptr);
        // The caller asked for no transparency, but the file's own mask decides.
        EXPECT_EQ(Img->Transp, ThtImageTransparency::itrIntrinsic);
        ASSERT_NE(Img->Mask(), nullptr);
        EXPECT_TRUE(MaskPixelIsWhite(Img->Mask()->Image(), 3, 0));
        EXPECT_FALSE(MaskPixelIsWhite(Img->Mask()->Image(), 0, 2));
        // The colour bitmap is black under the transparent pixel.
        EXPECT_EQ(Img->Bitmap()->Image().pixel(3, 0) & 0xFFFFFF, 0u);

        Img = LoadFile(QStringLiteral("y.ico"), Bytes, ThtImageTransparency::itrLLCorner);
        ASSERT_NE(Img, nullptr);
        EXPECT_EQ(Img->Transp, ThtImageTransparency::itrLLCorner);
        ASSERT_NE(Img->Mask(), nullptr);
        EXPECT_TRUE(MaskPixelIsWhite(Img->Mask()->Image(), 0, 2)); // the blue corner
        // The pixel hidden by the file's own mask is opaque now: the lower-left mask replaces that
        // mask and is not added to it.
        EXPECT_FALSE(MaskPixelIsWhite(Img->Mask()->Image(), 3, 0));
    }
}

TEST_F(ImageLoader, JpegIsNeverTransparent)
{
    // Lower-left transparency is asked for and must be ignored. Only kind and size are checked, as
    // JPEG does not keep exact colours.
    auto Img = LoadFile(QStringLiteral("p.jpg"), Encode(Sample().convertToFormat(QImage::Format_RGB32), "jpeg"),
                        ThtImageTransparency::itrLLCorner);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(Img->Transp, ThtImageTransparency::itrNone);
    EXPECT_EQ(Img->Mask(), nullptr);
    EXPECT_EQ(Img->Width(), 4);
}

TEST_F(ImageLoader, PngIsAGraphicWithItsTransparencyKind)
{
    auto Alpha = LoadFile(QStringLiteral("a.png"), Encode(Sample(), "png"));
    auto* G = dynamic_cast<ThtGraphicImage*>(Alpha.get());
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->Transp, ThtImageTransparency::itrIntrinsic);
    // The sample's alpha values are 0 and 255 only, yet a picture with a full alpha channel does
    // not count as one with a bit mask. The palette pictures below are judged by their alpha
    // entries instead.
    EXPECT_FALSE(G->Graphic()->WithTransparentMask());
    // Bitmap and mask made on demand: the transparent pixel is masked and black.
    ASSERT_NE(G->Mask(), nullptr);
    EXPECT_TRUE(MaskPixelIsWhite(G->Mask()->Image(), 3, 0));
    EXPECT_FALSE(MaskPixelIsWhite(G->Mask()->Image(), 0, 0));
    EXPECT_FALSE(MaskPixelIsWhite(G->Mask()->Image(), 0, 2)); // an opaque lower-left corner stays opaque
    EXPECT_EQ(G->Bitmap()->Image().pixel(3, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(G->Bitmap()->Image().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);

    // Palette pictures: entries only fully on or off are bit transparency.
    for (const auto& [Alphas, Bit] : {std::pair{QByteArray::fromHex("00FFFF"), true},
                                      std::pair{QByteArray::fromHex("0080FF"), false}}) {
        QByteArray Raw;
        // Each row is a filter byte of 0 followed by the four palette indexes 0, 1, 2, 1.
        for (int Y = 0; Y < 2; ++Y)
            Raw.append(QByteArray::fromHex("0000010201"));
        const QByteArray Ihdr = QByteArray::fromHex("0000000400000002") + QByteArray::fromHex("0803000000");
        // qCompress puts four bytes with the unpacked size in front of the zlib stream. PNG wants
        // the bare stream, so mid(4) drops them.
        const QByteArray Palette = PngChunk("IHDR", Ihdr) + PngChunk("PLTE", QByteArray::fromHex("000000FF000000FF00")) +
                                   PngChunk("tRNS", Alphas) + PngChunk("IDAT", qCompress(Raw).mid(4)) +
                                   PngChunk("IEND", QByteArray());
        auto P = LoadFile(QStringLiteral("p.png"), QByteArray::fromHex("89504E470D0A1A0A") + Palette);
        ASSERT_NE(P, nullptr) << Bit;
        // Alphas 0, 255, 255 are each fully off or on and give a bit mask. The value 128 in the
        // second set is in between, so that picture has none.
        EXPECT_EQ(P->Graphic()->WithTransparentMask(), Bit);
        EXPECT_EQ(P->Width(), 4);
    }

    auto Keyed = LoadFile(QStringLiteral("k.png"), PngWithTransparentColor());
    ASSERT_NE(dynamic_cast<ThtGraphicImage*>(Keyed.get()), nullptr);
    EXPECT_EQ(Keyed->Transp, ThtImageTransparency::itrIntrinsic);
    // The one green pixel at 1, 1 becomes the hole in the mask; the red ones stay opaque.
    ASSERT_TRUE(Keyed->Graphic()->WithTransparentMask());
    EXPECT_TRUE(MaskPixelIsWhite(Keyed->Graphic()->BitmapMask()->Image(), 1, 1));
    EXPECT_FALSE(MaskPixelIsWhite(Keyed->Graphic()->BitmapMask()->Image(), 0, 0));
}

TEST_F(ImageLoader, PaletteScreenGetsSharedPaletteBitmaps)
{
    // This changes a global setting, so it is in force only while the two files load. It is set to
    // 24 before the first ASSERT, because a failing ASSERT leaves the test at once and would pass
    // the palette setting on to later tests.
    InitHtmlGlobals(8);
    const QImage Rgb = Sample().convertToFormat(QImage::Format_RGB32);
    auto Bmp = LoadFile(QStringLiteral("s.bmp"), Encode(Rgb, "bmp"), ThtImageTransparency::itrLLCorner);
    auto Jpg = LoadFile(QStringLiteral("s.jpg"), Encode(Rgb, "jpeg"));
    InitHtmlGlobals(24);
    ASSERT_NE(Bmp, nullptr);
    ASSERT_NE(Jpg, nullptr);
    for (ThtImage* I : {Bmp.get(), Jpg.get()}) {
        // Both the bitmap and the JPEG must come out with 8-bit palette pixels, even though each
        // was encoded from a true colour picture.
        EXPECT_EQ(I->Bitmap()->Image().format(), QImage::Format_Indexed8);
        EXPECT_EQ(I->Width(), 4);
    }
    // The lower-left mask is taken before the reduction and survives it.
    ASSERT_NE(Bmp->Mask(), nullptr);
    EXPECT_TRUE(MaskPixelIsWhite(Bmp->Mask()->Image(), 0, 2));
    EXPECT_FALSE(MaskPixelIsWhite(Bmp->Mask()->Image(), 2, 1));
}

// A pipe-like device: no seeking, no size.
class TSequentialDevice : public QIODevice
{
public:
    // Opens itself, so a test can hand it to the loader right after construction.
    explicit TSequentialDevice(const QByteArray& aData) : fData(aData) { open(QIODevice::ReadOnly); }
    // Makes QIODevice treat the data as a stream: seek fails and size gives no total length. The
    // loader has to read until nothing more comes.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* aData, qint64 aMax) override
    {
        // Hands out at most what is left. At the end N is 0, so nothing is copied and fPos stays
        // at the size of the data.
        const qint64 N = std::min<qint64>(aMax, fData.size() - fPos);
        memcpy(aData, fData.constData() + fPos, size_t(N));
        fPos += N;
        return N;
    }
    // The device is for reading only; -1 reports a failed write.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Its own copy of the byte array, so the temporary passed to the constructor may go away.
    QByteArray fData;
    qint64 fPos = 0;
};

TEST_F(ImageLoader, SequentialStreamLoads)
{
    TSequentialDevice Buf(Encode(QImage(300, 300, QImage::Format_RGB32), "bmp")); // more than one read piece
    auto Img = LoadHtImage(&Buf, ThtImageTransparency::itrNone);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(Img->Width(), 300);
}

TEST_F(ImageLoader, BadDataGivesNil)
{
    const QByteArray Png = Encode(Sample(), "png");
    QByteArray HugeBmp = Encode(QImage(2, 2, QImage::Format_RGB32), "bmp");
    // 100000 x 100000 pixels announced in the header, a few bytes of data.
    const int32_t Huge = 100000;
    // A BMP file keeps its width at offset 18 and its height at offset 22, each in 32 bits. The
    // two values give 10,000,000,000 pixels, more than a 32-bit count can hold.
    memcpy(HugeBmp.data() + 18, &Huge, 4);
    memcpy(HugeBmp.data() + 22, &Huge, 4);
    // Width and height near the 32-bit limit: their product overflows any size check done by multiplying.
    QByteArray OverflowBmp = HugeBmp;
    // The product of two such values is just under 2 to the power of 62. At three or four bytes a
    // pixel it passes the signed 64-bit limit of 2 to the power of 63.
    const int32_t Max = 0x7FFFFFFF;
    memcpy(OverflowBmp.data() + 18, &Max, 4);
    memcpy(OverflowBmp.data() + 22, &Max, 4);
    // Sixteen bytes that begin like an EMF but end long before offset 40, where the signature
    // would be looked for.
    QByteArray Emf16 = QByteArray::fromHex("01000000") + QByteArray(12, '\x11');
    // Being recognised is not enough. The TIFF and the placeable metafile start with bytes that
    // DetectImageFormat accepts, and must still give null here. Others have a good start and a
    // body that is missing, cut or damaged.
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } Cases[] = {
        {"three bytes", "BM\x01"},
        {"tiff", QByteArray::fromHex("49492A00080000000000")},
        {"short emf", Emf16},
        {"placeable metafile", QByteArray::fromHex("D7CDC69A") + QByteArray(40, '\0')},
        {"truncated png", Png.left(Png.size() / 2)},
        {"png header only", Png.left(8)},
        {"bitmap header only", "BM"},
        {"huge bitmap", HugeBmp},
        {"bitmap size overflowing", OverflowBmp},
        {"bitmap missing its last row", Encode(QImage(5, 4, QImage::Format_RGB32), "bmp").chopped(4)},
        {"damaged jpeg", QByteArray::fromHex("FFD8FFE000104A46") + QByteArray(30, '\x7F')},
        {"empty icon directory", QByteArray::fromHex("000001000000")},
        {"text", "<html><body>no picture</body></html>"},
        {"empty", QByteArray()},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(LoadFile(QStringLiteral("bad"), C.Bytes), nullptr) << C.Name;
    // A missing device counts as bad data too: both entry points answer null.
    EXPECT_EQ(LoadHtImage(nullptr, ThtImageTransparency::itrNone), nullptr);
    EXPECT_EQ(SharedImageLoader()->LoadGraphicFromStream(nullptr, ThtImageTransparency::itrNone), nullptr);
}

TEST_F(ImageLoader, GifStillOrAnimated)
{
    using namespace GifTestData;
    // Still, colour 0 (black) transparent in the top-left pixel.
    const QByteArray Still = Header(2, 2) + GraphicControl(0, 0, 0) + Image(0, 0, 2, 2, {0, 1, 1, 1}) + ";";
    // No transparency is asked for, but the file names a transparent colour and that wins.
    auto Img = LoadFile(QStringLiteral("still.gif"), Still, ThtImageTransparency::itrNone);
    auto* B = dynamic_cast<ThtBitmapImage*>(Img.get());
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Transp, ThtImageTransparency::itrIntrinsic);
    ASSERT_NE(dynamic_cast<TGIFImage*>(B->Bitmap()), nullptr);
    // The same object and not an equal copy: the image shows the mask that the GIF itself holds.
    EXPECT_EQ(B->Mask(), B->Bitmap()->BitmapMask());
    EXPECT_EQ(B->Width(), 2);

    // Two frames, filled with colour 1 and colour 2. A second frame is what turns the result from
    // a ThtBitmapImage into a ThtGifImage.
    const QByteArray Animated = Header(2, 2) + Netscape(0) + GraphicControl(0, 10) + Image(0, 0, 2, 2, Fill(4, 1)) +
                                GraphicControl(0, 10) + Image(0, 0, 2, 2, Fill(4, 2)) + ";";
    Img = LoadFile(QStringLiteral("anim.gif"), Animated, ThtImageTransparency::itrNone);
    auto* G = dynamic_cast<ThtGifImage*>(Img.get());
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->Transp, ThtImageTransparency::itrIntrinsic);
    EXPECT_TRUE(G->IsAnimated());
    EXPECT_EQ(G->Width(), 2);

    // Each use animates on its own; drawing marks the picture as shown.
    G->SetAnimate(true);
    // The clone must have a bitmap of its own and start at rest, although the picture it was made
    // from is running.
    std::unique_ptr<ThtImage> Copy = G->Clone();
    ASSERT_NE(dynamic_cast<ThtGifImage*>(Copy.get()), nullptr);
    EXPECT_NE(Copy->Bitmap(), G->Bitmap());
    EXPECT_FALSE(Copy->Animate());
    EXPECT_TRUE(G->Animate());
    QImage Canvas(4, 4, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    {
        QPainter P(&Canvas);
        Copy->Draw(P, 0, 0, 4, 4);
    }
    EXPECT_TRUE(static_cast<ThtGifImage*>(Copy.get())->Gif()->ShowIt);
    // Red is colour 1, the fill of the first frame, so the clone shows its first frame when drawn.
    EXPECT_EQ(Canvas.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);

    // A screen far wider than the file's image: the picture is the image's
    // size. One whose image lies far out is refused, and the debug log says why.
    std::vector<int> Px(16 * 12, 1);
    Img = LoadFile(QStringLiteral("huge.gif"), Header(12304, 4397) + Image(0, 0, 16, 12, Px) + ";",
                   ThtImageTransparency::itrNone);
    ASSERT_NE(Img, nullptr);
    EXPECT_EQ(QSize(Img->Width(), Img->Height()), QSize(16, 12));
    // Static, because the handler below must be a plain function pointer and its lambda can
    // therefore capture no local variable. Clearing it keeps rows of an earlier run in the same
    // process out of the count.
    static QStringList Rows;
    Rows.clear();
    const QtMessageHandler Old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& C, const QString& M) {
        // Keeps the rows of this one category. The category pointer is tested first, since it may
        // be null.
        if (C.category && QByteArray(C.category) == "vesk.html")
            Rows << M;
    });
    EXPECT_EQ(LoadFile(QStringLiteral("far.gif"), Header(12304, 4397) + Image(12000, 4000, 16, 12, Px) + ";"),
              nullptr);
    // The old handler goes back before the next ASSERT, which could leave the test and let later
    // tests run with this one.
    qInstallMessageHandler(Old);
    ASSERT_EQ(Rows.size(), 1);
    EXPECT_TRUE(Rows[0].contains(QStringLiteral("Animated GIF too large"))) << Rows[0].toStdString();

    // Damaged GIF data gives nil, as a graphic too.
    EXPECT_EQ(LoadFile(QStringLiteral("bad.gif"), Still.left(20)), nullptr);
    QBuffer Buf;
    Buf.setData(Still.left(20));
    Buf.open(QIODevice::ReadOnly);
    // The same cut data through the other entry point, which must refuse it as well.
    EXPECT_EQ(SharedImageLoader()->LoadGraphicFromStream(&Buf, ThtImageTransparency::itrNone), nullptr);
}

TEST(ImageClasses, BitmapImageNeedsABitmapAndBuildsItsMask)
{
    // Written out instead of EXPECT_THROW because the message is checked too. FAIL is reached only
    // if the constructor returns.
    try {
        ThtBitmapImage Img(nullptr, ThtImageTransparency::itrNone, false);
        FAIL() << "no exception";
    } catch (const EInvalidImage& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("ThtBitmapImage requires an image"));
    }
    EXPECT_THROW(ThtBitmapImage(nullptr, new ThtBitmap(false), ThtImageTransparency::itrNone, false, true),
                 EInvalidImage);

    auto* B = new ThtBitmap(false);
    B->AssignImage(Sample().convertToFormat(QImage::Format_RGB32));
    // This constructor makes the mask from a colour. Red is the key, so the red ground becomes
    // white in the mask and the blue corner stays black.
    ThtBitmapImage Keyed(B, ThtImageTransparency::itrIntrinsic, RGBColor(255, 0, 0), true);
    ASSERT_NE(Keyed.Mask(), nullptr);
    EXPECT_TRUE(MaskPixelIsWhite(Keyed.Mask()->Image(), 1, 1));
    EXPECT_FALSE(MaskPixelIsWhite(Keyed.Mask()->Image(), 0, 2));

    ThtBitmap Plain(false);
    Plain.AssignImage(Sample());
    // Plain lives on the stack, so the image must not own it: the last argument has to be false,
    // or the bitmap would be freed twice. With itrNone the given colour is ignored and no mask is
    // made.
    ThtBitmapImage Opaque(&Plain, ThtImageTransparency::itrNone, RGBColor(255, 0, 0), false);
    EXPECT_EQ(Opaque.Mask(), nullptr);
    // A still picture has no state of its own for each use, so it gives null where an animated GIF
    // gives a copy.
    EXPECT_EQ(Opaque.Clone(), nullptr);
    EXPECT_FALSE(Opaque.IsAnimated());
}

TEST(ImageClasses, Placeholders)
{
    ThtBitmapImage* Pending = PendingImage();
    ASSERT_NE(Pending, nullptr);
    // Both functions return one shared object. Callers compare its address to see whether a
    // picture is still awaited, so it has to stay the same.
    EXPECT_EQ(Pending, WaitingImage());
    EXPECT_EQ(Pending->Width(), 16);
    EXPECT_EQ(Pending->Mask(), nullptr);
    EXPECT_EQ(Pending->Transp, ThtImageTransparency::itrNone);

    ThtBitmapImage* Broken = BrokenImage();
    EXPECT_EQ(Broken->Transp, ThtImageTransparency::itrLLCorner);
    ASSERT_NE(Broken->Mask(), nullptr);
    const QImage& M = Broken->Mask()->Image();
    EXPECT_EQ(M.size(), QSize(16, 16));
    EXPECT_TRUE(M.depth() == 1);
    // The four corners are transparent and the centre is opaque, so the sign shows without a
    // square ground around it.
    for (const QPoint P : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
        EXPECT_TRUE(MaskPixelIsWhite(M, P.x(), P.y()));
    EXPECT_FALSE(MaskPixelIsWhite(M, 8, 8));
    EXPECT_EQ(Broken->Bitmap()->Image().pixel(4, 4) & 0xFFFFFF, 0xFFFF00u);
}

TEST(ImageClasses, ScrollCursors)
{
    for (const int Id : {crUpDownCursor, crUpOnlyCursor, crDownOnlyCursor}) {
        const QCursor C = HtScrollCursor(Id);
        EXPECT_EQ(C.shape(), Qt::BitmapCursor);
        EXPECT_EQ(C.hotSpot(), QPoint(16, 16));
    }
    // Up-only and down-only differ in where the arrow head is.
    const QImage Up = HtScrollCursor(crUpOnlyCursor).pixmap().toImage();
    // The hot spot is on row 16. Row 6 lies above it and row 26 below, so an arrow head found on
    // one row and missing on the other tells the direction.
    const QImage Down = HtScrollCursor(crDownOnlyCursor).pixmap().toImage();
    EXPECT_NE(qAlpha(Up.pixel(16, 6)), 0);
    EXPECT_EQ(qAlpha(Up.pixel(16, 26)), 0);
    EXPECT_EQ(qAlpha(Down.pixel(16, 6)), 0);
    EXPECT_NE(qAlpha(Down.pixel(16, 26)), 0);
    // An id that is not one of the three scroll cursors falls back to the plain arrow.
    EXPECT_EQ(HtScrollCursor(5).shape(), Qt::ArrowCursor);
}

TEST(ImageLoaderKinds, RegisteredKindsAndFilter)
{
    // A loader of its own, so the extension registered below does not reach SharedImageLoader.
    ThtImageLoader L;
    // An empty title leaves out the entry for all kinds. In each entry the label lists the
    // extensions with commas, the pattern after the bar with semicolons.
    EXPECT_EQ(L.GetFilter(QString()),
              QStringLiteral("Bitmaps (*.bmp)|*.bmp|Graphics Interchange Format (*.gif)|*.gif|JPEG (*.jpg,*.jpeg)|"
                             "*.jpg;*.jpeg|Portable Network Graphics (*.png)|*.png|Windows Metafiles (*.wmf,*.emf)|"
                             "*.wmf;*.emf"));
    // The kind exists already, so it keeps its place at index 2 and gains jpe alone; jpeg is not
    // entered twice. In the flat list jpe comes last, since that list follows the order in which
    // extensions were added.
    L.RegisterKind(QStringLiteral("JPEG"), QStringLiteral("jpeg,jpe"));
    EXPECT_EQ(L.SupportedKinds()[2].second, QStringList({"jpg", "jpeg", "jpe"}));
    EXPECT_EQ(L.SupportedExts(), QStringList({"bmp", "gif", "jpg", "jpeg", "png", "wmf", "emf", "jpe"}));
    EXPECT_TRUE(L.GetFilter(QStringLiteral("All"))
                    .startsWith(QStringLiteral("All (*.bmp,*.gif,*.jpg,*.jpeg,*.png,*.wmf,*.emf,*.jpe)|"
                                               "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.wmf;*.emf;*.jpe|Bitmaps")));
}

} // namespace
