/*
 * Keeps the process's one list of trusted roots and the OpenSSL store built from it. The first
 * SslModuleStartup creates the list and the last matching SslModuleShutdown deletes it. Initialise
 * takes the root lock and lets Fill read the system bundle, or the default root file if that gives
 * no certificates, then the program's own root and the extra file, before the OpenSSL store is
 * built. Contexts then take a counted reference to that store or copy its certificates into their
 * own. The store holds one use of OpenSSL from its first fill until it is released.
 */
#include "net/ssl_root_store.h"

#include "net/net_utils.h"
#include "net/openssl_loader.h"
#include "platform/log_file.h"
#include "platform/vesk_error.h"

#include <QDateTime>
#include <QFileInfo>

#include "net/openssl_calls.h"

#include <array>
#include <exception>

namespace {

// The main bundle is read whole; nothing of that kind comes near this size.
constexpr int64_t kBundleLimit = 64 * 1024 * 1024;

// Atomic so that SslRootCAStore can read it without the root lock. Callers get a bare pointer,
// which is valid only until the last shut-down.
std::atomic<TSslRootCAStore*> GRootStore{nullptr};
int GStartupCount = 0; // start-up and shut-down run on the main thread only
QString GBundleTitle;
QString GBundleVersion;

TNetCriticalSection& RootLock() { return SslModuleLock(sslLockRootStore); }

QString FailureText(const std::exception& E)
{
    const auto* vesk = dynamic_cast<const EVeskError*>(&E);
    return vesk ? vesk->Message() : QString::fromUtf8(E.what());
}

} // namespace

// Handed out by reference and without a lock, so changes belong before start-up, while no other
// thread reads it.
TSslRootStoreSources& SslRootStoreSources()
{
    static TSslRootStoreSources sources;
    return sources;
}

TNetCriticalSection& SslModuleLock(TSslModuleLock aLock)
{
    // Indexed by the enum's value, so sslLockRootStore (8) is the last of nine. A new lock needs
    // SslModuleLockCount raised with it.
    static std::array<TNetCriticalSection, SslModuleLockCount> locks;
    return locks[size_t(aLock)];
}

// The two file names are copied here, so later changes to the sources don't reach this store. The
// bundle's path and title and the own root are read anew at each fill.
TSslRootCAStore::TSslRootCAStore(TNetComponent* AOwner, bool AOwnsObjects)
    : TX509List(AOwner, AOwnsObjects),
      DefRootFile(SslRootStoreSources().DefRootFile),
      ExtraRootFile(SslRootStoreSources().ExtraRootFile)
{
}

TSslRootCAStore::~TSslRootCAStore()
{
    // The certificates go first, while this store's use of OpenSSL is still held.
    Reset();
    ReleaseOpenSsl();
}

void TSslRootCAStore::Initialise()
{
    std::lock_guard guard(RootLock());
    // Tested under the lock: a second thread waits for a running fill and then finds the flag set,
    // instead of filling again.
    if (FInitFlag.load())
        return;
    try {
        FLastError.clear();
        Fill();
    } catch (const std::exception& E) {
        // A program without a usable OpenSSL runs on; TLS reports it later.
        FInitFlag.store(false);
        FLastError = FailureText(E);
        WriteLog(QStringLiteral("TSslRootCAStore.Initialise: ") + FLastError);
    }
}

QString TSslRootCAStore::LastError() const
{
    std::lock_guard guard(RootLock());
    return FLastError;
}

// Runs with the root lock held by Initialise. Exceptions, apart from those of the own root, pass
// to Initialise, which records them.
void TSslRootCAStore::Fill()
{
    if (!FHoldsOpenSsl) {
        // One use for the store's whole life, however often it is filled.
        LoadOpenSsl();
        // Set only once LoadOpenSsl has returned, so a load that throws leaves nothing to give
        // back and is tried again at the next fill.
        FHoldsOpenSsl = true;
    }
    const uint32_t status = OpenSslVersionNum();
    if (status == 0 || status == OSSL_VER_FAILED)
        return;
    Clear();

    const TSslRootStoreSources& sources = SslRootStoreSources();
    QString errs;
    QByteArray bundle = FileToBytes(sources.BundleFile, kBundleLimit);
    if (!bundle.isEmpty()) {
        GBundleTitle = sources.BundleTitle;
        GBundleVersion = QFileInfo(sources.BundleFile).lastModified().toString(QStringLiteral("yyyy-MM-dd"));
        LoadAllFromTB(bundle, errs);
    }
    bundle.clear();

    // Only the bundle or the default root file counts as the main set. With just the own root or
    // the extra file loaded, InitFlag stays false and the next Initialise fills again.
    bool mainSet = false;
    if (Count() > 0) {
        mainSet = true;
        FCAStoreSource = GBundleTitle;
    } else {
        // Only the program's data folder: a bundle lying in whatever folder
        // the program was started from must never become trusted roots.
        const QString path = QFileInfo(DefRootFile).isAbsolute() ? DefRootFile : OpenSslState().DllFolder + DefRootFile;
        // With an empty name the path would be the folder itself, which exists, hence the separate
        // test.
        if (!DefRootFile.isEmpty() && QFileInfo::exists(path)) {
            LoadAllFromFileEx(path, errs);
            if (Count() > 0) {
                mainSet = true;
                FCAStoreSource = path;
            }
        }
    }

    if (!sources.NetRootCAPem.isEmpty()) {
        try {
            LoadAllFromTB(sources.NetRootCAPem, errs);
            FCAStoreSource += QStringLiteral(" + NET");
        } catch (const std::exception& E) {
            // The own root is a bonus; the store stands without it.
            WriteLog(QStringLiteral("TSslRootCAStore: the program's own root is unusable: ") + FailureText(E));
        }
    }

    // The folder and name are joined without a separator, so DllFolder has to end in one.
    const QString extra = OpenSslState().DllFolder + ExtraRootFile;
    if (!ExtraRootFile.isEmpty() && QFileInfo(extra).isFile()) {
        LoadAllFromFileEx(extra, errs);
        FCAStoreSource += QStringLiteral(" + Extra");
    }

    // Comes after the last load, so that the OpenSSL store is built from the full list.
    SetX509Store();
    ERR_clear_error();
    FInitFlag.store(mainSet);
}

void TSslRootCAStore::Reset()
{
    std::lock_guard guard(RootLock());
    // With the flag down, the next Initialise fills the store again. The use of OpenSSL is kept
    // for that.
    FInitFlag.store(false);
    Clear();
}

QString TSslRootCAStore::CAStoreSource() const
{
    std::lock_guard guard(RootLock());
    return FCAStoreSource;
}

X509_STORE* TSslRootCAStore::AcquireX509Store() const
{
    std::lock_guard guard(RootLock());
    X509_STORE* store = X509Store();
    // The reference is counted under the lock, so a Reset on another thread can't free the store
    // between reading the pointer and counting. The caller gives it back with X509_STORE_free.
    if (store && X509_STORE_up_ref(store) != 1)
        return nullptr;
    return store;
}

int TSslRootCAStore::AddCertsTo(X509_STORE* aStore) const
{
    if (!aStore)
        return 0;
    std::lock_guard guard(RootLock());
    int added = 0;
    for (int i = 0; i < Count(); ++i)
        if (X509* cert = X509Base(i)->GetX509())
            added += X509_STORE_add_cert(aStore, cert) == 1 ? 1 : 0;
    // A certificate the store holds already is no fault here.
    ERR_clear_error();
    return added;
}

void TSslRootCAStore::ReleaseOpenSsl()
{
    std::lock_guard guard(RootLock());
    if (!FHoldsOpenSsl)
        return;
    // Cleared first, so a second call, such as the destructor's after an explicit release, does
    // nothing.
    FHoldsOpenSsl = false;
    UnloadOpenSsl();
}

TSslRootCAStore* SslRootCAStore() { return GRootStore.load(); }

QString SslRootBundleTitle()
{
    std::lock_guard guard(RootLock());
    return GBundleTitle;
}

QString SslRootBundleVersion()
{
    std::lock_guard guard(RootLock());
    return GBundleVersion;
}

void SslModuleStartup(bool aReadRoots)
{
    // After two start-ups the count is 2: the first shut-down lowers it to 1 and returns, the
    // second reaches 0 and frees the store. The count stands even if the work below fails, so
    // calls still pair up.
    if (GStartupCount++ > 0)
        return;
    try {
        auto* store = new TSslRootCAStore(nullptr, true);
        GRootStore.store(store);
        // Set before Initialise, because the first fill is what loads the library.
        SetOpenSslSignatureCheck(true, true);
        if (aReadRoots)
            store->Initialise();
    } catch (const std::exception& E) {
        // Start-up never stops the program; a context reports the fault later.
        WriteLog(QStringLiteral("SslModuleStartup: ") + FailureText(E));
    }
}

void SslModuleShutdown()
{
    // The test for 0 keeps a surplus shut-down from making the count negative.
    if (GStartupCount == 0 || --GStartupCount > 0)
        return;
    // The pointer is swapped out before the destructor runs, so SslRootCAStore already returns nil
    // while the store is being taken down.
    delete GRootStore.exchange(nullptr);
    std::lock_guard guard(RootLock());
    GBundleTitle.clear();
    GBundleVersion.clear();
}
