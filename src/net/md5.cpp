/*
 * Computes MD5 digests piece by piece, with HMAC-MD5 built on top. A context goes through Md5Init,
 * then Md5UpdateBuffer or Md5UpdateText as often as needed, then Md5Final, which wipes it, so it
 * has to be initialised again before reuse. The updates cut the input into 64-byte blocks for
 * Transform and keep an unfinished block in the context's Buffer until more data or the final
 * padding completes it.
 */
#include "net/md5.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Builds the word byte by byte, so the result does not depend on the host's byte order and p needs
// no alignment.
inline uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void WriteLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

void Transform(uint32_t aState[4], const uint8_t aBlock[64])
{
    uint32_t X[16];
    for (int i = 0; i < 16; ++i)
        X[i] = ReadLE32(aBlock + 4 * i);
    uint32_t a = aState[0], b = aState[1], c = aState[2], d = aState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Each round reads all 16 words once in its own order; here step 16 takes word 81 & 15
            // = 1 and step 17 word 86 & 15 = 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // d is saved because the shuffle overwrites it before it becomes the new a, and b must be
        // copied to c before b is recomputed.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + K[i] + X[g], S[i]);
        a = t;
    }
    aState[0] += a;
    aState[1] += b;
    aState[2] += c;
    aState[3] += d;
}

} // namespace

void Md5Init(TMd5Context& aContext)
{
    std::memset(&aContext, 0, sizeof(aContext));
    aContext.State[0] = 0x67452301;
    aContext.State[1] = 0xefcdab89;
    aContext.State[2] = 0x98badcfe;
    aContext.State[3] = 0x10325476;
}

void Md5UpdateBuffer(TMd5Context& aContext, const void* aBuffer, int64_t aCount)
{
    if (!aBuffer || aCount <= 0)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(aBuffer);
    // Bytes waiting in Buffer, derived from the bit count: after 70 bytes Count[0] is 560, 560 >>
    // 3 is 70, and 70 & 63 gives 6.
    size_t used = (aContext.Count[0] >> 3) & 63;
    // The two halves are joined for the addition so that a carry out of the low word reaches the
    // high one; the total wraps at 2^64 bits.
    const uint64_t bits = (uint64_t(aContext.Count[1]) << 32 | aContext.Count[0]) + (uint64_t(aCount) << 3);
    aContext.Count[0] = uint32_t(bits);
    aContext.Count[1] = uint32_t(bits >> 32);

    size_t left = size_t(aCount);
    // A partly filled block has to be completed first, or bytes would be hashed out of order. With
    // 6 waiting and 100 arriving, 58 fill the block and the remaining 42 end up in Buffer.
    if (used) {
        const size_t take = std::min(left, 64 - used);
        std::memcpy(aContext.Buffer + used, p, take);
        used += take;
        p += take;
        left -= take;
        if (used < 64)
            return;
        Transform(aContext.State, aContext.Buffer);
    }
    while (left >= 64) {
        Transform(aContext.State, p);
        p += 64;
        left -= 64;
    }
    if (left)
        std::memcpy(aContext.Buffer, p, left);
}

void Md5UpdateText(TMd5Context& aContext, const QByteArray& aText, int64_t aLength)
{
    // In pieces through a scratch buffer, so a text of any size never needs
    // one contiguous temporary copy.
    constexpr int64_t kPiece = 16384;
    uint8_t scratch[32768];
    // A negative length hashes nothing, and one beyond the text stops at its end.
    const int64_t length = std::clamp<int64_t>(aLength, 0, aText.size());
    int64_t done = 0;
    while (done < length) {
        const int64_t n = std::min(kPiece, length - done);
        std::memcpy(scratch, aText.constData() + done, size_t(n));
        Md5UpdateBuffer(aContext, scratch, n);
        done += n;
    }
}

void Md5UpdateText(TMd5Context& aContext, const QByteArray& aText)
{
    Md5UpdateText(aContext, aText, aText.size());
}

void Md5Final(TMd5Digest& aDigest, TMd5Context& aContext)
{
    // The length is saved before padding, since the padding calls below also advance Count.
    uint8_t bits[8];
    WriteLE32(bits, aContext.Count[0]);
    WriteLE32(bits + 4, aContext.Count[1]);
    const size_t used = (aContext.Count[0] >> 3) & 63;
    // Padding must leave exactly 8 bytes free for the length: 3 bytes used need 53, while 60 used
    // need 60 and spill into a second block. The result lies between 1 and 64, so the padding
    // array suffices.
    const size_t padLen = used < 56 ? 56 - used : 120 - used;
    static const uint8_t padding[64] = {0x80};
    Md5UpdateBuffer(aContext, padding, int64_t(padLen));
    Md5UpdateBuffer(aContext, bits, 8);
    for (int i = 0; i < 4; ++i)
        WriteLE32(aDigest + 4 * i, aContext.State[i]);
    std::memset(&aContext, 0, sizeof(aContext));
}

void Md5DigestInit(TMd5Digest& aDigest)
{
    for (int i = 0; i < 16; ++i)
        aDigest[i] = uint8_t(i + 1);
}

QByteArray Md5Of(const QByteArray& aData)
{
    TMd5Context ctx;
    Md5Init(ctx);
    Md5UpdateBuffer(ctx, aData.constData(), aData.size());
    TMd5Digest digest;
    Md5Final(digest, ctx);
    return QByteArray(reinterpret_cast<const char*>(digest), 16);
}

void HmacMd5(const void* aData, int64_t aDataLen, const void* aKey, int64_t aKeyLen,
             TMd5Digest& aDigest)
{
    uint8_t key[64] = {};
    TMd5Context ctx;
    // Keys over 64 bytes are replaced by their 16-byte digest; others are used as they are. Either
    // way the rest of the block stays zero.
    if (aKeyLen > 64) {
        TMd5Digest keyDigest;
        Md5Init(ctx);
        Md5UpdateBuffer(ctx, aKey, aKeyLen);
        Md5Final(keyDigest, ctx);
        std::memcpy(key, keyDigest, 16);
    } else if (aKey && aKeyLen > 0) {
        std::memcpy(key, aKey, size_t(aKeyLen));
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x36;
    TMd5Digest inner;
    Md5Init(ctx);
    Md5UpdateBuffer(ctx, pad, 64);
    Md5UpdateBuffer(ctx, aData, aDataLen);
    Md5Final(inner, ctx);
    // The outer pass starts from the same key block, so key must stay unchanged until here.
    for (int i = 0; i < 64; ++i)
        pad[i] = key[i] ^ 0x5C;
    Md5Init(ctx);
    Md5UpdateBuffer(ctx, pad, 64);
    Md5UpdateBuffer(ctx, inner, 16);
    Md5Final(aDigest, ctx);
    // The key material should not linger on the stack.
    std::memset(key, 0, sizeof(key));
    std::memset(pad, 0, sizeof(pad));
}

QByteArray HmacMd5(const QByteArray& aData, const QByteArray& aKey)
{
    TMd5Digest digest;
    HmacMd5(aData.constData(), aData.size(), aKey.constData(), aKey.size(), digest);
    return QByteArray(reinterpret_cast<const char*>(digest), 16);
}
