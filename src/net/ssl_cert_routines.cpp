/*
 * Turns PEM text, PKCS#12 bytes and certificate files into OpenSSL objects, and names and codes
 * into text. PEM text is cut into blocks by a walker, and each block is parsed through its own
 * memory BIO, so one bad block does not stop the ones after it. The Read functions for stacks and
 * keys report problems in aErrs and may still return what they could read; the Load functions
 * treat a non-empty aErrs as failure, free the partial result and raise. Failure paths empty
 * OpenSSL's error queue so that a later call does not report an old error.
 */
#include "net/ssl_cert_routines.h"

#include "net/net_utils.h"
#include "platform/code_pages.h"
#include "net/openssl_loader.h"
#include "net/openssl_support.h"
#include "net/ssl_base_component.h"

#include <QFileInfo>

#include "net/openssl_calls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Quoted(const QString& aName) { return u'"' + aName + u'"'; }

// The password callback of every PEM read: never asks on a terminal.
int PemPassword(char* aBuf, int aSize, int, void* aUser)
{
    const auto* password = static_cast<const QByteArray*>(aUser);
    // Returning 0 means no password. The bytes are copied without a terminator, because OpenSSL
    // goes by the returned length, and a password longer than aSize is cut to fit.
    if (!password || password->isEmpty() || aSize <= 0)
        return 0;
    const int len = qMin(int(password->size()), aSize);
    memcpy(aBuf, password->constData(), size_t(len));
    return len;
}

// One PEM block of a text: from "-----BEGIN " to the first LF after "-----END ".
struct TPemBlock
{
    qsizetype Start = -1;
    qsizetype End = -1; // exclusive
};

class TPemWalker
{
public:
    explicit TPemWalker(const QByteArray& aText) : fText(aText) {}
    // Finds the next complete block; a BEGIN without a later END ends the walk. For "-----BEGIN
    // X-----", "AA" and "-----END X-----", each followed by LF, Start is 0, the END marker is at
    // 21, its LF at 36 and End is 37. Without a final LF the block runs to the end of the text.
    bool Next(TPemBlock& aBlock)
    {
        const qsizetype begin = fText.indexOf("-----BEGIN ", fPos);
        if (begin < 0)
            return false;
        const qsizetype end = fText.indexOf("-----END ", begin);
        if (end < 0)
            return false;
        const qsizetype lf = fText.indexOf('\n', end);
        aBlock.Start = begin;
        aBlock.End = lf < 0 ? fText.size() : lf + 1;
        fPos = lf < 0 ? fText.size() : lf;
        return true;
    }

private:
    // A reference, not a copy: the text must outlive the walker.
    const QByteArray& fText;
    qsizetype fPos = 0;
};

// The BIO reads the text's own bytes without copying them, so aText must stay alive and unchanged
// until the BIO is freed.
BIO* BlockBio(const QByteArray& aText, const TPemBlock& aBlock)
{
    return BIO_new_mem_buf(aText.constData() + aBlock.Start, int(aBlock.End - aBlock.Start));
}

void AppendBlockError(QString& aErrs, const QString& aMessage)
{
    if (!aErrs.isEmpty())
        aErrs += QStringLiteral(";\r\n");
    aErrs += aMessage;
}

} // namespace

QByteArray ReadBioText(BIO* aBio, int aCount) { return ReadBioBytes(aBio, aCount); }

QByteArray ReadBioBytes(BIO* aBio, int aCount)
{
    if (!aBio)
        return QByteArray();
    int count = aCount;
    if (count <= 0)
        count = int(BIO_ctrl_pending(aBio));
    if (count <= 0)
        return QByteArray();
    QByteArray bytes(count, Qt::Uninitialized);
    const int got = BIO_read(aBio, bytes.data(), count);
    if (got <= 0)
        return QByteArray();
    // BIO_read may deliver fewer bytes than asked for, and the rest of the array is uninitialized.
    bytes.truncate(got);
    return bytes;
}

BIO* NewMemBioFromBytes(const QByteArray& aBytes)
{
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio)
        throw ESslTX509Exception(QStringLiteral("Failed to Write MemBIO"));
    // Empty input skips the write and gives an empty BIO. The caller frees the returned BIO; on
    // failure it is freed here before raising.
    if (!aBytes.isEmpty() && BIO_write(bio, aBytes.constData(), int(aBytes.size())) != aBytes.size()) {
        BIO_free(bio);
        throw ESslTX509Exception(QStringLiteral("Failed to Write MemBIO"));
    }
    return bio;
}

BIO* OpenCertFileBio(const QString& aFileName, TBioOpenMode aMode, bool aPrivate)
{
    if (aFileName.isEmpty())
        throw ESslTX509Exception(QStringLiteral("File name not specified"));
    if (aMode == bomReadWrite || aMode == bomRead) {
        const int64_t size = FileSizeOf(aFileName);
        if (size < 0)
            throw ESslTX509Exception(QStringLiteral("File not found ") + Quoted(aFileName));
        // A file of 15 bytes or fewer is reported as empty before it is opened.
        if (size < 16)
            throw ESslTX509Exception(QStringLiteral("File empty ") + Quoted(aFileName));
    }
    // Indexed by TBioOpenMode, so the order must match the enum: bomRead is 2 and gives "rb".
    static const char* const modes[] = {"r+b", "w+", "rb", "w+b"};
    const QByteArray name = aFileName.toUtf8();
    BIO* bio = nullptr;
    if (aPrivate && (aMode == bomWriteText || aMode == bomWriteBin)) {
        // Created (or cut back) readable by the owner only before any key byte is written.
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The mode given to open applies only to a file it creates; fchmod narrows the rights of
        // one that already existed.
        if (fd >= 0 && ::fchmod(fd, 0600) == 0) {
            // With BIO_CLOSE the BIO takes over the FILE and its descriptor, and BIO_free closes
            // both. If fdopen fails nobody owns the descriptor yet, so it is closed by hand.
            if (FILE* file = ::fdopen(fd, modes[aMode]))
                bio = BIO_new_fp(file, BIO_CLOSE);
            else
                ::close(fd);
        } else if (fd >= 0) {
            ::close(fd);
        }
    } else {
        bio = BIO_new_file(name.constData(), modes[aMode]);
    }
    if (!bio) {
        ERR_clear_error();
        throw ESslTX509Exception(QStringLiteral("Error on opening file ") + Quoted(aFileName));
    }
    return bio;
}

QByteArray ReadCertFile(const QString& aFileName, TBioOpenMode aMode)
{
    BIO* bio = OpenCertFileBio(aFileName, aMode);
    BIO_reset(bio);
    int64_t len = int64_t(BIO_ctrl_pending(bio));
    // File BIOs do not report a pending count, so the length normally comes from the file system.
    if (len == 0)
        len = FileSizeOf(aFileName);
    QByteArray bytes;
    // BIO_read takes an int count. A size outside this range leaves bytes empty, which ends in the
    // exception below.
    if (len > 0 && len < INT32_MAX) {
        bytes.resize(qsizetype(len));
        const int got = BIO_read(bio, bytes.data(), int(len));
        bytes.truncate(got > 0 ? got : 0);
    }
    BIO_free(bio);
    if (bytes.isEmpty())
        throw ESslTX509Exception(QStringLiteral("File empty ") + Quoted(aFileName));
    return bytes;
}

stack_st_X509* ReadPemCertStack(const QByteArray& aText, QString& aErrs, stack_st_X509_CRL** aCrls)
{
    aErrs.clear();
    // The message needs both markers to be missing. With one present but no complete block, the
    // result is nil and aErrs stays empty.
    if (!aText.contains("-----BEGIN ") && !aText.contains("-----END ")) {
        aErrs = QStringLiteral("No PEM Content Found");
        return nullptr;
    }
    STACK_OF(X509)* stack = nullptr;
    TPemWalker walker(aText);
    TPemBlock block;
    int n = 0;
    while (walker.Next(block)) {
        const qsizetype len = block.End - block.Start;
        if (len < 390)
            continue; // too short for a certificate: no message, not counted
        // Counts each block of at least 390 bytes whatever its kind, so after a long key block a
        // faulty certificate is reported as "Error Cert 2".
        ++n;
        const QByteArrayView body(aText.constData() + block.Start, len);
        // Without aCrls a CRL block is passed over silently, as its label does not contain
        // CERTIFICATE.
        if (aCrls && body.contains(QByteArrayView("X509 CRL"))) {
            BIO* bio = BlockBio(aText, block);
            X509_CRL* crl = bio ? PEM_read_bio_X509_CRL(bio, nullptr, &PemPassword, nullptr) : nullptr;
            BIO_free(bio);
            if (crl) {
                if (!*aCrls)
                    *aCrls = sk_X509_CRL_new_null();
                // A successful push hands the CRL to the stack; only a failed one leaves it to be
                // freed here. Certificates below follow the same rule.
                if (!*aCrls || !sk_X509_CRL_push(*aCrls, crl))
                    X509_CRL_free(crl);
            } else {
                AppendBlockError(aErrs, QStringLiteral("Error CRL %1 - ").arg(n) + OpenSslLastErrorText());
            }
        } else if (body.contains(QByteArrayView("CERTIFICATE"))) {
            BIO* bio = BlockBio(aText, block);
            X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, &PemPassword, nullptr) : nullptr;
            BIO_free(bio);
            if (cert) {
                if (!stack)
                    stack = sk_X509_new_null();
                if (!stack || !sk_X509_push(stack, cert))
                    X509_free(cert);
            } else {
                QString reason;
                // Searching from offset 49 skips the LF of the BEGIN line and finds the end of the
                // first base64 line. That line starts at 28 after a 27-character header and LF:
                // with 64 characters its LF is at 92, with 76 at 104, which gives the line length
                // message.
                const qsizetype lf = body.indexOf('\n', qMin<qsizetype>(49, len));
                if (lf >= 100) {
                    reason = QStringLiteral("Maximum line length in PEM file is 64");
                    ERR_clear_error();
                } else {
                    reason = OpenSslLastErrorText();
                }
                AppendBlockError(aErrs, QStringLiteral("Error Cert %1 - ").arg(n) + reason);
            }
        }
        ERR_clear_error();
    }
    return stack;
}

stack_st_X509* ReadPemCertStackFromString(const QString& aText, QString& aErrs, stack_st_X509_CRL** aCrls)
{
    return ReadPemCertStack(UnicodeToCodePage(aText, CP_ACP_DEFAULT), aErrs, aCrls);
}

stack_st_X509* ReadP12CertStack(const QByteArray& aBytes, QString& aErrs)
{
    aErrs.clear();
    if (aBytes.isEmpty()) {
        aErrs = QStringLiteral("PKCS12 bundle empty");
        return nullptr;
    }
    BIO* bio = BIO_new_mem_buf(aBytes.constData(), int(aBytes.size()));
    if (!bio) {
        aErrs = QStringLiteral("Error reading PKCS12 bundle from TBytes");
        return nullptr;
    }
    PKCS12* p12 = d2i_PKCS12_bio(bio, nullptr);
    BIO_free(bio);
    if (!p12) {
        aErrs = QStringLiteral("Error reading PKCS12 bundle d2i - ") + OpenSslLastErrorText();
        ERR_clear_error();
        return nullptr;
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* cas = nullptr;
    // The outputs start as nil, so the frees below are harmless for whatever the bundle did not
    // contain.
    const int ok = PKCS12_parse(p12, nullptr, &key, &cert, &cas);
    PKCS12_free(p12);
    EVP_PKEY_free(key);
    if (!ok) {
        aErrs = QStringLiteral("Error parsing PKCS12 bundle - ") + OpenSslLastErrorText();
        ERR_clear_error();
        X509_free(cert);
        sk_X509_pop_free(cas, X509_free);
        return nullptr;
    }
    if (cert) {
        if (!cas)
            cas = sk_X509_new_null();
        // With CA certificates A and B the result is A, main, B. An index past the end appends, so
        // with an empty stack the main certificate lands at 0.
        if (!cas || !sk_X509_insert(cas, cert, 1))
            X509_free(cert);
    }
    return cas;
}

EVP_PKEY* ReadPemPrivateKey(const QByteArray& aText, const QByteArray& aPassword, QString& aErrs)
{
    aErrs.clear();
    TPemWalker walker(aText);
    TPemBlock block;
    while (walker.Next(block)) {
        const QByteArrayView body(aText.constData() + block.Start, block.End - block.Start);
        // Also matches longer labels such as RSA PRIVATE KEY and ENCRYPTED PRIVATE KEY.
        if (!body.contains(QByteArrayView("PRIVATE KEY")))
            continue;
        BIO* bio = BlockBio(aText, block);
        QByteArray password = aPassword;
        EVP_PKEY* key = bio ? PEM_read_bio_PrivateKey(bio, nullptr, &PemPassword, &password) : nullptr;
        if (!key && bio && !aPassword.isEmpty()) {
            // The first attempt consumed the BIO. Resetting a read-only memory BIO rewinds it to
            // the start, so the attempt without a password sees the whole block.
            BIO_reset(bio);
            key = PEM_read_bio_PrivateKey(bio, nullptr, &PemPassword, nullptr);
        }
        BIO_free(bio);
        if (!key) {
            aErrs = QStringLiteral("Error private key - ") + OpenSslLastErrorText();
            ERR_clear_error();
        }
        // The first key block decides: if it cannot be read, later key blocks are not tried.
        return key;
    }
    aErrs = QStringLiteral("No private key found in PEM file");
    return nullptr;
}

stack_st_X509* ReadBundleFileStack(const QString& aFileName, QString& aErrs, stack_st_X509_CRL** aCrls)
{
    aErrs.clear();
    const QString ext = QFileInfo(aFileName).suffix().toLower();
    if (ext != QLatin1String("pfx") && ext != QLatin1String("p12") && ext != QLatin1String("pem") &&
        ext != QLatin1String("cer")) {
        aErrs = QStringLiteral("Unknown bundle file extension");
        return nullptr;
    }
    const QByteArray bytes = FileToBytes(aFileName, 10240000);
    if (bytes.isEmpty()) {
        aErrs = QStringLiteral("Failed to Open File: ") + aFileName;
        return nullptr;
    }
    const qsizetype begin = bytes.indexOf("-----BEGIN ");
    // The extension only admits the file; the content picks the parser. A ".pfx" holding PEM text
    // is read as PEM if its first BEGIN marker lies at offset 0 to 998, otherwise the bytes go to
    // the PKCS#12 reader, which leaves aCrls untouched.
    if (begin >= 0 && begin < 999)
        return ReadPemCertStackFromBytes(bytes, aErrs, aCrls);
    return ReadP12CertStack(bytes, aErrs);
}

stack_st_X509* LoadBundleFileStack(const QString& aFileName, stack_st_X509_CRL** aCrls)
{
    QString errs;
    stack_st_X509* stack = ReadBundleFileStack(aFileName, errs, aCrls);
    if (!errs.isEmpty()) {
        FreeX509Stack(stack);
        // The whole CRL stack is released, including entries the caller had in it before the call,
        // and the caller's pointer is reset so it cannot be freed twice.
        if (aCrls) {
            FreeX509CrlStack(*aCrls);
            *aCrls = nullptr;
        }
        throw ESslTX509Exception(QStringLiteral("Reading file of PEM certificates: ") + errs +
                                 QStringLiteral(", from: ") + aFileName);
    }
    return stack;
}

stack_st_X509* LoadPemStringStack(const QString& aText)
{
    QString errs;
    stack_st_X509* stack = ReadPemCertStackFromString(aText, errs);
    // One unreadable certificate rejects the whole list, even when others were read.
    if (!errs.isEmpty()) {
        FreeX509Stack(stack);
        throw ESslTX509Exception(QStringLiteral("Reading list of PEM certificates: ") + errs);
    }
    return stack;
}

// Frees the certificates together with the stack, so pointers obtained from X509StackItem must not
// be used afterwards unless the caller took a reference.
void FreeX509Stack(stack_st_X509* aStack)
{
    if (aStack)
        sk_X509_pop_free(aStack, X509_free);
}

void FreeX509CrlStack(stack_st_X509_CRL* aStack)
{
    if (aStack)
        sk_X509_CRL_pop_free(aStack, X509_CRL_free);
}

int X509StackCount(const stack_st_X509* aStack) { return aStack ? sk_X509_num(aStack) : 0; }

// The result is borrowed from the stack and must not be freed by the caller; an index out of range
// gives nil.
X509* X509StackItem(const stack_st_X509* aStack, int aIndex)
{
    return aStack && aIndex >= 0 && aIndex < sk_X509_num(aStack) ? sk_X509_value(aStack, aIndex) : nullptr;
}

namespace {
QString NameOneLine(const X509_NAME* aName)
{
    if (!aName)
        return QString();
    char buf[512] = {};
    // Writes at most 511 characters and a terminator, cutting longer names. Bytes outside
    // printable ASCII come out as \x escapes.
    X509_NAME_oneline(aName, buf, sizeof(buf));
    return QString::fromUtf8(buf);
}
} // namespace

QString X509SubjectOneLine(const X509* aX509)
{
    return aX509 ? NameOneLine(X509_get_subject_name(aX509)) : QString();
}

QString X509IssuerOneLine(const X509* aX509)
{
    return aX509 ? NameOneLine(X509_get_issuer_name(aX509)) : QString();
}

QString SslVersionText(int aVersion)
{
    if (aVersion == 0x300)
        return QStringLiteral("SSLv3");
    // The minor version is the distance from 0x301: 0x303 gives 2, hence "TLSv1.2".
    if (aVersion >= 0x301 && aVersion <= 0x304)
        return QStringLiteral("TLSv1.") + QString::number(aVersion - 0x301);
    const QString hex = QStringLiteral("%1").arg(uint(aVersion) & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
    // 0x0A0A becomes "Grease-0A0A", while 0x0002 stays "0002".
    return hex.contains(u'A') ? QStringLiteral("Grease-") + hex : hex;
}

QString VerifyErrorText(int aCode)
{
    // The lookup below is itself an OpenSSL function, so the library must be loaded first.
    if (OpenSslVersionNum() == 0)
        return QStringLiteral("OpenSSL not loaded yet");
    return QString::fromLatin1(X509_verify_cert_error_string(aCode));
}
