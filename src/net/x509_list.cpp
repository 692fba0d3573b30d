/*
 * Keeps certificate objects in a vector of pointers and uses OpenSSL to read and write bundles,
 * look up certificates and handle OCSP. Loaders turn bytes into an OpenSSL stack, whose
 * certificates become objects appended through InsertItem; exporters go the other way through
 * SaveToStack, which lends the certificates out. An object leaving by Delete, SetX509Base or Clear
 * passes FreeItem, which stops watching it and deletes it if the list owns its objects. An OCSP
 * query runs in steps: BuildOCSPCertId clears the old result, BuildOCSPReq wraps the identifier,
 * and CheckOCSPResp fills the status fields that the text getters read.
 */
#include "net/x509_list.h"

#include "net/net_utils.h"
#include "net/openssl_ptr.h"
#include "net/openssl_support.h"

#include <QFileInfo>

#include "net/openssl_calls.h"

#include <algorithm>

using namespace openssl_ptr;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

// Hears when an object of the list is freed elsewhere (by its owner) and
// drops it from the list, so the list never holds a freed object.
class TX509List::TWatcher : public TNetComponent
{
public:
    // The watcher has no owner; the list holds it through FWatcher, so the plain back pointer
    // fList stays valid for the watcher's whole life.
    explicit TWatcher(TX509List* aList) : TNetComponent(nullptr), fList(aList) {}

protected:
    void Notification(TNetComponent* AComponent, TNetOperation Operation) override
    {
        TNetComponent::Notification(AComponent, Operation);
        // Compared as components: the object is already half destroyed here.
        if (Operation == opRemove)
            fList->Forget(AComponent);
    }

private:
    TX509List* fList;
};

// Default for FX509Class; SetX509Class swaps in another function so that Add, Insert and the
// loaders create a descendant instead.
TX509Base* CreateX509Base(TNetComponent* aOwner, X509* aX509) { return new TX509Base(aOwner, aX509); }

void FreeX509StackShell(stack_st_X509* aStack) { sk_X509_free(aStack); }

TX509List::TX509List(TNetComponent* AOwner, bool AOwnsObjects)
    : FX509Class(&CreateX509Base), FOwner(AOwner), FOwnsObjects(AOwnsObjects)
{
}

TX509List::~TX509List()
{
    FreeStore();
    // Clear has to run before the watcher goes, because FreeItem still unregisters it from objects
    // that outlive the list.
    Clear();
    FWatcher.reset();
}

void TX509List::Watch(TX509Base* aItem)
{
    // Only objects that someone else may free need watching.
    if (!aItem || (!aItem->Owner() && FOwnsObjects))
        return;
    // One watcher serves the whole list and is made on first need.
    if (!FWatcher)
        FWatcher = std::make_unique<TWatcher>(this);
    aItem->FreeNotification(FWatcher.get());
}

void TX509List::Unwatch(TX509Base* aItem)
{
    if (FWatcher && aItem)
        aItem->RemoveFreeNotification(FWatcher.get());
}

void TX509List::Forget(const TNetComponent* aItem)
{
    // Removes the entry by address alone and deletes nothing, because the object's destructor is
    // already running.
    FList.erase(std::remove_if(FList.begin(), FList.end(),
                               [aItem](const TX509Base* aEntry) { return static_cast<const TNetComponent*>(aEntry) == aItem; }),
                FList.end());
}

void TX509List::FreeItem(TX509Base* aItem)
{
    // Unregister first: otherwise deleting a watched object would send opRemove and call Forget in
    // the middle of the change.
    Unwatch(aItem);
    if (FOwnsObjects)
        delete aItem;
}

// Nulling the pointer makes a second call harmless, as in the destructor, where Clear calls this
// again.
void TX509List::FreeStore()
{
    if (FX509Store)
        X509_STORE_free(FX509Store);
    FX509Store = nullptr;
}

void TX509List::Clear()
{
    // FList is emptied before the first object is destroyed. Code that runs during a delete,
    // Forget included, then sees an empty list and cannot disturb this loop.
    std::vector<TX509Base*> items;
    items.swap(FList);
    for (TX509Base* item : items)
        FreeItem(item);
    FreeStore();
}

TX509Base* TX509List::X509Base(int Index) const
{
    // Out of range gives nullptr, not the exception that the changing methods throw; FindSubject
    // relies on this when IndexOfSubj returns -1.
    return Index >= 0 && Index < Count() ? FList[size_t(Index)] : nullptr;
}

void TX509List::SetX509Base(int Index, TX509Base* Value)
{
    if (Index < 0 || Index >= Count())
        throw EX509Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    TX509Base* old = FList[size_t(Index)];
    // Assigning the object already there must stop here, or FreeItem would delete the object just
    // stored.
    if (old == Value)
        return;
    FList[size_t(Index)] = Value;
    Watch(Value);
    FreeItem(old);
}

void TX509List::SetX509Class(TX509Class Value)
{
    // A null function is ignored and the previous one kept, so FX509Class can always be called.
    if (Value && Value != FX509Class)
        FX509Class = Value;
}

TX509Base* TX509List::Add(X509* aX509) { return Insert(Count(), aX509); }

TX509Base* TX509List::Insert(int Index, X509* aX509)
{
    // The unique_ptr keeps the new object until it is in the list; if InsertItem rejects the
    // index, the exception destroys it.
    std::unique_ptr<TX509Base> item(FX509Class(FOwner, aX509));
    InsertItem(Index, item.get());
    return item.release();
}

int TX509List::AddItem(TX509Base* AItem)
{
    InsertItem(Count(), AItem);
    return Count() - 1;
}

void TX509List::InsertItem(int Index, TX509Base* AItem)
{
    // Index may equal Count(), which appends; Delete and SetX509Base need an existing entry.
    if (Index < 0 || Index > Count())
        throw EX509Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    FList.insert(FList.begin() + Index, AItem);
    Watch(AItem);
}

void TX509List::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EX509Exception(QStringLiteral("List index out of bounds (%1)").arg(Index));
    TX509Base* item = FList[size_t(Index)];
    FList.erase(FList.begin() + Index);
    FreeItem(item);
}

int TX509List::Remove(TX509Base* Item)
{
    const int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

TX509Base* TX509List::Extract(TX509Base* Item)
{
    const int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    // The object is handed over undeleted, even by an owning list, and the caller now decides its
    // lifetime. After Unwatch a later deletion no longer reaches this list.
    FList.erase(FList.begin() + index);
    Unwatch(Item);
    return Item;
}

int TX509List::IndexOf(const TX509Base* Item) const
{
    // Compares addresses, not contents: two objects with the same certificate are different items
    // here.
    const auto it = std::find(FList.begin(), FList.end(), Item);
    return it == FList.end() ? -1 : int(it - FList.begin());
}

// ---- searching

TX509Base* TX509List::FindDigest(const THashBytes20& ASha1Digest) const
{
    if (ASha1Digest.size() != 20)
        return nullptr;
    for (TX509Base* item : FList)
        if (item && item->IsCertLoaded() && item->Sha1Digest() == ASha1Digest)
            return item;
    return nullptr;
}

TX509Base* TX509List::GetByHash(const QByteArray& Sha1Hash) const { return FindDigest(Sha1Hash); }

TX509Base* TX509List::Find(const QString& ASha1Hex) const
{
    // QByteArray::fromHex skips characters that are not hex digits, so length and digits are
    // checked first; otherwise a mistyped text would shrink to a shorter digest.
    if (ASha1Hex.size() != 40)
        return nullptr;
    for (QChar c : ASha1Hex)
        if (!IsHexDigit(c.unicode()))
            return nullptr;
    return FindDigest(QByteArray::fromHex(ASha1Hex.toLatin1()));
}

TX509Base* TX509List::Find(const X509* AX509) const
{
    if (!AX509)
        return nullptr;
    // Goes by the SHA-1 of the encoded certificate, so a separate copy of the same certificate is
    // found too, not just the same pointer.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!X509_digest(AX509, EVP_sha1(), md, &len)) {
        // The OpenSSL error queue is kept per thread; an entry left behind could show up in the
        // error text of a later, unrelated call.
        ERR_clear_error();
        return nullptr;
    }
    return FindDigest(QByteArray(reinterpret_cast<const char*>(md), int(len)));
}

int TX509List::IndexOfSubj(const QString& SubjOneLine) const
{
    // Without this check an empty text would match a certificate whose one-line subject is empty.
    if (SubjOneLine.isEmpty())
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FList[size_t(i)] && FList[size_t(i)]->IsCertLoaded() && FList[size_t(i)]->SubjectOneLine() == SubjOneLine)
            return i;
    return -1;
}

TX509Base* TX509List::FindSubject(const QString& SubjOneLine) const { return X509Base(IndexOfSubj(SubjOneLine)); }

// ---- loading

int TX509List::LoadAllStack(const stack_st_X509* CertStack)
{
    if (!CertStack)
        return 0;
    const int count = sk_X509_num(CertStack);
    FList.reserve(FList.size() + size_t(count));
    for (int i = 0; i < count; ++i)
        if (X509* cert = sk_X509_value(CertStack, i))
            Add(cert);
    // Counts the slots of the stack, so a null slot is included although nothing was added for it.
    return count;
}

// The same for a stack of our own that is freed afterwards: the
// certificates move into the objects instead of being copied.
int TX509List::LoadAllStackOwned(stack_st_X509* aStack)
{
    TCertStackPtr stack(aStack);
    if (!stack)
        return 0;
    const int count = sk_X509_num(stack.get());
    FList.reserve(FList.size() + size_t(count));
    for (int i = 0; i < count; ++i) {
        X509* cert = sk_X509_value(stack.get(), i);
        if (!cert)
            continue;
        // Created without a certificate, so that a failure here leaves cert in the stack, which
        // still frees it.
        std::unique_ptr<TX509Base> item(FX509Class(FOwner, nullptr));
        // The slot is emptied before TakeX509 receives the certificate; with the pointer left in
        // both places it would be freed twice.
        sk_X509_set(stack.get(), i, nullptr);
        item->TakeX509(cert);
        InsertItem(Count(), item.get());
        item.release();
    }
    return count;
}

int TX509List::LoadAllFromPemTB(const QByteArray& Certs, QString& Errs)
{
    return LoadAllStackOwned(ReadPemCertStackFromBytes(Certs, Errs));
}

int TX509List::LoadAllFromP12TB(const QByteArray& Certs, QString& Errs)
{
    return LoadAllStackOwned(ReadP12CertStack(Certs, Errs));
}

int TX509List::LoadAllFromTB(const QByteArray& Certs, QString& Errs)
{
    const TSslErrorQueueCleaner cleaner;
    // A marker that starts in the first 999 bytes selects the PEM reader, which allows for some
    // text ahead of it. Offset 998 still counts; at 999 or without a marker the bytes go to the
    // PKCS#12 reader.
    const qsizetype begin = Certs.indexOf("-----BEGIN ");
    if (begin >= 0 && begin < 999)
        return LoadAllFromPemTB(Certs, Errs);
    return LoadAllFromP12TB(Certs, Errs);
}

int TX509List::LoadAllFromPemFile(const QString& Filename, QString& Errs)
{
    const QByteArray bytes = FileToBytes(Filename, 10240000);
    // An empty result is reported as a failure to open, so a file without content gives this text
    // too.
    if (bytes.isEmpty()) {
        Errs = QStringLiteral("Failed to Open File: ") + Filename;
        return 0;
    }
    return LoadAllFromPemTB(bytes, Errs);
}

int TX509List::LoadAllFromP12File(const QString& Filename, QString& Errs)
{
    const QByteArray bytes = FileToBytes(Filename, 10240000);
    if (bytes.isEmpty()) {
        Errs = QStringLiteral("Failed to Open File: ") + Filename;
        return 0;
    }
    return LoadAllFromP12TB(bytes, Errs);
}

int TX509List::LoadAllFromFileEx(const QString& Filename, QString& Errs)
{
    Errs.clear();
    // The suffix is the part after the last dot, so a.b.PFX gives pfx. It alone picks the reader;
    // the content is not examined, unlike in LoadAllFromTB.
    const QString ext = QFileInfo(Filename).suffix().toLower();
    if (ext == QLatin1String("pfx") || ext == QLatin1String("p12"))
        return LoadAllFromP12File(Filename, Errs);
    if (ext == QLatin1String("pem") || ext == QLatin1String("cer"))
        return LoadAllFromPemFile(Filename, Errs);
    Errs = QStringLiteral("Unknown bundle file extension");
    return 0;
}

int TX509List::LoadAllFromStringEx(const QString& Value, QString& Errs)
{
    return LoadAllFromTB(TextToBytes(Value), Errs);
}

int TX509List::LoadAllFromFile(const QString& Filename)
{
    QString errs;
    // Any error text raises the exception, whatever the count. Certificates appended before that
    // stay in the list.
    const int count = LoadAllFromFileEx(Filename, errs);
    if (!errs.isEmpty())
        throw ESslTX509Exception(QStringLiteral("Reading file of PEM certificates: ") + errs + QStringLiteral(" - ") +
                                 Filename);
    return count;
}

int TX509List::LoadAllFromString(const QString& Value)
{
    QString errs;
    // LoadAllFromStringEx does not clear the error text itself, so errs has to start out empty.
    const int count = LoadAllFromStringEx(Value, errs);
    if (!errs.isEmpty())
        throw ESslTX509Exception(QStringLiteral("Reading list of PEM certificates: ") + errs);
    return count;
}

// ---- saving and exporting

stack_st_X509* TX509List::SaveToStack() const
{
    if (FList.empty())
        return nullptr;
    STACK_OF(X509)* stack = sk_X509_new_reserve(nullptr, Count());
    if (!stack)
        return nullptr;
    // Pushing adds no reference, so the stack is usable just as long as the objects keep their
    // certificates.
    for (TX509Base* item : FList)
        if (item && item->GetX509())
            sk_X509_push(stack, item->GetX509());
    return stack;
}

bool TX509List::SetX509Store()
{
    // The store is rebuilt from nothing on each call; certificates added to the list later are
    // absent until this runs again. For an empty list the old store is gone and the result is
    // false.
    FreeStore();
    if (FList.empty())
        return false;
    FX509Store = X509_STORE_new();
    if (!FX509Store)
        return false;
    // X509_STORE_add_cert takes its own reference, so the store stays usable after a list object
    // is deleted.
    for (TX509Base* item : FList)
        if (item && item->GetX509())
            X509_STORE_add_cert(FX509Store, item->GetX509());
    // Duplicates are refused with an error that means nothing here.
    ERR_clear_error();
    return true;
}

QByteArray TX509List::SaveAllToP12TB() const
{
    if (FList.empty())
        return QByteArray();
    std::unique_ptr<STACK_OF(X509), decltype(&FreeX509StackShell)> stack(SaveToStack(), &FreeX509StackShell);
    // Neither a private key nor its certificate is passed, just the list as additional
    // certificates. The first two -1 values turn encryption off and the third leaves out the MAC,
    // so no password is involved.
    TP12Ptr p12(PKCS12_create(nullptr, "Certificate Bundle", nullptr, nullptr, stack.get(), -1, -1, 0, -1, 0));
    if (!p12) {
        // The text has to be read before the queue is cleared, as clearing discards it.
        const QString text = OpenSslLastErrorText();
        ERR_clear_error();
        throw ESslTX509Exception(QStringLiteral("Error creating PKCS12 bundle - ") + text);
    }
    TBioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || !i2d_PKCS12_bio(bio.get(), p12.get())) {
        const QString text = OpenSslLastErrorText();
        ERR_clear_error();
        throw ESslTX509Exception(QStringLiteral("Error creating PKCS12 BIO - ") + text);
    }
    // The whole bundle: a cut-off DER structure would be unreadable.
    return MemBioBytes(bio.get());
}

int TX509List::SaveAllToP12File(const QString& FileName) const
{
    const QByteArray bytes = SaveAllToP12TB();
    if (bytes.isEmpty())
        return 0;
    if (!BytesToFile(bytes, FileName, false))
        throw ESslTX509Exception(QStringLiteral("Error creating PKCS12 File - ") + FileName);
    // Counts list entries, including those without a certificate, which SaveToStack leaves out.
    return Count();
}

// ---- texts

QString TX509List::AllCertInfo(bool Brief, bool Reverse) const
{
    QStringList entries;
    const int n = Count();
    for (int k = 0; k < n; ++k) {
        // The printed number is the list position, also in reverse: three entries come out as #3,
        // #2, #1.
        const int i = Reverse ? n - 1 - k : k;
        entries << u'#' + QString::number(i + 1) + u' ' + FList[size_t(i)]->CertInfo(Brief);
    }
    return entries.join(kCrLf);
}

QString TX509List::ListCerts() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        const TX509Base* cert = FList[size_t(i)];
        QString line = u'#' + QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0')) + u' ';
        const QString o = TX509Base::UnwrapNames(cert->SubjectOName());
        // The name shown is the first non-empty one of DNS alternative names, common name and
        // organization. The organization also follows in brackets, so it can appear twice.
        QString name = TX509Base::UnwrapNames(cert->SubAltNameDNS());
        if (name.isEmpty())
            name = TX509Base::UnwrapNames(cert->SubjectCName());
        if (name.isEmpty())
            name = o;
        line += name + QStringLiteral(" (") + o + u')';
        // A self-signed certificate is its own issuer, so that part is left out.
        if (!cert->SelfSigned()) {
            const QString issuer = TX509Base::UnwrapNames(cert->IssuerCName());
            line += issuer.isEmpty() ? QStringLiteral(", Issuers:: ") + TX509Base::UnwrapNames(cert->IssuerOName())
                                     : QStringLiteral(", Issuer: ") + issuer;
        }
        line += QStringLiteral(", Expires: ") + TX509Base::DateTimeText(cert->ValidNotAfter()).left(10) +
                QStringLiteral(", Fingerprint: ") + cert->Sha256Hex().toLower() + kCrLf;
        text += line;
    }
    return text;
}

// ---- chain order

void TX509List::SortChain(TX509ListSort ASortOrder)
{
    // For each position i the list is searched for the first entry that c issued or that issued c,
    // and one of the two is moved unless they already stand next to each other in the wanted
    // order. Just the pointers change places.
    const bool issuerFirst = ASortOrder == xsrtIssuerFirst;
    // aTo counts in the list after the removal: with A, B, C, move(0, 2) gives B, C, A.
    const auto move = [this](int aFrom, int aTo) {
        if (aFrom == aTo)
            return;
        TX509Base* item = FList[size_t(aFrom)];
        FList.erase(FList.begin() + aFrom);
        FList.insert(FList.begin() + aTo, item);
    };
    for (int i = 0; i < Count(); ++i) {
        const TX509Base* c = FList[size_t(i)];
        const int n = Count();
        for (int j = 0; j < n; ++j) {
            const TX509Base* o = FList[size_t(j)];
            if (c->IssuerOf(o)) {
                if (issuerFirst) {
                    if (j != i + 1)
                        move(i, j);
                } else if (j != i - 1) {
                    move(j, i);
                }
                // After a move, i and j may no longer be the positions of c and o, so the search
                // must end here.
                break;
            }
            if (o->IssuerOf(c)) {
                if (!issuerFirst) {
                    if (j != i + 1)
                        move(i, j);
                } else if (j != i - 1) {
                    move(j, i);
                }
                break;
            }
            // Reached at the last j when no entry is related to c, which then goes to the end for
            // issuer first and to the front otherwise.
            if (j == n - 1)
                move(i, issuerFirst ? n - 1 : 0);
        }
    }
}

// ---- OCSP

void TX509List::ResetOcsp()
{
    // -1 stands for not known and a date of 0 for not set; CheckOCSPResp adds -2 as a certificate
    // status.
    FOcspRespStatus = -1;
    FOcspCertStatus = -1;
    FOcspCertReason = -1;
    FOcspRevokeDT = 0;
    FOcspUpdateDT = 0;
    FOcspNextUpdDT = 0;
    FOcspVerifyError.clear();
}

QByteArray TX509List::BuildOCSPCertId(const TX509Base* Cert)
{
    ResetOcsp();
    if (!Cert || !Cert->IsCertLoaded())
        return QByteArray();
    // The identifier contains hashes of the issuer's name and key, so the issuer must be in this
    // list as well. The lookup goes by subject text and takes the first match.
    const TX509Base* issuer = FindSubject(Cert->IssuerOneLine());
    if (!issuer)
        return QByteArray();
    TOcspCertIdPtr id(OCSP_cert_to_id(EVP_sha1(), Cert->GetX509(), issuer->GetX509()));
    if (!id) {
        ERR_clear_error();
        return QByteArray();
    }
    // Given a null target, i2d allocates the buffer itself; the bytes are copied out and the
    // buffer must go back through OPENSSL_free.
    unsigned char* der = nullptr;
    const int len = i2d_OCSP_CERTID(id.get(), &der);
    QByteArray bytes = len > 0 && der ? QByteArray(reinterpret_cast<const char*>(der), len) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}

QByteArray TX509List::BuildOCSPReq(const QByteArray& IdRaw) const
{
    // The d2i functions advance the pointer they are given, hence a local one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(IdRaw.constData());
    TOcspCertIdPtr id(d2i_OCSP_CERTID(nullptr, &p, long(IdRaw.size())));
    if (!id) {
        ERR_clear_error();
        return QByteArray();
    }
    TOcspRequestPtr req(OCSP_REQUEST_new());
    // The add0 call takes the identifier over on success only; after a failure id still frees it.
    if (!req || !OCSP_request_add0_id(req.get(), id.get())) {
        ERR_clear_error();
        return QByteArray();
    }
    id.release(); // now held by the request
    unsigned char* der = nullptr;
    const int len = i2d_OCSP_REQUEST(req.get(), &der);
    QByteArray bytes = len > 0 && der ? QByteArray(reinterpret_cast<const char*>(der), len) : QByteArray();
    OPENSSL_free(der);
    return bytes;
}

QString TX509List::OCSPReqInfo(const QByteArray& ReqRaw) const
{
    if (ReqRaw.isEmpty())
        return QString();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(ReqRaw.constData());
    TOcspRequestPtr req(d2i_OCSP_REQUEST(nullptr, &p, long(ReqRaw.size())));
    TBioPtr bio(BIO_new(BIO_s_mem()));
    const bool ok = req && bio && OCSP_REQUEST_print(bio.get(), req.get(), 0) > 0;
    ERR_clear_error();
    return ok ? QString::fromUtf8(MemBioBytes(bio.get())) : QString();
}

QString TX509List::OCSPRespInfo(const QByteArray& RespRaw) const
{
    // Prints the decoded response without checking its signature; that is left to CheckOCSPResp.
    if (RespRaw.isEmpty())
        return QString();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(RespRaw.constData());
    TOcspResponsePtr resp(d2i_OCSP_RESPONSE(nullptr, &p, long(RespRaw.size())));
    TBioPtr bio(BIO_new(BIO_s_mem()));
    const bool ok = resp && bio && OCSP_RESPONSE_print(bio.get(), resp.get(), 0) > 0;
    ERR_clear_error();
    return ok ? QString::fromUtf8(MemBioBytes(bio.get())) : QString();
}

int TX509List::CheckOCSPResp(const QByteArray& IdRaw, const QByteArray& RespRaw, X509_STORE* X509Store)
{
    // The old status goes first, so an early return before the lookup leaves -1 and not the answer
    // of a previous check.
    FOcspRespStatus = -1;
    FOcspCertStatus = -1;
    FOcspCertReason = -1;
    FOcspVerifyError.clear();
    if (RespRaw.isEmpty() || IdRaw.isEmpty())
        return -1;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(IdRaw.constData());
    TOcspCertIdPtr id(d2i_OCSP_CERTID(nullptr, &p, long(IdRaw.size())));
    p = reinterpret_cast<const unsigned char*>(RespRaw.constData());
    TOcspResponsePtr resp(id ? d2i_OCSP_RESPONSE(nullptr, &p, long(RespRaw.size())) : nullptr);
    if (!id || !resp) {
        ERR_clear_error();
        return FOcspRespStatus;
    }
    FOcspRespStatus = OCSP_response_status(resp.get());
    // Other values, such as 3 for tryLater, carry no answer about a certificate, so there is
    // nothing more to read.
    if (FOcspRespStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL)
        return FOcspRespStatus;
    TOcspBasicPtr basic(OCSP_response_get1_basic(resp.get()));
    if (!basic) {
        ERR_clear_error();
        return FOcspRespStatus;
    }
    int status = -1, reason = -1;
    ASN1_GENERALIZEDTIME *revoked = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
    // Picks the answer that matches the identifier; a response about another certificate ends here
    // with the certificate status still -1. The three times point into basic and must not be
    // freed.
    if (OCSP_resp_find_status(basic.get(), id.get(), &status, &reason, &revoked, &thisUpdate, &nextUpdate) != 1) {
        ERR_clear_error();
        return FOcspRespStatus;
    }
    FOcspCertStatus = status;
    FOcspCertReason = reason;
    if (status == V_OCSP_CERTSTATUS_REVOKED && revoked)
        Asn1TimeToDateTime(revoked, FOcspRevokeDT);
    if (thisUpdate)
        Asn1TimeToDateTime(thisUpdate, FOcspUpdateDT);
    if (nextUpdate)
        Asn1TimeToDateTime(nextUpdate, FOcspNextUpdDT);
    // An answer nobody checked the signature of is not trusted.
    if (!X509Store) {
        // Replaces the status read above, so that an unchecked good cannot be taken for a checked
        // one; reason and dates stay as read.
        FOcspCertStatus = -2;
        return FOcspRespStatus;
    }
    std::unique_ptr<STACK_OF(X509), decltype(&FreeX509StackShell)> signers(SaveToStack(), &FreeX509StackShell);
    if (OCSP_basic_verify(basic.get(), signers.get(), X509Store, 0) != 1) {
        FOcspCertStatus = -2;
        // The text must be saved before the queue is cleared below. If it stays empty,
        // OcspCertStatusStr falls back to a fixed message.
        if (ERR_peek_error() != 0)
            FOcspVerifyError = OpenSslErrorStackText(false);
    }
    ERR_clear_error();
    return FOcspRespStatus;
}

QString TX509List::OcspRespStatusStr() const
{
    return FOcspRespStatus < 0 ? QString() : QString::fromLatin1(OCSP_response_status_str(FOcspRespStatus));
}

QString TX509List::OcspCertStatusStr() const
{
    // -2 has to be handled before the general test for negative values, which would turn it into
    // an empty text.
    if (FOcspCertStatus == -2)
        return FOcspVerifyError.isEmpty() ? QStringLiteral("OCSP response not verified") : FOcspVerifyError;
    return FOcspCertStatus < 0 ? QString() : QString::fromLatin1(OCSP_cert_status_str(FOcspCertStatus));
}

QString TX509List::OcspCertReasonStr() const
{
    // A reason comes with revoked certificates; otherwise -1 stays and the text is empty. Code 1,
    // for example, becomes keyCompromise.
    return FOcspCertReason < 0 ? QString() : QString::fromLatin1(OCSP_crl_reason_str(FOcspCertReason));
}
