/*
 * Converts OpenSSL's error codes, ASN.1 strings and times into the program's texts and date-times,
 * and selects ciphers and digests. The error routines work on the calling thread's queue, and
 * those that take an error out change what the next one sees; RaiseOpenSslError builds its message
 * from them. Asn1TimeToDateTime hands the raw text to Asn1TimeTextToDateTime, which checks the
 * digits and leaves the arithmetic to EncodeDateTime. OpenSslDigest runs a whole hash in one call
 * and reports failures as EDigestException.
 */
#include "net/openssl_support.h"

#include "net/net_utils.h"
#include "platform/code_pages.h"
#include "net/openssl_loader.h"

#include <QDate>

#include "net/openssl_calls.h"

#include <memory>

namespace {

const QString kNoError = QStringLiteral("No error returned");

// aMax counts characters and one byte is added for the terminator: 120 allows 121 bytes, and 255
// uses the whole buffer. Longer texts are cut.
QString ErrorString(unsigned long aCode, size_t aMax)
{
    char buf[256] = {};
    ERR_error_string_n(aCode, buf, qMin(aMax + 1, sizeof(buf)));
    return QString::fromLatin1(buf);
}

// Text that is too short counts as no digits, so callers may ask for optional parts beyond the
// end.
bool Digits(const QByteArray& aText, int aFrom, int aCount)
{
    if (aText.size() < aFrom + aCount)
        return false;
    for (int i = aFrom; i < aFrom + aCount; ++i)
        if (aText[i] < '0' || aText[i] > '9')
            return false;
    return true;
}

// Digits must have accepted the same range first, as neither the length nor the characters are
// checked here.
int Num(const QByteArray& aText, int aFrom, int aCount)
{
    int v = 0;
    for (int i = aFrom; i < aFrom + aCount; ++i)
        v = v * 10 + (aText[i] - '0');
    return v;
}

} // namespace

QString OpenSslVersionText() { return QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION)); }

// With an empty queue this gives OpenSSL's own text for code 0, not the "No error returned" of
// OpenSslErrorCodeText.
QString OpenSslLastErrorText() { return ErrorString(ERR_get_error(), 120); }

QString OpenSslPeekErrorText() { return ErrorString(ERR_peek_error(), 255); }

QString OpenSslErrorCodeText(unsigned long aCode)
{
    if (aCode == 0)
        return kNoError;
    return ErrorString(aCode, 127);
}

QString OpenSslErrorStackText(bool aAllErrors)
{
    // The error functions are linked, so they are always there to ask.
    unsigned long code = ERR_get_error();
    if (code == 0)
        return kNoError;
    QString text = ErrorString(code, 120);
    // Without aAllErrors the remaining errors stay queued for a later caller.
    if (aAllErrors) {
        while ((code = ERR_get_error()) != 0)
            text += QStringLiteral("\r\n") + ErrorString(code, 120);
    }
    return text;
}

TSslErrorQueueCleaner::~TSslErrorQueueCleaner()
{
    ERR_clear_error();
}

// The queue is read before raising, so the exception carries the errors and they are no longer
// queued. An empty message leaves out its line.
void RaiseOpenSslError(TExceptClass aClass, bool aAllErrors, const QString& aMessage)
{
    const QString errors = OpenSslErrorStackText(aAllErrors);
    if (aMessage.isEmpty())
        aClass(QStringLiteral("\r\n") + errors + QStringLiteral("\r\n"));
    aClass(QStringLiteral("\r\n") + aMessage + QStringLiteral("\r\n") + errors + QStringLiteral("\r\n"));
    throw EVeskError(aMessage); // not reached: aClass raises
}

// Takes a further reference and returns the same key, so the caller must free the result in
// addition to the original.
EVP_PKEY* EVP_PKEY_up_ref_ret(EVP_PKEY* aKey)
{
    if (!aKey)
        return nullptr;
    EVP_PKEY_up_ref(aKey);
    return aKey;
}

// The high byte comes first: 0x20 0xAC becomes U+20AC. The halved length drops an odd last byte.
QString BmpStringToText(const void* aData, int aLength)
{
    const int count = aLength / 2;
    QString text(count, Qt::Uninitialized);
    const auto* p = static_cast<const uint8_t*>(aData);
    for (int i = 0; i < count; ++i)
        text[i] = QChar(char16_t(p[2 * i] << 8 | p[2 * i + 1]));
    return text;
}

void Asn1StringToText(const ASN1_STRING* aString, QString& aText)
{
    if (!aString)
        return;
    // Cleared before the data is looked at, so an empty string gives an empty text and not the
    // caller's old one.
    aText.clear();
    const unsigned char* data = ASN1_STRING_get0_data(aString);
    const int len = ASN1_STRING_length(aString);
    if (!data || len <= 0)
        return;
    switch (ASN1_STRING_type(aString)) {
    case V_ASN1_OCTET_STRING:
        // fromRawData does not copy; the bytes belong to aString, which outlives this call.
        aText = BytesToHexSep(QByteArray::fromRawData(reinterpret_cast<const char*>(data), len), u':').toUpper();
        break;
    case V_ASN1_UTF8STRING:
        aText = QString::fromUtf8(reinterpret_cast<const char*>(data), len);
        break;
    case V_ASN1_BMPSTRING:
        aText = BmpStringToText(data, len);
        break;
    default:
        aText = CodePageToUnicode(data, len, CP_ACP_DEFAULT);
        break;
    }
}

QString Asn1StringToText(const ASN1_STRING* aString)
{
    QString text;
    Asn1StringToText(aString, text);
    return text;
}

// Day 0 is 1899-12-30, so 1900-01-01 06:00 is 2.25. On 1899-12-29 the same hour is -1.25: the
// whole part is the day and the fraction the time, whatever the sign.
double EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond)
{
    const double days = double(QDate(1899, 12, 30).daysTo(QDate(aYear, aMonth, aDay)));
    const double time = (aHour * 3600.0 + aMinute * 60.0 + aSecond) / 86400.0;
    // Before the epoch the time of day counts away from zero, as the date-time type has it.
    return days >= 0 ? days + time : days - time;
}

bool Asn1TimeTextToDateTime(const QByteArray& aText, int aType, double& aDateTime)
{
    aDateTime = MinDateTime;
    const int len = int(aText.size());
    int year, month, day, hour, minute, second = 0;
    // Needs at least YYMMDDhhmm, ten characters; the seconds are optional.
    if (aType == V_ASN1_UTCTIME && len > 9) {
        if (!Digits(aText, 0, 10))
            return false;
        const int yy = Num(aText, 0, 2);
        year = yy + (QDate::currentDate().year() / 100) * 100;
        // Two-digit years up to 49 belong to the current century and the others to the one before:
        // in the 2000s "49" is 2049, while "50" is first 2050 and then 1950.
        if (yy > 49)
            year -= 100;
        month = Num(aText, 2, 2);
        day = Num(aText, 4, 2);
        hour = Num(aText, 6, 2);
        minute = Num(aText, 8, 2);
        // Missing seconds are no error and leave the 0 set above.
        if (Digits(aText, 10, 2))
            second = Num(aText, 10, 2);
    } else if (aType == V_ASN1_GENERALIZEDTIME && len > 11) {
        if (!Digits(aText, 0, 12))
            return false;
        year = Num(aText, 0, 4);
        month = Num(aText, 4, 2);
        day = Num(aText, 6, 2);
        hour = Num(aText, 8, 2);
        minute = Num(aText, 10, 2);
        if (Digits(aText, 12, 2))
            second = Num(aText, 12, 2);
    } else {
        return false;
    }
    // Also rejects days such as 30 February, before EncodeDateTime, which does not validate. The
    // values come from digits alone, so no lower bound is needed for the time.
    if (month < 1 || month > 12 || !QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return false;
    double value = EncodeDateTime(year, month, day, hour, minute, second);
    if (aText.endsWith('Z')) {
        aDateTime = value;
        return true;
    }
    // Walks back over the closing digits to find a sign in front of them. In "240101120000+0530"
    // it stops at the plus and leaves "0530".
    int i = len - 1;
    while (i >= 0 && aText[i] >= '0' && aText[i] <= '9')
        --i;
    if (i >= 0 && (aText[i] == '+' || aText[i] == '-')) {
        const QByteArray digits = aText.mid(i + 1);
        // Read as one decimal number, "0530" gives 530, which is split into hours and minutes
        // below. More than four digits count as no offset.
        int offset = digits.isEmpty() || digits.size() > 4 ? 0 : digits.toInt();
        if (aText[i] == '-')
            offset = -offset;
        // For +0530, 530 / 100 is 5 hours and 530 % 100 is 30 minutes, so 12:00 becomes 06:30 UTC.
        // For -0530 both parts are negative, and subtracting them moves the time forward to 17:30.
        if (offset != 0 && offset >= -1200 && offset <= 1300) {
            // The local time minus its offset is UTC.
            value -= (offset / 100) / 24.0 + (offset % 100) / 1440.0;
        }
    }
    // A time with neither Z nor an offset is taken as it stands.
    aDateTime = value;
    return true;
}

bool Asn1TimeToDateTime(const ASN1_TIME* aTime, double& aDateTime)
{
    aDateTime = MinDateTime;
    if (!aTime)
        return false;
    const unsigned char* data = ASN1_STRING_get0_data(aTime);
    // ASN.1 strings carry their length, so the data is copied by it and not up to a terminator.
    const int len = ASN1_STRING_length(aTime);
    if (!data || len <= 0)
        return false;
    return Asn1TimeTextToDateTime(QByteArray(reinterpret_cast<const char*>(data), len), ASN1_STRING_type(aTime),
                                  aDateTime);
}

// The EVP functions return constant built-in objects, which the caller must not free.
const EVP_CIPHER* OpenSslCipherByIndex(int aIndex)
{
    switch (aIndex) {
    case 1: return EVP_aes_128_cbc();
    case 2: return EVP_aes_128_cfb128();
    case 3: return EVP_aes_128_ecb();
    case 4: return EVP_aes_128_ofb();
    case 5: return EVP_aes_128_gcm();
    case 6: return EVP_aes_128_ocb();
    case 7: return EVP_aes_128_ccm();
    case 8: return EVP_aes_192_cbc();
    case 9: return EVP_aes_192_cfb128();
    case 10: return EVP_aes_192_ecb();
    case 11: return EVP_aes_192_ofb();
    case 12: return EVP_aes_192_gcm();
    case 13: return EVP_aes_192_ocb();
    case 14: return EVP_aes_192_ccm();
    case 15: return EVP_aes_256_cbc();
    case 16: return EVP_aes_256_cfb128();
    case 17: return EVP_aes_256_ecb();
    case 18: return EVP_aes_256_ofb();
    case 19: return EVP_aes_256_gcm();
    case 20: return EVP_aes_256_ocb();
    case 21: return EVP_aes_256_ccm();
    case 22: return EVP_bf_cbc();
    case 23: return EVP_bf_cfb64();
    case 24: return EVP_bf_ecb();
    case 25: return EVP_bf_ofb();
    case 26: return EVP_chacha20();
    case 27: return EVP_des_ede3_cbc();
    case 28: return EVP_des_ede3_cfb64();
    case 29: return EVP_des_ede3_ecb();
    case 30: return EVP_des_ede3_ofb();
    // This cipher passes its input through unchanged, so callers that need encryption must give a
    // number from 1 to 30.
    default: return EVP_enc_null();
    }
}

const EVP_MD* OpenSslDigestByType(TEvpDigest aDigest)
{
    switch (aDigest) {
    case Digest_md5: return EVP_md5();
    case Digest_sha1: return EVP_sha1();
    case Digest_sha224: return EVP_sha224();
    case Digest_sha256: return EVP_sha256();
    case Digest_sha384: return EVP_sha384();
    case Digest_sha512: return EVP_sha512();
    case Digest_ripemd160: return EVP_ripemd160();
    case Digest_sha3_224: return EVP_sha3_224();
    case Digest_sha3_256: return EVP_sha3_256();
    case Digest_sha3_384: return EVP_sha3_384();
    case Digest_sha3_512: return EVP_sha3_512();
    case Digest_shake128: return EVP_shake128();
    case Digest_shake256: return EVP_shake256();
    // The null is what OpenSslDigest turns into its "Unsupported hash digest" exception.
    default: return nullptr;
    }
}

QString EvpDigestName(TEvpDigest aDigest)
{
    // Indexed by the enum's value, so a new digest needs its name at the same position here.
    static const char* const names[] = {
        "Digest_md5", "Digest_mdc2", "Digest_sha1", "Digest_sha224", "Digest_sha256",
        "Digest_sha384", "Digest_sha512", "Digest_ripemd160", "Digest_sha3_224", "Digest_sha3_256",
        "Digest_sha3_384", "Digest_sha3_512", "Digest_shake128", "Digest_shake256", "Digest_None"};
    return size_t(aDigest) < std::size(names) ? QLatin1String(names[aDigest]) : QString::number(aDigest);
}

QByteArray OpenSslDigest(const QByteArray& aData, TEvpDigest aDigest)
{
    // Version 0 is the state before a first load, so a digest can be computed without calling
    // LoadOpenSsl beforehand.
    if (OpenSslVersionNum() == 0)
        LoadOpenSsl();
    // Frees the context on every way out, including the exceptions below.
    std::unique_ptr<EVP_MD_CTX, decltype(EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    const EVP_MD* md = OpenSslDigestByType(aDigest);
    if (!md)
        throw EDigestException(QStringLiteral("Unsupported hash digest ") + EvpDigestName(aDigest));
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) == 0)
        RaiseOpenSslError(ExceptClass<EDigestException>, false, QStringLiteral("Failed to initialise hash digest"));
    if (EVP_DigestUpdate(ctx.get(), aData.constData(), size_t(aData.size())) == 0)
        RaiseOpenSslError(ExceptClass<EDigestException>, false, QStringLiteral("Failed to update hash digest"));
    // Room for the longest result, the 64 bytes of SHA-512, and one more.
    QByteArray result(65, '\0');
    unsigned int len = 0;
    // Extendable-output digests (SHAKE) give their default length here.
    if (EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(result.data()), &len) == 0)
        RaiseOpenSslError(ExceptClass<EDigestException>, false, QStringLiteral("Failed to finalise hash digest"));
    // Cuts the buffer to the length OpenSSL reported, such as 32 bytes for SHA-256.
    result.truncate(int(len));
    return result;
}

QString OpenSslDigestText(const QString& aText, TEvpDigest aDigest)
{
    // Latin-1 maps each byte to the character of the same value, so nothing is lost. The result is
    // raw and not hexadecimal, and may contain zero characters.
    return QString::fromLatin1(OpenSslDigest(TextToBytes(aText), aDigest));
}
