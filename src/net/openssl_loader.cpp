/*
 * Opens libcrypto and libssl at run time, checks the version and looks up four tables of
 * functions, all behind one reference count. LoadOpenSsl takes the lock and, for the first
 * reference, runs LoadLibCrypto and then LoadLibSsl, which relies on the version the former
 * stored. ResolveOpenSslTable asks LookupName for each entry within the version range and puts the
 * address in the vector kept by Addresses, where OpenSslTableAddress and OpenSslProc read it.
 * FailCrypto and FailSsl record a failure in the shared state and throw. ResolveOpenSslCall works
 * apart from the count, with a handle of its own.
 */
#include "net/openssl_loader.h"

#include "net/critical_section.h"
#include "net/net_utils.h"
#include "net/ticks.h"
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>

#include "net/openssl_calls.h"

#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <vector>

namespace {

// A function-local static is built on first use, so the lock is ready even when another static
// object's constructor loads OpenSSL. The same holds for the state, hooks and providers below.
TNetCriticalSection& LoaderLock()
{
    static TNetCriticalSection lock;
    return lock;
}

TOpenSslLoaderState& State()
{
    static TOpenSslLoaderState state;
    return state;
}

TOpenSslLoaderHooks& Hooks()
{
    static TOpenSslLoaderHooks hooks;
    return hooks;
}

// Handles from explicit provider loads. They stay null unless LoadProviders is set, and
// UnloadOpenSsl gives them back.
struct TProviders
{
    OSSL_PROVIDER* Default = nullptr;
    OSSL_PROVIDER* Legacy = nullptr;
    OSSL_PROVIDER* Fips = nullptr;
};

TProviders& Providers()
{
    static TProviders providers;
    return providers;
}

// One vector for each table, indexed by the enum value. It is sized on first use to the table's
// entry count, so position i here belongs to entry i of OpenSslTable.
std::vector<void*>& Addresses(TOpenSslTable aTable)
{
    static std::vector<void*> tables[4];
    std::vector<void*>& v = tables[aTable];
    if (v.empty())
        v.assign(OpenSslTable(aTable).size(), nullptr);
    return v;
}

// The libraries by their names for OpenSSL 3 (the only major version taken).
constexpr const char* kLibCryptoName = "libcrypto.so.3";
constexpr const char* kLibSslName = "libssl.so.3";

// Opens the library (a further reference when it is open already) and sets
// aPath to its full file name, or to aName when it cannot be opened. The
// program is not linked with OpenSSL: it opens the libraries itself, and
// never unloads them, since the addresses of the calls stay in use.
void* OpenLibrary(const char* aName, QString& aPath, QString& aReason)
{
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_GLOBAL offers
    // the symbols to libraries opened afterwards. RTLD_NODELETE keeps the code mapped after
    // dlclose, so addresses already handed out stay valid.
    void* handle = dlopen(aName, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    link_map* map = nullptr;
    if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
        aPath = QString::fromUtf8(map->l_name).left(256);
    else
        aPath = QString::fromUtf8(aName);
    // dlerror describes the latest dl call that failed. With a null handle the test above stops
    // before dlinfo, so the message is still that of dlopen.
    if (!handle)
        aReason = QString::fromUtf8(dlerror());
    return handle;
}

// An installed hook replaces the real lookup completely. Otherwise a library that is not open
// gives null, which the callers treat as a missing name.
void* LookupName(TOpenSslLibrary aLib, const char* aName)
{
    if (Hooks().Lookup)
        return Hooks().Lookup(aLib, aName);
    void* handle = aLib == oslCrypto ? State().LibCryptoHandle : State().LibSslHandle;
    return handle ? dlsym(handle, aName) : nullptr;
}

uint32_t LinkedVersionNum()
{
    if (Hooks().VersionNum)
        return Hooks().VersionNum();
    return uint32_t(OpenSSL_version_num());
}

// Gives up one reference and nulls the caller's variable, so a second call does nothing.
void CloseHandle(void*& aHandle)
{
    if (aHandle)
        dlclose(aHandle);
    aHandle = nullptr;
}

// Stores the text before throwing, so it can still be read from the state after the exception was
// handled. The throw also leaves LoadOpenSsl before it raises the count.
[[noreturn]] void FailCrypto(const QString& aText)
{
    State().LastError = aText;
    throw ENetLibeayException(aText);
}

[[noreturn]] void FailSsl(const QString& aText)
{
    State().LastError = aText;
    throw ENetSsleayException(aText);
}

void LoadProvidersExplicitly()
{
    TProviders& p = Providers();
    // Let OpenSSL activate its built-in default first: a provider loaded
    // before that would switch the fallback off, and unloading ours would then
    // leave no provider at all.
    EVP_MD_free(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    // A provider handle that is already held is kept, so a repeated run does not take a second
    // reference that nothing would release.
    if (!p.Default) {
        p.Default = OSSL_PROVIDER_load(nullptr, "default");
        if (!p.Default) {
            unsigned long code = ERR_get_error();
            char buf[256] = {};
            ERR_error_string_n(code, buf, sizeof(buf));
            FailCrypto(QStringLiteral("Unable to load OpenSSL default module: ") + QString::fromLatin1(buf));
        }
    }
    // The last argument, 1, keeps the built-in fallback providers enabled. A null result is
    // accepted, unlike for the default provider above.
    if (!p.Legacy)
        p.Legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1);
    if (!p.Fips)
        p.Fips = OSSL_PROVIDER_try_load(nullptr, "fips", 1);
    // A provider that is not installed is no fault here.
    ERR_clear_error();
}

// Runs under the loader lock. The folders are set even when the library is open already; the rest
// is done only without a handle.
void LoadLibCrypto()
{
    TOpenSslLoaderState& s = State();
    if (s.DllFolder.isEmpty())
        s.DllFolder = vesk::platform::MachineDataFolder() + QStringLiteral("/NET-OpenSSL/");
    QDir().mkpath(s.DllFolder);
    s.CertsFolder = s.DllFolder + QStringLiteral("NET-Certs/");
    s.RootCAsFolder = s.DllFolder + QStringLiteral("NET-RootCAs/");
    if (s.LibCryptoHandle)
        return;

    // Marks the load as failed in advance, so an exception before the real version is stored
    // leaves a state that LoadLibSsl refuses.
    s.VersionNum = OSSL_VER_FAILED;
    s.FolderInUse = s.DllFolder;
    // A provisional value; the library's own answer replaces it once the tables are resolved.
    s.Major = 3;
    s.LastError.clear();
    QString reason;
    s.LibCryptoHandle = OpenLibrary(kLibCryptoName, s.LibCryptoPath, reason);
    if (!s.LibCryptoHandle)
        FailCrypto(s.LibCryptoPath + QStringLiteral(" - Handle 0: ") + reason);
    // Probes for the version function first, so a library without it ends in a clear message and
    // not in a failed call.
    if (!LookupName(oslCrypto, "OpenSSL_version_num")) {
        CloseHandle(s.LibCryptoHandle);
        s.Major = 0;
        FailCrypto(QStringLiteral("Failed to load OpenSSL file: ") + s.LibCryptoPath +
                   QStringLiteral(" - OpenSSL_version_num Not Found"));
    }
    // Takes the folder from the path the dynamic linker reported: /usr/lib/libcrypto.so.3 gives
    // /usr/lib/ with the closing slash.
    s.FolderInUse = QFileInfo(s.LibCryptoPath).absolutePath() + u'/';

    const uint32_t version = LinkedVersionNum();
    s.VersionNum = version;
    // Version 3.0.2 is packed as 0x30000020 and passes. 1.1.1 releases start with 0x10101 and fall
    // below the minimum, while 4.0.0 would be 0x40000000, above the maximum.
    if (version < OSSL_VER_MIN || version > OSSL_VER_MAX) {
        CloseHandle(s.LibCryptoHandle);
        s.VersionNum = OSSL_VER_FAILED;
        FailCrypto(QStringLiteral("Unsupported OpenSSL version (0x") +
                   QStringLiteral("%1").arg(version, 8, 16, QLatin1Char('0')).toUpper() +
                   QStringLiteral(") !\r\nSupported versions are 0x30000000 - 0x3FFFFFFF\r\nFileName: ") +
                   s.LibCryptoPath);
    }
    if (s.CheckSignature)
        VerifyOpenSslSignature(s.LibCryptoPath); // the outcome does not stop loading libcrypto

    QString missing = ResolveOpenSslTable(ostCryptoMain, version);
    if (!missing.isEmpty()) {
        // The handle stays open here, so a later LoadLibCrypto returns early. The failed version
        // is then what makes LoadLibSsl throw.
        s.VersionNum = OSSL_VER_FAILED;
        FailCrypto(QStringLiteral("Unable to load ") + s.LibCryptoPath + QStringLiteral(". Can not find: ") + missing);
    }
    missing = ResolveOpenSslTable(ostCryptoSecond, version);
    if (!missing.isEmpty()) {
        s.VersionNum = OSSL_VER_FAILED;
        FailCrypto(QStringLiteral("Unable to load ") + s.LibCryptoPath +
                   QStringLiteral(" Deprecated Eports. Can not find: ") + missing);
    }
    s.Major = OPENSSL_version_major();
    s.Minor = OPENSSL_version_minor();
    s.Patch = OPENSSL_version_patch();
    s.PreRelease = QString::fromLatin1(OPENSSL_version_pre_release());

    if (s.LoadProviders)
        LoadProvidersExplicitly();
    // Asked after the optional explicit load, so the flags include providers loaded by it.
    s.LegacyAvailable = OSSL_PROVIDER_available(nullptr, "legacy") == 1;
    s.FipsAvailable = OSSL_PROVIDER_available(nullptr, "fips") == 1;

    // The NID is kept across unloads because the object stays registered in the mapped library. An
    // OID OpenSSL already knows is reused; otherwise it is created once. If creating fails the
    // value stays 0 and the next full load tries again.
    if (s.AcmeIdentifierNid == 0) {
        const char* oid = "1.3.6.1.5.5.7.1.31";
        int nid = OBJ_txt2nid(oid);
        if (nid == NID_undef)
            nid = OBJ_create(oid, "acmeIdentifier", "X509v3 ACME Identifier");
        // Removes what the lookup of an unknown OID may have queued, so it is not reported with a
        // later error.
        ERR_clear_error();
        s.AcmeIdentifierNid = nid;
    }
}

// Must follow LoadLibCrypto: version 0 means that it has not run, and OSSL_VER_FAILED that it
// ended in a failure.
void LoadLibSsl()
{
    TOpenSslLoaderState& s = State();
    if (s.LibSslHandle)
        return;
    if (s.VersionNum == 0)
        FailSsl(QStringLiteral("Must load libcrypto DLL before libssl DLL"));
    if (s.VersionNum == OSSL_VER_FAILED)
        FailSsl(QStringLiteral("Failed to load OpenSSL file ") + s.LibCryptoPath);

    QString reason;
    s.LibSslHandle = OpenLibrary(kLibSslName, s.LibSslPath, reason);
    if (!s.LibSslHandle) {
        // Drops libcrypto as well and returns the version to 0, so the next attempt starts from
        // the beginning with both libraries.
        CloseHandle(s.LibCryptoHandle);
        s.VersionNum = 0;
        FailSsl(QStringLiteral("Failed to load OpenSSL file ") + s.LibSslPath + QStringLiteral(": ") + reason);
    }
    FileVersionInfo(s.LibSslPath, s.LibSslFileVersion, s.LibSslFileDescription);
    if (s.CheckSignature && VerifyOpenSslSignature(s.LibSslPath)) {
        s.VersionNum = OSSL_VER_FAILED;
        return;
    }
    for (TOpenSslTable table : {ostSsl, ostCalls}) {
        const QString missing = ResolveOpenSslTable(table, s.VersionNum);
        if (!missing.isEmpty())
            FailSsl(QStringLiteral("Unable to load ") + s.LibSslPath + QStringLiteral(". Can not find: ") + missing);
    }
}

// Indexed by the numeric value of OpenSSL's handshake state, so the order must follow its enum
// without gaps: 0 is TLS_ST_Before, 1 is TLS_ST_OK.
const char* const kHandshakeStateNames[] = {
    "TLS_ST_Before",
    "TLS_ST_OK",
    "DTLS_ST_CR_Hello_Verify_Request",
    "TLS_ST_CR_Srvr_Hello",
    "TLS_ST_CR_Cert",
    "TLS_ST_CR_Cert_Status",
    "TLS_ST_CR_Key_Exch",
    "TLS_ST_CR_Cert_Req",
    "TLS_ST_CR_Srvr_Done",
    "TLS_ST_CR_Session_Ticket",
    "TLS_ST_CR_Change",
    "TLS_ST_CR_Finished",
    "TLS_ST_CW_Clnt_Hello",
    "TLS_ST_CW_Cert",
    "TLS_ST_CW_Key_Exch",
    "TLS_ST_CW_Cert_Vrfy",
    "TLS_ST_CW_Change",
    "TLS_ST_CW_Next_Proto",
    "TLS_ST_CW_Finished",
    "TLS_ST_SW_Hello_Req",
    "TLS_ST_SR_Clnt_Hello",
    "DTLS_ST_SW_Hello_Verify_Request",
    "TLS_ST_SW_Srvr_Hello",
    "TLS_ST_SW_Cert",
    "TLS_ST_SW_Key_Exch",
    "TLS_ST_SW_Cert_Req",
    "TLS_ST_SW_Srvr_Done",
    "TLS_ST_SR_Cert",
    "TLS_ST_SR_Key_Exch",
    "TLS_ST_SR_Cert_Vrfy",
    "TLS_ST_SR_Next_Proto",
    "TLS_ST_SR_Change",
    "TLS_ST_SR_Finished",
    "TLS_ST_SW_Session_Ticket",
    "TLS_ST_SW_Cert_Status",
    "TLS_ST_SW_Change",
    "TLS_ST_SW_Finished",
    "TLS_ST_SW_Encrypted_Extensions",
    "TLS_ST_CR_Encrypted_Extensions",
    "TLS_ST_CR_Cert_Vrfy",
    "TLS_ST_SW_Cert_Vrfy",
    "TLS_ST_CR_Hello_Req",
    "TLS_ST_SW_Key_Update",
    "TLS_ST_CW_Key_Update",
    "TLS_ST_SR_Key_Update",
    "TLS_ST_CR_Key_Update",
    "TLS_ST_Early_Data",
    "TLS_ST_Pending_Early_Data_End",
    "TLS_ST_CW_End_Of_Early_Data",
    "TLS_ST_SR_End_Of_Early_Data",
};
// Compares only the length with the last state's value; two swapped names would still compile.
static_assert(std::size(kHandshakeStateNames) == TLS_ST_SR_END_OF_EARLY_DATA + 1);

} // namespace

void* OpenSslTableAddress(TOpenSslTable aTable, int aIndex)
{
    const std::vector<void*>& v = Addresses(aTable);
    return aIndex >= 0 && size_t(aIndex) < v.size() ? v[size_t(aIndex)] : nullptr;
}

// Searches the tables in load order and passes over entries without an address, so when a name is
// listed twice the entry that is bound wins.
void* OpenSslProc(const char* aName)
{
    for (TOpenSslTable table : {ostCryptoMain, ostCryptoSecond, ostSsl, ostCalls}) {
        const auto entries = OpenSslTable(table);
        for (size_t i = 0; i < entries.size(); ++i)
            if (qstrcmp(entries[i].Name, aName) == 0 && Addresses(table)[i])
                return Addresses(table)[i];
    }
    return nullptr;
}

QString ResolveOpenSslTable(TOpenSslTable aTable, uint32_t aVersion)
{
    // The further calls are looked up through libssl, which sees libcrypto too.
    const TOpenSslLibrary lib = aTable == ostSsl || aTable == ostCalls ? oslSsl : oslCrypto;
    const auto entries = OpenSslTable(aTable);
    std::vector<void*>& addresses = Addresses(aTable);
    QString missing;
    for (size_t i = 0; i < entries.size(); ++i) {
        const TOpenSslEntry& e = entries[i];
        // Both ends are inclusive. With 0x30000020 loaded, an entry starting at 0x30200000 is
        // skipped: it is not reported as missing and its address is left as it was.
        if (aVersion < e.VerFrom || aVersion > e.VerTo)
            continue;
        addresses[i] = LookupName(lib, e.Name);
        if (!addresses[i])
            missing += QLatin1String(e.Name) + QStringLiteral(", ");
    }
    return missing;
}

void* ResolveOpenSslCall(const char* aName)
{
    // Opened once for the whole process; libssl's own dependency brings libcrypto.
    static QString reason;
    static QString path;
    // The reason and path must be declared first, since opening the library writes to them. The
    // static is initialised once even with several threads, so a failure is remembered too and
    // each later call throws with the same reason.
    static void* const handle = OpenLibrary(kLibSslName, path, reason);
    if (!handle)
        throw ENetSsleayException(QStringLiteral("Failed to load OpenSSL file ") + path + QStringLiteral(": ") + reason);
    // dlsym on this handle also searches the libraries it depends on, so libcrypto names are found
    // through libssl.
    void* address = dlsym(handle, aName);
    if (!address)
        throw ENetSsleayException(QStringLiteral("Unable to load ") + path + QStringLiteral(". Can not find: ") +
                                  QLatin1String(aName) + QStringLiteral(", "));
    return address;
}

const TOpenSslLoaderState& OpenSslState() { return State(); }

// The flags are read while a library is being opened, so a change does not recheck one that is
// already open.
void SetOpenSslSignatureCheck(bool aCheck, bool aStrict)
{
    std::lock_guard guard(LoaderLock());
    State().CheckSignature = aCheck;
    State().StrictSignature = aStrict;
}

void SetOpenSslLoadProviders(bool aLoad)
{
    std::lock_guard guard(LoaderLock());
    State().LoadProviders = aLoad;
}

// Each successful call needs one UnloadOpenSsl. Only the first reference does the work; later ones
// just raise the count.
void LoadOpenSsl()
{
    std::lock_guard guard(LoaderLock());
    TOpenSslLoaderState& s = State();
    if (s.LoadCount == 0) {
        LoadLibCrypto();
        LoadLibSsl();
        const qint64 tick = TickCount64();
        // Mixes the tick count into OpenSSL's generator in addition to its own seeding.
        RAND_seed(&tick, sizeof(tick));
    }
    // Reached only when nothing above threw, so a failed load holds no reference and needs no
    // unload.
    ++s.LoadCount;
}

void UnloadOpenSsl()
{
    std::lock_guard guard(LoaderLock());
    TOpenSslLoaderState& s = State();
    // A surplus call is ignored; without this test the unsigned count would wrap round.
    if (s.LoadCount == 0)
        return;
    // After two loads the first unload goes from 2 to 1 and returns; the second reaches 0 and
    // releases.
    if (--s.LoadCount > 0)
        return;
    TProviders& p = Providers();
    // Providers go before the handles, because unloading them calls into libcrypto. The loop runs
    // over the addresses of the fields so that each one can be set to null.
    for (OSSL_PROVIDER** provider : {&p.Default, &p.Legacy, &p.Fips}) {
        if (*provider)
            OSSL_PROVIDER_unload(*provider);
        *provider = nullptr;
    }
    if (!s.LibCryptoHandle && !s.LibSslHandle)
        return;
    CloseHandle(s.LibCryptoHandle);
    CloseHandle(s.LibSslHandle);
}

bool VerifyOpenSslSignature(const QString& aPath)
{
    QString text;
    // Unsigned, so that results with the top bit set match the case labels below.
    const uint32_t result = uint32_t(VerifyFileTrust(aPath, !State().StrictSignature, false, text));
    switch (result) {
    case 0x80096010: case 0x800B0004: case 0x800B0100: case 0x800B0111:
        return true;
    // These results count as a failure only in strict mode, while the group above fails in both
    // modes.
    case 0x800B0109: case 0x800B010A: case 0x800B010D:
        return State().StrictSignature;
    default:
        return false;
    }
}

void SetOpenSslLoaderHooks(const TOpenSslLoaderHooks& aHooks)
{
    std::lock_guard guard(LoaderLock());
    TOpenSslLoaderState& s = State();
    // Checked before anything changes, so a refused call leaves the hooks and the state as they
    // were.
    if (s.LoadCount != 0)
        throw ENetLibeayException(QStringLiteral("OpenSSL is in use"));
    Hooks() = aHooks;
    // With no handles and version 0 the next load goes through every step again, this time with
    // the new hooks.
    CloseHandle(s.LibCryptoHandle);
    CloseHandle(s.LibSslHandle);
    s.VersionNum = 0;
    s.LastError.clear();
}

QString SslHandshakeStateName(int aState)
{
    // The sign is tested before the cast, since a negative state would become a huge index. A
    // state of -1 gives "-1".
    if (aState >= 0 && size_t(aState) < std::size(kHandshakeStateNames))
        return QLatin1String(kHandshakeStateNames[aState]);
    return QString::number(aState);
}
