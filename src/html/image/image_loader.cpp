/*
 * Turns the bytes of a picture file into an image object, or nil when the format is not supported,
 * the data is damaged or a size limit is exceeded. A stream is first read into memory, its leading
 * bytes choose the format, and ReadImage decodes through Qt, while GIF data goes to its own
 * routines. LoadImageFromBytes also settles the transparency; LoadGraphicFromStream returns a
 * plain graphic. The registered kinds serve the file filter and play no part in decoding.
 */
#include "html/image/image_loader.h"

#include "html/foundation/html_log.h"
#include "html/image/color_reduction.h"
#include "html/image/ht_bitmap.h"
#include "html/image/image_loader_gif.h"

#include <QBuffer>
#include <QImageReader>
#include <QIODevice>
#include <QPainter>

#include <cstdlib>
#include <exception>

namespace {

ThtImageFormat DetectFromHeader(const uchar* B, qint64 N)
{
    if (N < 4)
        return ThtImageFormat::ifUnknown;
    const auto Is4 = [B](uchar A0, uchar A1, uchar A2, uchar A3) {
        return B[0] == A0 && B[1] == A1 && B[2] == A2 && B[3] == A3;
    };
    // The signatures in this function exclude each other, so the order of the tests does not
    // affect the result.
    if (Is4(0x49, 0x49, 0x2A, 0x00) || Is4(0x4D, 0x4D, 0x00, 0x2A))
        return ThtImageFormat::ifTiff;
    if (Is4('G', 'I', 'F', '8'))
        return ThtImageFormat::ifGif;
    if (Is4(0x89, 'P', 'N', 'G'))
        return ThtImageFormat::ifPng;
    if (Is4(0xD7, 0xCD, 0xC6, 0x9A))
        return ThtImageFormat::ifMetafile;
    // The first four bytes alone are too weak a sign, so a second mark at offset 40 must match.
    // Reading up to B[43] needs the 44 bytes tested before it.
    if (Is4(0x01, 0x00, 0x00, 0x00) && N >= 44 && B[40] == 0x20 && B[41] == 'E' && B[42] == 'M' && B[43] == 'F')
        return ThtImageFormat::ifMetafile;
    if (Is4(0x00, 0x00, 0x01, 0x00))
        return ThtImageFormat::ifIco;
    if (Is4(0x00, 0x00, 0x02, 0x00))
        return ThtImageFormat::ifCur;
    if ((B[0] == 0x01 || B[0] == 0x02) && B[1] == 0x00 && N >= 6 && B[2] == 0x09 && B[3] == 0x00 && B[4] == 0x00 &&
        (B[5] == 0x01 || B[5] == 0x03))
        return ThtImageFormat::ifMetafile;
    if (B[0] == 'B' && B[1] == 'M')
        return ThtImageFormat::ifBmp;
    if (B[0] == 0xFF && B[1] == 0xD8)
        return ThtImageFormat::ifJpeg;
    return ThtImageFormat::ifUnknown;
}

// All bytes from the start of the device, or nothing when there are more than
// the loader takes.
bool ReadAllBounded(QIODevice* Stream, QByteArray& Data)
{
    if (!Stream->isOpen() || !Stream->isReadable())
        return false;
    // A seekable device is read from its beginning wherever it stands, and its size is checked
    // before anything is loaded. A sequential one cannot go back and is read from its current
    // position.
    if (!Stream->isSequential()) {
        if (Stream->size() > ThtImageLoader::MaxImageBytes)
            return false;
        Stream->seek(0);
        Data = Stream->readAll();
        // Checked again, because the bytes delivered may differ from the size the device
        // announced.
        return Data.size() <= ThtImageLoader::MaxImageBytes;
    }
    // In pieces: a single read of the limit would reserve all of it at once.
    Data.clear();
    char Chunk[65536];
    for (;;) {
        const qint64 N = Stream->read(Chunk, sizeof(Chunk));
        if (N <= 0)
            break;
        if (Data.size() + N > ThtImageLoader::MaxImageBytes)
            return false;
        Data.append(Chunk, qsizetype(N));
    }
    return true;
}

// Decodes through Qt's reader for the format, refusing pictures whose
// announced size is empty or too large before any pixel is allocated.
QImage ReadImage(const QByteArray& Data, const char* Format)
{
    QBuffer Buf;
    Buf.setData(Data);
    Buf.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buf, Format);
    // Qt must not guess a format of its own: the one found by DetectImageFormat is the only one
    // tried, and data that does not fit it fails.
    Reader.setDecideFormatFromContent(false);
    const QSize S = Reader.size();
    // The product is taken in 64 bits: 65536 x 65536 is 4294967296, which an int cannot hold, and
    // a wrapped value could slip under the limit.
    if (!S.isValid() || S.isEmpty() || qint64(S.width()) * S.height() > ThtImageLoader::MaxImagePixels)
        return QImage();
    QImage I;
    if (!Reader.read(&I))
        return QImage();
    if (qint64(I.width()) * I.height() > ThtImageLoader::MaxImagePixels)
        return QImage();
    return I;
}

uint32_t LittleEndian(const uchar* P, int Bytes)
{
    uint32_t V = 0;
    // Goes from the last byte down, so the first ends up lowest: the bytes 0x10, 0x02 give 0x02
    // and then 0x0210, which is 528. Up to 4 bytes fit the result.
    for (int I = Bytes - 1; I >= 0; --I)
        V = (V << 8) | P[I];
    return V;
}

// An uncompressed bitmap file shorter than its pixel rows is damaged: the
// reader would otherwise make up the missing rows, and a few bytes could ask
// for a picture of millions of pixels.
bool BitmapIsComplete(const QByteArray& Data)
{
    const auto* B = reinterpret_cast<const uchar*>(Data.constData());
    const qint64 N = Data.size();
    if (N < 26)
        return false;
    const qint64 OffBits = LittleEndian(B + 10, 4);
    const uint32_t HeaderSize = LittleEndian(B + 14, 4);
    qint64 W = 0;
    qint64 H = 0;
    uint32_t Bpp = 0;
    uint32_t Compression = 0;
    if (HeaderSize == 12) {
        W = LittleEndian(B + 18, 2);
        H = LittleEndian(B + 20, 2);
        Bpp = LittleEndian(B + 24, 2);
    } else {
        // The last field read below starts at offset 30 and takes 4 bytes, so 34 are needed; the
        // short header ends at 26, which the first test covers.
        if (N < 34)
            return false;
        W = int32_t(LittleEndian(B + 18, 4));
        // The cast keeps the sign: a negative height marks rows stored from the top down. The size
        // check therefore uses absolute values.
        H = int32_t(LittleEndian(B + 22, 4));
        Bpp = LittleEndian(B + 28, 2);
        Compression = LittleEndian(B + 30, 4);
    }
    if (OffBits > N)
        return false;
    // Run-length and embedded JPEG/PNG pixels cannot be sized from the header.
    if (Compression != 0 && Compression != 3 && Compression != 6)
        return true;
    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
    // 8 words, so 32 bytes. With 20 rows, at least 640 bytes must follow OffBits. A stride of 0
    // passes here, and an empty picture is refused later by ReadImage.
    const qint64 Stride = ((std::abs(W) * Bpp + 31) / 32) * 4;
    // Divided, not multiplied: the header's numbers may be anything.
    return Stride == 0 || std::abs(H) <= (N - OffBits) / Stride;
}

// The mask of an image's fully transparent pixels.
QImage AlphaMask(const QImage& Image)
{
    const QImage A = Image.convertToFormat(QImage::Format_ARGB32);
    QImage M = NewMaskImage(A.width(), A.height(), false);
    if (A.isNull() || M.isNull())
        return QImage();
    // Only alpha 0 becomes 1, the white and transparent value. A pixel with alpha 1 already counts
    // as opaque.
    for (int Y = 0; Y < A.height(); ++Y) {
        const QRgb* Line = reinterpret_cast<const QRgb*>(A.constScanLine(Y));
        for (int X = 0; X < A.width(); ++X)
            if (qAlpha(Line[X]) == 0)
                M.setPixel(X, Y, 1);
    }
    return M;
}

// LoadImageFromBytes builds a mask for ptmBit only; with the other two kinds the picture keeps
// just the alpha its pixels carry.
enum class TPngTransparency { ptmNone, ptmBit, ptmPartial };

uint32_t BigEndian32(const uchar* P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | uint32_t(P[3]);
}

// The PNG's transparency kind from its header and a transparency chunk before
// the pixel data: an alpha channel or partly transparent palette entries are
// partial; a single transparent colour (or palette entries fully on or off) is
// bit transparency.
TPngTransparency PngTransparency(const QByteArray& Data)
{
    const auto* B = reinterpret_cast<const uchar*>(Data.constData());
    const qint64 N = Data.size();
    // 33 bytes are the 8-byte signature and the complete header chunk: length 4, type 4, data 13,
    // checksum 4. The colour type read next lies inside them at offset 25.
    if (N < 33 || memcmp(B + 12, "IHDR", 4) != 0)
        return TPngTransparency::ptmNone;
    const uchar ColorType = B[25];
    if (ColorType == 4 || ColorType == 6)
        return TPngTransparency::ptmPartial;
    qint64 Pos = 8;
    while (Pos + 8 <= N) {
        const qint64 Len = BigEndian32(B + Pos);
        const uchar* Type = B + Pos + 4;
        // A chunk that claims more bytes than are left ends the search, so the palette loop below
        // cannot run past the data.
        if (Len > N - Pos - 8)
            break;
        if (memcmp(Type, "IDAT", 4) == 0 || memcmp(Type, "IEND", 4) == 0)
            break;
        if (memcmp(Type, "tRNS", 4) == 0) {
            if (ColorType != 3)
                return TPngTransparency::ptmBit;
            for (qint64 I = 0; I < Len; ++I) {
                const uchar A = B[Pos + 8 + I];
                if (A != 0 && A != 255)
                    return TPngTransparency::ptmPartial;
            }
            return TPngTransparency::ptmBit;
        }
        // Length, type and checksum take 12 bytes beside the data: the header chunk at 8 with Len
        // 13 leads to 8 + 12 + 13 = 33. Pos grows even when Len is 0, so the loop ends.
        Pos += 12 + Len;
    }
    return TPngTransparency::ptmNone;
}

// An icon's colour bitmap (black where it is transparent) and its mask.
bool ReadIcon(const QByteArray& Data, QImage& Color, QImage& Mask)
{
    // The icon reader takes cursors too: their entries differ only in the hot spot.
    const QImage I = ReadImage(Data, "ico");
    if (I.isNull())
        return false;
    Mask = AlphaMask(I);
    Color = QImage(I.size(), QImage::Format_RGB32);
    if (Mask.isNull() || Color.isNull())
        return false;
    // The black ground must come first: drawing the icon over it leaves fully transparent pixels
    // black and blends partly transparent ones with black.
    Color.fill(Qt::black);
    {
        QPainter P(&Color);
        P.drawImage(0, 0, I);
    }
    return true;
}

} // namespace

ThtImageFormat DetectImageFormat(const QByteArray& Data)
{
    return DetectFromHeader(reinterpret_cast<const uchar*>(Data.constData()), std::min<qint64>(Data.size(), 44));
}

// The read moves the device on by up to 44 bytes. ReadAllBounded goes back to 0 on a seekable
// device, but a sequential one has lost them.
ThtImageFormat DetectImageFormat(QIODevice& Stream)
{
    return DetectImageFormat(Stream.read(44));
}

// ----------------------------------------------------------- ThtImageLoader

ThtImageLoader::ThtImageLoader()
{
    ThtImageLoader::RegisterKinds();
}

ThtImageLoader::~ThtImageLoader() = default;

void ThtImageLoader::RegisterKinds()
{
    RegisterKind(QStringLiteral("Bitmaps"), QStringLiteral("bmp"));
    RegisterKind(QStringLiteral("Graphics Interchange Format"), QStringLiteral("gif"));
    RegisterKind(QStringLiteral("JPEG"), QStringLiteral("jpg,jpeg"));
    RegisterKind(QStringLiteral("Portable Network Graphics"), QStringLiteral("png"));
    RegisterKind(QStringLiteral("Windows Metafiles"), QStringLiteral("wmf,emf"));
}

void ThtImageLoader::RegisterKind(const QString& Name, const QString& Extensions)
{
    const QStringList Exts = Extensions.split(QLatin1Char(','));
    QStringList* KindExts = nullptr;
    for (auto& K : FSupportedKinds)
        if (K.first == Name)
            KindExts = &K.second;
    if (!KindExts) {
        FSupportedKinds.emplace_back(Name, QStringList());
        // The pointer leads into the vector's last element and stays valid because nothing is
        // added to the vector while it is in use.
        KindExts = &FSupportedKinds.back().second;
    }
    for (const QString& E : Exts) {
        if (!FSupportedExts.contains(E))
            FSupportedExts.append(E);
        if (!KindExts->contains(E))
            KindExts->append(E);
    }
}

QString ThtImageLoader::GetFilter(const QString& AllKinds) const
{
    QStringList Entries;
    // Adds two entries per kind, the label and its patterns, such as JPEG (*.jpg,*.jpeg) and
    // *.jpg;*.jpeg. The caller joins all entries with a vertical bar.
    const auto AddPart = [&Entries](const QString& Name, const QStringList& Exts) {
        QStringList Patterns;
        for (const QString& E : Exts)
            Patterns.append(QStringLiteral("*.") + E);
        Entries.append(Name + QStringLiteral(" (") + Patterns.join(QLatin1Char(',')) + QLatin1Char(')'));
        Entries.append(Patterns.join(QLatin1Char(';')));
    };
    if (!AllKinds.isEmpty())
        AddPart(AllKinds, FSupportedExts);
    for (const auto& K : FSupportedKinds)
        AddPart(K.first, K.second);
    return Entries.join(QLatin1Char('|'));
}

std::unique_ptr<ThtImage> ThtImageLoader::LoadImageFromStream(QIODevice* Stream, ThtImageTransparency Transparent)
{
    if (!Stream)
        return nullptr;
    QByteArray Data;
    if (!ReadAllBounded(Stream, Data))
        return nullptr;
    return LoadImageFromBytes(Data, Transparent);
}

std::unique_ptr<ThtImage> ThtImageLoader::LoadImageFromBytes(const QByteArray& Data,
                                                             ThtImageTransparency Transparent)
{
    // The request is only a starting point: icons with a kept mask and JPEG pictures replace it
    // below.
    ThtImageTransparency Tr = Transparent;
    // Decoding failures of any kind (a damaged file, no memory) end in nil.
    try {
        const ThtImageFormat Format = DetectImageFormat(Data);
        std::unique_ptr<ThtBitmap> B;
        switch (Format) {
        case ThtImageFormat::ifUnknown:
        case ThtImageFormat::ifTiff:
        case ThtImageFormat::ifMetafile: // no metafile reader on this platform
            return nullptr;
        case ThtImageFormat::ifBmp: {
            if (!BitmapIsComplete(Data))
                return nullptr;
            QImage I = ReadImage(Data, "bmp");
            if (I.isNull())
                return nullptr;
            B = std::make_unique<ThtBitmap>(false);
            B->AssignImage(I);
            break;
        }
        case ThtImageFormat::ifIco:
        case ThtImageFormat::ifCur: {
            QImage Color;
            QImage Mask;
            if (!ReadIcon(Data, Color, Mask))
                return nullptr;
            // When the caller asks for corner transparency, the icon's own mask is dropped and one
            // is made from the corner further down. Otherwise the icon's mask is attached, and the
            // image counts as intrinsically transparent.
            const bool KeepMask = Tr != ThtImageTransparency::itrLLCorner;
            B = std::make_unique<ThtBitmap>(KeepMask);
            B->AssignImage(Color);
            if (KeepMask) {
                ThtBitmap M(false);
                M.AssignImage(Mask);
                B->SetBitmapMask(&M);
                Tr = ThtImageTransparency::itrIntrinsic;
            }
            break;
        }
        case ThtImageFormat::ifGif:
            return LoadGifImage(Data, Tr);
        case ThtImageFormat::ifPng: {
            QImage I = ReadImage(Data, "png");
            if (I.isNull())
                return nullptr;
            // Only on-or-off transparency is turned into a mask; partial transparency stays in the
            // alpha of the pixels. PNG pictures return from this case directly, so neither the
            // caller's wish nor the screen preparation below applies to them.
            const bool Bit = PngTransparency(Data) == TPngTransparency::ptmBit;
            auto G = std::make_unique<ThtBitmap>(Bit);
            G->AssignImage(I);
            if (Bit) {
                ThtBitmap M(false);
                M.AssignImage(AlphaMask(I));
                G->SetBitmapMask(&M);
            }
            auto Result = std::make_unique<ThtGraphicImage>(G.release());
            Result->Transp = ThtImageTransparency::itrIntrinsic;
            return Result;
        }
        case ThtImageFormat::ifJpeg: {
            QImage I = ReadImage(Data, "jpeg");
            if (I.isNull())
                return nullptr;
            // 24-bit pixels on deep screens, 8-bit ones on palette screens.
            const bool Grey = I.isGrayscale();
            // Grey is determined before this point because the conversion changes the format. On
            // an 8-bit screen with a shared palette a colour picture takes that palette; grey
            // pictures and the remaining cases get a palette of their own.
            if (ScreenColorDepth > 8)
                I = I.convertToFormat(QImage::Format_RGB32);
            else if (!Grey && ScreenColorDepth == 8 && !SharedPalette.isEmpty())
                I = I.convertToFormat(QImage::Format_Indexed8, SharedPalette, Qt::DiffuseDither);
            else
                I = I.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
            if (I.isNull())
                return nullptr;
            B = std::make_unique<ThtBitmap>(false);
            B->AssignImage(I);
            Tr = ThtImageTransparency::itrNone; // JPEG pictures are never transparent
            break;
        }
        }
        if (!B)
            return nullptr;
        std::unique_ptr<ThtBitmap> M;
        // The mask is made before PrepareBitmapForScreen takes the bitmap over, so the corner
        // colour comes from the pixels as decoded. It is attached to the prepared bitmap
        // afterwards. A bitmap that already has a mask keeps it.
        if (!B->BitmapMask() && Tr == ThtImageTransparency::itrLLCorner)
            M = CreateMaskFromBitmap(B.get(), false, 0);
        B = PrepareBitmapForScreen(std::move(B));
        if (!B)
            return nullptr;
        if (M) {
            B->SetWithTransparentMask(true);
            B->SetBitmapMask(M.get());
        }
        auto Result = std::make_unique<ThtBitmapImage>(B.get(), Tr, true);
        B.release();
        return Result;
    } catch (const std::exception& E) {
        LogHtmlSkipped("ThtImageLoader.LoadImageFromBytes", QStringLiteral("a picture"), E);
        return nullptr;
    }
}

// The transparency argument is not used, and no mask or screen preparation is applied to the
// pictures decoded here. Formats without a case, TIFF and metafiles among them, give nil.
std::unique_ptr<TGraphic> ThtImageLoader::LoadGraphicFromStream(QIODevice* Stream, ThtImageTransparency)
{
    if (!Stream)
        return nullptr;
    QByteArray Data;
    if (!ReadAllBounded(Stream, Data))
        return nullptr;
    try {
        const ThtImageFormat Format = DetectImageFormat(Data);
        QImage I;
        switch (Format) {
        case ThtImageFormat::ifBmp:
            if (BitmapIsComplete(Data))
                I = ReadImage(Data, "bmp");
            break;
        case ThtImageFormat::ifIco:
        case ThtImageFormat::ifCur:
            I = ReadImage(Data, "ico");
            break;
        case ThtImageFormat::ifGif:
            return LoadGifGraphic(Data);
        case ThtImageFormat::ifPng:
            I = ReadImage(Data, "png");
            break;
        case ThtImageFormat::ifJpeg:
            I = ReadImage(Data, "jpeg");
            break;
        default:
            return nullptr;
        }
        if (I.isNull())
            return nullptr;
        auto G = std::make_unique<TGraphic>(false);
        G->AssignImage(I);
        return G;
    } catch (const std::exception& E) {
        LogHtmlSkipped("ThtImageLoader.LoadGraphicFromStream", QStringLiteral("a picture"), E);
        return nullptr;
    }
}

ThtImageLoader* SharedImageLoader()
{
    // Built on the first call and kept until the program ends; C++ guarantees that simultaneous
    // first calls build it once. Callers get a plain pointer and must not delete it.
    static const std::unique_ptr<ThtImageLoader> Loader = std::make_unique<ThtImageLoader>();
    return Loader.get();
}

std::unique_ptr<ThtImage> LoadHtImage(QIODevice* Stream, ThtImageTransparency Transparent)
{
    return SharedImageLoader()->LoadImageFromStream(Stream, Transparent);
}
