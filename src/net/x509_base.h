/*
 * Holds the state and interface of one certificate object. The load methods turn text, buffers or
 * files into up to three OpenSSL handles (certificate, private key, intermediates), and the save
 * methods write those same handles out through BIOs, text or files. The views of names,
 * extensions, fingerprints and validity derive from the certificate handle, and some keep their
 * results in mutable members, so those results hold only for the certificate they were computed
 * from. Replacing the certificate therefore has to go together with dropping the cached values.
 * Verification results and name texts are plain stored values that a caller sets from outside.
 */
#pragma once
// One X.509 certificate with, optionally, its private key and a stack of
// intermediate certificates, all owned OpenSSL objects. Reads and writes
// PEM, DER, PKCS#12 and PKCS#7; keeps caches of fingerprints and alternative
// names; offers read-only views of names, extensions, fingerprints and keys,
// host checks, information texts and an offline check of the chain.
#include "net/ssl_base_component.h"
#include "net/ssl_cert_routines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include "net/openssl_calls.h"

// Used only through pointers here, so a forward declaration is enough and this header need not
// include the list's own.
class TX509List;
// OpenSSL's own struct tag, declared again so that the alias below can stand in parameter lists.
// C++ allows repeating an alias as long as it names the same type.
struct X509_extension_st;
using X509_EXTENSION = X509_extension_st;

// Plain value copied out of a certificate, with no pointer back into it, so it stays usable after
// the certificate is freed.
struct TExtension
{
    // Also false when the extension is missing, so test ShortName first: a default-constructed
    // TExtension has an empty ShortName, an empty Value and Critical false.
    bool Critical = false;
    QString ShortName; // empty: no such extension
    QString Value;
};

// Fingerprint bytes (20 for SHA-1, 32 for SHA-256).
using THashBytes20 = QByteArray;

// Copy such objects with Assign. A memberwise copy of the raw owning pointers would leave two
// objects freeing the same OpenSSL handles.
class TX509Base : public TSslBaseComponent
{
public:
    // Without the second argument the object starts empty: all three handles are null and the
    // three Is...Loaded queries answer false.
    explicit TX509Base(TNetComponent* AOwner, X509* aX509 = nullptr);
    ~TX509Base() override;

    // Source arrives typed as the base class, so the certificate state can be copied only once
    // Source is known to be a TX509Base.
    void Assign(const TSslBaseComponent* Source) override;

    // ---- storage
    X509* GetX509() const { return FX509; }
    // Differs from TakeX509 in who frees the argument: after SetX509 the caller still has to free
    // its own certificate, after TakeX509 it must not. Mixing them up leaks or frees twice.
    void SetX509(X509* Value); // keeps a duplicate; the caller keeps its own
    // Lends the object's own reference. Do not free it, and take a further reference with
    // EVP_PKEY_up_ref if the key must outlive this object or the next key change.
    EVP_PKEY* PrivateKey() const { return FPrivateKey; }
    void SetPrivateKey(EVP_PKEY* Value); // takes one more reference
    stack_st_X509* X509Inters() const { return FX509Inters; }
    void SetX509Inters(stack_st_X509* Value); // duplicates every certificate
    // Takes over aX509 (no duplicate) as the certificate.
    void TakeX509(X509* aX509);
    // The certificate's public key as a new reference (free it); nil without certificate.
    EVP_PKEY* X509PublicKey() const;
    // DER SubjectPublicKeyInfo of the certificate.
    QByteArray X509PubKeyTB() const;
    bool IsCertLoaded() const { return FX509 != nullptr; }
    bool IsPKeyLoaded() const { return FPrivateKey != nullptr; }
    // Tests the pointer and not the count, so a stack that exists but is empty still answers true.
    // Use InterCount when the number matters.
    bool IsInterLoaded() const { return FX509Inters != nullptr; }
    int InterCount() const;

    int VerifyResult() const { return FVerifyResult; }
    // Only stores the value. The setters of this group neither run a check nor adjust one another,
    // so a caller that resets one result must reset the others itself.
    void SetVerifyResult(int aValue) { FVerifyResult = aValue; }
    int VerifyDepth() const { return FVerifyDepth; }
    void SetVerifyDepth(int aValue) { FVerifyDepth = aValue; }
    int CustomVerifyResult() const { return FCustomVerifyResult; }
    void SetCustomVerifyResult(int aValue) { FCustomVerifyResult = aValue; }
    int FirstVerifyResult() const { return FFirstVerifyResult; }
    void SetFirstVerifyResult(int aValue) { FFirstVerifyResult = aValue; }
    const QString& Comments() const { return FComments; }
    void SetComments(const QString& aValue) { FComments = aValue; }
    const QString& CertName() const { return FCertName; }
    void SetCertName(const QString& aValue) { FCertName = aValue; }
    const QString& KeyName() const { return FKeyName; }
    void SetKeyName(const QString& aValue) { FKeyName = aValue; }

    void ClearAll();
    // Setting the pointer to null matters as much as freeing: the Is...Loaded queries look at
    // nothing else, and a stale pointer would read as a loaded object.
    void FreeAndNilX509();
    void FreeAndNilPrivateKey();
    void FreeAndNilX509Inters();
    // The stack pointer starts out null, so the first addition has to create the stack before
    // anything can be pushed.
    void AddToInters(X509* aX509);
    // Virtual, but a call made while this class's constructor runs reaches this version and not a
    // derived override.
    virtual void AssignDefaults();

    // ---- loading
    virtual void ReadFromAStr(const QByteArray& PemStr, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                              const QString& Password, QString& Errs);
    void LoadFromTextEx(const QString& Lines, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                        const QString& Password, QString& Errs);
    void LoadFromText(const QString& Lines, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                      const QString& Password = QString());
    // The bool variant offers no choice about intermediates; use the overload with two
    // TCertReadOpt values to control them.
    void LoadFromText(const QString& Lines, bool IncludePrivateKey, const QString& Password = QString());
    void LoadFromPemFileEx(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                           const QString& Password, QString& Errs);
    void LoadFromPemFile(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                         const QString& Password = QString());
    // A call with the file name alone lands here, because the other overload has no defaults for
    // its options: LoadFromPemFile("a.pem") runs with IncludePrivateKey false and an empty
    // password.
    void LoadFromPemFile(const QString& FileName, bool IncludePrivateKey = false, const QString& Password = QString());
    // The length is passed explicitly because PKCS#12 is binary DER and may contain zero bytes, so
    // no terminator could mark its end.
    void LoadFromP12Buffer(const void* ABuffer, uint32_t ABufferSize, TCertReadOpt IncludePKey,
                           TCertReadOpt IncludeInters, const QString& Password);
    void LoadFromP12File(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                         const QString& Password);
    // Has neither a key option nor a password, since a PKCS#7 certificate bundle carries
    // certificates and no private key.
    void LoadFromP7BFile(const QString& FileName, TCertReadOpt IncludeInters);
    // The same on the file's bytes (PEM or DER); aName names it in error texts.
    void LoadFromP7BBuffer(const QByteArray& aBytes, TCertReadOpt IncludeInters, const QString& aName = QString());
    void LoadFromFileEx(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                        const QString& Password, QString& Errs);
    // Both options default to croNo, so a caller that wants the key or the intermediates must ask
    // for them.
    void LoadFromFile(const QString& FileName, TCertReadOpt IncludePKey = croNo, TCertReadOpt IncludeInters = croNo,
                      const QString& Password = QString());
    void PrivateKeyLoadFromPemFile(const QString& FileName, const QString& Password = QString());
    void PrivateKeyLoadFromText(const QString& Lines, const QString& Password = QString());
    void PublicKeyLoadFromText(const QString& Lines);
    void LoadIntersFromPemFile(const QString& FileName);
    void LoadIntersFromString(const QString& Value);

    // ---- saving (FName only names the target in error texts)
    virtual void WriteCertToBio(BIO* ABio, bool AddInfoText = false, const QString& FName = QString());
    virtual void WritePkeyToBio(BIO* ABio, const QString& Password, TSslPrivKeyCipher PrivKeyType,
                                const QString& FName = QString());
    virtual void WriteIntersToBio(BIO* ABio, bool AddInfoText = false, const QString& FName = QString());
    // Has no password or cipher parameter. A key that needs encrypting has to go through
    // WritePkeyToBio, which takes both. Default arguments of a virtual method come from the static
    // type of the call, so an override should repeat the same defaults.
    virtual void WriteToBio(BIO* ABio, bool IncludePrivateKey = false, bool AddInfoText = false,
                            const QString& FName = QString());
    void WriteStrBio(BIO* ABio, const QByteArray& Str, bool StripCR);
    // The cipher defaults to PrivKeyEncNone, so SaveToPemFile("a.pem", true) requests the key
    // without encryption; pass both Password and PrivKeyType to change that. The three adjacent
    // bools are easy to swap, and the compiler will not notice.
    void SaveToPemFile(const QString& FileName, bool IncludePrivateKey = false, bool AddInfoText = false,
                       bool IncludeInters = false, const QString& Password = QString(),
                       TSslPrivKeyCipher PrivKeyType = PrivKeyEncNone);
    void SaveToDERFile(const QString& FileName);
    // The defaults differ from the PEM methods: here the key is included and the cipher is
    // PrivKeyEncAES256 unless the caller says otherwise. The first bool means intermediates, not
    // the private key as in SaveToPemFile.
    QByteArray SaveToP12Buf(const QString& Password, bool IncludeInters = false,
                            TSslPrivKeyCipher PrivKeyType = PrivKeyEncAES256, bool IncludeKey = true);
    void SaveToP12File(const QString& FileName, const QString& Password, bool IncludeInters = false,
                       TSslPrivKeyCipher PrivKeyType = PrivKeyEncAES256, bool IncludeKey = true);
    void SaveToP7BFile(const QString& FileName, bool IncludeInters = false, bool Base64 = false);
    void SaveToFile(const QString& FileName, bool IncludePrivateKey = false, bool AddInfoText = false,
                    bool IncludeInters = false, const QString& Password = QString(),
                    TSslPrivKeyCipher PrivKeyType = PrivKeyEncNone);
    void PrivateKeySaveToPemFile(const QString& FileName, const QString& Password = QString(),
                                 TSslPrivKeyCipher PrivKeyType = PrivKeyEncNone);
    void PublicKeySaveToPemFile(const QString& FileName);
    void SaveIntersToToPemFile(const QString& FileName, bool AddInfoText = false);
    QString SaveCertToText(bool AddInfoText = false);
    QString SavePKeyToText(const QString& Password = QString(), TSslPrivKeyCipher PrivKeyType = PrivKeyEncNone);
    QString PublicKeySaveToText();

    // ---- names
    static QString GetPX509NameByNid(const X509_NAME* XName, int ANid);
    QString GetNameEntryByNid(bool IsSubject, int ANid) const;
    QString SubjectCName() const;
    QString SubjectOName() const;
    QString SubjectOUName() const;
    QString SubjectCOName() const;
    QString SubjectSTName() const;
    QString SubjectLName() const;
    QString SubjectEmailName() const;
    QString SubjectSerialName() const;
    QString IssuerCName() const;
    QString IssuerOName() const;
    QString IssuerOUName() const;
    QString IssuerCOName() const;
    QString IssuerSTName() const;
    QString IssuerLName() const;
    QString IssuerEmailName() const;
    QString SubjectOneLine() const;
    QString IssuerOneLine() const;

    // ---- extensions
    int ExtensionCount() const;
    virtual TExtension GetExtension(int Index) const;
    TExtension GetExtensionByName(const QString& S) const;
    static bool CheckExtName(const X509_EXTENSION* Ext, const QString& ShortName);
    static TExtension GetExtDetail(const X509_EXTENSION* Ext);
    static QString GetExtField(const TExtension& Ext, const QString& FieldName);
    QString GetExtensionValuesByName(const QString& ShortName, const QString& FieldName) const;
    static QString UnwrapNames(const QString& S);
    QString SubAltNameDNS() const;
    QString SubAltNameIP() const;
    QString KeyUsage() const;
    QString ExKeyUsage() const;
    QString BasicConstraints() const;
    QString AuthorityInfoAccess() const;
    QString CertPolicies() const;
    QString AuthorityKeyId() const;
    QString SubjectKeyId() const;
    QString CRLDistribution() const;
    QStringList ListNamesDNS() const;
    QStringList ListNameIP() const;
    // Forwards to the virtual getter, so an override of GetSubjectAltName changes what this
    // returns too. Override the getter, not this method.
    TExtension SubjectAltName() const { return GetSubjectAltName(); }
    virtual TExtension GetSubjectAltName() const;
    QString UrlOcsp() const;
    QString UrlIssuer() const;
    bool ExtendedValidation() const;

    // ---- identity and time
    int64_t SerialNum() const { return GetSerialNum(); }
    // An X.509 serial number may be up to 20 bytes long, while int64_t holds 8. Compare or display
    // serials through SerialNumTB or SerialNumHex, which have no such limit.
    virtual int64_t GetSerialNum() const;
    QByteArray SerialNumTB() const;
    QString SerialNumHex() const;
    // Date-times are plain doubles, and nothing in the type records the time zone. NowUtc delivers
    // UTC, so compare like with like.
    double ValidNotBefore() const;
    double ValidNotAfter() const;
    bool HasExpired() const;
    THashBytes20 Sha1Digest() const;
    THashBytes20 Sha256Digest() const;
    QString Sha1Hex() const;
    QString Sha256Hex() const;
    QByteArray Sha1Hash() const;
    QString SignatureAlgorithm() const;
    QString KeyInfo() const;
    QString PrivateKeyInfo() const;
    QString VerifyErrMsg() const;
    QString FirstVerifyErrMsg() const;

    // ---- comparisons and checks
    bool SameHash(const TX509Base* ACert) const;
    bool IssuedBy(const TX509Base* ACert) const;
    bool IssuerOf(const TX509Base* ACert) const;
    bool ComparePkey(const TX509Base* ACert) const;
    bool CheckCertAndPKey() const;
    bool SelfSigned() const;
    // Host names with "*" only as a whole left-most label; IP addresses only
    // against IP address alternative names.
    virtual bool PostConnectionCheck(const QString& HostOrIp) const;
    QString CheckHost(const QString& Host, int Flags) const;
    bool CheckEmail(const QString& Email, int Flags) const;
    bool CheckIPaddr(const QString& IPadddr, int Flags) const;

    // ---- texts
    QString CertInfo(bool Brief = false) const;
    QString CertMainInfo() const;
    QString GetRawText() const;
    QString GetPKeyRawText(bool PubOnly = false) const;
    QString ListInters();
    // The list belongs to the caller, who passes it in to be filled.
    void GetIntersList(TX509List* CertList) const;
    // CertStr and ErrStr are output parameters returned beside the result; X509CAList is passed by
    // pointer and ExpireDays is 30 if omitted.
    TChainResult ValidateCertChain(const QString& Host, TX509List* X509CAList, QString& CertStr, QString& ErrStr,
                                   int ExpireDays = 30);

    // Date-time (UTC) in the information texts' form "yyyy-mm-ddThh:nn:ss".
    static QString DateTimeText(double aDateTime);

protected:
    // The source of "now" (UTC date-time) for expiry checks.
    virtual double NowUtc() const;

private:
    // Takes the three parts a PKCS#12 container unpacks into: key, certificate and further
    // certificates. The options apply to the key and the further certificates; the certificate
    // itself has none.
    void StoreP12(EVP_PKEY* aKey, X509* aCert, stack_st_X509* aCas, TCertReadOpt IncludePKey,
                  TCertReadOpt IncludeInters);
    QString NameLines(bool aSubject, int aNid) const;
    static QString KeyDescription(const EVP_PKEY* aKey);
    // Const although it writes, which works because the lists and their flag are mutable. Calls on
    // one object from several threads therefore need a lock, even through const methods.
    void FillAltNameCaches() const;
    // Returns nothing, so a mismatch cannot be read from a result as with CheckCertAndPKey.
    void CheckKeyMatches(const QString& aSuffix = QString()) const;

    X509* FX509 = nullptr;              // Owned.
    EVP_PKEY* FPrivateKey = nullptr;    // Owned (one reference).
    // Belongs to the current FX509 and must be emptied when that changes. A computed digest is
    // never empty, so emptiness can mark a missing one without a separate flag.
    mutable THashBytes20 FSha1Digest;
    mutable QString FSha1Hex;
    stack_st_X509* FX509Inters = nullptr; // Owned with its certificates.
    mutable THashBytes20 FSha256Digest;
    mutable QString FSha256Hex;
    mutable QStringList FListAltNameDNS;
    mutable QStringList FListAltNameIP;
    // Needed because empty lists are a valid outcome: a certificate without alternative names
    // would otherwise look unread each time. Reset it together with both lists whenever the
    // certificate changes.
    mutable bool FAltNamesCached = false;
    // Starts non-zero because 0 is X509_V_OK in OpenSSL; a fresh object must not look like one
    // that has passed verification. The same holds for the other two results below.
    int FVerifyResult = 50;
    int FVerifyDepth = 0;
    int FCustomVerifyResult = 50;
    int FFirstVerifyResult = 50;
    QString FComments;
    QString FCertName;
    QString FKeyName;
};
