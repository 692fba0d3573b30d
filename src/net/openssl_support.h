#pragma once
// Small routines over OpenSSL shared by the certificate classes, the TLS
// layer and the HTTP digest authentication: error texts and an exception
// raiser, ASN.1 string and time conversion, digests and cipher selection.
// OpenSSL's own control macros (SSL_CTX_set_mode, BIO_should_retry,
// ERR_GET_REASON, OPENSSL_free, EVP_PKEY_base_id ...) are used as its headers
// define them.
#include "net/net_types.h"
#include "platform/vesk_error.h"

#include <QByteArray>
#include <QString>
#include "net/openssl_calls.h"

class EDigestException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// An exception class passed as a value: raises that class with the message.
using TExceptClass = void (*)(const QString& aMessage);
template <class E>
[[noreturn]] void RaiseException(const QString& aMessage)
{
    throw E(aMessage);
}
template <class E>
inline constexpr TExceptClass ExceptClass = &RaiseException<E>;

// "OpenSSL_version (0)".
QString OpenSslVersionText();
// Takes the next queued error and returns its text.
QString OpenSslLastErrorText();
// The next queued error's text; the error stays queued.
QString OpenSslPeekErrorText();
// Text of one error code; "No error returned" for 0.
QString OpenSslErrorCodeText(unsigned long aCode);
inline QString OpenSslErrorText(unsigned long aCode) { return OpenSslErrorCodeText(aCode); }
// The first queued error's text and, with aAllErrors, every further one after
// CR LF; the queue is emptied as far as read.
QString OpenSslErrorStackText(bool aAllErrors);
inline QString OpenSslErrorQueueText(bool aAll) { return OpenSslErrorStackText(aAll); }
// The reason part of an error code (its low 12 bits).
inline int SslErrorReason(unsigned long aCode) { return int(aCode & 0xFFF); }
// Raises aClass with CR LF + message + CR LF + the queued error text(s) + CR LF.
[[noreturn]] void RaiseOpenSslError(TExceptClass aClass, bool aAllErrors, const QString& aMessage);

// Empties the thread's error queue when it goes out of scope. A certificate
// load reports its failure itself (in its text or exception); what OpenSSL
// queued on the way would otherwise be taken for the cause of the next,
// unrelated failure.
class TSslErrorQueueCleaner
{
public:
    TSslErrorQueueCleaner() = default;
    TSslErrorQueueCleaner(const TSslErrorQueueCleaner&) = delete;
    TSslErrorQueueCleaner& operator=(const TSslErrorQueueCleaner&) = delete;
    ~TSslErrorQueueCleaner();
};

EVP_PKEY* EVP_PKEY_up_ref_ret(EVP_PKEY* aKey);
template <typename F>
auto CallOpenSslFunction(F aFunction)
{
    return aFunction();
}

// Big-endian UTF-16, aLength div 2 characters.
QString BmpStringToText(const void* aData, int aLength);
// Octet strings as upper-case "01:AB:FF", UTF8String as UTF-8, BMPString as
// UTF-16, any other type in the 8-bit code page. A nil string leaves aText alone.
void Asn1StringToText(const ASN1_STRING* aString, QString& aText);
QString Asn1StringToText(const ASN1_STRING* aString);
// UTCTime or GeneralizedTime to a date-time in UTC (days since 1899-12-30).
// aDateTime starts as the smallest date-time (0100-01-01); False when the
// time could not be read. An offset ("+hhmm", "-hhmm") is subtracted.
bool Asn1TimeToDateTime(const ASN1_TIME* aTime, double& aDateTime);
// The same on the time's text (for example "500101000000Z") and ASN.1 type
// (23 UTCTime, 24 GeneralizedTime).
bool Asn1TimeTextToDateTime(const QByteArray& aText, int aType, double& aDateTime);
inline constexpr double MinDateTime = -657434.0;                 // 0100-01-01
inline constexpr double MaxDateTime = 2958465.99999999;          // 9999-12-31 23:59:59.999
inline constexpr double FirstDateTime = -693593.0;               // 0001-01-01
// Date-time (days since 1899-12-30) from calendar parts; no validation.
double EncodeDateTime(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0);

// 0 none, 1-7 AES-128 CBC/CFB128/ECB/OFB/GCM/OCB/CCM, 8-14 AES-192, 15-21
// AES-256, 22-25 Blowfish CBC/CFB64/ECB/OFB, 26 ChaCha20, 27-30 DES-EDE3
// CBC/CFB64/ECB/OFB; any other number gives the null cipher.
const EVP_CIPHER* OpenSslCipherByIndex(int aIndex);
// Nil for Digest_mdc2 and Digest_None.
const EVP_MD* OpenSslDigestByType(TEvpDigest aDigest);
QString EvpDigestName(TEvpDigest aDigest);
QByteArray OpenSslDigest(const QByteArray& aData, TEvpDigest aDigest);
// The text's characters taken as bytes; the digest returned one character per byte.
QString OpenSslDigestText(const QString& aText, TEvpDigest aDigest);
