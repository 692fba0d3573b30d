// Certificate objects: loading and saving in every form, fields,
// extensions, checks, information texts and the offline chain check.
#include "net/openssl_loader.h"
#include "net/x509_base.h"
#include "net/x509_list.h"
#include "x509_test_util.h"

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace x509_test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLeafKeyInfo = QStringLiteral("RSA Key Encryption 2048 bits, 112 security bits");

std::unique_ptr<TX509Base> Load(const QString& aFixture, TCertReadOpt aKey = croNo, TCertReadOpt aInters = croNo,
                                const QString& aPassword = QString())
{
    auto cert = std::make_unique<TX509Base>(nullptr);
    QString errs; // a mismatched key is what some tests want
    cert->LoadFromFileEx(Fixture(aFixture), aKey, aInters, aPassword, errs);
    return cert;
}

QString Thrown(const std::function<void()>& aCall)
{
    try {
        aCall();
    } catch (const EVeskError& e) {
        return e.Message();
    }
    return QString();
}

// A certificate whose idea of "now" the test sets.
class TClockedX509 : public TX509Base
{
public:
    using TX509Base::TX509Base;
    double Now = 0;

protected:
    double NowUtc() const override { return Now; }
};

QString ShortDate(int aYear, int aMonth, int aDay)
{
    return QLocale().toString(QDate(aYear, aMonth, aDay), QLocale::ShortFormat);
}

// ---- loading

TEST(X509Load, PemWithKeyAndIntermediates)
{
    TX509Base cert(nullptr);
    QString errs;
    cert.LoadFromPemFileEx(Fixture("leaf_full.pem"), croYes, croYes, QString(), errs);
    EXPECT_TRUE(errs.isEmpty()) << errs.toStdString();
    EXPECT_EQ(cert.SubjectCName(), QStringLiteral("switch.example.test"));
    EXPECT_TRUE(cert.IsPKeyLoaded());
    EXPECT_TRUE(cert.CheckCertAndPKey());
    ASSERT_EQ(cert.InterCount(), 2);
    TX509List inters(nullptr);
    cert.GetIntersList(&inters);
    EXPECT_EQ(inters.X509Base(0)->SubjectCName(), QStringLiteral("Vesk Test Intermediate CA"));
    EXPECT_EQ(inters.X509Base(1)->SubjectCName(), QStringLiteral("Vesk Test Root CA"));

    // croNo for intermediates leaves them as they were.
    cert.LoadFromPemFileEx(Fixture("dstchain.pem"), croNo, croNo, QString(), errs);
    EXPECT_EQ(cert.SubjectCName(), QStringLiteral("dst.example.test"));
    EXPECT_EQ(cert.InterCount(), 2);
    EXPECT_TRUE(cert.IsPKeyLoaded()) << "the key stays when not read";
    EXPECT_EQ(cert.VerifyResult(), 50);
}

TEST(X509Load, KeyProblemsAreReportedThroughErrs)
{
    TX509Base cert(nullptr);
    QString errs;
    cert.LoadFromPemFileEx(Fixture("leaf_otherkey.pem"), croTry, croNo, QString(), errs);
    EXPECT_EQ(errs, QStringLiteral("Certificate and private key do not match"));
    EXPECT_TRUE(cert.IsPKeyLoaded()) << "a mismatched key is still stored";
    EXPECT_FALSE(cert.CheckCertAndPKey());

    TX509Base plain(nullptr);
    plain.LoadFromPemFileEx(Fixture("chain.pem"), croTry, croNo, QString(), errs);
    EXPECT_TRUE(errs.isEmpty());
    plain.LoadFromPemFileEx(Fixture("chain.pem"), croYes, croNo, QString(), errs);
    EXPECT_EQ(errs, QStringLiteral("No private key found in PEM file"));
    EXPECT_EQ(Thrown([&] { plain.LoadFromPemFile(Fixture("chain.pem"), true); }),
              QStringLiteral("No private key found in PEM file - ") + Fixture("chain.pem"));
    EXPECT_EQ(ERR_peek_error(), 0u);

    // A PEM text with a key but no certificate changes nothing.
    plain.LoadFromTextEx(QString::fromLatin1(FileBytes(Fixture("leaf.key"))), croTry, croTry, QString(), errs);
    EXPECT_EQ(errs, QStringLiteral("No X509 Base64 certificate found"));
    EXPECT_EQ(plain.SubjectCName(), QStringLiteral("switch.example.test"));
    EXPECT_FALSE(plain.IsPKeyLoaded());
}

TEST(X509Load, DerBytesAndGarbage)
{
    TX509Base cert(nullptr);
    QString errs;
    cert.ReadFromAStr(FileBytes(Fixture("leaf.der")), croTry, croTry, QString(), errs);
    EXPECT_TRUE(errs.isEmpty());
    EXPECT_EQ(cert.SubjectCName(), QStringLiteral("switch.example.test"));
    cert.ReadFromAStr(QByteArray(64, 'x'), croNo, croNo, QString(), errs);
    EXPECT_EQ(errs, QStringLiteral("Error reading X509 DER certificate"));
    EXPECT_FALSE(cert.IsCertLoaded());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST(X509Load, FileFormsByExtension)
{
    QTemporaryDir dir;
    const QString hashed = dir.filePath("5d3f2a10.0");
    QFile::copy(Fixture("leaf.pem"), hashed);
    const QString p7Pem = dir.filePath("chain.p7b");
    QFile::copy(Fixture("chain_pem.p7b"), p7Pem);
    struct TCase
    {
        QString File;
        TCertReadOpt Key;
        QString Password;
        bool HasKey;
        int Inters;
    };
    const TCase cases[] = {
        {Fixture("leaf.pem"), croNo, QString(), false, 0},
        {Fixture("leaf.der"), croNo, QString(), false, 0},
        {Fixture("leaf.crt"), croNo, QString(), false, 0},
        {hashed, croNo, QString(), false, 0},
        {Fixture("leaf_full.pem"), croYes, QString(), true, 2},
        {Fixture("leaf.p12"), croYes, QStringLiteral("test123"), true, 2},
        {Fixture("leaf_nomac.p12"), croYes, QStringLiteral("any password"), true, 2}, // second try without one
        {Fixture("chain.p7b"), croNo, QString(), false, 2},
        {p7Pem, croNo, QString(), false, 2},
    };
    for (const TCase& c : cases) {
        TX509Base cert(nullptr);
        cert.LoadFromFile(c.File, c.Key, croYes, c.Password);
        EXPECT_EQ(cert.SubjectCName(), QStringLiteral("switch.example.test")) << c.File.toStdString();
        EXPECT_EQ(cert.IsPKeyLoaded(), c.HasKey) << c.File.toStdString();
        EXPECT_EQ(cert.InterCount(), c.Inters) << c.File.toStdString();
        if (c.HasKey) {
            EXPECT_TRUE(cert.CheckCertAndPKey());
        }
    }
    TX509Base cert(nullptr);
    const QString text = dir.filePath("leaf.txt");
    QFile::copy(Fixture("leaf.pem"), text);
    EXPECT_EQ(Thrown([&] { cert.LoadFromFile(text); }),
              QStringLiteral("Unknown certificate file extension - ") + text);
    const QString empty = dir.filePath("empty.pem");
    WriteFile(empty, "short");
    EXPECT_EQ(Thrown([&] { cert.LoadFromFile(empty); }), QStringLiteral("File empty \"") + empty + u'"');
}

TEST(X509Load, Pkcs12Passwords)
{
    TX509Base cert(nullptr);
    EXPECT_EQ(Thrown([&] { cert.LoadFromP12File(Fixture("leaf.p12"), croTry, croTry, QStringLiteral("wrong")); }),
              QStringLiteral("Error PKCS12 certificate password invalid"));
    EXPECT_EQ(Thrown([&] { cert.LoadFromP12File(Fixture("leaf.p12"), croTry, croTry, QString()); }),
              QStringLiteral("Error PKCS12 certificate password invalid"));
    EXPECT_FALSE(cert.IsCertLoaded());
    EXPECT_EQ(ERR_peek_error(), 0u);

    // Only CA certificates: nothing becomes the certificate, all become intermediates.
    cert.LoadFromP12File(Fixture("cas.p12"), croTry, croTry, QString());
    EXPECT_FALSE(cert.IsCertLoaded());
    EXPECT_EQ(cert.InterCount(), 2);
    EXPECT_EQ(Thrown([&] { cert.LoadFromP12File(Fixture("cas.p12"), croYes, croNo, QString()); }),
              QStringLiteral("Error reading private key from buffer"));

    const QByteArray garbage(100, 'q');
    const QString text = Thrown([&] { cert.LoadFromP12Buffer(garbage.constData(), 100, croNo, croNo, QString()); });
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\nError reading PKCS12 certificates from buffer - "))) << text.toStdString();
}

// A failed load reports in its own text; what OpenSSL queued on the way must
// not be left for the next failure to be taken for its cause.
TEST(X509Load, FailedLoadsLeaveNoErrorBehind)
{
    LoadOpenSsl();
    const QByteArray p12 = FileBytes(Fixture("cas.p12"));
    const QByteArray p7b = FileBytes(Fixture("chain.p7b"));
    ASSERT_FALSE(p12.isEmpty());
    ASSERT_FALSE(p7b.isEmpty());
    const struct
    {
        const char* Name;
        std::function<void()> Load;
    } cases[] = {
        {"cut PKCS#12", [&] {
             TX509Base cert(nullptr);
             const QByteArray cut = p12.left(p12.size() / 2);
             cert.LoadFromP12Buffer(cut.constData(), uint32_t(cut.size()), croTry, croTry, QStringLiteral("x"));
         }},
        {"cut PKCS#7", [&] { TX509Base(nullptr).LoadFromP7BBuffer(p7b.left(p7b.size() / 2), croTry, QStringLiteral("x.p7b")); }},
        {"cut bundle", [&] {
             TX509List list(nullptr);
             QString errs;
             list.LoadAllFromTB(p12.left(p12.size() / 2), errs);
             EXPECT_FALSE(errs.isEmpty());
         }},
    };
    for (const auto& c : cases) {
        ERR_clear_error();
        try {
            c.Load();
        } catch (const EVeskError&) {
        }
        EXPECT_EQ(ERR_peek_error(), 0u) << c.Name;
    }
    UnloadOpenSsl();
}

TEST(X509Load, LegacyPkcs12NeedsTheLegacyProvider)
{
    {
        TX509Base cert(nullptr);
        const QString text =
            Thrown([&] { cert.LoadFromP12File(Fixture("leaf_legacy.p12"), croYes, croYes, QStringLiteral("test123")); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("Error PKCS12 certificate - "))) << text.toStdString();
    }
    while (OpenSslState().LoadCount > 0)
        UnloadOpenSsl();
    SetOpenSslLoadProviders(true);
    {
        TX509Base cert(nullptr);
        cert.LoadFromP12File(Fixture("leaf_legacy.p12"), croYes, croYes, QStringLiteral("test123"));
        EXPECT_TRUE(OpenSslState().LegacyAvailable);
        EXPECT_TRUE(cert.CheckCertAndPKey());
        EXPECT_EQ(cert.InterCount(), 1);
    }
    SetOpenSslLoadProviders(false);
    EXPECT_EQ(OpenSslState().LoadCount, 0u);
    // Everything works as before once the providers are given back.
    TX509Base cert(nullptr);
    cert.LoadFromP12File(Fixture("leaf.p12"), croYes, croYes, QStringLiteral("test123"));
    EXPECT_TRUE(cert.CheckCertAndPKey());
    EXPECT_FALSE(OpenSslState().LegacyAvailable);
}

TEST(X509Load, PrivateAndPublicKeys)
{
    auto cert = Load("leaf.pem");
    EXPECT_EQ(Thrown([&] { cert->PrivateKeyLoadFromPemFile(Fixture("other.key")); }),
              QStringLiteral("Certificate and private key do not match - ") + Fixture("other.key"));
    EXPECT_FALSE(cert->IsPKeyLoaded());
    cert->PrivateKeyLoadFromPemFile(Fixture("leaf_enc.key"), QStringLiteral("secret"));
    EXPECT_TRUE(cert->CheckCertAndPKey());
    const QString missing = Thrown([&] { cert->PrivateKeyLoadFromPemFile(Fixture("chain.pem")); });
    EXPECT_EQ(missing, QStringLiteral("Can't read private key file: No private key found in PEM file - ") +
                           Fixture("chain.pem"));
    EXPECT_EQ(Thrown([&] { cert->PrivateKeyLoadFromText(QStringLiteral("none")); }),
              QStringLiteral("Can't read private key lines: No private key found in PEM file"));

    const QString pub = cert->PublicKeySaveToText();
    EXPECT_TRUE(pub.startsWith(QStringLiteral("-----BEGIN PUBLIC KEY-----")));
    TX509Base other(nullptr);
    other.PublicKeyLoadFromText(pub);
    EXPECT_EQ(other.PublicKeySaveToText(), pub);
    EXPECT_EQ(Thrown([&] { other.PublicKeyLoadFromText(QStringLiteral("abc")); }),
              QStringLiteral("Expected a Base64 encoded PEM public key"));
    EXPECT_TRUE(Thrown([&] { other.PublicKeyLoadFromText(QStringLiteral("-----BEGIN PUBLIC KEY-----\n-----END")); })
                    .startsWith(QStringLiteral("\r\nFailed to read public key - ")));
    EXPECT_EQ(cert->X509PubKeyTB(), QByteArray::fromBase64(pub.section(u'\n', 1, -3).remove(u'\n').toLatin1()));
}

// ---- saving

class X509Save : public ::testing::Test
{
protected:
    QTemporaryDir fDir;
    QString Path(const char* aName) { return fDir.filePath(QLatin1String(aName)); }
    static bool Reads(const QStringList& aArgs, QByteArray* aOut = nullptr)
    {
        bool ok = false;
        const QByteArray out = OpenSsl(aArgs, ok);
        if (aOut)
            *aOut = out;
        return ok;
    }
};

TEST_F(X509Save, PemFileWithKeyIsPrivateAndReadable)
{
    auto cert = Load("leaf_full.pem", croYes, croYes);
    const QString file = Path("out.pem");
    cert->SaveToPemFile(file, true, false, true);
    const QByteArray bytes = FileBytes(file);
    // The key description line comes before the key even without information text.
    EXPECT_TRUE(bytes.contains(kLeafKeyInfo.toUtf8() + "\n-----BEGIN PRIVATE KEY-----"));
    EXPECT_FALSE(bytes.contains("Issued to"));
    EXPECT_EQ(bytes.count("-----BEGIN CERTIFICATE-----"), 2) << "the self-signed root is left out";
    struct stat st{};
    ASSERT_EQ(::stat(file.toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    QByteArray subject;
    EXPECT_TRUE(Reads({"x509", "-in", file, "-noout", "-subject"}, &subject));
    EXPECT_TRUE(subject.contains("switch.example.test"));
    EXPECT_TRUE(Reads({"pkey", "-in", file, "-noout"}));

    // Encrypted with a password; read back by openssl and by ourselves.
    cert->SaveToPemFile(file, true, true, false, QStringLiteral("pässword"), PrivKeyEncAES256);
    const QByteArray enc = FileBytes(file);
    EXPECT_TRUE(enc.startsWith("Issued to (CN): switch.example.test, (O): Vesk Test, (OU): Devices\n"));
    EXPECT_FALSE(enc.contains('\r'));
    EXPECT_TRUE(enc.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    EXPECT_TRUE(Reads({"pkey", "-in", file, "-noout", "-passin", QStringLiteral("pass:pässword")}));
    TX509Base back(nullptr);
    back.LoadFromPemFile(file, croYes, croNo, QStringLiteral("pässword"));
    EXPECT_TRUE(back.CheckCertAndPKey());

    // 3DES as well.
    cert->PrivateKeySaveToPemFile(Path("key.pem"), QStringLiteral("pw"), PrivKeyEncTripleDES);
    EXPECT_TRUE(Reads({"pkey", "-in", Path("key.pem"), "-noout", "-passin", "pass:pw"}));
}

TEST_F(X509Save, RefusedSavesLeaveTheFileAlone)
{
    const QString file = Path("keep.pem");
    WriteFile(file, "precious contents");
    auto cert = Load("leaf_otherkey.pem", croTry);
    EXPECT_EQ(Thrown([&] { cert->SaveToPemFile(file, true); }), QStringLiteral("Certificate and private key do not match"));
    auto good = Load("leaf_full.pem", croYes);
    // No IDEA cipher here: the key would land in the file unprotected.
    EXPECT_EQ(Thrown([&] { good->SaveToPemFile(file, true, false, false, QStringLiteral("pw"), PrivKeyEncIDEA); }),
              QStringLiteral("Unsupported private key cipher PrivKeyEncIDEA"));
    EXPECT_EQ(Thrown([&] { good->SavePKeyToText(QStringLiteral("pw"), PrivKeyEncIDEA); }),
              QStringLiteral("Unsupported private key cipher PrivKeyEncIDEA"));
    TX509Base empty(nullptr);
    EXPECT_EQ(Thrown([&] { empty.SaveToPemFile(file); }), QStringLiteral("X509 not assigned"));
    EXPECT_EQ(Thrown([&] { empty.SaveToDERFile(file); }), QStringLiteral("Certificate not assigned"));
    EXPECT_EQ(Thrown([&] { empty.SaveToP7BFile(file); }), QStringLiteral("Certificate not assigned"));
    EXPECT_EQ(Thrown([&] { Load("leaf.pem")->SaveToP7BFile(file, true); }),
              QStringLiteral("Intermediate X509 not assigned"));
    EXPECT_EQ(Thrown([&] { empty.PrivateKeySaveToPemFile(file); }), QStringLiteral("Private key not assigned"));
    EXPECT_EQ(FileBytes(file), QByteArray("precious contents"));
    EXPECT_EQ(Thrown([&] { empty.WriteCertToBio(nullptr); }), QStringLiteral("BIO not assigned"));
    EXPECT_TRUE(empty.SaveCertToText().isEmpty());
}

TEST_F(X509Save, SaveToFileChoosesTheFormByExtension)
{
    auto cert = Load("leaf_full.pem", croYes, croYes);
    cert->SaveToFile(Path("a.crt"));
    EXPECT_TRUE(FileBytes(Path("a.crt")).startsWith("-----BEGIN CERTIFICATE-----"));
    cert->SaveToFile(Path("a.der"));
    EXPECT_TRUE(Reads({"x509", "-inform", "DER", "-in", Path("a.der"), "-noout"}));
    cert->SaveToFile(Path("a.p7b"), false, false, true);
    QByteArray certs;
    EXPECT_TRUE(Reads({"pkcs7", "-inform", "DER", "-in", Path("a.p7b"), "-print_certs", "-noout"}, &certs));
    EXPECT_EQ(certs.count("subject="), 3);
    cert->SaveToP7BFile(Path("b.p7b"), false, true);
    EXPECT_TRUE(Reads({"pkcs7", "-in", Path("b.p7b"), "-print_certs", "-noout"}));
    cert->SaveToFile(Path("a.p12"), true, false, true, QStringLiteral("pw"), PrivKeyEncAES256);
    QByteArray info;
    EXPECT_TRUE(Reads({"pkcs12", "-in", Path("a.p12"), "-passin", "pass:pw", "-nodes", "-info"}, &info));

    // Everything reads back through the loader.
    for (const char* name : {"a.crt", "a.der", "a.p7b", "b.p7b"}) {
        TX509Base back(nullptr);
        back.LoadFromFile(Path(name), croNo, croYes);
        EXPECT_TRUE(back.SameHash(cert.get())) << name;
    }
    TX509Base back(nullptr);
    back.LoadFromFile(Path("a.p12"), croYes, croYes, QStringLiteral("pw"));
    EXPECT_TRUE(back.SameHash(cert.get()));
    EXPECT_TRUE(back.ComparePkey(cert.get()));
    EXPECT_EQ(back.InterCount(), 2);

    // Without a password the bundle is neither encrypted nor protected by a MAC.
    const QByteArray open = cert->SaveToP12Buf(QString(), false, PrivKeyEncNone, true);
    TX509Base fromBuffer(nullptr);
    fromBuffer.LoadFromP12Buffer(open.constData(), uint32_t(open.size()), croYes, croNo, QString());
    EXPECT_TRUE(fromBuffer.CheckCertAndPKey());
    // 3DES without the legacy provider falls back to AES.
    cert->SaveToP12File(Path("c.p12"), QStringLiteral("pw"), false, PrivKeyEncTripleDES, true);
    EXPECT_TRUE(Reads({"pkcs12", "-in", Path("c.p12"), "-passin", "pass:pw", "-nodes", "-info"}, &info));
    struct stat st{};
    ASSERT_EQ(::stat(Path("c.p12").toUtf8().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(X509Save, IntermediatesWithoutSelfSigned)
{
    auto cert = Load("leaf_full.pem", croYes, croYes);
    cert->SaveIntersToToPemFile(Path("inters.pem"), true);
    const QByteArray bytes = FileBytes(Path("inters.pem"));
    EXPECT_EQ(bytes.count("-----BEGIN CERTIFICATE-----"), 1);
    EXPECT_TRUE(bytes.startsWith("Issued to (CN): Vesk Test Intermediate CA"));
    EXPECT_EQ(cert->ListInters().left(9), QStringLiteral("Total 2\r\n"));
    TX509Base none(nullptr);
    EXPECT_EQ(Thrown([&] { none.SaveIntersToToPemFile(Path("x.pem")); }), QStringLiteral("X509Inters not assigned"));
}

// ---- fields and extensions

TEST(X509Fields, NamesOfSubjectAndIssuer)
{
    auto leaf = Load("leaf.pem");
    const std::pair<QString, const char*> cases[] = {
        {leaf->SubjectCName(), "switch.example.test"},
        {leaf->SubjectOName(), "Vesk Test"},
        {leaf->SubjectOUName(), "Devices"},
        {leaf->SubjectCOName(), "DE"},
        {leaf->SubjectSTName(), "Berlin"},
        {leaf->SubjectLName(), "Berlin"},
        {leaf->SubjectEmailName(), "admin@example.test"},
        {leaf->SubjectSerialName(), "SW-0001"},
        {leaf->IssuerCName(), "Vesk Test Intermediate CA"},
        {leaf->IssuerOName(), "Vesk Test"},
        {leaf->IssuerOUName(), "Test Intermediate"},
        {leaf->IssuerCOName(), "DE"},
        {leaf->IssuerSTName(), ""},
        {leaf->SubjectOneLine(), "/C=DE/ST=Berlin/L=Berlin/O=Vesk Test/OU=Devices/CN=switch.example.test/"
                                 "emailAddress=admin@example.test/serialNumber=SW-0001"},
        {leaf->IssuerOneLine(), "/C=DE/O=Vesk Test/OU=Test Intermediate/CN=Vesk Test Intermediate CA"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value, QString::fromUtf8(expected));
    auto twocn = Load("twocn.pem");
    EXPECT_EQ(twocn->SubjectCName(), QStringLiteral("alpha.example.test\r\nbeta.example.test"));
    EXPECT_TRUE(twocn->CertInfo().startsWith(
        QStringLiteral("Issued to (CN): alpha.example.test, beta.example.test, (O): Vesk Test\r\n")));
    TX509Base empty(nullptr);
    EXPECT_TRUE(empty.SubjectCName().isEmpty());
    EXPECT_TRUE(empty.CertInfo().isEmpty());
}

TEST(X509Fields, ExtensionsAndDerivedValues)
{
    auto leaf = Load("leaf.pem");
    EXPECT_EQ(leaf->SubAltNameDNS(),
              QStringLiteral("switch.example.test\r\n*.wild.example.test\r\nmünchen.example.test"));
    EXPECT_EQ(leaf->SubAltNameIP(), QStringLiteral("127.0.0.1\r\n0:0:0:0:0:0:0:1"));
    EXPECT_EQ(leaf->ListNamesDNS().size(), 3);
    EXPECT_EQ(leaf->ListNameIP(), QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("0:0:0:0:0:0:0:1")}));
    EXPECT_EQ(leaf->UrlOcsp(), QStringLiteral("http://ocsp.example.test:8888/status"));
    EXPECT_EQ(leaf->UrlIssuer(), QStringLiteral("http://certs.example.test/inter.crt"));
    EXPECT_TRUE(leaf->ExtendedValidation());
    EXPECT_FALSE(Load("wildcard.pem")->ExtendedValidation());
    EXPECT_EQ(leaf->BasicConstraints(), QStringLiteral("CA=FALSE"));
    EXPECT_EQ(leaf->KeyUsage(), QStringLiteral("Digital Signature\r\nKey Encipherment"));
    EXPECT_TRUE(leaf->ExKeyUsage().contains(QStringLiteral("TLS Web Server Authentication")));
    EXPECT_TRUE(leaf->CRLDistribution().contains(QStringLiteral("http://crl.example.test/inter.crl")));
    EXPECT_EQ(leaf->SubjectKeyId().size(), 59);
    EXPECT_TRUE(leaf->CertPolicies().contains(QStringLiteral("Policy: 1.3.6.1.4.1.34697.2.1")));

    const TExtension ku = leaf->GetExtensionByName(QStringLiteral("KEYUSAGE"));
    EXPECT_EQ(ku.ShortName, QStringLiteral("keyUsage"));
    EXPECT_TRUE(ku.Critical);
    EXPECT_TRUE(leaf->GetExtensionByName(QStringLiteral("nameConstraints")).ShortName.isEmpty());
    EXPECT_TRUE(leaf->SubjectAltName().Value.contains(QStringLiteral("DNS=switch.example.test")));
    EXPECT_EQ(Thrown([&] { leaf->GetExtension(leaf->ExtensionCount()); }), QStringLiteral("Extension index out of bounds"));
    EXPECT_EQ(Thrown([&] { leaf->GetExtension(-1); }), QStringLiteral("Extension index out of bounds"));
    EXPECT_FALSE(leaf->GetExtension(0).ShortName.isEmpty());
    EXPECT_EQ(TX509Base::UnwrapNames(QStringLiteral("a\r\nb\r\nc")), QStringLiteral("a, b, c"));
}

TEST(X509Fields, SerialFingerprintsKeysAndDates)
{
    auto leaf = Load("leaf.pem");
    EXPECT_EQ(leaf->SerialNumHex(), QStringLiteral("0a1b2c3d4e5f60"));
    EXPECT_EQ(leaf->SerialNum(), 0x0a1b2c3d4e5f60);
    EXPECT_EQ(leaf->Sha1Hex(), OpenSslSha1(Fixture("leaf.pem")));
    EXPECT_EQ(leaf->Sha1Hex(), leaf->Sha1Hex().toUpper());
    EXPECT_EQ(leaf->Sha1Digest().size(), 20);
    EXPECT_EQ(leaf->Sha256Hex().size(), 64);
    EXPECT_EQ(leaf->Sha256Digest().toHex().toUpper(), leaf->Sha256Hex().toLatin1());
    EXPECT_EQ(leaf->SignatureAlgorithm(), QStringLiteral("sha256WithRSAEncryption"));
    EXPECT_EQ(leaf->KeyInfo(), kLeafKeyInfo);
    EXPECT_TRUE(leaf->PrivateKeyInfo().isEmpty());
    EXPECT_EQ(leaf->ValidNotBefore(), EncodeDateTime(2000, 1, 1));
    EXPECT_NEAR(leaf->ValidNotAfter(), EncodeDateTime(2199, 12, 31, 23, 59, 59), 1e-7);
    EXPECT_EQ(leaf->VerifyErrMsg(), QStringLiteral("application verification failure")); // 50: not verified

    TX509Base empty(nullptr);
    EXPECT_EQ(empty.SerialNum(), -1);
    EXPECT_EQ(empty.ValidNotBefore(), MaxDateTime);
    EXPECT_EQ(empty.ValidNotAfter(), FirstDateTime);
    EXPECT_TRUE(empty.HasExpired());
    EXPECT_TRUE(empty.Sha1Hex().isEmpty());
    EXPECT_TRUE(empty.VerifyErrMsg().isEmpty());
}

TEST(X509Fields, FullInformationText)
{
    auto leaf = Load("leaf_full.pem", croYes);
    const QString expected =
        QStringLiteral("Issued to (CN): switch.example.test, (O): Vesk Test, (OU): Devices\r\n"
                       "Alt Domains (SAN): switch.example.test, *.wild.example.test, münchen.example.test\r\n"
                       "Alt IP: 127.0.0.1, 0:0:0:0:0:0:0:1\r\n"
                       "Issuer (CN): Vesk Test Intermediate CA, (O): Vesk Test, (OU): Test Intermediate\r\n"
                       "Expires: 2199-12-31T23:59:59, Signature: sha256WithRSAEncryption\r\n"
                       "Valid From: 2000-01-01T00:00:00, Serial Number: 0a1b2c3d4e5f60\r\n"
                       "Fingerprint (sha256): ") +
        leaf->Sha256Hex().toLower() + kCrLf + QStringLiteral("Public Key: ") + kLeafKeyInfo + kCrLf +
        QStringLiteral("Extended Validation (EV) SSL Server Certificate");
    EXPECT_EQ(leaf->CertInfo(false), expected);
    EXPECT_TRUE(leaf->CertInfo(true).endsWith(QStringLiteral("Signature: sha256WithRSAEncryption\r\n")));
    EXPECT_EQ(leaf->PrivateKeyInfo(), kLeafKeyInfo);
    EXPECT_TRUE(Load("root.pem")->CertInfo(true).contains(QStringLiteral("\r\nIssuer: Self Signed\r\n")));
    EXPECT_EQ(leaf->CertMainInfo(),
              QStringLiteral("SAN: switch.example.test, *.wild.example.test, münchen.example.test, O: Vesk Test, "
                             "OU: Devices, Issuer: Vesk Test Intermediate CA, Expires: ") +
                  ShortDate(2199, 12, 31));
    EXPECT_TRUE(Load("twocn.pem")->CertMainInfo().startsWith(
        QStringLiteral("CN: alpha.example.test, beta.example.test, O: Vesk Test, Issuer: ")));
    EXPECT_TRUE(leaf->GetRawText().contains(QStringLiteral("Subject Public Key Info")));
    EXPECT_TRUE(leaf->GetPKeyRawText(false).contains(QStringLiteral("privateExponent")));
    EXPECT_FALSE(leaf->GetPKeyRawText(true).contains(QStringLiteral("privateExponent")));
}

// ---- checks

TEST(X509Checks, HostNamesAndAddresses)
{
    auto leaf = Load("leaf.pem");
    auto wildcard = Load("wildcard.pem");
    auto twocn = Load("twocn.pem");
    struct TCase
    {
        const TX509Base* Cert;
        const char* Host;
        bool Match;
    };
    const TCase cases[] = {
        {leaf.get(), "switch.example.test", true},
        {leaf.get(), "SWITCH.Example.Test", true},
        {leaf.get(), "a.wild.example.test", true},
        {leaf.get(), "a.b.wild.example.test", false}, // one label only
        {leaf.get(), "wild.example.test", false},
        {leaf.get(), "münchen.example.test", true},
        {leaf.get(), "xn--mnchen-3ya.example.test", true},
        {leaf.get(), "other.example.test", false},
        {leaf.get(), "127.0.0.1", true},
        {leaf.get(), "::1", true},
        {leaf.get(), "127.0.0.2", false},
        {leaf.get(), "", false},
        {wildcard.get(), "host.example.test", true}, // common name when there are no DNS names
        {wildcard.get(), "a.b.example.test", false},
        {wildcard.get(), "example.test", false},
        {wildcard.get(), "host.test", false},
        {twocn.get(), "alpha.example.test", true},
        {twocn.get(), "beta.example.test", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Cert->PostConnectionCheck(QString::fromUtf8(c.Host)), c.Match) << c.Host;
    // An address never matches a DNS name that spells it.
    EXPECT_EQ(leaf->CheckHost(QStringLiteral(" switch.example.test "), 0), QStringLiteral("switch.example.test"));
    EXPECT_FALSE(leaf->CheckHost(QStringLiteral("a.wild.example.test"), 0).isEmpty());
    EXPECT_TRUE(leaf->CheckHost(QStringLiteral("nowhere.test"), 0).isEmpty());
    EXPECT_TRUE(leaf->CheckEmail(QStringLiteral("admin@example.test"), 0));
    EXPECT_FALSE(leaf->CheckEmail(QStringLiteral("root@example.test"), 0));
    EXPECT_TRUE(leaf->CheckIPaddr(QStringLiteral("127.0.0.1"), 0));
    EXPECT_FALSE(leaf->CheckIPaddr(QStringLiteral("10.0.0.1"), 0));
    TX509Base empty(nullptr);
    EXPECT_FALSE(empty.PostConnectionCheck(QStringLiteral("switch.example.test")));
}

TEST(X509Checks, IssuersAndSameness)
{
    auto leaf = Load("leaf.pem");
    auto inter = Load("inter.pem");
    auto root = Load("root.pem");
    EXPECT_TRUE(leaf->IssuedBy(inter.get()));
    EXPECT_TRUE(inter->IssuerOf(leaf.get()));
    EXPECT_FALSE(leaf->IssuedBy(root.get()));
    EXPECT_TRUE(root->SelfSigned());
    EXPECT_TRUE(Load("dstroot.pem")->SelfSigned());
    EXPECT_FALSE(leaf->SelfSigned());
    EXPECT_TRUE(leaf->SameHash(Load("leaf.der").get()));
    EXPECT_FALSE(leaf->SameHash(inter.get()));
    auto a = Load("leaf_full.pem", croYes);
    auto b = Load("leaf.p12", croYes, croNo, QStringLiteral("test123"));
    EXPECT_TRUE(a->ComparePkey(b.get()));
    EXPECT_FALSE(a->ComparePkey(Load("leaf_otherkey.pem", croTry).get()));
    EXPECT_FALSE(a->ComparePkey(leaf.get())) << "no key on one side";
}

TEST(X509Checks, ExpiryByWholeDays)
{
    TClockedX509 expired(nullptr);
    expired.LoadFromFile(Fixture("expired.pem")); // valid until 2001-01-01 00:00:00
    QString certStr, errStr;
    expired.Now = EncodeDateTime(2001, 1, 1, 12);
    EXPECT_FALSE(expired.HasExpired()) << "expired earlier today";
    EXPECT_EQ(expired.ValidateCertChain(QString(), nullptr, certStr, errStr), chainFail);
    EXPECT_EQ(errStr, QStringLiteral("SSL certificate has expired - expired.example.test"));
    expired.Now = EncodeDateTime(2001, 1, 2);
    EXPECT_TRUE(expired.HasExpired());
    expired.Now = EncodeDateTime(2000, 6, 1);
    EXPECT_FALSE(expired.HasExpired());

    TClockedX509 notyet(nullptr);
    notyet.LoadFromFile(Fixture("notyet.pem")); // valid from 2090-01-01
    notyet.Now = EncodeDateTime(2089, 12, 31, 23);
    EXPECT_TRUE(notyet.HasExpired());
    notyet.Now = EncodeDateTime(2090, 1, 1, 0, 30);
    EXPECT_FALSE(notyet.HasExpired());
    EXPECT_FALSE(Load("leaf.pem")->HasExpired());
}

// ---- chain check

class X509Chain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fCAs.LoadAllFromFile(Fixture("root.pem"));
    }
    TChainResult Check(const char* aLeaf, const char* aInters, TX509List* aCAs, const QString& aHost = QString(),
                       int aExpireDays = 30)
    {
        TX509Base cert(nullptr);
        cert.LoadFromFile(Fixture(QLatin1String(aLeaf)));
        if (aInters)
            cert.LoadIntersFromPemFile(Fixture(QLatin1String(aInters)));
        return cert.ValidateCertChain(aHost, aCAs, fCertStr, fErrStr, aExpireDays);
    }
    TX509List fCAs{nullptr};
    QString fCertStr, fErrStr;
};

TEST_F(X509Chain, TrustedAndMissingIssuers)
{
    EXPECT_EQ(Check("leaf.pem", "inter.pem", &fCAs, QStringLiteral("switch.example.test")), chainOK);
    EXPECT_TRUE(fErrStr.isEmpty()) << fErrStr.toStdString();
    EXPECT_TRUE(fCertStr.startsWith(QStringLiteral("Server: Issued to (CN): switch.example.test")));
    EXPECT_TRUE(fCertStr.contains(QStringLiteral("\r\nIntermediate: Issued to (CN): Vesk Test Intermediate CA")));
    EXPECT_TRUE(fCertStr.contains(QStringLiteral("\r\nTrusted CA: Issued to (CN): Vesk Test Root CA")));

    EXPECT_EQ(Check("leaf.pem", "inter.pem", nullptr), chainWarn);
    EXPECT_EQ(fErrStr, QStringLiteral("Issuer for SSL certificate not found - Vesk Test Root CA"));
    EXPECT_EQ(Check("leaf.pem", nullptr, &fCAs), chainWarn);
    EXPECT_EQ(fErrStr,
              QStringLiteral("Issuer Vesk Test Intermediate CA not found for SSL certificate - switch.example.test"));
    EXPECT_EQ(Check("dstleaf.pem", "dstinter.pem", &fCAs), chainOK) << "a missing DST Root CA X3 is no fault";
    EXPECT_TRUE(fErrStr.isEmpty());
    EXPECT_EQ(Check("inter.pem", nullptr, &fCAs), chainOK);
}

TEST_F(X509Chain, DatesHostsAndSelfSigned)
{
    EXPECT_EQ(Check("expired.pem", "inter.pem", &fCAs), chainFail);
    EXPECT_EQ(fErrStr, QStringLiteral("SSL certificate has expired - expired.example.test"));
    EXPECT_EQ(Check("notyet.pem", "inter.pem", &fCAs), chainFail);
    EXPECT_EQ(fErrStr, QStringLiteral("SSL certificate not valid yet - notyet.example.test"));
    EXPECT_EQ(Check("root.pem", nullptr, &fCAs), chainWarn);
    EXPECT_EQ(fErrStr, QStringLiteral("SSL certificate is self signed - Vesk Test Root CA"));
    EXPECT_EQ(Check("leaf.pem", "inter.pem", &fCAs, QStringLiteral("other.example.test")), chainWarn);
    EXPECT_EQ(fErrStr, QStringLiteral("SSL certificate expected host name not found: other.example.test, certificate "
                                      "DNS: switch.example.test, *.wild.example.test, münchen.example.test"));
    EXPECT_EQ(Check("wildcard.pem", "inter.pem", &fCAs, QStringLiteral("a.b.example.test")), chainWarn);
    EXPECT_TRUE(fErrStr.endsWith(QStringLiteral("certificate DNS: *.example.test")));
    EXPECT_EQ(Check("inter.pem", nullptr, &fCAs, QString(), 365 * 250), chainWarn);
    EXPECT_EQ(fErrStr, QStringLiteral("SSL certificate expires on ") + ShortDate(2199, 12, 31) +
                           QStringLiteral(" - Vesk Test Intermediate CA"));
    // An intermediate that expired long ago: the chain still leads to a trusted root.
    EXPECT_EQ(Check("expleaf.pem", "expinter.pem", &fCAs), chainOK);
    EXPECT_EQ(fErrStr, QStringLiteral("SSL certificate has expired - Vesk Test Old Intermediate"));

    TX509Base empty(nullptr);
    EXPECT_EQ(empty.ValidateCertChain(QString(), &fCAs, fCertStr, fErrStr), chainFail);
    EXPECT_EQ(fErrStr, QStringLiteral("No SSL certificate loaded"));
}

TEST(X509Storage, CopiesAndOwnership)
{
    auto full = Load("leaf_full.pem", croYes, croYes);
    TX509Base copy(nullptr);
    full->SetComments(QStringLiteral("from file"));
    copy.Assign(full.get());
    EXPECT_TRUE(copy.SameHash(full.get()));
    EXPECT_NE(copy.GetX509(), full->GetX509()) << "a copy, not the same object";
    EXPECT_TRUE(copy.CheckCertAndPKey());
    EXPECT_EQ(copy.InterCount(), 2);
    EXPECT_EQ(copy.Comments(), QStringLiteral("from file"));
    full.reset();
    EXPECT_EQ(copy.SubjectCName(), QStringLiteral("switch.example.test"));
    copy.SetVerifyResult(0);
    copy.SetX509(Load("inter.pem")->GetX509());
    EXPECT_EQ(copy.VerifyResult(), 50) << "a new certificate resets the results";
    EXPECT_TRUE(copy.Comments().isEmpty());
    copy.ClearAll();
    EXPECT_FALSE(copy.IsCertLoaded() || copy.IsPKeyLoaded() || copy.IsInterLoaded());
}

} // namespace
