// links: vesk_net Qt6::Core OpenSSL::SSL OpenSSL::Crypto
// Loads a PEM bundle of 10,000 certificates into a certificate list and
// builds its OpenSSL store (LoadAllFromPemFile + SetX509Store), beside
// OpenSSL's own X509_STORE_load_file on the same file; best of three runs
// each. Exits with 1 when the list takes more than three times as long.
//   bench_x509_bundle [count]
#include "net/openssl_loader.h"
#include "net/x509_list.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench_targets.h"

namespace {

// Keeps the shortest of three runs, since other load on the machine can only lengthen a run. aRun
// is executed three times, so it has to start afresh each time, and captured results are those of
// the last run.
double Seconds(const std::function<void()>& aRun)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        aRun();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Self-signed P-256 certificates with distinct names and serials.
bool WriteBundle(const QString& aPath, int aCount)
{
    // One key signs the whole bundle, so key generation is paid once; the certificates still
    // differ by serial and name.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    BIO* out = BIO_new_file(aPath.toUtf8().constData(), "w");
    if (!key || !out)
        return false;
    for (int i = 0; i < aCount; ++i) {
        X509* cert = X509_new();
        X509_set_version(cert, X509_VERSION_3);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), i + 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
        // Points into cert: the entries added below change the certificate directly, and the name
        // is freed with it.
        X509_NAME* name = X509_get_subject_name(cert);
        char cn[64];
        // Index 42 gives "Bench Certificate 00042"; an index above 99999 just gets longer, so the
        // names stay distinct.
        std::snprintf(cn, sizeof(cn), "Bench Certificate %05d", i);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vesk Bench"), -1,
                                   -1, 0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509_set_pubkey(cert, key);
        // Signing comes last because the signature covers the serial, dates, names and key set
        // above.
        X509_sign(cert, key, EVP_sha256());
        PEM_write_bio_X509(out, cert);
        X509_free(cert);
    }
    BIO_free(out);
    EVP_PKEY_free(key);
    return true;
}

// Counts the objects held by the store, 0 for a null store. The object list is borrowed from the
// store and must not be freed here.
int StoreCount(X509_STORE* aStore)
{
    return aStore ? sk_X509_OBJECT_num(X509_STORE_get0_objects(aStore)) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    // The final 0 keeps a VESK_HOME that is already set; otherwise the temporary directory is
    // used.
    setenv("VESK_HOME", dir.path().toUtf8().constData(), 0);
    const QString path = dir.filePath(QStringLiteral("bundle.pem"));
    if (!WriteBundle(path, count)) {
        std::fprintf(stderr, "could not write the bundle\n");
        return 2;
    }
    // The program holds OpenSSL from start-up on (root store).
    LoadOpenSsl();

    int opensslCount = 0;
    const double opensslTime = Seconds([&] {
        X509_STORE* store = X509_STORE_new();
        X509_STORE_load_file(store, path.toUtf8().constData());
        opensslCount = StoreCount(store);
        X509_STORE_free(store);
    });

    int listCount = 0, storeCount = 0;
    QString errs;
    const double listTime = Seconds([&] {
        TX509List list(nullptr);
        // Cleared per run, so the check at the end sees the messages of the last run only.
        errs.clear();
        listCount = list.LoadAllFromPemFile(path, errs);
        list.SetX509Store();
        // Read while the list is alive. Its destruction at the end of the lambda is timed too, as
        // X509_STORE_free is above.
        storeCount = StoreCount(list.X509Store());
    });

    // Loading alone, without SetX509Store, to show how much of listTime the list itself takes.
    const double loadTime = Seconds([&] {
        TX509List list(nullptr);
        QString e;
        list.LoadAllFromPemFile(path, e);
    });

    // For example, 300 ms against 120 ms gives 2.5, within the limit of 3.0.
    const double ratio = listTime / opensslTime;
    std::printf("certificates            %d (%.1f MB)\n", count, double(QFile(path).size()) / 1e6);
    std::printf("X509_STORE_load_file    %8.1f ms  (%d in store)\n", opensslTime * 1000, opensslCount);
    std::printf("list + SetX509Store     %8.1f ms  (%d in list, %d in store)%s\n", listTime * 1000, listCount,
                storeCount, errs.isEmpty() ? "" : "  errors!");
    std::printf("  of which the list     %8.1f ms\n", loadTime * 1000);
    UnloadOpenSsl();
    TBenchTargets targets;
    // The counts come before the ratio: a list that loaded too little would look fast, and a short
    // OpenSSL run would distort the baseline.
    if (listCount != count || storeCount != count || opensslCount != count || !errs.isEmpty())
        targets.Failed("list + store / X509_STORE_load_file", "not every certificate was loaded");
    else
        targets.AtMost("list + store / X509_STORE_load_file", ratio, 3.0);
    return targets.Finish();
}
