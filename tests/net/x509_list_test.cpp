// Certificate lists: bundles, searching, chain order, PKCS#12 bundles, the
// certificate store and OCSP against a live "openssl ocsp" responder.
#include "net/net_component.h"
#include "net/net_utils.h"
#include "net/openssl_loader.h"
#include "net/x509_list.h"
#include "x509_test_util.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <openssl/ocsp.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace x509_test;

namespace {

// Runs the call and returns the text of the EVeskError it throws. An empty string means that
// nothing was thrown; any other exception type passes through and fails the test.
QString Thrown(const std::function<void()>& aCall)
{
    try {
        aCall();
    } catch (const EVeskError& e) {
        return e.Message();
    }
    return QString();
}

// Reads the names in list order, so comparing the result checks the order of the entries as well
// as their presence.
QStringList CNs(const TX509List& aList)
{
    QStringList names;
    for (int i = 0; i < aList.Count(); ++i)
        names << aList.X509Base(i)->SubjectCName();
    return names;
}

// These three names are the entries of chain.pem in file order, which is why many tests below rely
// on leaf, intermediate and root being at 0, 1 and 2.
const QString kLeaf = QStringLiteral("switch.example.test");
const QString kInter = QStringLiteral("Vesk Test Intermediate CA");
const QString kRoot = QStringLiteral("Vesk Test Root CA");

TEST(X509List, LoadsBundlesByExtensionAndContent)
{
    TX509List list(nullptr);
    QString errs;
    EXPECT_EQ(list.LoadAllFromFileEx(Fixture("leaf.crt"), errs), 0);
    EXPECT_EQ(errs, QStringLiteral("Unknown bundle file extension"));
    EXPECT_EQ(list.LoadAllFromFileEx(Fixture("chain.pem"), errs), 3);
    // The refused .crt left a message in errs, so this also checks that a later successful load
    // clears it.
    EXPECT_TRUE(errs.isEmpty());
    EXPECT_EQ(list.LoadAllFromFileEx(Fixture("cas.p12"), errs), 2);
    // Loads append: three entries from chain.pem, then two from cas.p12.
    EXPECT_EQ(CNs(list), QStringList({kLeaf, kInter, kRoot, kInter, kRoot}));
    // A string or byte array has no file extension, so here the content alone has to tell PEM from
    // PKCS#12.
    EXPECT_EQ(list.LoadAllFromStringEx(QString::fromLatin1(FileBytes(Fixture("root.pem"))), errs), 1);
    EXPECT_EQ(list.LoadAllFromTB(FileBytes(Fixture("cas.p12")), errs), 2);
    // The total is 3 + 2 + 1 + 2 = 8; the refused file added nothing.
    EXPECT_EQ(list.Count(), 8);

    // Good certificates around a bad one are kept; the problem is reported.
    QByteArray pem = FileBytes(Fixture("chain.pem"));
    // Searching from offset 100 skips the first BEGIN line and lands on the second certificate.
    // "MII" is the Base64 start of a DER sequence; overwriting ten characters with ten others
    // keeps the block's length and its markers but ruins the DER header, so only that certificate
    // fails to decode.
    pem.replace(pem.indexOf("MII", pem.indexOf("-----BEGIN", 100)), 10, "AAAAAAAAAA");
    TX509List partial(nullptr);
    EXPECT_EQ(partial.LoadAllFromPemTB(pem, errs), 2);
    EXPECT_EQ(partial.Count(), 2);
    // The number is the position of the bad block counted from 1, not the number of errors.
    EXPECT_TRUE(errs.startsWith(QStringLiteral("Error Cert 2 - ")));

    QTemporaryDir dir;
    const QString missing = dir.filePath("none.pem");
    EXPECT_EQ(Thrown([&] { list.LoadAllFromFile(missing); }),
              QStringLiteral("Reading file of PEM certificates: Failed to Open File: ") + missing + QStringLiteral(" - ") +
                  missing);
    EXPECT_EQ(Thrown([&] { list.LoadAllFromString(QStringLiteral("-----BEGIN CERTIFICATE-----")); }), QString())
        << "no complete block: nothing read, nothing wrong";
    EXPECT_EQ(list.LoadAllStack(nullptr), 0);
}

TEST(X509List, FindsByFingerprintAndSubject)
{
    TX509List list(nullptr);
    list.LoadAllFromFile(Fixture("chain.pem"));
    // Loading the same chain twice makes entries 3 to 5 duplicates of 0 to 2, so the searches
    // below must return the lower index.
    list.LoadAllFromFile(Fixture("chain.pem"));
    ASSERT_EQ(list.Count(), 6);
    const QString sha1 = OpenSslSha1(Fixture("inter.pem"));
    EXPECT_EQ(list.Find(sha1), list.X509Base(1)) << "the first copy";
    EXPECT_EQ(list.Find(sha1.toLower()), list.X509Base(1));
    // A SHA-1 fingerprint is exactly 40 hex digits. One digit short, one too many, or 40
    // characters with a non-hex one must all find nothing rather than match a prefix.
    EXPECT_EQ(list.Find(sha1.left(39)), nullptr);
    EXPECT_EQ(list.Find(sha1 + u'0'), nullptr);
    EXPECT_EQ(list.Find(sha1.left(39) + u'g'), nullptr);
    // The certificate passed in belongs to entry 5, yet entry 2 is found, so the match is on the
    // certificate and not on the list object.
    EXPECT_EQ(list.Find(list.X509Base(5)->GetX509()), list.X509Base(2));
    EXPECT_EQ(list.FindDigest(list.X509Base(3)->Sha1Digest()), list.X509Base(0));
    EXPECT_EQ(list.GetByHash(list.X509Base(4)->Sha1Hash()), list.X509Base(1));
    // A raw SHA-1 digest has 20 bytes; 19 cannot match.
    EXPECT_EQ(list.FindDigest(QByteArray(19, 'a')), nullptr);
    EXPECT_EQ(list.IndexOfSubj(list.X509Base(4)->SubjectOneLine()), 1);
    EXPECT_EQ(list.FindSubject(QStringLiteral("/CN=nobody")), nullptr);
    EXPECT_EQ(list.IndexOfSubj(QString()), -1);

    // An object without a certificate is skipped.
    list.InsertItem(0, new TX509Base(nullptr));
    // The insertion moved everything up by one, so the intermediate is now at 2, and the search
    // has to pass the empty entry at 0 to reach it.
    EXPECT_EQ(list.Find(sha1), list.X509Base(2));
    EXPECT_EQ(list.IndexOfSubj(list.X509Base(2)->SubjectOneLine()), 2);
}

TEST(X509List, ListOperationsAndOwnership)
{
    TX509List list(nullptr);
    list.LoadAllFromFile(Fixture("chain.pem"));
    TX509Base* inter = list.X509Base(1);
    // Extract hands the object back alive, so it can be added again below. Two entries remain, so
    // AddItem puts it at index 2.
    EXPECT_EQ(list.Extract(inter), inter);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(inter), -1);
    EXPECT_EQ(list.AddItem(inter), 2);
    // Remove returns the index the object had; once it has gone, the same pointer gives -1.
    EXPECT_EQ(list.Remove(inter), 2);
    EXPECT_EQ(list.Remove(inter), -1);
    // The list is now leaf, root, so deleting index 0 leaves the root.
    list.Delete(0);
    EXPECT_EQ(CNs(list), QStringList({kRoot}));
    // Index 5 is past the end of a one-entry list. The insertion must throw and leave the count
    // unchanged.
    EXPECT_THROW(list.Insert(5, nullptr), EX509Exception);
    EXPECT_EQ(list.Count(), 1);

    // Objects freed by their owner leave the list.
    auto* owner = new TNetComponent(nullptr);
    // The list passes its owner on to the objects it loads, so deleting the owner frees them while
    // the list still exists. The list has to drop those pointers, or it would be left with three
    // dangling ones.
    TX509List owned(owner);
    owned.LoadAllFromFile(Fixture("chain.pem"));
    EXPECT_EQ(owned.X509Base(0)->Owner(), owner);
    delete owner;
    EXPECT_EQ(owned.Count(), 0);

    // A list that does not own its objects leaves them alone.
    TX509Base keep(nullptr, list.X509Base(0)->GetX509());
    {
        // The second argument turns ownership off. The inner scope destroys the list before keep
        // is checked; an owning list would try to delete an object that lives on the stack.
        TX509List view(nullptr, false);
        view.AddItem(&keep);
    }
    EXPECT_TRUE(keep.IsCertLoaded());
}

TEST(X509List, SortsChainsBothWays)
{
    TX509List list(nullptr);
    list.LoadAllFromFile(Fixture("chain.pem"));
    list.SortChain(xsrtIssuerFirst);
    EXPECT_EQ(CNs(list), QStringList({kRoot, kInter, kLeaf}));
    list.SortChain(xsrtIssuedFirst);
    EXPECT_EQ(CNs(list), QStringList({kLeaf, kInter, kRoot}));

    // Starting from intermediate, leaf, root, a plain reversal cannot give the right order, so the
    // sort has to follow the issuer links.
    TX509List mixed(nullptr);
    for (const char* name : {"inter.pem", "leaf.pem", "root.pem"})
        mixed.LoadAllFromFile(Fixture(QLatin1String(name)));
    mixed.SortChain(xsrtIssuedFirst);
    EXPECT_EQ(CNs(mixed), QStringList({kLeaf, kInter, kRoot}));
}

TEST(X509List, TextsNumberTheEntries)
{
    TX509List list(nullptr);
    list.LoadAllFromFile(Fixture("chain.pem"));
    const QStringList lines = list.ListCerts().split(QStringLiteral("\r\n"));
    // Each of the three entries ends with CRLF, so splitting gives a fourth, empty string.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("#001 switch.example.test, *.wild.example.test, münchen.example.test (Vesk Test), "
                                       "Issuer: Vesk Test Intermediate CA, Expires: 2199-12-31, Fingerprint: ") +
                            list.X509Base(0)->Sha256Hex().toLower());
    // Unlike the leaf's line, the root's line has no Issuer part.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("#003 Vesk Test Root CA (Vesk Test), Expires: 2199-12-31, ")));
    EXPECT_TRUE(lines[3].isEmpty());

    // With these arguments the entries come out last to first but keep their list numbers, so the
    // text begins with #3 and #1 comes later.
    const QString info = list.AllCertInfo(true, true);
    EXPECT_TRUE(info.startsWith(QStringLiteral("#3 Issued to (CN): Vesk Test Root CA")));
    EXPECT_TRUE(info.contains(QStringLiteral("\r\n#1 Issued to (CN): switch.example.test")));

    TX509List many(nullptr);
    const QByteArray leaf = FileBytes(Fixture("leaf.pem"));
    QByteArray thousand;
    // A thousand copies of one certificate show that loading keeps duplicates, and that the
    // three-digit padding is a minimum: #999 is followed by #1000.
    for (int i = 0; i < 1000; ++i)
        thousand += leaf;
    QString errs;
    EXPECT_EQ(many.LoadAllFromPemTB(thousand, errs), 1000);
    const QString all = many.ListCerts();
    EXPECT_TRUE(all.contains(QStringLiteral("\r\n#999 switch")));
    EXPECT_TRUE(all.contains(QStringLiteral("\r\n#1000 switch")));
    TX509List empty(nullptr);
    EXPECT_TRUE(empty.AllCertInfo().isEmpty());
}

TEST(X509List, Pkcs12BundleAndStore)
{
    TX509List list(nullptr);
    // An empty list has nothing to save and builds no store, so the store pointer stays null.
    EXPECT_TRUE(list.SaveAllToP12TB().isEmpty());
    EXPECT_FALSE(list.SetX509Store());
    EXPECT_EQ(list.X509Store(), nullptr);
    list.LoadAllFromFile(Fixture("chain.pem"));
    const QByteArray bundle = list.SaveAllToP12TB();
    bool ok = false;
    // The openssl command serves as a second reader, so a writing mistake that the class's own
    // loader happens to accept would still show.
    const QByteArray out = OpenSsl({"pkcs12", "-nokeys", "-passin", "pass:"}, ok, bundle);
    EXPECT_TRUE(ok);
    EXPECT_EQ(out.count("-----BEGIN CERTIFICATE-----"), 3);
    TX509List back(nullptr);
    QString errs;
    EXPECT_EQ(back.LoadAllFromP12TB(bundle, errs), 3) << errs.toStdString();
    EXPECT_EQ(CNs(back), CNs(list));

    QTemporaryDir dir;
    // The folders do not exist yet in the new temporary directory, so saving has to create them.
    const QString file = dir.filePath("sub/folder/bundle.p12");
    EXPECT_EQ(list.SaveAllToP12File(file), 3);
    // The file must equal the bundle made earlier in memory, so saving the same list twice has to
    // give identical bytes, with no random part.
    EXPECT_EQ(FileBytes(file), bundle);
    const QString existing = dir.filePath("existing.p12");
    WriteFile(existing, "do not replace");
    // An existing file is not overwritten: the save throws and the old content survives.
    EXPECT_EQ(Thrown([&] { list.SaveAllToP12File(existing); }), QStringLiteral("Error creating PKCS12 File - ") + existing);
    EXPECT_EQ(FileBytes(existing), QByteArray("do not replace"));

    // The store built from the root verifies the leaf through the intermediate.
    TX509List roots(nullptr);
    roots.LoadAllFromFile(Fixture("root.pem"));
    ASSERT_TRUE(roots.SetX509Store());
    // The verification context only borrows this stack, which therefore has to outlive it: the
    // context is freed first, then the stack. Trust comes from the root store alone; the stack
    // merely supplies the intermediate needed to build the path.
    stack_st_X509* untrusted = list.SaveToStack();
    EXPECT_EQ(X509StackCount(untrusted), 3);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, roots.X509Store(), list.X509Base(0)->GetX509(), untrusted);
    EXPECT_EQ(X509_verify_cert(ctx), 1) << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    X509_STORE_CTX_free(ctx);
    FreeX509StackShell(untrusted);
    EXPECT_TRUE(list.X509Base(0)->IsCertLoaded()) << "the stack did not own the certificates";
}

// ---- OCSP

// "openssl ocsp" answering from the intermediate's database on a free port.
// It dies with the test process, whatever way that ends.
class TOcspResponder
{
public:
    TOcspResponder()
    {
        // Merging the streams lets the ACCEPT line be found whether openssl writes it to standard
        // output or standard error.
        fProc.setProcessChannelMode(QProcess::MergedChannels);
        // This runs in the child before openssl starts. Its own process group lets the destructor
        // kill openssl and any children with one signal, and the parent-death signal covers a test
        // process that ends without running the destructor.
        fProc.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        // Port 0 lets the system pick a free port, which the constructor then reads from the
        // output. "-nmin 60" sets the one-hour update interval the live test checks, and
        // "-ignore_err" keeps the responder serving after a bad request.
        fProc.start(QStringLiteral("openssl"),
                    {"ocsp", "-index", Fixture("ca-inter/index.txt"), "-port", "0", "-rsigner", Fixture("inter.pem"),
                     "-rkey", Fixture("inter.key"), "-CA", Fixture("inter.pem"), "-nmin", "60", "-ignore_err"});
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // Stops when the port is known, after 20 seconds, or when openssl exits. In the last two
        // cases Port() stays 0, which callers must check.
        while (fPort == 0 && t.elapsed() < 20000 && fProc.state() != QProcess::NotRunning) {
            fProc.waitForReadyRead(200);
            out += fProc.readAll();
            const qsizetype at = out.indexOf("ACCEPT ");
            const qsizetype end = out.indexOf(" PID=", at);
            if (at >= 0 && end > at)
                fPort = out.mid(at, end - at).split(':').last().toInt();
        }
    }
    ~TOcspResponder()
    {
        // The check matters because processId() is 0 once the process has ended, and kill with 0
        // would signal the test's own process group.
        if (fProc.state() != QProcess::NotRunning) {
            ::kill(-pid_t(fProc.processId()), SIGKILL);
            fProc.waitForFinished(5000);
        }
    }
    int Port() const { return fPort; }

    // POSTs the DER request and returns the DER response body.
    QByteArray Ask(const QByteArray& aRequest) const
    {
        // The responder may listen on only one address family, so IPv4 loopback is tried first and
        // IPv6 if that connection fails.
        for (int family : {AF_INET, AF_INET6}) {
            const int s = ::socket(family, SOCK_STREAM, 0);
            // With these timeouts a stuck responder leads to a short or empty reply instead of a
            // test that hangs.
            timeval tv{20, 0};
            ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
            sockaddr_in6 a6{};
            sockaddr_in a4{};
            int rc;
            if (family == AF_INET) {
                a4.sin_family = AF_INET;
                a4.sin_port = htons(uint16_t(fPort));
                a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                rc = ::connect(s, reinterpret_cast<sockaddr*>(&a4), sizeof(a4));
            } else {
                a6.sin6_family = AF_INET6;
                a6.sin6_port = htons(uint16_t(fPort));
                a6.sin6_addr = in6addr_loopback;
                rc = ::connect(s, reinterpret_cast<sockaddr*>(&a6), sizeof(a6));
            }
            if (rc != 0) {
                ::close(s);
                continue;
            }
            const QByteArray message = "POST / HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/ocsp-request\r\n"
                                       "Content-Length: " + QByteArray::number(aRequest.size()) + "\r\n\r\n" + aRequest;
            ::send(s, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
            QByteArray reply;
            char buf[4096];
            ssize_t n;
            // The request is HTTP/1.0 and the end of the reply is taken from the closed
            // connection, not from a length header. An error or timeout ends the loop too.
            while ((n = ::recv(s, buf, sizeof(buf), 0)) > 0)
                reply.append(buf, n);
            ::close(s);
            // Skips the headers and the four bytes of the blank line: for "HTTP/1.0 200 OK" and a
            // blank line, the index is 15 and the body starts at 19. The HTTP status is not
            // examined.
            const qsizetype body = reply.indexOf("\r\n\r\n");
            return body < 0 ? QByteArray() : reply.mid(body + 4);
        }
        return QByteArray();
    }

private:
    QProcess fProc;
    int fPort = 0;
};

// The revocation time the database holds for the revoked certificate.
double RevocationTime()
{
    const QList<QByteArray> lines = FileBytes(Fixture("ca-inter/index.txt")).split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("R\t"))
            continue;
        // Fields are separated by tabs; the third holds the revocation time, followed by a comma
        // and the reason if one was recorded.
        const QByteArray text = line.split('\t').at(2).split(',').first(); // yymmddhhmmssZ
        // Qt reads a two-digit year as 19yy, so "25" becomes 1925; the next line turns it into
        // 2000 + 25 = 2025.
        const QDateTime t = QDateTime::fromString(QString::fromLatin1(text.left(12)), QStringLiteral("yyMMddHHmmss"));
        const QDate d(2000 + t.date().year() % 100, t.date().month(), t.date().day());
        return EncodeDateTime(d.year(), d.month(), d.day(), t.time().hour(), t.time().minute(), t.time().second());
    }
    return 0;
}

// fIssuers supplies the issuer certificates needed to build identifiers and to check signers,
// while fRoots supplies the trusted store. The root must be loaded before SetX509Store, which
// fails on an empty list.
class X509Ocsp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fIssuers.LoadAllFromFile(Fixture("inter.pem"));
        fIssuers.LoadAllFromFile(Fixture("root.pem"));
        fRoots.LoadAllFromFile(Fixture("root.pem"));
        fRoots.SetX509Store();
    }
    // The identifier is built from the certificate and its issuer, so the issuer has to be in
    // fIssuers; otherwise the result is empty.
    QByteArray IdOf(const char* aFixture)
    {
        TX509Base cert(nullptr);
        cert.LoadFromFile(Fixture(QLatin1String(aFixture)));
        return fIssuers.BuildOCSPCertId(&cert);
    }
    TX509List fIssuers{nullptr};
    TX509List fRoots{nullptr};
};

TEST_F(X509Ocsp, LiveResponderAnswersGoodRevokedAndUnknown)
{
    TOcspResponder responder;
    ASSERT_GT(responder.Port(), 0) << "openssl ocsp did not start";
    const double now = UtcNow();

    struct TCase
    {
        const char* Cert;
        int Status;
        const char* StatusText;
    };
    const TCase cases[] = {{"leaf.pem", V_OCSP_CERTSTATUS_GOOD, "good"},
                           {"revoked.pem", V_OCSP_CERTSTATUS_REVOKED, "revoked"},
                           {"unknown.pem", V_OCSP_CERTSTATUS_UNKNOWN, "unknown"}};
    // The same fIssuers object handles all three answers. Since unknown follows revoked, the
    // reason from the previous answer must be cleared for the -1 check to pass.
    for (const TCase& c : cases) {
        const QByteArray id = IdOf(c.Cert);
        ASSERT_FALSE(id.isEmpty()) << c.Cert;
        const QByteArray request = fIssuers.BuildOCSPReq(id);
        ASSERT_FALSE(request.isEmpty());
        EXPECT_TRUE(fIssuers.OCSPReqInfo(request).contains(QStringLiteral("OCSP Request Data")));
        const QByteArray response = responder.Ask(request);
        ASSERT_FALSE(response.isEmpty()) << c.Cert;
        EXPECT_TRUE(fIssuers.OCSPRespInfo(response).contains(QStringLiteral("OCSP Response Status: successful")));

        EXPECT_EQ(fIssuers.CheckOCSPResp(id, response, fRoots.X509Store()), OCSP_RESPONSE_STATUS_SUCCESSFUL);
        EXPECT_EQ(fIssuers.OcspRespStatusStr(), QStringLiteral("successful"));
        EXPECT_EQ(fIssuers.OcspCertStatus(), c.Status) << c.Cert << " " << fIssuers.OcspCertStatusStr().toStdString();
        EXPECT_EQ(fIssuers.OcspCertStatusStr(), QLatin1String(c.StatusText));
        // Times are counted in days, so this allows one day of difference, while 60.0 / 1440 in
        // the next check is the responder's 60 minutes.
        EXPECT_NEAR(fIssuers.OcspUpdateDT(), now, 1.0);
        EXPECT_NEAR(fIssuers.OcspNextUpdDT() - fIssuers.OcspUpdateDT(), 60.0 / 1440, 1e-6);
        if (c.Status == V_OCSP_CERTSTATUS_REVOKED) {
            EXPECT_EQ(fIssuers.OcspCertReason(), OCSP_REVOKED_STATUS_KEYCOMPROMISE);
            EXPECT_EQ(fIssuers.OcspCertReasonStr(), QStringLiteral("keyCompromise"));
            EXPECT_NEAR(fIssuers.OcspRevokeDT(), RevocationTime(), 1e-6);
        } else {
            EXPECT_EQ(fIssuers.OcspCertReason(), -1);
            EXPECT_TRUE(fIssuers.OcspCertReasonStr().isEmpty());
        }
    }

    // Unverified answers are not trusted: no store, or a store that does not lead to the signer.
    const QByteArray id = IdOf("leaf.pem");
    const QByteArray response = responder.Ask(fIssuers.BuildOCSPReq(id));
    // The return value 0 equals OCSP_RESPONSE_STATUS_SUCCESSFUL, so it cannot tell a verified
    // answer from an unverified one. Callers have to look at OcspCertStatus(), where -2 marks a
    // failed verification.
    EXPECT_EQ(fIssuers.CheckOCSPResp(id, response, nullptr), 0);
    EXPECT_EQ(fIssuers.OcspCertStatus(), -2);
    EXPECT_EQ(fIssuers.OcspCertStatusStr(), QStringLiteral("OCSP response not verified"));
    TX509List otherRoots(nullptr);
    otherRoots.LoadAllFromFile(Fixture("dstroot.pem"));
    otherRoots.SetX509Store();
    // This list is empty and the store holds an unrelated root, so verification is attempted and
    // fails. The text must then differ from the fixed one used when there is no store.
    TX509List noSigners(nullptr);
    EXPECT_EQ(noSigners.CheckOCSPResp(id, response, otherRoots.X509Store()), 0);
    EXPECT_EQ(noSigners.OcspCertStatus(), -2);
    EXPECT_FALSE(noSigners.OcspCertStatusStr().isEmpty());
    EXPECT_NE(noSigners.OcspCertStatusStr(), QStringLiteral("OCSP response not verified"));
}

TEST_F(X509Ocsp, UnsuccessfulAndBrokenResponses)
{
    const QByteArray id = IdOf("leaf.pem");
    ASSERT_FALSE(id.isEmpty());
    // An unsuccessful response carries only its status and no certificate data, hence the null
    // second argument.
    OCSP_RESPONSE* later = OCSP_response_create(OCSP_RESPONSE_STATUS_TRYLATER, nullptr);
    unsigned char* der = nullptr;
    // With a null der, OpenSSL allocates the buffer itself. The bytes are copied into tryLater
    // before OPENSSL_free releases it.
    const int len = i2d_OCSP_RESPONSE(later, &der);
    const QByteArray tryLater(reinterpret_cast<const char*>(der), len);
    OPENSSL_free(der);
    OCSP_RESPONSE_free(later);

    EXPECT_EQ(fIssuers.CheckOCSPResp(id, tryLater, fRoots.X509Store()), OCSP_RESPONSE_STATUS_TRYLATER);
    // Here -1 means that no certificate status was received, as distinct from -2 for an answer
    // that failed verification.
    EXPECT_EQ(fIssuers.OcspCertStatus(), -1);
    EXPECT_EQ(fIssuers.OcspRespStatusStr(), QStringLiteral("trylater"));
    EXPECT_TRUE(fIssuers.OcspCertStatusStr().isEmpty());

    // Bytes that are not a DER response give -1, which no real OCSP response status uses.
    EXPECT_EQ(fIssuers.CheckOCSPResp(id, QByteArray(80, 'z'), fRoots.X509Store()), -1);
    EXPECT_EQ(fIssuers.OcspRespStatus(), -1);
    // An empty identifier is refused with -1 even though the response itself is well formed.
    EXPECT_EQ(fIssuers.CheckOCSPResp(QByteArray(), tryLater, nullptr), -1);
    EXPECT_TRUE(fIssuers.OCSPRespInfo(QByteArray(80, 'z')).isEmpty());
    EXPECT_TRUE(fIssuers.OCSPReqInfo(QByteArray()).isEmpty());
    EXPECT_TRUE(fIssuers.BuildOCSPReq(QByteArray("junk")).isEmpty());

    // Without the issuer in the list there is no identifier.
    TX509List roots(nullptr);
    // The leaf was issued by the intermediate, so a list holding only the root cannot supply its
    // issuer.
    roots.LoadAllFromFile(Fixture("root.pem"));
    TX509Base leaf(nullptr);
    leaf.LoadFromFile(Fixture("leaf.pem"));
    EXPECT_TRUE(roots.BuildOCSPCertId(&leaf).isEmpty());
    // No response has been checked on this list, so the status is still -1 and the update time 0.
    EXPECT_EQ(roots.OcspCertStatus(), -1);
    EXPECT_EQ(roots.OcspUpdateDT(), 0.0);
}

} // namespace
