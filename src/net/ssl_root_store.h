#pragma once
// The TLS module's process-wide state: the store of trusted root
// certificates that contexts and sockets share, the module's locks, and its
// start-up and shut-down around the program's run.
#include "net/critical_section.h"
#include "net/x509_list.h"

#include <QByteArray>
#include <QString>
#include <atomic>

// Where the root store takes its certificates from. Read when a store is
// created or filled; tests point them elsewhere before that.
struct TSslRootStoreSources
{
    // The system's trust bundle (PEM), the main set of roots.
    QString BundleFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    QString BundleTitle = QStringLiteral("RootCaCertsBundle");
    // A root of the program's own, always added when given. None is shipped:
    // no key for one exists, and it would only widen trust.
    QByteArray NetRootCAPem;
    // File names in the OpenSSL data folder.
    QString DefRootFile = QStringLiteral("DefRootCABundle.pem");
    QString ExtraRootFile = QStringLiteral("ExtraRootCABundle.pem");
};
TSslRootStoreSources& SslRootStoreSources();

// The trusted roots: a certificate list that owns its certificates and keeps
// an OpenSSL store built from them. Filling, clearing and handing out run
// under the module's root-store lock, so contexts on several threads may ask
// for it at once.
class TSslRootCAStore : public TX509List
{
public:
    TSslRootCAStore(TNetComponent* AOwner, bool AOwnsObjects);
    ~TSslRootCAStore();

    // Fills the store unless it holds the main set already; raises nothing.
    void Initialise();
    // Forgets the certificates; CAStoreSource keeps its text.
    void Reset();

    bool InitFlag() const { return FInitFlag.load(); }
    // Why the last fill failed; empty after one that went through.
    QString LastError() const;
    QString CAStoreSource() const;
    QString DefRootFile;
    QString ExtraRootFile;

    // The OpenSSL store with one more reference for the caller, nil when empty.
    X509_STORE* AcquireX509Store() const;
    // Adds every certificate of the store to aStore; the number added.
    int AddCertsTo(X509_STORE* aStore) const;
    // Whether the store holds a use of OpenSSL, given back at shut-down.
    bool HoldsOpenSsl() const { return FHoldsOpenSsl; }
    void ReleaseOpenSsl();

private:
    void Fill();

    std::atomic<bool> FInitFlag{false};
    QString FCAStoreSource;
    QString FLastError;
    bool FHoldsOpenSsl = false;
};

// The single store, nil before start-up and after shut-down.
TSslRootCAStore* SslRootCAStore();
// Title and version of the main bundle as last read (version "yyyy-mm-dd").
QString SslRootBundleTitle();
QString SslRootBundleVersion();

// The module's locks. The session-removal lock serialises the contexts'
// session-removal callbacks; the TLS engine takes the seven connection locks
// around its callbacks and connection set-up; the root-store lock guards
// start-up and shut-down of the store itself.
enum TSslModuleLock : quint8 {
    sslLockSessionRemove,
    sslLockVerify,
    sslLockInfo,
    sslLockNewSession,
    sslLockGetSession,
    sslLockClientCert,
    sslLockServerName,
    sslLockInitConnection,
    sslLockRootStore
};
inline constexpr int SslModuleLockCount = 9;
// Valid for the whole process, also before start-up and after shut-down.
TNetCriticalSection& SslModuleLock(TSslModuleLock aLock);

// Start-up of the TLS module: creates the root store, switches on the
// loader's file checks and fills the store. No failure stops the start: a
// program without a usable OpenSSL starts with an empty store, whose
// LastError tells why; the program's log has a row for each failure. Runs once;
// further calls count and are undone by as many shut-downs. With
// aReadRoots False the store is made empty: the first Initialise fills it
// (a context does so before it takes the roots), on any thread.
void SslModuleStartup(bool aReadRoots = true);
// The last shut-down frees the store and gives back its use of OpenSSL.
void SslModuleShutdown();
