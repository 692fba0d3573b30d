/*
 * Assembles GIF streams in memory by joining byte arrays: a header first, then optional loop and
 * graphic control blocks, then images. A graphic control block must stand directly before the
 * image it describes. Image packs its pixels into LZW codes and cuts those into length-prefixed
 * blocks; numbers of two bytes go out low byte first. Fixtures on disk are read whole and come
 * back empty when they cannot be opened.
 */
#pragma once
// Small GIF files built byte by byte for the decoder tests.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <initializer_list>
#include <vector>

namespace GifTestData
{
inline void Word(QByteArray& B, int V)
{
    B.append(char(V & 255));
    B.append(char((V >> 8) & 255));
}

// Every pixel as a clear code followed by the literal: the table never grows.
inline QByteArray ClearCodedLZW(const std::vector<int>& Indices, int MinSize = 2)
{
    const int Size = MinSize + 1;
    QByteArray Out;
    uint32_t Acc = 0;
    int Bits = 0;
    auto Emit = [&](int Code) {
        // Codes fill each byte from its low bit up. Index 1 alone gives the 3-bit codes 4, 1 and
        // 5, together 332, written as the bytes 76 and 1.
        Acc |= uint32_t(Code) << Bits;
        Bits += Size;
        while (Bits >= 8) {
            Out.append(char(Acc & 255));
            Acc >>= 8;
            Bits -= 8;
        }
    };
    for (int I : Indices) {
        // The clear before each literal also keeps every code at Size bits, since a growing table
        // would widen them.
        Emit(1 << MinSize);
        Emit(I);
    }
    Emit((1 << MinSize) + 1);
    if (Bits)
        Out.append(char(Acc & 255));
    return Out;
}

inline QByteArray SubBlocks(const QByteArray& Data)
{
    QByteArray B;
    // A block's length must fit one byte, hence 255 at most; the zero length after the loop ends
    // the chain, and empty data gives just that zero.
    for (int I = 0; I < Data.size(); I += 255) {
        const QByteArray Chunk = Data.mid(I, 255);
        B.append(char(Chunk.size()));
        B.append(Chunk);
    }
    B.append('\0');
    return B;
}

// Signature, screen and a global table of four colours: black, red, green, blue.
inline QByteArray Header(int W, int H, const char* Signature = "GIF89a", bool GlobalTable = true)
{
    QByteArray B(Signature);
    Word(B, W);
    Word(B, H);
    B.append(char(GlobalTable ? 0x81 : 0x00));
    B.append('\0');
    B.append('\0');
    if (GlobalTable)
        B.append(QByteArray::fromHex("000000ff000000ff000000ff"));
    return B;
}

inline QByteArray GraphicControl(int Disposal, int Delay, int TransparentIndex = -1)
{
    QByteArray B("!\xF9\x04", 3);
    B.append(char((Disposal << 2) | (TransparentIndex >= 0 ? 1 : 0)));
    Word(B, Delay);
    B.append(char(TransparentIndex >= 0 ? TransparentIndex : 0));
    B.append('\0');
    return B;
}

inline QByteArray Netscape(int Loops)
{
    QByteArray B("!\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    Word(B, Loops);
    B.append('\0');
    return B;
}

inline QByteArray Image(int Left, int Top, int W, int H, const std::vector<int>& Indices, bool Interlaced = false)
{
    QByteArray B(",");
    Word(B, Left);
    Word(B, Top);
    Word(B, W);
    Word(B, H);
    B.append(char(Interlaced ? 0x40 : 0));
    // This code size must agree with the default MinSize of ClearCodedLZW, or the reader would
    // split the bits wrongly.
    B.append('\2');
    B.append(SubBlocks(ClearCodedLZW(Indices)));
    return B;
}

inline std::vector<int> Fill(int Count, int Index)
{
    return std::vector<int>(size_t(Count), Index);
}

inline QByteArray ReadFixture(const QString& Name)
{
    QFile F(QStringLiteral(VESK_TEST_DATA_DIR "/html_images/") + Name);
    if (!F.open(QIODevice::ReadOnly))
        return {};
    return F.readAll();
}
} // namespace GifTestData
