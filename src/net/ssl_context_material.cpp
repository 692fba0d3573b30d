// The TLS context's key material and trust data: own certificate and chain,
// private key, trusted CAs, CRLs, Diffie-Hellman parameters and the CA names
// sent to clients.
#include "net/ssl_context.h"

#include "net/net_utils.h"
#include "net/openssl_ptr.h"
#include "net/ssl_cert_routines.h"
#include "net/x509_base.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "net/openssl_calls.h"

#include <mutex>

using namespace openssl_ptr;

namespace {

using TGuard = std::lock_guard<TNetCriticalSection>;

QString Quoted(const QString& aName) { return u'"' + aName + u'"'; }

// OpenSSL takes file names as char strings, so names go through Qt's encoding for the local file
// system before they reach it.
QByteArray FileName8(const QString& aName) { return QFile::encodeName(aName); }

// False for an empty name and for a folder as well as for a missing file, so callers that don't
// test for an empty name first raise "not found" for it.
bool FileExists(const QString& aName) { return QFileInfo(aName).isFile(); }

bool FolderExists(const QString& aName) { return QFileInfo(aName).isDir(); }

} // namespace

// ---- own certificate

void TSslContext::LoadCertFromAStr(const QByteArray& Value, QString& Errs)
{
    // Empty input leaves the context as it is, with its present certificate kept rather than
    // removed.
    if (Value.isEmpty())
        return;
    // FLock stays held to the end of the method, and LoadCAFromStack takes it again on the same
    // thread, so the lock must be re-entrant.
    TGuard guard(FLock);
    CheckCtx();
    TCertStackPtr certs(ReadPemCertStack(Value, Errs));
    if (!certs || sk_X509_num(certs.get()) == 0)
        throw ESslContextException(QStringLiteral("Error on reading certificate lines - ") + Errs);
    // The chain belongs to the context's current certificate, so it is cleared before a new one
    // goes in; otherwise intermediates of an earlier load could be sent along.
    if (SSL_CTX_clear_chain_certs(FSslCtx) != 1) {
        ERR_clear_error();
        throw ESslContextException(QStringLiteral("Error on clearing chain certs"));
    }
    const int count = sk_X509_num(certs.get());
    Log(QStringLiteral("Read %1 certificates from strings").arg(count));
    X509* first = sk_X509_value(certs.get(), 0);
    // The first certificate in the text must be the context's own, with the intermediates after
    // it. The context takes its own reference, so certs may free the stack on return.
    if (SSL_CTX_use_certificate(FSslCtx, first) != 1)
        RaiseLoggedSslError(QStringLiteral("Can't add certificate to context"));
    Log(QStringLiteral("Current certificate: ") + X509SubjectOneLine(first));
    // With three certificates, index 0 is already in use as the own one, and 1 and 2 go to the
    // context's certificate store. OpenSSL can complete the chain it sends from there when no
    // explicit chain is set. If the shell can't be allocated, the loop is skipped and
    // LoadCAFromStack raises on the null stack.
    if (count > 1) {
        // The intermediates stay owned by certs; the shell holds borrowed pointers.
        std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> rest(
            sk_X509_new_null(), [](STACK_OF(X509)* aStack) { sk_X509_free(aStack); });
        for (int i = 1; rest && i < count; ++i)
            sk_X509_push(rest.get(), sk_X509_value(certs.get(), i));
        LoadCAFromStack(rest.get());
    }
}

void TSslContext::LoadCertFromString(const QString& Value)
{
    QString errs;
    LoadCertFromAStr(TextToBytes(Value), errs);
    // Parser messages can be left even when some certificates were read. They are raised here too,
    // but by then the context already holds what was read.
    if (!errs.isEmpty())
        throw ESslContextException(QStringLiteral("Error on reading certificate lines - ") + errs);
}

void TSslContext::LoadCertFromChainFile(const QString& FileName)
{
    CheckCtx();
    if (FileName.isEmpty())
        return;
    QString errs;
    LoadCertFromAStr(ReadCertFile(FileName), errs);
    if (!errs.isEmpty())
        throw ESslContextException(QStringLiteral("Error on reading certificate file - ") + errs +
                                   QStringLiteral(" - ") + FileName);
}

// Puts an already loaded certificate object into the context, as an alternative to the text and
// file loaders. Certificate, key and intermediates are each optional, but a key is used only
// together with its certificate.
void TSslContext::SslSetCertX509()
{
    CheckCtx();
    if (FSslCertX509->IsCertLoaded()) {
        if (SSL_CTX_use_certificate(FSslCtx, FSslCertX509->GetX509()) != 1)
            RaiseLoggedSslError(QStringLiteral("Can't add certificate to context"));
        // The certificate has to go in first: OpenSSL checks a new key against the certificate
        // present and refuses one that doesn't match.
        if (FSslCertX509->IsPKeyLoaded() && SSL_CTX_use_PrivateKey(FSslCtx, FSslCertX509->PrivateKey()) != 1)
            RaiseLoggedSslError(QStringLiteral("Can't add private key to context"));
    }
    if (FSslCertX509->IsInterLoaded())
        LoadCAFromStack(FSslCertX509->X509Inters());
}

// ---- private key

void TSslContext::LoadPKeyFromFile(const QString& FileName)
{
    CheckCtx();
    if (FileName.isEmpty())
        return;
    if (!FileExists(FileName))
        throw ESslContextException(QStringLiteral("File not found ") + Quoted(FileName));
    LoadPKeyFromBytes(ReadCertFile(FileName));
}

void TSslContext::LoadPKeyFromString(const QString& Value)
{
    if (Value.isEmpty())
        return;
    LoadPKeyFromBytes(TextToBytes(Value));
}

// Both the file and the string loader end here. The pass phrase must be set before the call, since
// it is read from FSslPassPhrase at this moment.
void TSslContext::LoadPKeyFromBytes(const QByteArray& Value)
{
    if (Value.isEmpty())
        return;
    CheckCtx();
    QString errs;
    TKeyPtr key(ReadPemPrivateKey(Value, PasswordConvert(FSslPassPhrase), errs));
    if (!key) {
        if (IsLogOptionOn(loSslErr))
            LogText(loSslErr, errs);
        throw ESslContextException(QStringLiteral("Can't read private key lines: ") + errs);
    }
    // The context takes its own reference to the key, so TKeyPtr can release this one. The call
    // also fails when the key doesn't fit a certificate loaded earlier, so a well-formed key can
    // still be refused here.
    if (SSL_CTX_use_PrivateKey(FSslCtx, key.get()) != 1)
        RaiseLoggedSslError(QStringLiteral("Can't read add private key to context"));
}

// ---- trusted CAs

void TSslContext::LoadVerifyLocations(const QString& CAFile, const QString& CAPath)
{
    // A context on the shared root store takes no CA locations of its own; the names aren't even
    // checked then.
    if (FUseSharedCAStore)
        return;
    CheckCtx();
    if (!CAFile.isEmpty() && !FileExists(CAFile))
        throw ESslContextException(QStringLiteral("File not found ") + Quoted(CAFile));
    if (!CAPath.isEmpty() && !FolderExists(CAPath))
        throw ESslContextException(QStringLiteral("Directory not found ") + Quoted(CAPath));
    // OpenSSL reports an error when it gets neither a file nor a folder, so having nothing to load
    // ends here quietly.
    if (CAFile.isEmpty() && CAPath.isEmpty())
        return;
    // The encoded names are kept in locals because constData points into them and must stay valid
    // through the call.
    const QByteArray file = FileName8(CAFile);
    const QByteArray path = FileName8(CAPath);
    // An absent location must be null, not an empty string. The file is read now, but the folder
    // is only searched by hashed names during verification, so success doesn't prove that it holds
    // a usable certificate.
    if (SSL_CTX_load_verify_locations(FSslCtx, CAFile.isEmpty() ? nullptr : file.constData(),
                                      CAPath.isEmpty() ? nullptr : path.constData()) != 1)
        RaiseSslError(ExceptClass<ESslContextException>, false,
                      QStringLiteral("Can't read CA File ") + Quoted(CAFile) + QStringLiteral(" or ") +
                          QStringLiteral("CA Path ") + Quoted(CAPath));
}

void TSslContext::LoadCAFromTB(const QByteArray& Certs)
{
    if (FUseSharedCAStore || Certs.isEmpty())
        return;
    CheckCtx();
    QString errs;
    const qsizetype begin = Certs.indexOf("-----BEGIN ");
    // The format is chosen by where the PEM marker starts: offsets 0 to 998 mean PEM, while 999 or
    // later, or no marker at all (-1), means PKCS#12. Text with a long preamble before its first
    // certificate is therefore read as PKCS#12.
    TCertStackPtr certs(begin >= 0 && begin < 999 ? ReadPemCertStack(Certs, errs) : ReadP12CertStack(Certs, errs));
    if (!certs || sk_X509_num(certs.get()) == 0)
        throw ESslContextException(QStringLiteral("Error on reading CA certificate lines"));
    LoadCAFromStack(certs.get());
}

void TSslContext::LoadCAFromString(const QString& Value) { LoadCAFromTB(TextToBytes(Value)); }

// Adds a borrowed stack to the context's certificate store; the caller still owns and frees the
// stack. A null stack raises, an empty one does nothing. It serves CA lists and the intermediates
// of the own certificate alike, and doesn't look at FUseSharedCAStore.
void TSslContext::LoadCAFromStack(const stack_st_X509* CertStack)
{
    CheckCtx();
    if (!CertStack)
        throw ESslContextException(QStringLiteral("No CA stack to load"));
    const int count = sk_X509_num(CertStack);
    if (count <= 0)
        return;
    TGuard guard(FLock);
    // The store belongs to the context and comes without an extra reference, so it must not be
    // freed here.
    X509_STORE* store = SSL_CTX_get_cert_store(FSslCtx);
    if (!store)
        throw ESslContextException(QStringLiteral("Error on opening store"));
    Log(QStringLiteral("Read %1 CA certificates from stack").arg(count));
    for (int i = 0; i < count; ++i) {
        X509* cert = sk_X509_value(CertStack, i);
        Log(QStringLiteral("Certificate: ") + X509SubjectOneLine(cert));
        if (X509_STORE_add_cert(store, cert) != 1) {
            // The others still go in.
            LogSslErrors();
            ERR_clear_error();
        }
    }
}

// Adds a single certificate and reports the outcome as a result instead of raising: false for a
// null or empty object or when OpenSSL refuses it. The store takes its own reference, so Cert may
// be freed afterwards.
bool TSslContext::TrustCert(const TX509Base* Cert)
{
    TGuard guard(FLock);
    CheckCtx();
    if (!Cert || !Cert->IsCertLoaded())
        return false;
    X509_STORE* store = SSL_CTX_get_cert_store(FSslCtx);
    if (store && X509_STORE_add_cert(store, Cert->GetX509()) == 1)
        return true;
    LogSslErrors();
    // The error queue belongs to the thread. An entry left in it could be taken for the failure of
    // a later, unrelated OpenSSL call.
    ERR_clear_error();
    return false;
}

// ---- CRLs

void TSslContext::LoadCrlFromFile(const QString& Filename)
{
    // LoadCrlFromPath comes through here once for each file, so the lock is taken per file and not
    // for the folder as a whole.
    TGuard guard(FLock);
    CheckCtx();
    if (Filename.isEmpty())
        return;
    if (!FileExists(Filename))
        throw ESslContextException(QStringLiteral("CRL file not found ") + Quoted(Filename));
    stack_st_X509_CRL* crlStack = nullptr;
    FreeX509Stack(LoadBundleFileStack(Filename, &crlStack)); // certificates of the file are not wanted
    std::unique_ptr<stack_st_X509_CRL, void (*)(stack_st_X509_CRL*)> crls(crlStack, &FreeX509CrlStack);
    // A file that yields no CRL raises, even if it held certificates.
    if (!crls || sk_X509_CRL_num(crls.get()) == 0)
        throw ESslContextException(QStringLiteral("Error on reading CRL file ") + Quoted(Filename));
    X509_STORE* store = SSL_CTX_get_cert_store(FSslCtx);
    if (!store)
        throw ESslContextException(QStringLiteral("Error on opening store"));
    // A refused CRL is logged and the rest still go in. Adding CRLs doesn't switch revocation
    // checking on; OpenSSL looks at them only when the verify flags ask for it.
    for (int i = 0; i < sk_X509_CRL_num(crls.get()); ++i) {
        if (X509_STORE_add_crl(store, sk_X509_CRL_value(crls.get(), i)) != 1) {
            LogSslErrors();
            ERR_clear_error();
        }
    }
}

void TSslContext::LoadCrlFromPath(const QString& Path)
{
    CheckCtx();
    if (Path.isEmpty())
        return;
    if (!FolderExists(Path))
        throw ESslContextException(QStringLiteral("CRL directory not found ") + Quoted(Path));
    const QDir dir(Path);
    // Subfolders aren't entered, but hidden files are included. Each file must contain a CRL: the
    // first without one raises and ends the load, with the CRLs of the files before it, in name
    // order, already in the store.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        LoadCrlFromFile(dir.filePath(name));
}

// ---- Diffie-Hellman parameters

void TSslContext::LoadDHParamsFromFile(const QString& FileName)
{
    CheckCtx();
    // The test relies on the order of the version enum: methods up to sslV2_SERVER skip the
    // parameters without an error.
    if (FSslVersionMethod <= sslV2_SERVER || FileName.isEmpty())
        return;
    if (!FileExists(FileName))
        throw ESslContextException(QStringLiteral("File not found ") + Quoted(FileName));
    TBioPtr bio(BIO_new_file(FileName8(FileName).constData(), "r"));
    // A file that can't be opened gives a null bio and so null params, which ends in the same
    // error as a file with unusable content.
    EVP_PKEY* params = bio ? PEM_read_bio_Parameters(bio.get(), nullptr) : nullptr;
    if (!params)
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error reading DHparam file ") +
                                                              Quoted(FileName));
    // OpenSSL takes the parameters over when it accepts them.
    if (SSL_CTX_set0_tmp_dh_pkey(FSslCtx, params) != 1) {
        EVP_PKEY_free(params);
        RaiseLoggedSslError(QStringLiteral("Can't load DHParam file ") + Quoted(FileName));
    }
}

void TSslContext::LoadDHParamsFromString(const QString& Value)
{
    if (Value.isEmpty())
        return;
    CheckCtx();
    if (FSslVersionMethod <= sslV2_SERVER)
        return;
    // This raises only when both markers are missing. Text with just one of them goes on to the
    // PEM reader, which decides.
    if (!Value.contains(QLatin1String("-----BEGIN ")) && !Value.contains(QLatin1String("-----END ")))
        throw ESslContextException(QStringLiteral("Expected a Base64 encoded DH params"));
    const QByteArray text = TextToBytes(Value);
    // The memory BIO reads straight from text without copying it. Text is declared first and so is
    // destroyed after bio.
    TBioPtr bio(BIO_new_mem_buf(text.constData(), int(text.size())));
    if (!bio)
        throw ESslContextException(QStringLiteral("Failed to read encoded DH params"));
    EVP_PKEY* params = PEM_read_bio_Parameters(bio.get(), nullptr);
    if (!params)
        RaiseSslError(ExceptClass<EX509Exception>, false, QStringLiteral("Error reading DHparams"));
    // Ownership passes to the context only on success, so params is freed here on failure alone
    // and must not be touched after a successful call.
    if (SSL_CTX_set0_tmp_dh_pkey(FSslCtx, params) != 1) {
        EVP_PKEY_free(params);
        RaiseLoggedSslError(QStringLiteral("Can't load DHParamss"));
    }
}

// ---- CA names sent to clients

void TSslContext::AddClientCAFromFile(const QString& FileName)
{
    CheckCtx();
    if (!FileExists(FileName))
        throw ESslContextException(QStringLiteral("Certificate file not found ") + Quoted(FileName));
    TX509Base cert(nullptr);
    cert.LoadFromPemFile(FileName, croNo, croNo);
    // Appends the certificate's subject name to the list. OpenSSL copies the name, so cert may go
    // at the end of the method. The list only tells clients which CAs to pick a certificate from;
    // it adds no trust.
    if (SSL_CTX_add_client_CA(FSslCtx, cert.GetX509()) != 1)
        RaiseSslError(ExceptClass<ESslContextException>, false,
                      QStringLiteral("Can't load client CA file ") + Quoted(FileName));
}

void TSslContext::SetClientCAListFromFile(const QString& FileName)
{
    CheckCtx();
    if (!FileExists(FileName))
        throw ESslContextException(QStringLiteral("Certificate file not found ") + Quoted(FileName));
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(FileName8(FileName).constData());
    if (!names) {
        ERR_clear_error();
        throw ESslContextException(QStringLiteral("Error on reading certificate file ") + Quoted(FileName));
    }
    // The context takes over names and frees the list it had. Names added with AddClientCAFromFile
    // are lost, so this call has to come before those.
    SSL_CTX_set_client_CA_list(FSslCtx, names);
}
