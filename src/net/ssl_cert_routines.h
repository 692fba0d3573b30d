#pragma once
// Routines the certificate, list and context classes share: OpenSSL memory
// and file BIOs, PEM text split into certificates, CRLs and keys, PKCS#12
// bundles, names of TLS protocol versions and verification results.
// Stacks and keys returned belong to the caller.
#include <QByteArray>
#include <QString>
#include "net/openssl_calls.h"

struct stack_st_X509;
struct stack_st_X509_CRL;

// File modes of OpenCertFileBio.
enum TBioOpenMode : quint8 {
    bomReadWrite, // "r+b", an existing file
    bomWriteText, // "w+"
    bomRead,      // "rb"
    bomWriteBin   // "w+b"
};

// Up to aCount bytes (all pending ones when aCount <= 0); empty for a nil BIO.
QByteArray ReadBioText(BIO* aBio, int aCount = 0);
QByteArray ReadBioBytes(BIO* aBio, int aCount = 0);
// Raises ESslTX509Exception "Failed to Write MemBIO" when not all bytes went in.
BIO* NewMemBioFromBytes(const QByteArray& aBytes);
// Opens a file BIO; read modes need an existing file of at least 16 bytes.
// aPrivate: the file receives a private key and is made readable by the
// owner only (0600). Failures raise ESslTX509Exception.
BIO* OpenCertFileBio(const QString& aFileName, TBioOpenMode aMode, bool aPrivate = false);
QByteArray ReadCertFile(const QString& aFileName, TBioOpenMode aMode = bomRead);

// Every certificate of the PEM text, in text order, or nil when none was
// read; problems are collected in aErrs. When aCrls is given, CRL blocks are
// read too and appended to *aCrls (created on first use).
stack_st_X509* ReadPemCertStack(const QByteArray& aText, QString& aErrs, stack_st_X509_CRL** aCrls = nullptr);
inline stack_st_X509* ReadPemCertStackFromBytes(const QByteArray& aBytes, QString& aErrs,
                                                stack_st_X509_CRL** aCrls = nullptr)
{
    return ReadPemCertStack(aBytes, aErrs, aCrls);
}
stack_st_X509* ReadPemCertStackFromString(const QString& aText, QString& aErrs, stack_st_X509_CRL** aCrls = nullptr);
// The certificates of a PKCS#12 bundle without password (main certificate
// second); keys are discarded.
stack_st_X509* ReadP12CertStack(const QByteArray& aBytes, QString& aErrs);
// The first private key block of the PEM text; nil with aErrs set.
EVP_PKEY* ReadPemPrivateKey(const QByteArray& aText, const QByteArray& aPassword, QString& aErrs);
// A ".pfx", ".p12", ".pem" or ".cer" file; PEM or PKCS#12 by content.
stack_st_X509* ReadBundleFileStack(const QString& aFileName, QString& aErrs, stack_st_X509_CRL** aCrls = nullptr);
stack_st_X509* LoadBundleFileStack(const QString& aFileName, stack_st_X509_CRL** aCrls = nullptr);
stack_st_X509* LoadPemStringStack(const QString& aText);

void FreeX509Stack(stack_st_X509* aStack);
void FreeX509CrlStack(stack_st_X509_CRL* aStack);
int X509StackCount(const stack_st_X509* aStack);
X509* X509StackItem(const stack_st_X509* aStack, int aIndex);

// "/C=DE/O=.../CN=..." (at most 511 characters); empty for nil.
QString X509SubjectOneLine(const X509* aX509);
QString X509IssuerOneLine(const X509* aX509);
// 0x300 "SSLv3", 0x301-0x304 "TLSv1.0"-"TLSv1.3", else 4 upper-case hex
// digits, with "Grease-" in front when they contain an A.
QString SslVersionText(int aVersion);
// OpenSSL's text of a verification result; "OpenSSL not loaded yet" before loading.
QString VerifyErrorText(int aCode);
inline QString X509VerifyErrorText(int aCode) { return VerifyErrorText(aCode); }
