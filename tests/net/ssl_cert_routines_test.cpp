// Certificate file routines and the TLS base component.
#include "net/net_logger.h"
#include "net/openssl_loader.h"
#include "net/ssl_base_component.h"
#include "net/ssl_cert_routines.h"
#include "x509_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/x509.h>

#include <sys/stat.h>

using namespace x509_test;

namespace {

// Subject common name of the stack entry.
QString StackCN(stack_st_X509* aStack, int aIndex)
{
    // Zero-filled because a subject without a common name leaves the buffer untouched, and the
    // result is then an empty string instead of stray bytes.
    char buf[256] = {};
    X509_NAME_get_text_by_NID(X509_get_subject_name(X509StackItem(aStack, aIndex)), NID_commonName, buf, sizeof(buf));
    return QString::fromUtf8(buf);
}

// One PEM certificate block with its body damaged (still valid Base64, not DER).
QByteArray Damaged(QByteArray aPem)
{
    // The inner search finds the header line and the outer one its line end, so the position is
    // the first body character. Twelve Base64 characters stand for nine bytes; putting twelve in
    // their place keeps the length and line layout, but the leading DER tag becomes zero and
    // parsing fails.
    const qsizetype at = aPem.indexOf('\n', aPem.indexOf("-----BEGIN")) + 1;
    aPem.replace(at, 12, "AAAAAAAAAAAA");
    return aPem;
}

// The same block with its Base64 body re-wrapped to aWidth-character lines.
QByteArray Rewrapped(const QByteArray& aPem, int aWidth)
{
    const qsizetype start = aPem.indexOf('\n') + 1;
    const qsizetype end = aPem.indexOf("-----END");
    QByteArray body = aPem.mid(start, end - start);
    // The old line ends must go first, otherwise they would count towards the new width and leave
    // lines of uneven length.
    body.replace('\n', QByteArray());
    QByteArray out = aPem.left(start);
    for (qsizetype i = 0; i < body.size(); i += aWidth)
        out += body.mid(i, aWidth) + '\n';
    return out + aPem.mid(end);
}

// Each test here holds one OpenSSL load of its own for its whole body, which SetUp takes and
// TearDown gives back, so the tests can call OpenSSL functions directly.
class CertRoutines : public ::testing::Test
{
protected:
    void SetUp() override { LoadOpenSsl(); }
    void TearDown() override { UnloadOpenSsl(); }
};

TEST_F(CertRoutines, PemStackKeepsGoodCertificatesAndNamesTheBadOne)
{
    const QByteArray leaf = FileBytes(Fixture("leaf.pem"));
    const QByteArray inter = FileBytes(Fixture("inter.pem"));
    const QByteArray root = FileBytes(Fixture("root.pem"));
    // A complete block that holds no certificate. It takes no number in the messages: the leaf is
    // 1 and the damaged certificate behind this block is reported as 2, although it is the third
    // block.
    const QByteArray shortBlock = "-----BEGIN X-----\nAAAA\n-----END X-----\n";

    QString errs;
    stack_st_X509* stack = ReadPemCertStack(leaf + shortBlock + Damaged(inter) + root, errs);
    // ASSERT rather than EXPECT, since the lines below index into the stack. The root at index 1
    // shows that reading goes on after a bad block and leaves no gap for it.
    ASSERT_EQ(X509StackCount(stack), 2);
    EXPECT_EQ(StackCN(stack, 0), QStringLiteral("switch.example.test"));
    EXPECT_EQ(StackCN(stack, 1), QStringLiteral("Vesk Test Root CA"));
    EXPECT_TRUE(errs.startsWith(QStringLiteral("Error Cert 2 - "))) << errs.toStdString();
    // The prefix "Error Cert 2 - " has 15 characters, so at least two more must follow as the
    // reason.
    EXPECT_GT(errs.size(), 16);
    EXPECT_FALSE(errs.contains(QStringLiteral("Maximum line length")));
    // OpenSSL keeps failed calls in a per-thread queue; an entry left here would be taken for the
    // error of some later, unrelated call.
    EXPECT_EQ(ERR_peek_error(), 0u);
    FreeX509Stack(stack);

    // Long lines are named only when the block fails.
    stack = ReadPemCertStack(leaf + Rewrapped(inter, 76) + root, errs);
    EXPECT_EQ(X509StackCount(stack), 3);
    // The text still held the error of the previous call, so this also shows that the reader
    // resets it.
    EXPECT_TRUE(errs.isEmpty()) << errs.toStdString();
    FreeX509Stack(stack);
    // The damage comes before the re-wrapping, so the block is both unparsable and 76 characters
    // wide. The damaged root keeps its normal lines and must not get the line length text; the two
    // messages are joined by ";\r\n".
    stack = ReadPemCertStack(leaf + Rewrapped(Damaged(inter), 76) + Damaged(root), errs);
    EXPECT_EQ(X509StackCount(stack), 1);
    EXPECT_TRUE(errs.startsWith(QStringLiteral("Error Cert 2 - Maximum line length in PEM file is 64;\r\nError Cert 3 - ")))
        << errs.toStdString();
    FreeX509Stack(stack);

    // Keys are skipped; CRLs only when asked for.
    stack = ReadPemCertStack(FileBytes(Fixture("leaf_full.pem")) + FileBytes(Fixture("inter.crl.pem")), errs);
    // Only the three certificates count. Without the third argument the CRL is passed over and is
    // not an error.
    EXPECT_EQ(X509StackCount(stack), 3);
    EXPECT_TRUE(errs.isEmpty());
    FreeX509Stack(stack);
    stack_st_X509_CRL* crls = nullptr;
    stack = ReadPemCertStack(FileBytes(Fixture("chain.pem")) + FileBytes(Fixture("inter.crl.pem")), errs, &crls);
    EXPECT_EQ(X509StackCount(stack), 3);
    ASSERT_NE(crls, nullptr);
    EXPECT_EQ(sk_X509_CRL_num(crls), 1);
    // The CRLs come back in a separate stack that the caller has to free in addition to the
    // certificates.
    FreeX509CrlStack(crls);
    FreeX509Stack(stack);

    EXPECT_EQ(ReadPemCertStack("plain text", errs), nullptr);
    EXPECT_EQ(errs, QStringLiteral("No PEM Content Found"));
    EXPECT_EQ(ReadPemCertStack("-----BEGIN CERTIFICATE-----\nno end", errs), nullptr);
    // A header without its end line gives a null stack and no message, so callers must test the
    // returned pointer and not rely on the text.
    EXPECT_TRUE(errs.isEmpty());
}

TEST_F(CertRoutines, PrivateKeyReaderTakesTheFirstKeyBlock)
{
    QString errs;
    EVP_PKEY* key = ReadPemPrivateKey(FileBytes(Fixture("leaf_full.pem")), QByteArray(), errs);
    EXPECT_NE(key, nullptr);
    EXPECT_TRUE(errs.isEmpty());
    EVP_PKEY_free(key);

    const QByteArray encrypted = FileBytes(Fixture("leaf_enc.key"));
    key = ReadPemPrivateKey(encrypted, "secret", errs);
    EXPECT_NE(key, nullptr);
    EVP_PKEY_free(key);
    // Without or with a wrong pass phrase: no key, and no prompt on a terminal.
    for (const QByteArray& password : {QByteArray(), QByteArray("wrong")}) {
        EXPECT_EQ(ReadPemPrivateKey(encrypted, password, errs), nullptr);
        EXPECT_TRUE(errs.startsWith(QStringLiteral("Error private key - "))) << errs.toStdString();
    }
    EXPECT_EQ(ReadPemPrivateKey(FileBytes(Fixture("chain.pem")), "x", errs), nullptr);
    EXPECT_EQ(errs, QStringLiteral("No private key found in PEM file"));
    // The failed decryptions above must not leave entries in the OpenSSL queue either.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(CertRoutines, FileBiosCheckNameAndSize)
{
    QTemporaryDir dir;
    const QString small = dir.filePath("small.pem");
    // Ten bytes are still reported as an empty file in both modes that read, so the check is for a
    // minimum size, not for zero.
    WriteFile(small, "0123456789");
    const QString missing = dir.filePath("missing.pem");
    struct TCase
    {
        QString Name;
        TBioOpenMode Mode;
        QString Error;
    };
    // The write modes stand last because opening the small file for writing may change what the
    // read cases depend on. An empty expected text means that the open succeeds.
    const TCase cases[] = {
        {small, bomRead, QStringLiteral("File empty \"") + small + u'"'},
        {small, bomReadWrite, QStringLiteral("File empty \"") + small + u'"'},
        {missing, bomRead, QStringLiteral("File not found \"") + missing + u'"'},
        {QString(), bomRead, QStringLiteral("File name not specified")},
        {dir.filePath("no/such/folder/x.pem"), bomWriteText,
         QStringLiteral("Error on opening file \"") + dir.filePath("no/such/folder/x.pem") + u'"'},
        {small, bomWriteText, QString()},
        {small, bomWriteBin, QString()},
    };
    for (const TCase& c : cases) {
        QString error;
        try {
            BIO_free(OpenCertFileBio(c.Name, c.Mode));
        } catch (const ESslTX509Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error) << c.Name.toStdString() << " mode " << int(c.Mode);
    }
    EXPECT_THROW(ReadCertFile(small), ESslTX509Exception);
    EXPECT_EQ(ReadCertFile(Fixture("leaf.pem")), FileBytes(Fixture("leaf.pem")));

    // A file that receives a key is readable by its owner only, even when it existed before.
    const QString keyFile = dir.filePath("key.pem");
    // The old text is longer than "secret", so bytes surviving from it would show up in the final
    // comparison.
    WriteFile(keyFile, "old contents of the file");
    ::chmod(keyFile.toUtf8().constData(), 0644);
    BIO* bio = OpenCertFileBio(keyFile, bomWriteText, true);
    BIO_puts(bio, "secret");
    // Freeing the BIO closes the file, which brings buffered text to disk before the contents are
    // compared.
    BIO_free(bio);
    struct stat st{};
    ASSERT_EQ(::stat(keyFile.toUtf8().constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions; 0644 from before must have
    // become 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FileBytes(keyFile), QByteArray("secret"));
}

TEST_F(CertRoutines, Pkcs12StackHoldsTheBundleCertificates)
{
    QString errs;
    stack_st_X509* stack = ReadP12CertStack(FileBytes(Fixture("cas.p12")), errs);
    ASSERT_EQ(X509StackCount(stack), 2) << errs.toStdString();
    EXPECT_EQ(StackCN(stack, 0), QStringLiteral("Vesk Test Intermediate CA"));
    EXPECT_EQ(StackCN(stack, 1), QStringLiteral("Vesk Test Root CA"));
    FreeX509Stack(stack);

    // The main certificate goes second.
    stack = ReadP12CertStack(FileBytes(Fixture("leaf_nomac.p12")), errs);
    ASSERT_EQ(X509StackCount(stack), 3) << errs.toStdString();
    EXPECT_EQ(StackCN(stack, 1), QStringLiteral("switch.example.test"));
    FreeX509Stack(stack);

    // Empty input gets a message of its own; the 300 filler bytes below get as far as the DER
    // decoder and fail there.
    EXPECT_EQ(ReadP12CertStack(QByteArray(), errs), nullptr);
    EXPECT_EQ(errs, QStringLiteral("PKCS12 bundle empty"));
    EXPECT_EQ(ReadP12CertStack(QByteArray(300, 'x'), errs), nullptr);
    EXPECT_TRUE(errs.startsWith(QStringLiteral("Error reading PKCS12 bundle d2i - "))) << errs.toStdString();
    EXPECT_EQ(ReadP12CertStack(FileBytes(Fixture("leaf.p12")), errs), nullptr); // needs its password
    // The bundle decodes, so the failure is reported for the later parsing step and not for d2i.
    EXPECT_TRUE(errs.startsWith(QStringLiteral("Error parsing PKCS12 bundle - "))) << errs.toStdString();
}

TEST_F(CertRoutines, BundleFilesAreReadByContent)
{
    QTemporaryDir dir;
    QString errs;
    // The extension is checked first, and an unlisted one is refused with this text whatever the
    // file contains.
    EXPECT_EQ(ReadBundleFileStack(Fixture("leaf.crt"), errs), nullptr);
    EXPECT_EQ(errs, QStringLiteral("Unknown bundle file extension"));
    const QString missing = dir.filePath("none.pem");
    EXPECT_EQ(ReadBundleFileStack(missing, errs), nullptr);
    EXPECT_EQ(errs, QStringLiteral("Failed to Open File: ") + missing);

    // PKCS#12 bytes in a ".pem" file are still PKCS#12.
    const QString p12AsPem = dir.filePath("bundle.pem");
    WriteFile(p12AsPem, FileBytes(Fixture("cas.p12")));
    stack_st_X509* stack = ReadBundleFileStack(p12AsPem, errs);
    EXPECT_EQ(X509StackCount(stack), 2);
    FreeX509Stack(stack);
    stack = LoadBundleFileStack(Fixture("chain.pem"));
    EXPECT_EQ(X509StackCount(stack), 3);
    FreeX509Stack(stack);

    try {
        LoadBundleFileStack(missing);
        ADD_FAILURE();
    } catch (const ESslTX509Exception& e) {
        // The throwing variant wraps the text of the reading routine and adds the file name, which
        // therefore appears twice. The string variant below has no file and ends after the inner
        // text.
        EXPECT_EQ(e.Message(), QStringLiteral("Reading file of PEM certificates: Failed to Open File: ") + missing +
                                   QStringLiteral(", from: ") + missing);
    }
    try {
        LoadPemStringStack(QStringLiteral("nothing"));
        ADD_FAILURE();
    } catch (const ESslTX509Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Reading list of PEM certificates: No PEM Content Found"));
    }
}

TEST(SslTexts, VersionNames)
{
    // Unknown versions print as four upper-case hex digits, padded with zeros: 0x2FF gives "02FF".
    // For the Grease names the high byte must end in A, while the low byte need not match it, as
    // 0x3A00 shows.
    const std::pair<int, const char*> cases[] = {
        {0x300, "SSLv3"},       {0x301, "TLSv1.0"},     {0x303, "TLSv1.2"},     {0x304, "TLSv1.3"},
        {0x305, "0305"},        {0x1A1A, "Grease-1A1A"}, {0x3A00, "Grease-3A00"}, {0x0A0A, "Grease-0A0A"},
        {0xFEFD, "FEFD"},       {0x2FF, "02FF"}};
    for (const auto& [version, text] : cases)
        EXPECT_EQ(SslVersionText(version), QLatin1String(text)) << std::hex << version;
}

TEST(SslTexts, VerifyErrorTextNeedsOpenSsl)
{
    // Forget earlier loads of this process (the digest routine keeps one for good).
    while (OpenSslState().LoadCount > 0)
        UnloadOpenSsl();
    SetOpenSslLoaderHooks({});
    // The same code 10 is asked for before and after the load, so only the load state can account
    // for the different text.
    EXPECT_EQ(VerifyErrorText(10), QStringLiteral("OpenSSL not loaded yet"));
    LoadOpenSsl();
    EXPECT_EQ(X509VerifyErrorText(0), QStringLiteral("ok"));
    EXPECT_EQ(VerifyErrorText(10), QStringLiteral("certificate has expired"));
    UnloadOpenSsl();
}

TEST(SslBaseComponent, CountsOneUseAndRaisesPendingErrors)
{
    // The load count belongs to the whole process and other tests may have left uses behind, so
    // everything below is measured against this value.
    const uint32_t before = OpenSslState().LoadCount;
    {
        TSslBaseComponent c(nullptr);
        c.InitializeSsl();
        c.InitializeSsl();
        EXPECT_EQ(OpenSslState().LoadCount, before + 1);
        EXPECT_TRUE(c.IsSslInitialized());

        // Starts from an empty queue, otherwise an older entry would replace the "No error
        // returned" text.
        ERR_clear_error();
        for (const QString& custom : {QString(), QStringLiteral("Custom")}) {
            try {
                c.RaiseSslError(ExceptClass<EX509Exception>, false, custom);
            } catch (const EX509Exception& e) {
                const QString text = custom.isEmpty() ? QStringLiteral("No error returned")
                                                      : custom + QStringLiteral(" - No error returned");
                // Only the exception message is framed by line breaks; the component stores the
                // bare text, for example "Custom - No error returned".
                EXPECT_EQ(e.Message(), QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
                EXPECT_EQ(c.LastSslErrMsg(), text);
            }
        }
        ERR_raise(ERR_LIB_X509, X509_R_CERT_ALREADY_IN_HASH_TABLE);
        // Peeking leaves the entry in the queue, so the raise below can still find it, store its
        // code and empty the queue.
        const unsigned long code = ERR_peek_error();
        EXPECT_THROW(c.RaiseSslError(ExceptClass<EX509Exception>, false, QString()), EX509Exception);
        EXPECT_EQ(c.LastSslError(), code);
        EXPECT_EQ(ERR_peek_error(), 0u);

        c.FinalizeSsl();
        // The second call must do nothing, or it would give back a use that belongs to someone
        // else.
        c.FinalizeSsl();
        EXPECT_EQ(OpenSslState().LoadCount, before);
        // Takes a use again so that the destructor has one to return; without this line the count
        // after the block would match even if the destructor did nothing.
        c.InitializeSsl();
    }
    EXPECT_EQ(OpenSslState().LoadCount, before) << "the destructor gives the use back";
}

TEST(SslBaseComponent, PasswordsAndLogLines)
{
    TNetLogger logger(nullptr);
    QStringList lines;
    logger.SetLogOptions({loDestEvent, loSslInfo});
    logger.SetOnNetLogEvent([&lines](TNetObject*, TLogOption, const QString& aMsg) { lines << aMsg; });
    {
        TSslBaseComponent c(nullptr);
        c.SetNetLogger(&logger);
        // By default the euro sign becomes the single byte 0x80, its Windows-1252 code; with the
        // UTF-8 option it becomes three bytes. A different byte sequence is a different password
        // to OpenSSL.
        EXPECT_EQ(c.PasswordConvert(QStringLiteral("p€")), QByteArray("p\x80"));
        c.SetSslPWUtf8(true);
        EXPECT_EQ(c.PasswordConvert(QStringLiteral("p€")), QByteArray("p\xE2\x82\xAC"));
        c.InitializeSsl();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" LoadSSL")));
        // " LoadSSL" with its leading space has 8 characters, which leaves a prefix of exactly 16.
        EXPECT_EQ(lines[0].size(), 16 + 8);
        EXPECT_TRUE(c.IsLogOptionOn(loSslInfo));
        // Only options set on the logger count as on, and loSslErr is not among those given above.
        EXPECT_FALSE(c.IsLogOptionOn(loSslErr));
    }
    // A logger freed first is forgotten by the component.
    auto* early = new TNetLogger(nullptr);
    TSslBaseComponent c(nullptr);
    c.SetNetLogger(early);
    delete early;
    EXPECT_EQ(c.NetLogger(), nullptr);
}

} // namespace
