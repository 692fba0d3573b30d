#pragma once
// Reference-counted use of the system's OpenSSL 3 libraries (libcrypto and
// libssl, opened at run time: the program is not linked with them). Loading
// checks the libraries: the version must be 3.x and every function of the
// four tables must be exported within its version range; a failure is
// reported with the name of what is missing before any TLS work starts. Functions of later 3.x
// releases are looked up at run time and stay nil on older ones.
#include "platform/vesk_error.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <span>

// libcrypto faults.
class ENetLibeayException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// libssl and start-up faults.
class ENetSsleayException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// Size of the TLS buffers (BIO pair, TLS send list).
inline int32_t GSslBufferSize = 16384;

// Supported version window (OpenSSL's packed version numbers).
inline constexpr uint32_t OSSL_VER_MIN = 0x30000000;
inline constexpr uint32_t OSSL_VER_MAX = 0x3FFFFFFF;
// Loaded version while a load is under way or after it failed.
inline constexpr uint32_t OSSL_VER_FAILED = 999;

enum TOpenSslLibrary : quint8 { oslCrypto, oslSsl };
// ostCalls: the further functions the networking library calls (openssl_calls.h).
enum TOpenSslTable : quint8 { ostCryptoMain, ostCryptoSecond, ostSsl, ostCalls };

struct TOpenSslEntry
{
    const char* Name;
    uint32_t VerFrom; // inclusive
    uint32_t VerTo;   // inclusive
};

std::span<const TOpenSslEntry> OpenSslTable(TOpenSslTable aTable);
// The address found for the table entry at the last load; nil when the entry
// lies outside the loaded version's range or nothing was loaded yet.
void* OpenSslTableAddress(TOpenSslTable aTable, int aIndex);
// The address of a bound function by its OpenSSL name (first table entry of
// that name); nil when not bound.
void* OpenSslProc(const char* aName);
// Walks the table for version aVersion and fills the addresses; returns the
// missing names, each followed by ", " (empty when all were found).
QString ResolveOpenSslTable(TOpenSslTable aTable, uint32_t aVersion);

// Process-wide loader state. Written only under the loader lock during load
// and unload; read freely afterwards.
struct TOpenSslLoaderState
{
    QString DllFolder;     // MachineDataFolder() + "/NET-OpenSSL/"
    QString FolderInUse;   // folder of the libcrypto module
    QString CertsFolder;   // DllFolder + "NET-Certs/"
    QString RootCAsFolder; // DllFolder + "NET-RootCAs/"
    QString LibCryptoPath = QStringLiteral("*NOT LOADED*");
    QString LibSslPath = QStringLiteral("*NOT_LOADED*");
    void* LibCryptoHandle = nullptr;
    void* LibSslHandle = nullptr;
    uint32_t VersionNum = 0; // 0 not loaded, OSSL_VER_FAILED after a failure
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Patch = 0;
    QString PreRelease;
    QString LibSslFileVersion;
    QString LibSslFileDescription;
    QString LastError;
    bool CheckSignature = false;
    bool StrictSignature = false;
    // Loads the "default", "legacy" and "fips" providers explicitly (off by default).
    bool LoadProviders = false;
    bool LegacyAvailable = false;
    bool FipsAvailable = false;
    int AcmeIdentifierNid = 0;
    uint32_t LoadCount = 0;
};

const TOpenSslLoaderState& OpenSslState();
inline uint32_t OpenSslVersionNum() { return OpenSslState().VersionNum; }
inline bool IsOpenSslLoaded() { return OpenSslState().LoadCount > 0; }
void SetOpenSslSignatureCheck(bool aCheck, bool aStrict);
void SetOpenSslLoadProviders(bool aLoad);

void LoadOpenSsl();
void UnloadOpenSsl();
// The address of the OpenSSL function aName for the calls of openssl_calls.h,
// opening the libraries on first use; throws ENetSsleayException when they
// cannot be opened or lack aName.
void* ResolveOpenSslCall(const char* aName);
// True when the file fails the code-signature test. No signing service exists
// on this platform: every file passes.
bool VerifyOpenSslSignature(const QString& aPath);

// Test seams: the version reported by the linked libcrypto and the lookup of
// an exported name. Installing (or clearing with empty functions) forgets the
// result of earlier loads; only allowed while nothing holds OpenSSL.
struct TOpenSslLoaderHooks
{
    std::function<uint32_t()> VersionNum;
    std::function<void*(TOpenSslLibrary, const char*)> Lookup;
};
void SetOpenSslLoaderHooks(const TOpenSslLoaderHooks& aHooks);

// Name of an OpenSSL handshake state (SSL_get_state) for log lines, such as
// "TLS_ST_Before" or "TLS_ST_OK"; values OpenSSL added later give their number.
QString SslHandshakeStateName(int aState);
