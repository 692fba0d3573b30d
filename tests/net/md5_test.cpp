/*
 * Checks the MD5 and HMAC-MD5 functions against known digests and against each other. Md5Of gives
 * a digest in one call, while the context route needs Md5Init, then updates, then Md5Final into a
 * TMd5Digest, and both routes must agree. Raw digests are turned into lower-case hex before they
 * are compared with the expected text.
 */
#include "net/md5.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>

namespace {

QByteArray Hex(const QByteArray& aBytes) { return aBytes.toHex(); }

// The length of 16 is given explicitly because a digest is raw bytes that may include zeros, so no
// terminator can mark its end.
QByteArray DigestOf(const TMd5Digest& aDigest)
{
    return QByteArray(reinterpret_cast<const char*>(aDigest), 16).toHex();
}

} // namespace

TEST(Md5, Rfc1321TestSuite)
{
    const struct { const char* text; const char* digest; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(Md5Of(c.text)), c.digest) << '"' << c.text << '"';
}

TEST(Md5, PiecewiseUpdatesEqualOneShotAcrossBlockBorders)
{
    QByteArray data;
    // The cast wraps at 256 and 7 is odd, so the bytes repeat after 256 and neighbouring 64-byte
    // blocks differ. A block skipped or swapped would change the digest.
    for (int i = 0; i < 1000; ++i)
        data.append(char(i * 7));
    const QByteArray whole = Md5Of(data);
    // Split points around the 56/64-byte padding borders.
    for (int split : {0, 1, 55, 56, 57, 63, 64, 65, 127, 128, 999}) {
        TMd5Context ctx;
        Md5Init(ctx);
        Md5UpdateBuffer(ctx, data.constData(), split);
        // Split 0 makes the first update empty, and split 999 leaves a single byte for this one.
        Md5UpdateBuffer(ctx, data.constData() + split, data.size() - split);
        TMd5Digest d;
        Md5Final(d, ctx);
        EXPECT_EQ(DigestOf(d), Hex(whole)) << split;
    }
    // 55 bytes plus the padding byte and the 8-byte length make exactly 64, while 56 spill into a
    // second block. These cases check only that 16 raw bytes come back.
    for (int len : {55, 56, 63, 64})
        EXPECT_EQ(Md5Of(data.left(len)).size(), 16);
}

TEST(Md5, UpdateTextInPiecesMatchesBuffer)
{
    for (int size : {16383, 16384, 16385, 40000}) {
        // With uniform text the digest still depends on the length, so a byte dropped or taken
        // twice between pieces shows up.
        const QByteArray text(size, 'x');
        TMd5Context ctx;
        Md5Init(ctx);
        Md5UpdateText(ctx, text, text.size());
        TMd5Digest d;
        Md5Final(d, ctx);
        EXPECT_EQ(DigestOf(d), Hex(Md5Of(text))) << size;
    }
    // A length beyond the text is clipped, not read past the end.
    TMd5Context ctx;
    Md5Init(ctx);
    Md5UpdateText(ctx, QByteArray("abc"), 100);
    TMd5Digest d;
    Md5Final(d, ctx);
    EXPECT_EQ(DigestOf(d), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, FinalWipesContextAndPlaceholderDigest)
{
    TMd5Context ctx;
    Md5Init(ctx);
    Md5UpdateBuffer(ctx, "secret", 6);
    TMd5Digest d;
    Md5Final(d, ctx);
    // The comparison covers the whole struct, so Md5Final must leave no input or state behind.
    const TMd5Context zero{};
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof(ctx)), 0);

    // d still holds the real digest here; the placeholder 1 to 16 must overwrite all of it.
    Md5DigestInit(d);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(d[i], i + 1);
}

TEST(HmacMd5, Rfc2202TestCases)
{
    const struct { QByteArray key; QByteArray data; const char* digest; } cases[] = {
        {QByteArray(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {QByteArray(16, '\xaa'), QByteArray(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
         QByteArray(50, '\xcd'), "697eaf0aca3a3aea3a75164746ffaa79"},
        {QByteArray(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
        // Keys longer than the block are hashed first.
        {QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {QByteArray(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
    };
    // HmacMd5 takes the data first and the key second, the reverse of the field order in the
    // table.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(HmacMd5(c.data, c.key)), c.digest) << c.data.constData();
}

TEST(HmacMd5, KeyOf64BytesIsUsedAsIsAnd65BytesIsHashed)
{
    const QByteArray data("payload");
    const QByteArray key64(64, 'k');
    const QByteArray key65(65, 'k');
    // A 64-byte key fills the block exactly; its digest must differ from using
    // its MD5 as key, while a 65-byte key must equal using its MD5 as key.
    EXPECT_NE(HmacMd5(data, key64), HmacMd5(data, Md5Of(key64)));
    EXPECT_EQ(HmacMd5(data, key65), HmacMd5(data, Md5Of(key65)));
}
