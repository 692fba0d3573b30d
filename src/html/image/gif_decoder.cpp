/*
 * Parses a GIF from memory into screen data, colour tables and image descriptors, unpacks the LZW
 * pixels while reading, and later builds bitmaps from the stored colour indexes. Loading runs over
 * fIOStream with fPos as the shared read position; extensions collect in fExtension until the next
 * image takes them over. Faults are raised through Fail, and LoadFromBytes decides whether the
 * images read so far survive. Accessors, Bitmap and GetStripBitmap work on what a finished load
 * left behind, and FreeImage puts everything back to the empty state. Pixel budgets based on the
 * amount of LZW data limit memory both while reading and while composing the strip.
 */
#include "html/image/gif_decoder.h"

#include "html/image/ht_bitmap.h"

#include <QIODevice>
#include <new>

namespace
{
// Indexed by error number, so the order must match the gif... constants below; entries without a
// constant hold their place.
const char* const kGifErrors[] = {
    "no error",
    "Invalid GIF Signature Code",
    "No Local or Global Color Table for Image",
    "Unknown Graphics Extension Type",
    "Unknown Graphics Operation Code",
    "Invalid Extension Block Size",
    "[special message]",
    "Invalid Extension Block Terminator",
    "Invalid Integer Size",
    "No GIF Terminator Found",
    "Extension Block Out-Of-Order With Image Data",
    "Invalid Image Descriptor Index",
    "Invalid LZW Code Size",
    "Invalid LZW Data Format",
    "LZW Code Overflow",
    "Value Out Of Range",
    "NIL Pointer assigned",
    "Invalid Color Table Size",
    "No Image Description",
    "Invalid Bitmap Image",
    "Invalid Color Table Index",
    "Invalid Interlace Pass",
    "Invalid Bitmap",
    "Too Many Colors In Bitmap",
    "Unexpected end of file",
    "Animated GIF too large",
    "Zero width or height",
    "next message",
};

enum {
    gifInvalidSignature = 1,
    gifNoColorTable = 2,
    gifUnknownOpCode = 4,
    gifExtensionSize = 5,
    gifUnknownExtension = 6,
    gifExtensionTerminator = 7,
    gifLZWCodeSize = 12,
    gifLZWDataFormat = 13,
    gifOutOfRange = 15,
    gifNoImage = 18,
    gifEndOfFile = 24,
    gifTooLarge = 25,
    gifZeroSize = 26,
};

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeSize = 12;

// Red sits in the low byte of C, while QRgb keeps it above green and blue, so the value cannot be
// used as it is.
QRgb ColorToRgb(int32_t C)
{
    return qRgb(C & 255, (C >> 8) & 255, (C >> 16) & 255);
}
} // namespace

// The LZW state of the image being decoded.
struct TGif::TGifZip
{
    uint16_t rPrefix[kMaxCodes] = {};
    uint8_t rSuffix[kMaxCodes] = {};
    // One entry more than there are codes: PushString may store kMaxCodes suffixes and then still
    // adds the root character.
    uint8_t rCodeStack[kMaxCodes + 1] = {};
    int rSP = 0;
    // Codes up to rHighCode stand for themselves as colour indexes; table entries start after
    // rEndCode.
    int rClearCode = 0, rEndCode = 0, rHighCode = 0;
    int rCurSize = 0;
    uint32_t rBitString = 0;
    int rBits = 0;
    // rCurSlot is the next free table entry, rTopSlot the entry count at which codes become one
    // bit wider.
    int rCurSlot = 0, rTopSlot = 0;
    int rCurX = 0, rCurY = 0, rCurPass = 1;
    int64_t rCount = 0;
};

TGif::TGif() = default;

TGif::~TGif()
{
    FreeImage();
}

void TGif::FreeImage()
{
    fIOStream.clear();
    fPos = 0;
    fDataStream.clear();
    fExtension.clear();
    fSignature = TGifSignature();
    fScreenDescriptor = TGifScreenDescriptor();
    fImageDescriptorList.clear();
    fColorTableList.clear();
    fTotalPixels = 0;
    fDataBytes = 0;
    // -1 means that no loop count was found in the file.
    FLoopCount = -1;
}

// ErrorNo must be an index into kGifErrors; a text in Special replaces the table's entry.
void TGif::Fail(int ErrorNo, const QString& Special) const
{
    const QString Text = Special.isEmpty() ? QString::fromLatin1(kGifErrors[ErrorNo]) : Special;
    throw EInvalidGraphicOperation(QStringLiteral("TGif: %1").arg(Text));
}

int TGif::ReadByte()
{
    // Past the end every read gives 0, which callers see as an empty sub-block or a zero field, so
    // a cut file ends loops instead of overrunning the buffer.
    if (fPos >= fIOStream.size())
        return 0;
    return uint8_t(fIOStream[fPos++]);
}

int TGif::ReadWord()
{
    // The low byte comes first and needs its own statement, since C++ does not fix the order in
    // which the operands of | are evaluated. Bytes 40 01 (hex) give 320.
    const int Lo = ReadByte();
    return Lo | (ReadByte() << 8);
}

// Appends a table and hands back its position. Global and local tables share one list, and images
// refer to them by index. Size must not exceed the 256 entries of rColors; the callers' 2 << (0 to
// 7) gives 2 to 256.
void TGif::ReadColorTable(int Size, int& TableIndex)
{
    TGifColorTable T;
    T.rSize = Size;
    for (int I = 0; I < Size; ++I) {
        const int R = ReadByte();
        const int G = ReadByte();
        const int B = ReadByte();
        T.rColors[I] = R | (G << 8) | (B << 16);
    }
    fColorTableList.push_back(T);
    TableIndex = int(fColorTableList.size()) - 1;
}

// Reads length-prefixed chunks up to a zero length. Either target may be null: extensions keep the
// chunks apart, image data is joined into one array because LZW codes run across chunk borders.
void TGif::ReadSubBlocks(std::vector<TGifDataSubBlock>* Blocks, QByteArray* Concat)
{
    for (;;) {
        const int Len = ReadByte();
        if (Len == 0)
            return;
        // A chunk that is longer than the rest of the file is refused whole, not taken in part.
        if (fIOStream.size() - fPos < Len)
            Fail(gifEndOfFile);
        const QByteArray Chunk = fIOStream.mid(fPos, Len);
        fPos += Len;
        if (Blocks)
            Blocks->push_back({Chunk});
        if (Concat)
            Concat->append(Chunk);
    }
}

void TGif::LoadFromStream(QIODevice& Source)
{
    // Sequential devices cannot seek and are read from where they stand.
    if (!Source.isSequential())
        Source.seek(0);
    LoadFromBytes(Source.readAll());
}

void TGif::LoadFromBytes(const QByteArray& Source)
{
    FreeImage();
    try {
        fIOStream = Source;
        for (int I = 0; I < 6; ++I)
            fSignature.rSignature[I] = char(ReadByte());
        // The comparison ignores case; rSignature keeps the bytes as read.
        const QByteArray Sig = QByteArray(fSignature.rSignature, 6).toUpper();
        if (Sig != "GIF87A" && Sig != "GIF89A")
            Fail(gifInvalidSignature);

        TGifScreenDescriptor& S = fScreenDescriptor;
        S.rWidth = ReadWord();
        S.rHeight = ReadWord();
        // Packed = F7 (hex) gives a global table, a resolution of 8, not sorted, and 2 << 7 = 256
        // colours.
        const int Packed = ReadByte();
        S.rGlobalColorValid = (Packed & 0x80) != 0;
        S.rColorResolution = ((Packed >> 4) & 7) + 1;
        S.rSorted = (Packed & 0x08) != 0;
        S.rGlobalColorSize = 2 << (Packed & 7);
        S.rBackgroundIndex = ReadByte();
        S.rAspectRatio = ReadByte();
        if (S.rGlobalColorValid)
            ReadColorTable(S.rGlobalColorSize, S.rGlobalColorTable);

        try {
            while (fPos < fIOStream.size()) {
                const int Block = ReadByte();
                // A zero byte between blocks ends the file just as the ';' trailer does.
                if (Block == 0 || Block == ';')
                    break;
                if (Block == ',')
                    ReadImage();
                else if (Block == '!')
                    ReadExtension();
                else
                    Fail(gifUnknownOpCode);
            }
        } catch (const EVeskError&) {
            // A damaged tail keeps the images read before it.
            if (fImageDescriptorList.empty())
                throw;
        }
        if (fImageDescriptorList.empty())
            Fail(gifNoImage);
        // Must follow the last image, because it needs the final image count and fDataBytes.
        FitScreenToImages();
    } catch (const std::bad_alloc&) {
        // On failure the object is left empty, not half loaded.
        FreeImage();
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    } catch (...) {
        FreeImage();
        throw;
    }
    // Only working buffers go here. Extensions that no image followed are dropped with them, but a
    // loop count they set remains.
    fIOStream.clear();
    fPos = 0;
    fDataStream.clear();
    fExtension.clear();
}

// Reads one extension and queues it for the next image. It is queued only after it was read
// completely, so a fault leaves no partial entry.
void TGif::ReadExtension()
{
    TGifExtension E;
    E.rLabel = uint8_t(ReadByte());
    switch (E.rLabel) {
    case kGifGraphicControl: {
        if (ReadByte() != 4)
            Fail(gifExtensionSize);
        const int Packed = ReadByte();
        // Packed = 09 (hex) gives disposal 2, no user input and a valid transparent index.
        E.rDisposal = (Packed >> 2) & 7;
        E.rUserInput = (Packed & 2) != 0;
        E.rTransparentValid = (Packed & 1) != 0;
        E.rDelay = ReadWord();
        E.rTransparentIndex = ReadByte();
        if (ReadByte() != 0)
            Fail(gifExtensionTerminator);
        break;
    }
    case kGifComment:
        ReadSubBlocks(&E.rData, nullptr);
        break;
    case kGifPlainText:
        if (ReadByte() != 12)
            Fail(gifExtensionSize);
        E.rGridLeft = ReadWord();
        E.rGridTop = ReadWord();
        E.rGridWidth = ReadWord();
        E.rGridHeight = ReadWord();
        E.rCellWidth = ReadByte();
        E.rCellHeight = ReadByte();
        E.rForegroundIndex = ReadByte();
        E.rBackgroundIndex = ReadByte();
        ReadSubBlocks(&E.rData, nullptr);
        break;
    case kGifApplication: {
        const int Size = ReadByte();
        if (Size == 11) {
            for (int I = 0; I < 8; ++I)
                E.rIdentifier.append(char(ReadByte()));
            for (int I = 0; I < 3; ++I)
                E.rAuthentication.append(char(ReadByte()));
            ReadSubBlocks(&E.rData, nullptr);
            // The loop count is taken only from a first chunk of exactly 3 bytes, low byte before
            // high byte: 01 05 00 gives 5. The first of the three bytes is not checked.
            if (E.rIdentifier == "NETSCAPE" && !E.rData.empty() && E.rData[0].rData.size() == 3) {
                const QByteArray& D = E.rData[0].rData;
                FLoopCount = uint8_t(D[1]) | (uint8_t(D[2]) << 8);
            }
        } else {
            // An unexpected header size is skipped, held to the end of the data so that fPos never
            // passes it; the chunks that follow are still read.
            fPos = std::min<qsizetype>(fPos + Size, fIOStream.size());
            ReadSubBlocks(&E.rData, nullptr);
        }
        break;
    }
    default:
        // The label is padded to four hex digits, so C1 appears as 00C1.
        Fail(gifUnknownExtension,
             QStringLiteral("unknown extension: %1").arg(QString::number(E.rLabel, 16).toUpper().rightJustified(4, u'0')));
    }
    fExtension.push_back(std::move(E));
}

// Reads one image: descriptor, optional colour table, LZW data, then the pixels. The descriptor
// joins the list before its fields are read, so a fault further down leaves it there, with an
// empty rPixelList if the pixels were not yet stored. Even a faulty first image therefore counts
// as an image for LoadFromBytes.
void TGif::ReadImage()
{
    auto Owned = std::make_unique<TGifImageDescriptor>();
    // The reference stays valid after the move, since only the pointer to the heap object changes
    // hands.
    TGifImageDescriptor& Img = *Owned;
    Img.rIndex = int(fImageDescriptorList.size());
    Img.rExtensionList = std::move(fExtension);
    fExtension.clear();
    fImageDescriptorList.push_back(std::move(Owned));

    Img.rLeft = ReadWord();
    Img.rTop = ReadWord();
    Img.rWidth = ReadWord();
    // The height is held to the screen's; the width is stored as declared and cut only when the
    // strip is composed.
    Img.rHeight = std::min(ReadWord(), fScreenDescriptor.rHeight);
    const int Packed = ReadByte();
    Img.rLocalColorValid = (Packed & 0x80) != 0;
    Img.rInterlaced = (Packed & 0x40) != 0;
    Img.rSorted = (Packed & 0x20) != 0;
    Img.rLocalColorSize = 2 << (Packed & 7);
    if (Img.rLocalColorValid)
        ReadColorTable(Img.rLocalColorSize, Img.rLocalColorTable);
    else if (fScreenDescriptor.rGlobalColorValid)
        Img.rLocalColorTable = fScreenDescriptor.rGlobalColorTable;
    else
        Fail(gifNoColorTable);
    Img.rLZWSize = ReadByte();
    fDataStream.clear();
    // All data is read before the size check, because the budget grows with it: up to 1024 bytes
    // the minimum of 4,194,304 pixels applies, 2000 bytes allow 8,192,000.
    ReadSubBlocks(nullptr, &fDataStream);
    fDataBytes += fDataStream.size();

    const int64_t Count = int64_t(Img.rWidth) * Img.rHeight;
    if (Count == 0)
        Fail(gifZeroSize);
    // No file that can be shown needs more pixels than a strip may hold, nor
    // more than its data can fill.
    if (fTotalPixels + Count > std::min(MaxTotalPixels, PixelBudget(fDataBytes)))
        Fail(gifTooLarge);
    fTotalPixels += Count;
    Img.rPixelCount = int(Count);
    // Zero filled, so pixels that the data never reaches keep colour index 0.
    Img.rPixelList = QByteArray(Count, '\0');
    DecodeImage(Img);
}

// Expands fDataStream into rPixelList with variable-width LZW. Each code stands for a string of
// indexes, held in the table as a prefix code plus one last character; every string after the
// first one following a clear code adds an entry made of the previous string and the new string's
// first character. ReadImage must have set the sizes and rPixelList before.
void TGif::DecodeImage(TGifImageDescriptor& Image)
{
    const int MinSize = Image.rLZWSize;
    if (MinSize + 1 > kMaxCodeSize)
        Fail(gifLZWCodeSize);
    auto ZipOwner = std::make_unique<TGifZip>();
    TGifZip& Z = *ZipOwner;
    // For a minimum size of 2 the clear code is 4, the end code 5, the first free entry 6, and
    // codes start 3 bits wide.
    Z.rClearCode = 1 << MinSize;
    Z.rEndCode = Z.rClearCode + 1;
    Z.rHighCode = Z.rClearCode - 1;
    Z.rCurSize = MinSize + 1;

    const auto* Data = reinterpret_cast<const uint8_t*>(fDataStream.constData());
    const qsizetype DataLen = fDataStream.size();
    qsizetype DataPos = 0;
    auto* Pixels = reinterpret_cast<uint8_t*>(Image.rPixelList.data());
    const int W = Image.rWidth;
    const int H = Image.rHeight;
    const int64_t PixelCount = Image.rPixelCount;

    // Codes are packed from the lowest bit up. At 3 bits the byte 44 (hex) gives 4, then 0, and
    // its two remaining bits become the low bits of the next code. Past the data zero bits are
    // supplied.
    auto ReadCode = [&]() -> int {
        if (Z.rCurSize > kMaxCodeSize)
            Fail(gifLZWCodeSize);
        while (Z.rBits < Z.rCurSize) {
            const uint32_t B = DataPos < DataLen ? Data[DataPos++] : 0;
            Z.rBitString |= B << Z.rBits;
            Z.rBits += 8;
        }
        const int Code = int(Z.rBitString & ((1u << Z.rCurSize) - 1));
        Z.rBitString >>= Z.rCurSize;
        Z.rBits -= Z.rCurSize;
        return Code;
    };
    // True when no whole code is left. Without this stop the supplied zero bits would be decoded
    // as further codes.
    auto Exhausted = [&]() { return DataPos >= DataLen && Z.rBits < Z.rCurSize; };

    // Indexed by pass 1 to 4; entry 0 is a filler. An interlaced image of 10 rows is filled in the
    // order 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    static const int PassStart[5] = {0, 0, 4, 2, 1};
    static const int PassStep[5] = {1, 8, 8, 4, 2};
    auto PutPixel = [&](uint8_t Index) {
        if (Z.rCurY >= 0 && Z.rCurY < H && Z.rCurX < W)
            Pixels[int64_t(Z.rCurY) * W + Z.rCurX] = Index;
        ++Z.rCount;
        if (++Z.rCurX < W)
            return;
        Z.rCurX = 0;
        if (!Image.rInterlaced) {
            ++Z.rCurY;
            return;
        }
        Z.rCurY += PassStep[Z.rCurPass];
        // A loop, since low images have no rows in some passes. It ends because pass 1 starts at
        // row 0 and the height is at least 1 here.
        while (Z.rCurY >= H) {
            Z.rCurPass = Z.rCurPass % 4 + 1;
            Z.rCurY = PassStart[Z.rCurPass];
        }
    };
    // The string of a code onto the stack (last character first).
    auto PushString = [&](int Code) {
        Z.rSP = 0;
        while (Code > Z.rHighCode) {
            // Bounds the walk along the prefixes so that the stack cannot overflow.
            if (Z.rSP >= kMaxCodes)
                Fail(gifLZWDataFormat);
            Z.rCodeStack[Z.rSP++] = Z.rSuffix[Code];
            Code = Z.rPrefix[Code];
        }
        Z.rCodeStack[Z.rSP++] = uint8_t(Code);
    };
    auto FirstChar = [&](int Code) -> uint8_t {
        for (int Guard = 0; Code > Z.rHighCode; ++Guard) {
            if (Guard >= kMaxCodes)
                Fail(gifLZWDataFormat);
            Code = Z.rPrefix[Code];
        }
        return uint8_t(Code);
    };
    // Pops from the top, which turns the reversed string into reading order. Characters beyond the
    // last pixel stay on the stack and are discarded by the next PushString.
    auto Output = [&]() {
        while (Z.rSP > 0 && Z.rCount < PixelCount)
            PutPixel(Z.rCodeStack[--Z.rSP]);
    };
    // With 3-bit codes rTopSlot is 8: once entries 6 and 7 are filled, codes become 4 bits wide
    // and the limit 16. At 12 bits the width stays.
    auto CheckWidth = [&]() {
        if (Z.rCurSlot >= Z.rTopSlot && Z.rCurSize < kMaxCodeSize) {
            ++Z.rCurSize;
            Z.rTopSlot <<= 1;
        }
    };

    int OldCode = 0;
    // Decoding stops once every pixel has been produced: what would follow
    // lies outside the image.
    while (Z.rCount < PixelCount) {
        int Code = ReadCode();
        if (Code == Z.rEndCode)
            break;
        if (Code == Z.rClearCode) {
            // Resetting rCurSlot is enough to empty the table, because codes at or above it are
            // not looked up.
            Z.rCurSize = MinSize + 1;
            Z.rCurSlot = Z.rEndCode + 1;
            Z.rTopSlot = 1 << Z.rCurSize;
            // Repeated clear codes are skipped. The loop ends even at the end of the data, where
            // the codes read are 0.
            do
                Code = ReadCode();
            while (Code == Z.rClearCode);
            if (Code == Z.rEndCode)
                Fail(gifLZWDataFormat);
            // Right after a clear only root codes are known; a higher one is taken as index 0.
            if (Code >= Z.rCurSlot)
                Code = 0;
            // No entry is added here, as there is no previous string to extend yet.
            PushString(Code);
            Output();
            OldCode = Code;
        } else if (Code < Z.rCurSlot) {
            PushString(Code);
            // Must be read before Output, which empties the stack.
            const uint8_t First = Z.rCodeStack[Z.rSP - 1];
            Output();
            // A full table stays as it is until the next clear code, and decoding goes on with the
            // existing entries.
            if (Z.rCurSlot <= Z.rTopSlot && Z.rCurSlot < kMaxCodes) {
                Z.rPrefix[Z.rCurSlot] = uint16_t(OldCode);
                Z.rSuffix[Z.rCurSlot] = First;
                ++Z.rCurSlot;
                OldCode = Code;
            }
            // The width must be updated before the next ReadCode, or the following codes are cut
            // at the wrong bits.
            CheckWidth();
        } else if (Code == Z.rCurSlot) {
            // The code names the entry about to be made: the previous string plus its own first
            // character. With minimum size 2, codes 4, 1, 6 give pixel 1, then entry 6 = "1 1", so
            // three pixels of index 1. The entry is stored first so that PushString can look it
            // up.
            Z.rPrefix[Z.rCurSlot] = uint16_t(OldCode);
            Z.rSuffix[Z.rCurSlot] = FirstChar(OldCode);
            ++Z.rCurSlot;
            CheckWidth();
            PushString(Code);
            Output();
            OldCode = Code;
        } else {
            Fail(gifLZWDataFormat);
        }
        if (Exhausted())
            break;
    }
}

bool TGif::Transparent() const
{
    for (const auto& Img : fImageDescriptorList)
        for (const TGifExtension& E : Img->rExtensionList)
            if (E.rLabel == kGifGraphicControl && E.rTransparentValid)
                return true;
    return false;
}

const TGifImageDescriptor& TGif::Image(int I) const
{
    if (I < 0 || I >= ImageCount())
        Fail(gifOutOfRange);
    return *fImageDescriptorList[size_t(I)];
}

// If an image has several graphic controls, the first one counts. The pointer is null without one
// and lasts until the next load or FreeImage.
const TGifExtension* TGif::GraphicControl(int I) const
{
    for (const TGifExtension& E : Image(I).rExtensionList)
        if (E.rLabel == kGifGraphicControl)
            return &E;
    return nullptr;
}

int TGif::ImageDelay(int I) const
{
    const TGifExtension* E = GraphicControl(I);
    return E && E->rDelay != 0 ? E->rDelay : 1;
}

int TGif::ImageDisposal(int I) const
{
    const TGifExtension* E = GraphicControl(I);
    // The field has three bits, so 4 to 7 fold onto 0 to 3: 5 becomes 1.
    return E ? E->rDisposal & 3 : 0;
}

int TGif::TransparentIndex(int I) const
{
    const TGifExtension* E = GraphicControl(I);
    return E && E->rTransparentValid ? E->rTransparentIndex : -1;
}

const TGifImageDescriptor& TGif::ImageDescriptor(int I) const
{
    return Image(I);
}

const TGifColorTable& TGif::ColorTable(int I) const
{
    if (I < 0 || I >= ColorTableCount())
        Fail(gifOutOfRange);
    return fColorTableList[size_t(I)];
}

// Gives the number of colours in the table the image uses, not a bit count; 0 when it has none.
int TGif::ImageDepth(int I) const
{
    const int T = Image(I).rLocalColorTable;
    return T >= 0 ? ColorTable(T).rSize : 0;
}

// Converts all images that have no bitmap yet, not just image I, and keeps the results, so later
// calls only look them up. An image without pixels gives a null QImage.
const QImage& TGif::Bitmap(int I)
{
    Image(I); // range check
    for (auto& Owned : fImageDescriptorList) {
        TGifImageDescriptor& Img = *Owned;
        if (!Img.rBitmap.isNull() || Img.rPixelList.isEmpty() || Img.rLocalColorTable < 0)
            continue;
        // A copy, because the table may be shared with images that have another transparent index.
        TGifColorTable T = fColorTableList[size_t(Img.rLocalColorTable)];
        const int TI = TransparentIndex(Img.rIndex);
        if (TI >= 0)
            T.rColors[size_t(TI)] = TransparentColor;
        QImage B(Img.rWidth, Img.rHeight, QImage::Format_RGB888);
        if (B.isNull())
            throw EOutOfMemory(QStringLiteral("Out of memory"));
        const auto* P = reinterpret_cast<const uint8_t*>(Img.rPixelList.constData());
        for (int Y = 0; Y < Img.rHeight; ++Y) {
            // Fetched for each row, since QImage pads its rows while the index list has no gaps.
            uint8_t* Line = B.scanLine(Y);
            for (int X = 0; X < Img.rWidth; ++X) {
                const int Index = *P++;
                const int32_t C = Index < T.rSize ? T.rColors[size_t(Index)] : 0;
                *Line++ = uint8_t(C);
                *Line++ = uint8_t(C >> 8);
                *Line++ = uint8_t(C >> 16);
            }
        }
        Img.rBitmap = B;
    }
    return fImageDescriptorList[size_t(I)]->rBitmap;
}

// Every frame of the strip holds the whole screen. A screen that reaches
// far beyond its images (a few bytes may declare 12,000 x 4,000 pixels
// around a 16 x 12 image) would cost that area in every frame, more than the
// file's data can fill: it is cut to where the images reach.
void TGif::FitScreenToImages()
{
    TGifScreenDescriptor& S = fScreenDescriptor;
    if (int64_t(S.rWidth) * S.rHeight * ImageCount() <= PixelBudget(fDataBytes))
        return;
    // An image at 100, 50 of size 16 x 12 needs 116 x 62. Each edge is held to the declared
    // screen, so the screen can only shrink.
    int Right = 0, Bottom = 0;
    for (const auto& Img : fImageDescriptorList) {
        Right = std::max(Right, std::min(S.rWidth, Img->rLeft + Img->rWidth));
        Bottom = std::max(Bottom, std::min(S.rHeight, Img->rTop + Img->rHeight));
    }
    if (Right > 0 && Bottom > 0) {
        S.rWidth = Right;
        S.rHeight = Bottom;
    }
}

// Composes the frames from left to right: each band starts as a copy of the finished band before
// it, and the frame's visible pixels are drawn on top. Colour and mask are kept in separate
// buffers of the same layout and handed to the result at the end.
ThtBitmap* TGif::GetStripBitmap() const
{
    const int N = ImageCount();
    if (N == 0)
        Fail(gifNoImage);
    const int W = Width();
    const int H = Height();
    if (W <= 0 || H <= 0)
        Fail(gifZeroSize);
    const bool HasMask = Transparent();
    // Rows are rounded up to a multiple of 4 bytes: 15 becomes 16. The 64-bit sums are checked
    // before the buffers are allocated, which also ensures that W * N fits an int below.
    const int64_t RowSize = (int64_t(W) * 3 * N + 3) & ~int64_t(3);
    const int64_t FileSize = 54 + RowSize * H;
    if (FileSize > (HasMask ? MaxTransparentStripBytes : MaxStripBytes) ||
        int64_t(W) * H * N > PixelBudget(fDataBytes))
        Fail(gifTooLarge);

    const int StripW = W * N;
    QImage Color(StripW, H, QImage::Format_RGB32);
    if (Color.isNull())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    Color.fill(qRgb(0, 0, 0));
    // 255 transparent, 0 opaque.
    std::vector<uint8_t> Mask;
    if (HasMask)
        Mask.assign(size_t(StripW) * size_t(H), 255);

    for (int K = 0; K < N; ++K) {
        const TGifImageDescriptor& Img = *fImageDescriptorList[size_t(K)];
        const int Band = K * W;
        // Only the part inside the screen is drawn: with W = 100, an image at 90 and 30 wide gives
        // 10 columns, while its source rows still advance by 30. Rows may be negative, in which
        // case the loops do not run; Cols is tested because a negative count would break
        // std::fill.
        const int Rows = std::min(Img.rHeight, H - Img.rTop);
        const int Cols = std::min(Img.rWidth, W - Img.rLeft);
        // An image whose reading stopped before its pixels leaves the frame
        // as the copy of the one before.
        if (!Img.rPixelList.isEmpty() && Img.rLocalColorTable >= 0 && Cols > 0) {
            const TGifColorTable& T = fColorTableList[size_t(Img.rLocalColorTable)];
            const int TI = TransparentIndex(K);
            const auto* P = reinterpret_cast<const uint8_t*>(Img.rPixelList.constData());
            for (int R = 0; R < Rows; ++R) {
                const int Y = Img.rTop + R;
                auto* Line = reinterpret_cast<QRgb*>(Color.scanLine(Y)) + Band + Img.rLeft;
                uint8_t* MLine = HasMask ? Mask.data() + size_t(Y) * StripW + Band + Img.rLeft : nullptr;
                const uint8_t* Src = P + int64_t(R) * Img.rWidth;
                for (int C = 0; C < Cols; ++C) {
                    const int Index = Src[C];
                    // Without transparency TI is -1, which no index equals. In later frames a
                    // transparent pixel keeps what was copied from the frame before.
                    if (Index != TI) {
                        Line[C] = Index < T.rSize ? ColorToRgb(T.rColors[size_t(Index)]) : qRgb(0, 0, 0);
                        if (MLine)
                            MLine[C] = 0;
                    } else if (K == 0) {
                        Line[C] = qRgb(0, 0, 0);
                        if (MLine)
                            MLine[C] = 255;
                    }
                }
            }
        }
        // The last frame has no band to its right to copy into.
        if (K == N - 1)
            break;
        for (int Y = 0; Y < H; ++Y) {
            auto* Line = reinterpret_cast<QRgb*>(Color.scanLine(Y));
            std::copy(Line + Band, Line + Band + W, Line + Band + W);
            if (HasMask) {
                uint8_t* MLine = Mask.data() + size_t(Y) * StripW;
                std::copy(MLine + Band, MLine + Band + W, MLine + Band + W);
            }
        }
        const int Disposal = ImageDisposal(K);
        // Disposal changes only the mask of the next band, in the area this image covered; the
        // colours there stay. It runs after the copy, which would otherwise overwrite it, and
        // leaves the current frame intact.
        if (HasMask && (Disposal == 2 || Disposal == 3) && Cols > 0)
            for (int R = 0; R < Rows; ++R) {
                uint8_t* MLine = Mask.data() + size_t(Img.rTop + R) * StripW + Band + W + Img.rLeft;
                std::fill(MLine, MLine + Cols, uint8_t(255));
            }
    }

    // Held by unique_ptr so that an exception while the mask is built frees the bitmap; release()
    // passes it to the caller.
    auto Result = std::make_unique<ThtBitmap>(HasMask);
    Result->AssignImage(Color);
    if (HasMask) {
        QImage M(StripW, H, QImage::Format_Mono);
        if (M.isNull())
            throw EOutOfMemory(QStringLiteral("Out of memory"));
        M.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        M.fill(0);
        for (int Y = 0; Y < H; ++Y) {
            uint8_t* Line = M.scanLine(Y);
            const uint8_t* MLine = Mask.data() + size_t(Y) * StripW;
            for (int X = 0; X < StripW; ++X)
                if (MLine[X])
                    Line[X >> 3] |= uint8_t(0x80 >> (X & 7));
        }
        Result->BitmapMask()->AssignImage(M);
    }
    return Result.release();
}
