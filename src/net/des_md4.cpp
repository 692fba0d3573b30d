/*
 * Runs DES on single 64-bit blocks and computes MD4 digests. DesBlock unpacks input and key to one
 * bit per byte so that each permutation is a table lookup, derives all round keys, runs sixteen
 * Feistel rounds and packs the result. The MD4 functions share a TMD4Context: MD4Init comes first,
 * MD4Update collects bytes and compresses each full 64-byte buffer, and MD4Final pads, writes the
 * digest and resets the context, so the next message needs another MD4Init.
 */
#include "net/des_md4.h"

#include <algorithm>
#include <cstring>

namespace {

// ---- DES tables, 1-based bit positions

constexpr uint8_t kInitialPerm[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Inverse of kInitialPerm: that table moves bit 58 to position 1, and entry 58 here is 1, which
// moves it back.
constexpr uint8_t kFinalPerm[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

// Widens 32 bits to eight groups of six by repeating the bits at the edges of neighbouring groups;
// the first group is 32, 1, 2, 3, 4, 5.
constexpr uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr uint8_t kPermP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// C half, then D half.
constexpr uint8_t kPC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries pick from the C half (1 to 28), the last 24 from the D half (29 to 56).
constexpr uint8_t kPC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so both halves are back in their starting position after the sixteenth
// round key.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Row by row: row from a group's first and sixth bits, column from bits two to five.
constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Bits are kept one per byte (values 0 and 1), index 0 for bit 1.
void Permute(const uint8_t* aIn, const uint8_t* aTable, int aCount, uint8_t* aOut)
{
    // Output is written while input is still being read, so aIn and aOut must not overlap.
    for (int i = 0; i < aCount; ++i)
        aOut[i] = aIn[aTable[i] - 1];
}

void RotateHalf(uint8_t aHalf[28], int aCount)
{
    // Rotates left: the bit at index aCount moves to index 0. The copy is needed because source
    // and target are the same array.
    uint8_t tmp[28];
    for (int i = 0; i < 28; ++i)
        tmp[i] = aHalf[(i + aCount) % 28];
    std::memcpy(aHalf, tmp, 28);
}

// f(R, K) = P(S(E(R) xor K))
void Feistel(const uint8_t aR[32], const uint8_t aK[48], uint8_t aOut[32])
{
    uint8_t e[48];
    Permute(aR, kExpansion, 48, e);
    for (int i = 0; i < 48; ++i)
        e[i] ^= aK[i];
    uint8_t s[32];
    for (int box = 0; box < 8; ++box) {
        const uint8_t* g = e + 6 * box;
        // For the group 101101 in the first box, row is binary 11 = 3 and column is 0110 = 6, so
        // entry 3 * 16 + 6 = 54 is read. Its value 1 is stored as the bits 0, 0, 0, 1, highest
        // first.
        const int row = g[0] << 1 | g[5];
        const int column = g[1] << 3 | g[2] << 2 | g[3] << 1 | g[4];
        const uint8_t v = kSBox[box][row * 16 + column];
        for (int b = 0; b < 4; ++b)
            s[4 * box + b] = (v >> (3 - b)) & 1;
    }
    Permute(s, kPermP, 32, aOut);
}

// ---- MD4

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t ReadLE32(const uint8_t* p)
{
    // Each byte is widened before the shift, and the result does not depend on the byte order of
    // the machine.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void WriteLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Expects all 64 buffer bytes to be set, either with message data or with the padding from
// MD4Final.
void Md4Compress(TMD4Context& aContext)
{
    uint32_t X[16];
    for (int i = 0; i < 16; ++i)
        X[i] = ReadLE32(aContext.Buffer + 4 * i);
    uint32_t a = aContext.State[0], b = aContext.State[1], c = aContext.State[2], d = aContext.State[3];

    // F takes each bit from y where x is 1 and from z elsewhere; G is the majority of the three
    // bits.
    auto F = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto G = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto H = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };

    constexpr int r1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + F(b, c, d) + X[i], r1[i % 4]);
        // Instead of naming a different target in each step, the variables change roles: a new
        // value enters at b and the others move on. After four steps each has been replaced once,
        // so after sixteen they are in their original places.
        a = d; d = c; c = b; b = t;
    }
    constexpr int r2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        // Reads the words column by column from a 4 by 4 grid: i = 6 gives 2 * 4 + 1 = 9.
        const int k = (i % 4) * 4 + i / 4; // 0, 4, 8, 12, 1, 5, ...
        const uint32_t t = Rotl(a + G(b, c, d) + X[k] + 0x5A827999u, r2[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    constexpr int r3[4] = {3, 9, 11, 15};
    constexpr int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = Rotl(a + H(b, c, d) + X[order3[i]] + 0x6ED9EBA1u, r3[i % 4]);
        a = d; d = c; c = b; b = t;
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    aContext.State[0] += a;
    aContext.State[1] += b;
    aContext.State[2] += c;
    aContext.State[3] += d;
    // MD4Final relies on these zeros: bytes behind the data in the last block count as padding
    // without being written.
    std::memset(aContext.Buffer, 0, sizeof(aContext.Buffer));
    aContext.BufferCount = 0;
}

void CheckInitialized(const TMD4Context& aContext)
{
    if (!aContext.Initialized)
        throw MD4Exception(QStringLiteral("MD4 not initialized"));
}

} // namespace

int GetBitN(const uint8_t* aBytes, int aN)
{
    // Bit 10 lies in byte 9 / 8 = 1 and is shifted down by 7 - 1 = 6.
    return (aBytes[(aN - 1) / 8] >> (7 - (aN - 1) % 8)) & 1;
}

void SetBitN(uint8_t* aBytes, int aN, int aValue)
{
    const uint8_t mask = uint8_t(1u << (7 - (aN - 1) % 8));
    if (aValue)
        aBytes[(aN - 1) / 8] |= mask;
    else
        aBytes[(aN - 1) / 8] &= uint8_t(~mask);
}

void DesBlock(const uint8_t aInput[8], uint8_t aOutput[8], const uint8_t aKey[8], bool aEncrypt)
{
    uint8_t in[64], key[64];
    for (int n = 1; n <= 64; ++n) {
        in[n - 1] = uint8_t(GetBitN(aInput, n));
        key[n - 1] = uint8_t(GetBitN(aKey, n));
    }
    uint8_t cd[56];
    Permute(key, kPC1, 56, cd);
    uint8_t roundKeys[16][48];
    for (int i = 0; i < 16; ++i) {
        // The rotations build on each other, so round keys have to be made in ascending order even
        // for decryption, which then reads the finished array from its end.
        RotateHalf(cd, kShifts[i]);
        RotateHalf(cd + 28, kShifts[i]);
        Permute(cd, kPC2, 48, roundKeys[i]);
    }
    uint8_t lr[64];
    Permute(in, kInitialPerm, 64, lr);
    uint8_t* L = lr;
    uint8_t* R = lr + 32;
    for (int i = 0; i < 16; ++i) {
        uint8_t f[32];
        // f is computed from the whole old R before the loop below overwrites R bit by bit.
        Feistel(R, roundKeys[aEncrypt ? i : 15 - i], f);
        for (int b = 0; b < 32; ++b) {
            const uint8_t next = L[b] ^ f[b];
            L[b] = R[b];
            R[b] = next;
        }
    }
    // The loop also swaps the halves after the last round. Joining them as R, L undoes that swap,
    // which lets the same rounds decrypt when the keys run backwards.
    uint8_t rl[64];
    std::memcpy(rl, R, 32);
    std::memcpy(rl + 32, L, 32);
    uint8_t out[64];
    Permute(rl, kFinalPerm, 64, out);
    // Input and key were unpacked at the start, so aOutput may be the same array as either of
    // them.
    std::memset(aOutput, 0, 8);
    for (int n = 1; n <= 64; ++n)
        SetBitN(aOutput, n, out[n - 1]);
}

void MD4Init(TMD4Context& aContext)
{
    aContext = TMD4Context();
    aContext.State[0] = 0x67452301u;
    aContext.State[1] = 0xEFCDAB89u;
    aContext.State[2] = 0x98BADCFEu;
    aContext.State[3] = 0x10325476u;
    aContext.Initialized = true;
}

void MD4Update(TMD4Context& aContext, const void* aData, int64_t aLength)
{
    CheckInitialized(aContext);
    // An empty or negative length is accepted and leaves aData unread.
    if (aLength <= 0)
        return;
    // The message length is kept in bits as one 64-bit number split over two fields; adding in 64
    // bits carries from the low half to the high one. Three bytes add 24.
    const uint64_t bits = (uint64_t(aContext.BitCountHigh) << 32 | aContext.BitCountLow) + uint64_t(aLength) * 8;
    aContext.BitCountHigh = uint32_t(bits >> 32);
    aContext.BitCountLow = uint32_t(bits);
    const auto* p = static_cast<const uint8_t*>(aData);
    while (aLength > 0) {
        // With 60 bytes waiting and 10 new ones, 4 are taken and the block is compressed, then the
        // other 6 start the next block.
        const int64_t take = std::min<int64_t>(64 - aContext.BufferCount, aLength);
        std::memcpy(aContext.Buffer + aContext.BufferCount, p, size_t(take));
        aContext.BufferCount += uint32_t(take);
        p += take;
        aLength -= take;
        // Compressing a full buffer at once keeps BufferCount below 64 between calls, so MD4Final
        // has room for its marker byte.
        if (aContext.BufferCount == 64)
            Md4Compress(aContext);
    }
}

void MD4Final(TMD4Context& aContext, uint8_t aDigest[16])
{
    CheckInitialized(aContext);
    aContext.Buffer[aContext.BufferCount++] = 0x80;
    // The length needs the last 8 bytes. A 55-byte message fills 56 with the marker and still
    // fits; a 56-byte one reaches 57, so this block goes out and the length follows in another.
    if (aContext.BufferCount > 56)
        Md4Compress(aContext);
    WriteLE32(aContext.Buffer + 56, aContext.BitCountLow);
    WriteLE32(aContext.Buffer + 60, aContext.BitCountHigh);
    Md4Compress(aContext);
    for (int i = 0; i < 4; ++i)
        WriteLE32(aDigest + 4 * i, aContext.State[i]);
    aContext = TMD4Context();
}

QByteArray MD4OfBytes(const QByteArray& aBytes)
{
    TMD4Context ctx;
    MD4Init(ctx);
    MD4Update(ctx, aBytes.constData(), aBytes.size());
    // Sized up front because MD4Final writes 16 bytes straight into it.
    QByteArray digest(16, '\0');
    MD4Final(ctx, reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}
