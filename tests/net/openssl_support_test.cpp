// OpenSSL support routines: ASN.1 times and strings, digests, error texts.
#include "net/openssl_loader.h"
#include "net/openssl_support.h"
#include "net/ssl_base_component.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509err.h>

#include <QStringList>

#include <cmath>

namespace {

// One input text with its ASN.1 type and the expected result. The date fields are in UTC and count
// only when Ok is true.
struct TTimeCase
{
    int Type;
    const char* Text;
    bool Ok;
    int Y, Mo, D, H, Mi, S;
};

// Two-digit years are split at 50: 50 means 1950 and 49 means 2049. Generalized times carry four
// digits, so "212611181653Z" is 2126 without seconds. A zone offset is taken off to reach UTC:
// 03:04:05+0130 becomes 01:34:05, and 23:00-0130 on 31 December becomes 00:30 on 1 January of the
// next year.
TEST(Asn1Time, ReadsUtcAndGeneralizedTimes)
{
    const TTimeCase cases[] = {
        {V_ASN1_UTCTIME, "500101000000Z", true, 1950, 1, 1, 0, 0, 0},
        {V_ASN1_UTCTIME, "491231235959Z", true, 2049, 12, 31, 23, 59, 59},
        {V_ASN1_UTCTIME, "4912312359Z", true, 2049, 12, 31, 23, 59, 0},      // no seconds
        {V_ASN1_UTCTIME, "260102030405", true, 2026, 1, 2, 3, 4, 5},         // no zone at all
        {V_ASN1_UTCTIME, "260102030405+0130", true, 2026, 1, 2, 1, 34, 5},   // offset subtracted
        {V_ASN1_UTCTIME, "260102003000-0100", true, 2026, 1, 2, 1, 30, 0},
        {V_ASN1_GENERALIZEDTIME, "20260102030405Z", true, 2026, 1, 2, 3, 4, 5},
        {V_ASN1_GENERALIZEDTIME, "19991231230000-0130", true, 2000, 1, 1, 0, 30, 0},
        {V_ASN1_GENERALIZEDTIME, "212611181653Z", true, 2126, 11, 18, 16, 53, 0},
        {V_ASN1_UTCTIME, "501301000000Z", false, 0, 0, 0, 0, 0, 0},          // month 13
        {V_ASN1_UTCTIME, "500230000000Z", false, 0, 0, 0, 0, 0, 0},          // 30 February
        {V_ASN1_UTCTIME, "500101246000Z", false, 0, 0, 0, 0, 0, 0},
        {V_ASN1_UTCTIME, "50010100Z", false, 0, 0, 0, 0, 0, 0},              // too short
        {V_ASN1_UTCTIME, "5O0101000000Z", false, 0, 0, 0, 0, 0, 0},         // letter O
        {V_ASN1_GENERALIZEDTIME, "2026010203Z", false, 0, 0, 0, 0, 0, 0},
        {V_ASN1_OCTET_STRING, "20260102030405Z", false, 0, 0, 0, 0, 0, 0},
    };
    for (const TTimeCase& c : cases) {
        // A value no case expects, so the checks below prove that the output is written on failure
        // too, with MinDateTime.
        double value = 12345;
        EXPECT_EQ(Asn1TimeTextToDateTime(QByteArray(c.Text), c.Type, value), c.Ok) << c.Text;
        // The value counts days, so 1e-7 is under 9 milliseconds: enough for floating-point
        // rounding, yet far less than one second.
        if (c.Ok)
            EXPECT_NEAR(value, EncodeDateTime(c.Y, c.Mo, c.D, c.H, c.Mi, c.S), 1e-7) << c.Text;
        else
            EXPECT_EQ(value, MinDateTime) << c.Text;
    }
    // These two fix the scale itself: day 0 is 30 December 1899 and the fraction is the time of
    // day, noon being 0.5.
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDateTime(1899, 12, 30, 12), 0.5);
}

TEST(Asn1Time, ReadsOpenSslTimeObjects)
{
    // With a null argument OpenSSL allocates the object, which the test then owns and frees; the
    // time 0 is replaced by the next call.
    ASN1_TIME* t = ASN1_UTCTIME_set(nullptr, 0);
    ASSERT_TRUE(ASN1_TIME_set_string(t, "491231235959Z"));
    double value = 0;
    EXPECT_TRUE(Asn1TimeToDateTime(t, value));
    EXPECT_NEAR(value, EncodeDateTime(2049, 12, 31, 23, 59, 59), 1e-7);
    ASN1_TIME_free(t);
    // A null time counts as unreadable: false is returned, and the old value must still give way
    // to MinDateTime.
    value = 1;
    EXPECT_FALSE(Asn1TimeToDateTime(nullptr, value));
    EXPECT_EQ(value, MinDateTime);
}

// The string type decides the reading: octet strings become hex pairs joined by colons, UTF-8 is
// decoded, BMP strings are big-endian pairs (20 AC is the euro sign), and the remaining types
// shown use one byte per character.
TEST(Asn1String, ConvertsByStringType)
{
    struct TCase
    {
        int Type;
        QByteArray Bytes;
        QString Expected;
    };
    // Byte counts are given where the data could hold a zero byte. The "e" of "Grüße" is a literal
    // of its own because the escape \x9F would otherwise take it as another hex digit.
    const TCase cases[] = {
        {V_ASN1_OCTET_STRING, QByteArray("\x01\xAB\xFF", 3), QStringLiteral("01:AB:FF")},
        {V_ASN1_UTF8STRING, QByteArray("Gr\xC3\xBC\xC3\x9F" "e"), QStringLiteral("Grüße")},
        {V_ASN1_BMPSTRING, QByteArray("\x00\x41\x20\xAC", 4), QStringLiteral("A€")},
        {V_ASN1_IA5STRING, QByteArray("caf\xE9"), QStringLiteral("café")},      // 8-bit code page
        {V_ASN1_PRINTABLESTRING, QByteArray("Vesk Test"), QStringLiteral("Vesk Test")},
    };
    for (const TCase& c : cases) {
        ASN1_STRING* s = ASN1_STRING_type_new(c.Type);
        // OpenSSL copies the bytes, so the string object can be freed without touching the table.
        ASN1_STRING_set(s, c.Bytes.constData(), int(c.Bytes.size()));
        QString text = QStringLiteral("old");
        Asn1StringToText(s, text);
        EXPECT_EQ(text, c.Expected) << c.Type;
        ASN1_STRING_free(s);
    }
    // Null and empty differ: a null string leaves the caller's text as it was, while an existing
    // string without content clears it.
    QString kept = QStringLiteral("kept");
    Asn1StringToText(nullptr, kept);
    EXPECT_EQ(kept, QStringLiteral("kept"));
    ASN1_STRING* empty = ASN1_STRING_type_new(V_ASN1_UTF8STRING);
    Asn1StringToText(empty, kept);
    EXPECT_TRUE(kept.isEmpty());
    ASN1_STRING_free(empty);
    EXPECT_EQ(BmpStringToText("\x00\x41\x00", 3), QStringLiteral("A")); // odd length: whole characters only
}

// Compares raw digests in hex with known values. The SHAKE functions have no fixed output size of
// their own; the expected lengths here are 16 bytes for shake128 and 32 for shake256.
TEST(OpenSslDigest, MatchesReferenceDigests)
{
    const QByteArray data("The quick brown fox jumps over the lazy dog");
    // Reference values from Python's hashlib.
    const std::pair<TEvpDigest, const char*> cases[] = {
        {Digest_md5, "9e107d9d372bb6826bd81d3542a419d6"},
        {Digest_sha1, "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
        {Digest_sha224, "730e109bd7a8a32b1cb9d9a09aa2325d2430587ddbc0c38bad911525"},
        {Digest_sha256, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
        {Digest_sha384, "ca737f1014a48f4c0b6dd43cb177b0afd9e5169367544c494011e3317dbf9a509cb1e5dc1e85a941bbee3d7f2afbc9b1"},
        {Digest_sha512, "07e547d9586f6a73f73fbac0435ed76951218fb7d0c8d788a309d785436bbb642e93a252a954f23912547d1e8a3b5ed6"
                        "e1bfd7097821233fa0538f3db854fee6"},
        {Digest_ripemd160, "37f332f68db77bd9d7edd4969571ad671cf9dd3b"},
        {Digest_sha3_224, "d15dadceaa4d5d7bb3b48f446421d542e08ad8887305e28d58335795"},
        {Digest_sha3_256, "69070dda01975c8c120c3aada1b282394e7f032fa9cf32f4cb2259a0897dfc04"},
        {Digest_sha3_384, "7063465e08a93bce31cd89d2e3ca8f602498696e253592ed26f07bf7e703cf328581e1471a7ba7ab119b1a9ebdf8be41"},
        {Digest_sha3_512, "01dedd5de4ef14642445ba5f5b97c15e47b9ad931326e4b0727cd94cefc44fff23f07bf543139939b49128caf436dc1b"
                          "dee54fcb24023a08d9403f9b4bf0d450"},
        {Digest_shake128, "f4202e3c5852f9182a0430fd8144f0a7"},
        {Digest_shake256, "2f671343d9b2e1604dc9dcf0753e5fe15c7c64a0d283cbbf722d411a0e36f6ca"},
    };
    for (const auto& [digest, hex] : cases)
        EXPECT_EQ(OpenSslDigest(data, digest).toHex(), QByteArray(hex)) << EvpDigestName(digest).toStdString();
    // The text form holds the digest bytes themselves, one Latin-1 character per byte, and not
    // their hex spelling: 16 characters for MD5.
    EXPECT_EQ(OpenSslDigestText(QStringLiteral("abc"), Digest_md5),
              QString::fromLatin1(QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72")));

    // A digest that cannot be computed must raise an exception naming it, not return an empty
    // result that a caller could take for a digest.
    for (TEvpDigest unsupported : {Digest_mdc2, Digest_None}) {
        try {
            OpenSslDigest(data, unsupported);
            ADD_FAILURE() << "no exception";
        } catch (const EDigestException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Unsupported hash digest ") + EvpDigestName(unsupported));
        }
    }
    EXPECT_EQ(EvpDigestName(Digest_mdc2), QStringLiteral("Digest_mdc2"));
}

// Raises aCount errors with consecutive reason codes, so that their texts differ and a wrong order
// or a missing entry is noticed.
void QueueErrors(int aCount)
{
    for (int i = 0; i < aCount; ++i)
        ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE + i);
}

TEST(OpenSslErrors, StackTextReadsAndEmptiesTheQueue)
{
    // Adds a use of the libraries for this test, given back by the unload at its end.
    LoadOpenSsl();
    // The queue belongs to the thread and outlives single tests, so leftovers are dropped before
    // the empty case is checked.
    ERR_clear_error();
    EXPECT_EQ(OpenSslErrorStackText(true), QStringLiteral("No error returned"));

    // The texts OpenSSL gives for the three codes.
    QueueErrors(3);
    QStringList expected;
    // ERR_get_error removes the oldest entry and returns 0 once the queue is empty. This loop
    // therefore uses up the errors, and the same three must be queued again before the tested
    // function runs.
    while (const unsigned long code = ERR_get_error()) {
        char buf[121] = {};
        ERR_error_string_n(code, buf, sizeof(buf));
        expected << QString::fromLatin1(buf);
    }
    ASSERT_EQ(expected.size(), 3);
    QueueErrors(3);
    EXPECT_EQ(OpenSslErrorStackText(true), expected.join(QStringLiteral("\r\n")));
    EXPECT_EQ(ERR_peek_error(), 0u) << "the queue is empty";

    QueueErrors(3);
    // With false just the oldest error is read and removed; the other two remain.
    EXPECT_EQ(OpenSslErrorQueueText(false), expected.first());
    EXPECT_NE(ERR_peek_error(), 0u) << "only the first error was taken";
    ERR_clear_error();

    EXPECT_EQ(OpenSslErrorCodeText(0), QStringLiteral("No error returned"));
    // An OpenSSL 3 error code keeps the library number above bit 22 and the reason below it:
    // 0x0A00010B is library 20 with reason 0x10B.
    EXPECT_EQ(SslErrorReason(0x0A00010B), 0x10B);
    UnloadOpenSsl();
}

// The message is framed by line breaks, with the caller's text, if there is one, on a line before
// the OpenSSL text. An empty text adds no blank line. The first argument selects the exception
// class to throw.
TEST(OpenSslErrors, RaiseOpenSslErrorFramesTheTexts)
{
    ERR_clear_error();
    try {
        RaiseOpenSslError(ExceptClass<EOpenSslError>, true, QString());
    } catch (const EOpenSslError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("\r\nNo error returned\r\n"));
    }
    QueueErrors(2);
    char buf[121] = {};
    // Peeking leaves the error in the queue, where RaiseOpenSslError must still find it.
    ERR_error_string_n(ERR_peek_error(), buf, sizeof(buf));
    const QString first = QString::fromLatin1(buf);
    try {
        RaiseOpenSslError(ExceptClass<EOpenSslError>, false, QStringLiteral("Failed to do it"));
    } catch (const EOpenSslError& e) {
        // False limits the message to the first of the two queued errors.
        EXPECT_EQ(e.Message(), QStringLiteral("\r\nFailed to do it\r\n") + first + QStringLiteral("\r\n"));
    }
    ERR_clear_error();
}

TEST(OpenSslCiphers, NumbersSelectCiphers)
{
    // The cases take in both ends of the range: 1 and 30 select ciphers, while 0, 31 and -1 lie
    // outside and give no cipher, for which OpenSSL reports NID_undef.
    const std::pair<int, int> cases[] = {
        {0, NID_undef}, {1, NID_aes_128_cbc}, {5, NID_aes_128_gcm}, {8, NID_aes_192_cbc}, {15, NID_aes_256_cbc},
        {21, NID_aes_256_ccm}, {22, NID_bf_cbc}, {26, NID_chacha20}, {27, NID_des_ede3_cbc},
        {30, NID_des_ede3_ofb64}, {31, NID_undef}, {-1, NID_undef}};
    for (const auto& [index, nid] : cases)
        EXPECT_EQ(EVP_CIPHER_get_nid(OpenSslCipherByIndex(index)), nid) << index;
    // Null marks a digest without an implementation, the same one that OpenSslDigest refuses
    // above.
    EXPECT_EQ(OpenSslDigestByType(Digest_mdc2), nullptr);
    EXPECT_EQ(EVP_MD_get_type(OpenSslDigestByType(Digest_sha256)), NID_sha256);
}

} // namespace
