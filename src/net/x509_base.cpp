// TX509Base: storage, loading and saving.
#include "net/x509_base.h"

#include "net/idna.h"
#include "net/net_utils.h"
#include "platform/code_pages.h"
#include "net/openssl_loader.h"
#include "net/openssl_ptr.h"
#include "net/openssl_support.h"

#include <QFileInfo>

#include "net/openssl_calls.h"

using namespace openssl_ptr;

namespace {

const QString kBioNotAssigned = QStringLiteral("BIO not assigned");
const QString kX509NotAssigned = QStringLiteral("X509 not assigned");
const QString kPKeyNotAssigned = QStringLiteral("Private key not assigned");
const QString kCertNotAssigned = QStringLiteral("Certificate not assigned");
const QString kIntersNotAssigned = QStringLiteral("X509Inters not assigned");
const QString kIntermediateNotAssigned = QStringLiteral("Intermediate X509 not assigned");
const QString kKeyMismatch = QStringLiteral("Certificate and private key do not match");

// Never returns, so code after a guard that calls it can rely on the checked condition.
[[noreturn]] void Fail(const QString& aMessage)
{
    throw EX509Exception(aMessage);
}

// Cipher numbers of OpenSslCipherByIndex for each TSslPrivKeyCipher.
int PrivKeyCipherIndex(TSslPrivKeyCipher aType)
{
    static const int indexes[] = {0, 27, 31, 1, 8, 15};
    // A value outside the table falls back to index 0 instead of reading past the end.
    return size_t(aType) < std::size(indexes) ? indexes[aType] : 0;
}

// The comparison is case-sensitive; callers pass the extension already in lower case.
bool IsP12Ext(const QString& aExt) { return aExt == QLatin1String("pfx") || aExt == QLatin1String("p12"); }

bool IsP7Ext(const QString& aExt)
{
    return aExt == QLatin1String("p7b") || aExt == QLatin1String("p7r") || aExt == QLatin1String("p7s") ||
           aExt == QLatin1String("spc");
}

} // namespace

TX509Base::TX509Base(TNetComponent* AOwner, X509* aX509) : TSslBaseComponent(AOwner)
{
    AssignDefaults();
    SetSslPWUtf8(true);
    if (aX509) {
        InitializeSsl();
        // The object keeps its own duplicate, and the caller still owns and frees aX509.
        FX509 = X509_dup(aX509);
    }
}

TX509Base::~TX509Base()
{
    ClearAll();
}

// Copies certificate, key and intermediates through the setters, so each object can be freed
// independently. A source of another type gets only the inherited assignment.
void TX509Base::Assign(const TSslBaseComponent* Source)
{
    if (const auto* src = dynamic_cast<const TX509Base*>(Source)) {
        if (src != this) {
            SetX509(src->FX509);
            SetPrivateKey(src->FPrivateKey);
            SetX509Inters(src->FX509Inters);
            // Has to follow SetX509, which clears FComments when it frees a certificate held
            // before.
            FComments = src->FComments;
            FCertName = src->FCertName;
            FKeyName = src->FKeyName;
        }
    }
    TSslBaseComponent::Assign(Source);
}

// ---- storage

void TX509Base::SetX509(X509* Value)
{
    InitializeSsl();
    // Passing the certificate already held must stop here: the free below would destroy it before
    // it could be duplicated. Null goes on, so that it also resets the digests and verify results.
    if (Value == FX509 && Value)
        return;
    FreeAndNilX509();
    AssignDefaults();
    if (Value)
        FX509 = X509_dup(Value);
}

// Takes ownership of aX509 without duplicating it, unlike SetX509; the caller must not free it
// afterwards. Null is accepted and leaves the object without a certificate. The certificate
// already held must not be passed, as it is freed first.
void TX509Base::TakeX509(X509* aX509)
{
    InitializeSsl();
    FreeAndNilX509();
    AssignDefaults();
    FX509 = aX509;
}

void TX509Base::SetPrivateKey(EVP_PKEY* Value)
{
    InitializeSsl();
    // Covers null on both sides too. For the same key it avoids freeing the object that is about
    // to be stored.
    if (Value == FPrivateKey)
        return;
    FreeAndNilPrivateKey();
    FPrivateKey = EVP_PKEY_up_ref_ret(Value);
}

// Builds a new stack with a duplicate of each certificate, so the caller keeps its own stack. Null
// just clears the intermediates, while an empty stack leaves an empty but non-null one, which
// passes the "not assigned" checks of the save methods.
void TX509Base::SetX509Inters(stack_st_X509* Value)
{
    InitializeSsl();
    if (Value == FX509Inters && Value)
        return;
    FreeAndNilX509Inters();
    if (!Value)
        return;
    FX509Inters = sk_X509_new_null();
    for (int i = 0; i < sk_X509_num(Value); ++i)
        AddToInters(sk_X509_value(Value, i));
}

void TX509Base::AddToInters(X509* aX509)
{
    if (!aX509)
        return;
    InitializeSsl();
    if (!FX509Inters)
        FX509Inters = sk_X509_new_null();
    // The stack stores only the pointer, so it gets a copy of its own. If the push fails nobody
    // else owns that copy and it is freed here; freeing null does nothing.
    X509* copy = X509_dup(aX509);
    if (!copy || !sk_X509_push(FX509Inters, copy))
        X509_free(copy);
}

// The key comes with a reference of its own, which the caller must release with EVP_PKEY_free.
EVP_PKEY* TX509Base::X509PublicKey() const { return FX509 ? X509_get_pubkey(FX509) : nullptr; }

// Returns the public key with its algorithm identifier in DER form, or an empty array without a
// certificate or when the encoding fails.
QByteArray TX509Base::X509PubKeyTB() const
{
    if (!FX509)
        return QByteArray();
    const X509_PUBKEY* pub = X509_get_X509_PUBKEY(FX509);
    // Starting from null makes OpenSSL allocate the buffer, which is why it is released with
    // OPENSSL_free after the copy.
    unsigned char* der = nullptr;
    const int len = i2d_X509_PUBKEY(pub, &der);
    QByteArray bytes;
    if (len > 0 && der)
        bytes = QByteArray(reinterpret_cast<const char*>(der), len);
    OPENSSL_free(der);
    return bytes;
}

int TX509Base::InterCount() const { return FX509Inters ? sk_X509_num(FX509Inters) : 0; }

void TX509Base::ClearAll()
{
    // The setters and loaders call InitializeSsl before they store an OpenSSL object, so nothing
    // is freed through a library that was not initialized.
    if (!IsSslInitialized())
        return;
    FreeAndNilX509();
    FreeAndNilPrivateKey();
    FreeAndNilX509Inters();
}

void TX509Base::FreeAndNilX509()
{
    if (!FX509)
        return;
    X509_free(FX509);
    FX509 = nullptr;
    // The digests, alternative names and comments describe the certificate just freed. Keeping
    // them would let the next certificate answer with old values.
    FSha1Digest.clear();
    FSha1Hex.clear();
    FSha256Digest.clear();
    FSha256Hex.clear();
    FListAltNameDNS.clear();
    FListAltNameIP.clear();
    FAltNamesCached = false;
    FComments.clear();
}

void TX509Base::FreeAndNilPrivateKey()
{
    // EVP_PKEY_free accepts null, so no check is needed here.
    EVP_PKEY_free(FPrivateKey);
    FPrivateKey = nullptr;
}

void TX509Base::FreeAndNilX509Inters()
{
    FreeX509Stack(FX509Inters);
    FX509Inters = nullptr;
}

// Resets what was computed or verified for a previous certificate. SetX509 and TakeX509 call it
// even after FreeAndNilX509, which returns early when no certificate is held and then clears
// nothing.
void TX509Base::AssignDefaults()
{
    FVerifyDepth = 0;
    FSha1Digest.clear();
    FSha1Hex.clear();
    FSha256Digest.clear();
    FSha256Hex.clear();
    FVerifyResult = 50;
    FCustomVerifyResult = 50;
    FFirstVerifyResult = 50;
}

void TX509Base::CheckKeyMatches(const QString& aSuffix) const
{
    // Passes silently when either half is missing, so callers that need both must test for them
    // first. OpenSSL returns 0 for a mismatch and may return a negative value on error; both count
    // as a failure.
    if (FX509 && FPrivateKey && X509_check_private_key(FX509, FPrivateKey) < 1) {
        // Removes the entry left by the failed check, so a later error message does not pick it
        // up.
        ERR_clear_error();
        Fail(kKeyMismatch + aSuffix);
    }
}

// ---- loading

void TX509Base::ReadFromAStr(const QByteArray& PemStr, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                             const QString& Password, QString& Errs)
{
    // Reads PEM text or, when no PEM marker is found, a single DER certificate. Problems met while
    // parsing are gathered in Errs instead of being thrown, so a caller must look at Errs even
    // though a certificate may have been loaded.
    const TSslErrorQueueCleaner cleaner;
    Errs.clear();
    InitializeSsl();
    if (!PemStr.contains("-----BEGIN ")) {
        // d2i_X509 advances the pointer it is given, hence the separate variable.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(PemStr.constData());
        X509* cert = d2i_X509(nullptr, &p, long(PemStr.size()));
        if (!cert) {
            ERR_clear_error();
            Errs = QStringLiteral("Error reading X509 DER certificate");
        }
        // Also runs with null after a failed parse, so the certificate held before is dropped.
        TakeX509(cert);
        return;
    }

    QString readErrs;
    TCertStackPtr stack(ReadPemCertStack(PemStr, readErrs));
    if (!readErrs.isEmpty())
        Errs = QStringLiteral("Reading X509 Base64 certificate: ") + readErrs;
    // Without a certificate in the text the method leaves before touching what the object holds.
    if (!stack || sk_X509_num(stack.get()) == 0) {
        Errs += QStringLiteral("No X509 Base64 certificate found");
        return;
    }
    // The first certificate in the text becomes the main one, and shifting it off the stack hands
    // its ownership over. Out of three certificates, the other two become the intermediates.
    TakeX509(sk_X509_shift(stack.get()));
    if (sk_X509_num(stack.get()) > 0 && IncludeInters != croNo) {
        FreeAndNilX509Inters();
        // Release passes the whole stack to the member. If intermediates are not wanted, the smart
        // pointer frees the rest.
        FX509Inters = stack.release();
    }
    if (IncludePKey == croNo)
        return;
    QString keyErrs;
    EVP_PKEY* key = ReadPemPrivateKey(PemStr, PasswordConvert(Password), keyErrs);
    if (key) {
        if (X509_check_private_key(FX509, key) < 1) {
            ERR_clear_error();
            Errs += kKeyMismatch;
        }
        FreeAndNilPrivateKey();
        FPrivateKey = key;
    } else if (IncludePKey == croYes) {
        // Only croYes makes a missing or unreadable key an error. With the optional setting the
        // failure is dropped, along with its entries in the OpenSSL queue.
        Errs += keyErrs;
    } else {
        ERR_clear_error();
    }
}

void TX509Base::LoadFromTextEx(const QString& Lines, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                               const QString& Password, QString& Errs)
{
    ReadFromAStr(UnicodeToCodePage(Lines, CP_ACP_DEFAULT), IncludePKey, IncludeInters, Password, Errs);
}

void TX509Base::LoadFromText(const QString& Lines, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                             const QString& Password)
{
    // Turns the error text of the Ex variant into an exception. It is thrown after the load, so
    // the object may already hold the new certificate by then.
    QString errs;
    LoadFromTextEx(Lines, IncludePKey, IncludeInters, Password, errs);
    if (!errs.isEmpty())
        Fail(errs);
}

void TX509Base::LoadFromText(const QString& Lines, bool IncludePrivateKey, const QString& Password)
{
    // True means croYes, so a missing key is an error and not merely tolerated. Intermediates are
    // not loaded by this overload.
    LoadFromText(Lines, IncludePrivateKey ? croYes : croNo, croNo, Password);
}

void TX509Base::LoadFromPemFileEx(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                                  const QString& Password, QString& Errs)
{
    InitializeSsl();
    ReadFromAStr(ReadCertFile(FileName, bomRead), IncludePKey, IncludeInters, Password, Errs);
}

void TX509Base::LoadFromPemFile(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                                const QString& Password)
{
    QString errs;
    LoadFromPemFileEx(FileName, IncludePKey, IncludeInters, Password, errs);
    if (!errs.isEmpty())
        Fail(errs + QStringLiteral(" - ") + FileName);
}

void TX509Base::LoadFromPemFile(const QString& FileName, bool IncludePrivateKey, const QString& Password)
{
    LoadFromPemFile(FileName, IncludePrivateKey ? croYes : croNo, croNo, Password);
}

void TX509Base::LoadFromP12Buffer(const void* ABuffer, uint32_t ABufferSize, TCertReadOpt IncludePKey,
                                  TCertReadOpt IncludeInters, const QString& Password)
{
    // Opens the container, decrypts it with the password and hands the parts to StoreP12. Nothing
    // in the object changes until StoreP12 has them, so a bad file or password leaves the old
    // contents in place.
    const TSslErrorQueueCleaner cleaner;
    InitializeSsl();
    TP12Ptr p12;
    {
        // The BIO reads straight from the caller's memory, and its length is an int, hence the
        // cap. The inner scope frees it once the container has been decoded.
        TBioPtr bio(BIO_new_mem_buf(ABuffer, int(qMin<uint32_t>(ABufferSize, INT32_MAX))));
        if (!bio)
            RaiseSslError(ExceptClass<EX509Exception>, false,
                          QStringLiteral("Error reading PKCS12 certificates from buffer"));
        p12.reset(d2i_PKCS12_bio(bio.get(), nullptr));
    }
    if (!p12)
        RaiseSslError(ExceptClass<EX509Exception>, false,
                      QStringLiteral("Error reading PKCS12 certificates from buffer"));

    const QByteArray password = PasswordConvert(Password);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* cas = nullptr;
    // An empty password is passed as null, not as a zero-length string.
    bool ok = PKCS12_parse(p12.get(), Password.isEmpty() ? nullptr : password.constData(), &key, &cert, &cas) == 1;
    if (!ok) {
        int reason = SslErrorReason(ERR_peek_error());
        // A container saved without a password can fail its integrity check when one is supplied,
        // so it is tried once more with none. The outputs are reset first, so that no pointer from
        // the failed attempt is carried on.
        if ((reason == PKCS12_R_MAC_ABSENT || reason == PKCS12_R_MAC_VERIFY_FAILURE) && !Password.isEmpty()) {
            ERR_clear_error();
            key = nullptr;
            cert = nullptr;
            cas = nullptr;
            ok = PKCS12_parse(p12.get(), nullptr, &key, &cert, &cas) == 1;
            if (!ok)
                reason = SslErrorReason(ERR_peek_error());
        }
        if (!ok) {
            // The text is fetched before the queue is cleared, which would erase it. The reason is
            // that of the last attempt, so a wrong password gets its own message.
            const QString text = OpenSslLastErrorText();
            ERR_clear_error();
            if (reason == PKCS12_R_MAC_ABSENT || reason == PKCS12_R_MAC_VERIFY_FAILURE)
                Fail(QStringLiteral("Error PKCS12 certificate password invalid"));
            Fail(QStringLiteral("Error PKCS12 certificate - ") + text);
        }
    }
    StoreP12(key, cert, cas, IncludePKey, IncludeInters);
}

void TX509Base::StoreP12(EVP_PKEY* aKey, X509* aCert, stack_st_X509* aCas, TCertReadOpt IncludePKey,
                         TCertReadOpt IncludeInters)
{
    // All three are wrapped at once: StoreP12 owns them from here on, and a throw below frees
    // whatever was not stored.
    TKeyPtr key(aKey);
    TX509Ptr cert(aCert);
    TCertStackPtr cas(aCas);
    if (IncludePKey != croNo && key) {
        // Checked before anything is replaced, so a mismatch keeps the old certificate and key. A
        // key that comes without a certificate counts as a mismatch too.
        if (!cert || X509_check_private_key(cert.get(), key.get()) <= 0) {
            ERR_clear_error();
            Fail(kKeyMismatch);
        }
        TakeX509(cert.release());
        FreeAndNilPrivateKey();
        FPrivateKey = key.release();
    } else if (IncludePKey == croYes) {
        // Thrown before the certificate is stored, so a required but absent key changes nothing.
        Fail(QStringLiteral("Error reading private key from buffer"));
    } else {
        TakeX509(cert.release());
    }
    // The old intermediates go even when none are loaded, since they belonged to the previous
    // certificate.
    FreeAndNilX509Inters();
    if (IncludeInters != croNo && cas && sk_X509_num(cas.get()) > 0)
        FX509Inters = cas.release();
}

void TX509Base::LoadFromP12File(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                                const QString& Password)
{
    InitializeSsl();
    const QByteArray bytes = ReadCertFile(FileName, bomRead);
    LoadFromP12Buffer(bytes.constData(), uint32_t(bytes.size()), IncludePKey, IncludeInters, Password);
}

void TX509Base::LoadFromP7BFile(const QString& FileName, TCertReadOpt IncludeInters)
{
    InitializeSsl();
    LoadFromP7BBuffer(ReadCertFile(FileName, bomRead), IncludeInters, FileName);
}

void TX509Base::LoadFromP7BBuffer(const QByteArray& aBytes, TCertReadOpt IncludeInters, const QString& aName)
{
    const TSslErrorQueueCleaner cleaner;
    InitializeSsl();
    if (aBytes.isEmpty())
        Fail(QStringLiteral("Certificate file is empty, ") + aName);
    TBioPtr bio(BIO_new_mem_buf(aBytes.constData(), int(aBytes.size())));
    // The marker is looked for in the first 2048 bytes only; without it there, the data is decoded
    // as DER.
    const bool pem = aBytes.left(2048).contains("-----BEGIN ");
    TP7Ptr p7(!bio ? nullptr
                   : pem ? PEM_read_bio_PKCS7(bio.get(), nullptr, nullptr, nullptr)
                         : d2i_PKCS7_bio(bio.get(), nullptr));
    if (!p7)
        RaiseSslError(ExceptClass<EX509Exception>, false,
                      QStringLiteral("Error reading PKCS7 certificate from file ") + aName);
    // The type test has to come first: d is a union, and its sign member is meaningful only for
    // signed data.
    if (!PKCS7_type_is_signed(p7.get()) || !p7->d.sign)
        RaiseSslError(ExceptClass<EX509Exception>, false,
                      QStringLiteral("Error no signed type found in PKCS7 file ") + aName);
    STACK_OF(X509)* certs = p7->d.sign->cert;
    if (!certs || sk_X509_num(certs) == 0)
        RaiseSslError(ExceptClass<EX509Exception>, false,
                      QStringLiteral("Error no certificate found in PKCS7 file ") + aName);
    // The stack and its certificates belong to p7 and are freed with it, so they are duplicated
    // here rather than taken. The first becomes the main certificate and the others, from index 1,
    // the intermediates.
    SetX509(sk_X509_value(certs, 0));
    FreeAndNilX509Inters();
    if (IncludeInters != croNo)
        for (int i = 1; i < sk_X509_num(certs); ++i)
            AddToInters(sk_X509_value(certs, i));
}

void TX509Base::LoadFromFileEx(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                               const QString& Password, QString& Errs)
{
    // Everything held is dropped first, so a failed load does not leave the previous certificate
    // in use. The extension alone picks the format. The PKCS12 and PKCS7 loaders report failures
    // by exception and the PEM loader mostly through Errs, so callers have to handle both.
    ClearAll();
    Errs.clear();
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (IsP12Ext(ext)) {
        LoadFromP12File(FileName, IncludePKey, IncludeInters, Password);
    } else if (IsP7Ext(ext)) {
        LoadFromP7BFile(FileName, IncludeInters);
    } else if (ext == QLatin1String("pem") || ext == QLatin1String("der") || ext == QLatin1String("cer") ||
               ext == QLatin1String("crt") || (ext.size() == 1 && IsHexDigit(ext[0].unicode()))) {
        // Takes "der" files too, because ReadFromAStr tells the encodings apart by content. A
        // one-character hex extension matches the names in OpenSSL's hashed certificate
        // directories, such as "1a2b3c4d.0".
        LoadFromPemFileEx(FileName, IncludePKey, IncludeInters, Password, Errs);
    } else {
        Errs = QStringLiteral("Unknown certificate file extension");
    }
}

void TX509Base::LoadFromFile(const QString& FileName, TCertReadOpt IncludePKey, TCertReadOpt IncludeInters,
                             const QString& Password)
{
    QString errs;
    LoadFromFileEx(FileName, IncludePKey, IncludeInters, Password, errs);
    if (!errs.isEmpty())
        Fail(errs + QStringLiteral(" - ") + FileName);
}

void TX509Base::PrivateKeyLoadFromPemFile(const QString& FileName, const QString& Password)
{
    // An unreadable key is reported as ESslTX509Exception here, while PrivateKeyLoadFromText
    // throws EX509Exception for it.
    InitializeSsl();
    QString errs;
    TKeyPtr key(ReadPemPrivateKey(ReadCertFile(FileName, bomRead), PasswordConvert(Password), errs));
    if (!key)
        throw ESslTX509Exception(QStringLiteral("Can't read private key file: ") + errs + QStringLiteral(" - ") +
                                 FileName);
    // Compared only if a certificate is loaded, so a key may also be loaded first. The old key is
    // replaced after the check, and on a mismatch the smart pointer frees the new one.
    if (FX509 && X509_check_private_key(FX509, key.get()) < 1) {
        ERR_clear_error();
        Fail(kKeyMismatch + QStringLiteral(" - ") + FileName);
    }
    FreeAndNilPrivateKey();
    FPrivateKey = key.release();
}

void TX509Base::PrivateKeyLoadFromText(const QString& Lines, const QString& Password)
{
    InitializeSsl();
    QString errs;
    TKeyPtr key(ReadPemPrivateKey(UnicodeToCodePage(Lines, CP_ACP_DEFAULT), PasswordConvert(Password), errs));
    if (!key)
        Fail(QStringLiteral("Can't read private key lines: ") + errs);
    // The same rule as for a key file: the held key stays until the new one has passed.
    if (FX509 && X509_check_private_key(FX509, key.get()) < 1) {
        ERR_clear_error();
        Fail(kKeyMismatch);
    }
    FreeAndNilPrivateKey();
    FPrivateKey = key.release();
}

void TX509Base::PublicKeyLoadFromText(const QString& Lines)
{
    // Refuses only text that has neither marker; text with just one of them is left to the PEM
    // reader.
    if (!Lines.contains(QLatin1String("-----BEGIN ")) && !Lines.contains(QLatin1String("-----END ")))
        Fail(QStringLiteral("Expected a Base64 encoded PEM public key"));
    InitializeSsl();
    const QByteArray text = UnicodeToCodePage(Lines, CP_ACP_DEFAULT);
    TBioPtr bio(BIO_new_mem_buf(text.constData(), int(text.size())));
    EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (!key)
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Failed to read public key"));
    // The public key goes into the slot of the private key and displaces the one held there.
    // PublicKeySaveToPemFile and PublicKeySaveToText write it from that slot.
    FreeAndNilPrivateKey();
    FPrivateKey = key;
}

void TX509Base::LoadIntersFromPemFile(const QString& FileName)
{
    InitializeSsl();
    // Loaded before the old stack is freed, so an exception from the loader keeps the current
    // intermediates.
    TCertStackPtr stack(LoadBundleFileStack(FileName));
    FreeAndNilX509Inters();
    FX509Inters = stack.release();
}

void TX509Base::LoadIntersFromString(const QString& Value)
{
    InitializeSsl();
    TCertStackPtr stack(LoadPemStringStack(Value));
    FreeAndNilX509Inters();
    // Release hands the stack to the member, which FreeAndNilX509Inters frees later.
    FX509Inters = stack.release();
}

// ---- saving

void TX509Base::WriteStrBio(BIO* ABio, const QByteArray& Str, bool StripCR)
{
    if (!ABio)
        Fail(kBioNotAssigned);
    if (Str.isEmpty())
        return;
    // Works on a copy so that the caller's text stays as it is. With StripCR, "a\r\nb" is written
    // as "a\nb".
    QByteArray text = Str;
    if (StripCR)
        text.replace('\r', QByteArray());
    // Tested again because text made up only of carriage returns is empty by now.
    if (text.isEmpty())
        return;
    // A short write counts as a failure; the rest is not retried.
    if (BIO_write(ABio, text.constData(), int(text.size())) != text.size())
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing text to BIO"));
}

void TX509Base::WriteCertToBio(BIO* ABio, bool AddInfoText, const QString& FName)
{
    if (!ABio)
        Fail(kBioNotAssigned);
    if (!FX509)
        Fail(kX509NotAssigned);
    // The readable description goes before the BEGIN line, where PEM readers skip it, so the
    // result can still be loaded.
    if (AddInfoText)
        WriteStrBio(ABio, (CertInfo(false) + QStringLiteral("\r\n")).toUtf8(), true);
    if (!PEM_write_bio_X509(ABio, FX509))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing certificate to ") + FName);
}

void TX509Base::WritePkeyToBio(BIO* ABio, const QString& Password, TSslPrivKeyCipher PrivKeyType,
                               const QString& FName)
{
    if (!ABio)
        Fail(kBioNotAssigned);
    if (!FPrivateKey)
        Fail(kPKeyNotAssigned);
    int ok;
    if (PrivKeyType == PrivKeyEncNone) {
        // Written unencrypted: in this branch Password has no effect, even when it is not empty.
        ok = PEM_write_bio_PKCS8PrivateKey(ABio, FPrivateKey, nullptr, nullptr, 0, nullptr, nullptr);
    } else {
        // No IDEA cipher exists here: the key would be written in the clear.
        if (PrivKeyType == PrivKeyEncIDEA)
            Fail(QStringLiteral("Unsupported private key cipher PrivKeyEncIDEA"));
        const QByteArray password = PasswordConvert(Password);
        // A non-nil pass phrase (possibly empty) keeps OpenSSL from asking on a terminal.
        ok = PEM_write_bio_PKCS8PrivateKey(ABio, FPrivateKey, OpenSslCipherByIndex(PrivKeyCipherIndex(PrivKeyType)),
                                           password.constData(), int(password.size()), nullptr, nullptr);
    }
    if (!ok)
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing private key to ") + FName);
}

void TX509Base::WriteIntersToBio(BIO* ABio, bool AddInfoText, const QString& FName)
{
    if (!ABio)
        Fail(kBioNotAssigned);
    if (!FX509Inters)
        Fail(kIntersNotAssigned);
    // A scratch object gives each intermediate the same CertInfo and SelfSigned as a main
    // certificate. SetX509 duplicates the entry and frees the one before, so the stack stays
    // untouched.
    TX509Base inter(nullptr);
    for (int i = 0; i < sk_X509_num(FX509Inters); ++i) {
        inter.SetX509(sk_X509_value(FX509Inters, i));
        // Self-signed certificates are left out, so the number written can be lower than
        // InterCount.
        if (!inter.IsCertLoaded() || inter.SelfSigned())
            continue;
        if (AddInfoText)
            WriteStrBio(ABio, (inter.CertInfo(false) + QStringLiteral("\r\n")).toUtf8(), true);
        if (!PEM_write_bio_X509(ABio, inter.GetX509()))
            RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing certificate to ") + FName);
        WriteStrBio(ABio, QByteArrayLiteral("\n\n"), false);
    }
}

void TX509Base::WriteToBio(BIO* ABio, bool IncludePrivateKey, bool AddInfoText, const QString& FName)
{
    WriteCertToBio(ABio, AddInfoText, FName);
    if (IncludePrivateKey) {
        WriteStrBio(ABio, QByteArrayLiteral("\n\n"), false);
        // The key is written without encryption here; SaveToPemFile is the way to write it with a
        // cipher and a password.
        WritePkeyToBio(ABio, QString(), PrivKeyEncNone, FName);
    }
}

void TX509Base::SaveToPemFile(const QString& FileName, bool IncludePrivateKey, bool AddInfoText, bool IncludeInters,
                              const QString& Password, TSslPrivKeyCipher PrivKeyType)
{
    InitializeSsl();
    // Checked before the file is opened, so a refused save leaves an existing file alone.
    if (!FX509)
        Fail(kX509NotAssigned);
    // A requested key that is not loaded is left out without an error, while SaveToP12Buf throws
    // in that case.
    const bool withKey = IncludePrivateKey && FPrivateKey;
    if (withKey) {
        CheckKeyMatches();
        // WritePkeyToBio refuses this cipher too, but by then the file would already be open.
        if (PrivKeyType == PrivKeyEncIDEA)
            Fail(QStringLiteral("Unsupported private key cipher PrivKeyEncIDEA"));
    }
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteText, withKey));
    // The order is certificate, key, intermediates. ReadFromAStr relies on the certificate being
    // first, since it takes the first one it finds as the main one.
    WriteCertToBio(bio.get(), AddInfoText, FileName);
    if (withKey) {
        WriteStrBio(bio.get(), QByteArrayLiteral("\n\n") + PrivateKeyInfo().toUtf8() + '\n', false);
        WritePkeyToBio(bio.get(), Password, PrivKeyType, FileName);
    }
    if (IncludeInters && FX509Inters) {
        WriteStrBio(bio.get(), QByteArrayLiteral("\n\n"), false);
        WriteIntersToBio(bio.get(), AddInfoText, FileName);
    }
}

void TX509Base::SaveToDERFile(const QString& FileName)
{
    InitializeSsl();
    // Tested before the file is opened, as in SaveToPemFile. DER output holds this one
    // certificate, without key or intermediates.
    if (!FX509)
        Fail(kCertNotAssigned);
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteBin));
    if (!i2d_X509_bio(bio.get(), FX509))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing DER certificate to ") + FileName);
}

QByteArray TX509Base::SaveToP12Buf(const QString& Password, bool IncludeInters, TSslPrivKeyCipher PrivKeyType,
                                   bool IncludeKey)
{
    InitializeSsl();
    if (!FX509)
        Fail(kX509NotAssigned);
    if (IncludeKey) {
        if (!FPrivateKey)
            Fail(kPKeyNotAssigned);
        // CheckKeyMatches ignores a missing half, so the certificate and the key are both tested
        // before this call.
        CheckKeyMatches();
    }
    if (IncludeInters && !FX509Inters)
        Fail(kIntermediateNotAssigned);

    // These starting values tell PKCS12_create to use no encryption and to leave out the integrity
    // check. They stay in force when the password is empty or no cipher is chosen.
    int nidKey = -1, nidCert = -1, iter = 0, macIter = -1;
    if (!Password.isEmpty() && PrivKeyType != PrivKeyEncNone) {
        // Triple DES is used only with the legacy algorithms loaded, because the certificates are
        // then encrypted with RC2. Without them, and for the remaining ciphers, both parts use
        // AES-256 with 2048 iterations.
        if (PrivKeyType == PrivKeyEncTripleDES && OpenSslState().LegacyAvailable) {
            nidKey = NID_pbe_WithSHA1And3_Key_TripleDES_CBC;
            nidCert = NID_pbe_WithSHA1And128BitRC2_CBC;
            iter = 128;
        } else {
            nidKey = NID_aes_256_cbc;
            nidCert = NID_aes_256_cbc;
            iter = 2048;
        }
        // Replaces -1, so a container protected by a password also gets an integrity check.
        macIter = 1;
    }
    const QString friendly = DomainToAscii(UnwrapNames(SubjectCName()));
    // This array and the password are named variables so that their constData pointers stay valid
    // through PKCS12_create. An empty name is passed as null, which leaves the name out.
    const QByteArray friendlyName = UnicodeToCodePage(friendly, CP_ACP_DEFAULT);
    const QByteArray password = PasswordConvert(Password);
    TP12Ptr p12(PKCS12_create(Password.isEmpty() ? nullptr : password.constData(),
                              friendlyName.isEmpty() ? nullptr : friendlyName.constData(),
                              IncludeKey ? FPrivateKey : nullptr, FX509, IncludeInters ? FX509Inters : nullptr,
                              nidKey, nidCert, iter, macIter, KEY_EX));
    if (!p12) {
        if (PrivKeyType == PrivKeyEncTripleDES && OpenSslVersionNum() >= OSSL_VER_MIN) {
            ERR_clear_error();
            Fail(QStringLiteral("3DES key encryption not supported without legacy module"));
        }
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error creating PKCS12 certificate"));
    }
    TBioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !i2d_PKCS12_bio(bio.get(), p12.get()))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing PKCS12 certificate to BIO"));
    return MemBioBytes(bio.get());
}

void TX509Base::SaveToP12File(const QString& FileName, const QString& Password, bool IncludeInters,
                              TSslPrivKeyCipher PrivKeyType, bool IncludeKey)
{
    // The container is built completely before the file is opened, so a missing key or a mismatch
    // does not touch an existing file.
    const QByteArray bytes = SaveToP12Buf(Password, IncludeInters, PrivKeyType, IncludeKey);
    const QString failText = QStringLiteral("Error writing PKCS12 certificate to ") + FileName;
    if (bytes.isEmpty())
        RaiseSslError(ExceptClass<EX509Exception>, false, failText);
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteBin, IncludeKey));
    // The flush is part of the test because buffered data may fail to reach the file only at that
    // point.
    if (BIO_write(bio.get(), bytes.constData(), int(bytes.size())) != bytes.size() || BIO_flush(bio.get()) != 1)
        RaiseSslError(ExceptClass<EX509Exception>, false, failText);
}

void TX509Base::SaveToP7BFile(const QString& FileName, bool IncludeInters, bool Base64)
{
    InitializeSsl();
    if (!FX509)
        Fail(kCertNotAssigned);
    if (IncludeInters && !FX509Inters)
        Fail(kIntermediateNotAssigned);
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteBin));
    // Builds signed data without a signer, a common way to carry a bare list of certificates. The
    // type must be set before the content, and both before certificates can be added. The private
    // key is not part of this format.
    TP7Ptr p7(PKCS7_new());
    if (!p7)
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error creating PKCS7 object"));
    if (!PKCS7_set_type(p7.get(), NID_pkcs7_signed))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error setting PKCS7 type"));
    if (!PKCS7_content_new(p7.get(), NID_pkcs7_data))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error setting PKCS7 content"));
    const QString addText = QStringLiteral("Error adding certificate to PKCS7 file - ") + FileName;
    // Added first, because LoadFromP7BBuffer takes entry 0 as the main certificate.
    // PKCS7_add_certificate takes its own reference, so the object still owns its copy.
    if (!PKCS7_add_certificate(p7.get(), FX509))
        RaiseSslError(ExceptClass<EX509Exception>, false, addText);
    if (IncludeInters)
        for (int i = 0; i < sk_X509_num(FX509Inters); ++i)
            if (!PKCS7_add_certificate(p7.get(), sk_X509_value(FX509Inters, i)))
                RaiseSslError(ExceptClass<EX509Exception>, false, addText);
    if (Base64) {
        if (!PEM_write_bio_PKCS7(bio.get(), p7.get()))
            RaiseSslError(ExceptClass<EX509Exception>, false,
                          QStringLiteral("Error writing PKCS7 base64 certificate to ") + FileName);
    } else if (!i2d_PKCS7_bio(bio.get(), p7.get())) {
        RaiseSslError(ExceptClass<EX509Exception>, false,
                      QStringLiteral("Error writing PKCS7 binary certificate to ") + FileName);
    }
}

void TX509Base::SaveToFile(const QString& FileName, bool IncludePrivateKey, bool AddInfoText, bool IncludeInters,
                           const QString& Password, TSslPrivKeyCipher PrivKeyType)
{
    // The extension decides the format, and settings that a format cannot hold are ignored: PKCS7
    // drops the key and password, DER drops the intermediates as well. An unknown extension is
    // written as PEM, although LoadFromFileEx would refuse to read it back.
    const QString ext = QFileInfo(FileName).suffix().toLower();
    if (IsP12Ext(ext))
        SaveToP12File(FileName, Password, IncludeInters, PrivKeyType, IncludePrivateKey);
    else if (IsP7Ext(ext))
        SaveToP7BFile(FileName, IncludeInters, false);
    else if (ext == QLatin1String("der"))
        SaveToDERFile(FileName);
    else
        SaveToPemFile(FileName, IncludePrivateKey, AddInfoText, IncludeInters, Password, PrivKeyType);
}

void TX509Base::PrivateKeySaveToPemFile(const QString& FileName, const QString& Password,
                                        TSslPrivKeyCipher PrivKeyType)
{
    InitializeSsl();
    if (!FPrivateKey)
        Fail(kPKeyNotAssigned);
    // Refused before opening, so an existing key file is not touched for a cipher that cannot be
    // used.
    if (PrivKeyType == PrivKeyEncIDEA)
        Fail(QStringLiteral("Unsupported private key cipher PrivKeyEncIDEA"));
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteText, true));
    WritePkeyToBio(bio.get(), Password, PrivKeyType, FileName);
}

void TX509Base::PublicKeySaveToPemFile(const QString& FileName)
{
    InitializeSsl();
    if (!FPrivateKey)
        Fail(kPKeyNotAssigned);
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteText));
    // Writes only the public half, so this works both with a full private key and with one from
    // PublicKeyLoadFromText.
    if (!PEM_write_bio_PUBKEY(bio.get(), FPrivateKey))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing public key to ") + FileName);
}

QString TX509Base::PublicKeySaveToText()
{
    InitializeSsl();
    if (!FPrivateKey)
        Fail(kPKeyNotAssigned);
    TBioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_PUBKEY(bio.get(), FPrivateKey))
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error writing public key to text"));
    // PEM output is plain ASCII, so the Latin-1 conversion loses nothing.
    return QString::fromLatin1(MemBioBytes(bio.get()));
}

void TX509Base::SaveIntersToToPemFile(const QString& FileName, bool AddInfoText)
{
    InitializeSsl();
    if (!FX509Inters)
        Fail(kIntersNotAssigned);
    TBioPtr bio(OpenCertFileBio(FileName, bomWriteText));
    // Self-signed entries are skipped, so a stack holding nothing else leaves no certificates in
    // the file.
    WriteIntersToBio(bio.get(), AddInfoText, FileName);
}

QString TX509Base::SaveCertToText(bool AddInfoText)
{
    // Without a certificate the result is an empty string, unlike SavePKeyToText, which throws
    // when there is no key.
    if (!FX509)
        return QString();
    InitializeSsl();
    TBioPtr bio(BIO_new(BIO_s_mem()));
    // A failed BIO_new is caught inside, where a null BIO raises an exception.
    WriteCertToBio(bio.get(), AddInfoText);
    // Decoded as UTF-8 because the description was written in it and names may hold characters
    // outside ASCII.
    return QString::fromUtf8(MemBioBytes(bio.get()));
}

QString TX509Base::SavePKeyToText(const QString& Password, TSslPrivKeyCipher PrivKeyType)
{
    InitializeSsl();
    if (!FPrivateKey)
        Fail(kPKeyNotAssigned);
    TBioPtr bio(BIO_new(BIO_s_mem()));
    // With PrivKeyEncNone the returned text holds the key unencrypted, whatever password is given.
    WritePkeyToBio(bio.get(), Password, PrivKeyType);
    return QString::fromLatin1(MemBioBytes(bio.get()));
}
