/*
 * Checks single-block DES and MD4 against fixed vectors, and then the rules callers rely on: bits
 * numbered from 1 at the top bit, key parity bits without effect, and an MD4 context that works
 * only between MD4Init and MD4Final. The Des helper turns byte arrays into the raw pointers
 * DesBlock takes. MD4OfBytes is first held to known digests and then serves as the reference for
 * digests built up in pieces.
 */
#include "net/des_md4.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

QByteArray Des(const QByteArray& aKey, const QByteArray& aBlock, bool aEncrypt)
{
    uint8_t out[8];
    // Sizes are not checked here, so key and block must hold 8 bytes each, as the 16-digit hex
    // vectors do.
    DesBlock(reinterpret_cast<const uint8_t*>(aBlock.constData()), out,
             reinterpret_cast<const uint8_t*>(aKey.constData()), aEncrypt);
    return QByteArray(reinterpret_cast<const char*>(out), 8);
}

} // namespace

// Expected blocks computed once with OpenSSL's legacy provider
// (openssl enc -des-ecb -provider legacy -provider default -nopad).
TEST(Des, BlocksEqualTheReferenceAndDecryptBack)
{
    const struct { const char* key; const char* plain; const char* cipher; } cases[] = {
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {"922aa13bd1d7467a", "a6e1e488e8872ffa", "cbe290a12f73ad39"},
        {"a6e79df18052f7af", "877b7148f1aca212", "846e41046121423f"},
        {"4d694f847fe60dbe", "9bdcbcad6dd0d847", "86e681f470253299"},
        {"ed518ec3ae3e1edd", "0e51fae348fe36fd", "2b0ae070586555e0"},
        {"e510bf5d1fa752c5", "3e834551015a86a8", "21a5df295348efe1"},
        {"4d8e64632faf1ce1", "085ddfa0bfae8fda", "20fee940a0941e5a"},
        {"1f1026171ece5100", "0e68465933dd31ad", "7a891019922bde2c"},
        {"a763759979ca5b96", "8974c9dc4e7c1102", "da72886ed6891ce2"},
    };
    for (const auto& c : cases) {
        const QByteArray key = QByteArray::fromHex(c.key);
        const QByteArray plain = QByteArray::fromHex(c.plain);
        const QByteArray cipher = Des(key, plain, true);
        EXPECT_EQ(cipher.toHex(), c.cipher) << c.key;
        // The computed cipher block goes back in, not the expected text, so this tests the round
        // trip even when the line above fails.
        EXPECT_EQ(Des(key, cipher, false).toHex(), c.plain) << c.key;
    }
}

TEST(Des, ParityBitsOfTheKeyAreIgnored)
{
    const QByteArray plain = QByteArray::fromHex("0123456789abcdef");
    QByteArray key = QByteArray::fromHex("133457799bbcdff1");
    // The lowest bit of each key byte is its parity bit: 0x13 becomes 0x12, yet the cipher block
    // stays the same.
    for (char& b : key)
        b ^= 0x01;
    EXPECT_EQ(Des(key, plain, true).toHex(), "85e813540f0ab405");
}

TEST(Des, BitNumberingStartsAtTheMostSignificantBit)
{
    uint8_t bytes[8] = {};
    // Bit 1 is the top bit of byte 0 and bit 64 the lowest of byte 7, so bit 9 sets 0x80 in byte
    // 1.
    SetBitN(bytes, 1, 1);
    SetBitN(bytes, 9, 1);
    SetBitN(bytes, 64, 1);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(GetBitN(bytes, 1), 1);
    EXPECT_EQ(GetBitN(bytes, 2), 0);
    EXPECT_EQ(GetBitN(bytes, 64), 1);
    SetBitN(bytes, 64, 0);
    EXPECT_EQ(bytes[7], 0x00);
}

TEST(Md4, Rfc1320TestSuite)
{
    const struct { const char* text; const char* digest; } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MD4OfBytes(c.text).toHex(), c.digest) << '"' << c.text << '"';
}

TEST(Md4, PiecewiseUpdatesEqualOneShotAcrossBlockBorders)
{
    QByteArray data;
    for (int i = 0; i < 300; ++i)
        data.append(char(i * 13));
    // Padding needs one byte and the length eight: 55 bytes just fill a 64-byte block (55 + 1 +
    // 8), 56 spill into a second, and 119 and 120 repeat this one block later.
    for (int len : {55, 56, 57, 63, 64, 65, 119, 120, 128, 300}) {
        const QByteArray part = data.left(len);
        const QByteArray whole = MD4OfBytes(part);
        // Splits at 0 and len make one of the two updates empty; 64 of 128 falls right on a block
        // border.
        for (int split : {0, 1, len / 2, len - 1, len}) {
            TMD4Context ctx;
            MD4Init(ctx);
            MD4Update(ctx, part.constData(), split);
            MD4Update(ctx, part.constData() + split, len - split);
            uint8_t digest[16];
            MD4Final(ctx, digest);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest), 16), whole) << len << '/' << split;
        }
    }
}

TEST(Md4, UseWithoutInitialisationRaises)
{
    TMD4Context ctx;
    MD4Init(ctx);
    MD4Update(ctx, "abc", 3);
    uint8_t digest[16];
    MD4Final(ctx, digest);
    // MD4Final has closed the context, so an update must raise instead of hashing on from the old
    // state.
    try {
        MD4Update(ctx, "abc", 3);
        FAIL() << "update after final";
    } catch (const MD4Exception& e) {
        EXPECT_EQ(e.Message(), "MD4 not initialized");
    }
    TMD4Context fresh;
    EXPECT_THROW(MD4Final(fresh, digest), MD4Exception);
}
