#pragma once
// An ordered list of certificate objects: reads whole bundles (PEM files and
// texts, PKCS#12), writes a PKCS#12 bundle, finds certificates by
// fingerprint or subject, sorts a chain, builds an OpenSSL certificate store
// and helps with OCSP (certificate identifiers, requests, response checks).
#include "net/x509_base.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>
#include "net/openssl_calls.h"

class TNetComponent;
struct stack_st_X509;

// Creates the objects Add and Insert make (TX509Base or a descendant).
using TX509Class = TX509Base* (*)(TNetComponent* aOwner, X509* aX509);
TX509Base* CreateX509Base(TNetComponent* aOwner, X509* aX509);

enum TX509ListSort : quint8 { xsrtIssuerFirst, xsrtIssuedFirst };

class TX509List
{
public:
    TX509List(TNetComponent* AOwner, bool AOwnsObjects = true);
    ~TX509List();
    TX509List(const TX509List&) = delete;
    TX509List& operator=(const TX509List&) = delete;

    void Clear();
    int Count() const { return int(FList.size()); }
    TX509Base* X509Base(int Index) const;
    // Replaces the object at Index (the old one is freed when the list owns it).
    void SetX509Base(int Index, TX509Base* Value);
    TX509Class X509Class() const { return FX509Class; }
    void SetX509Class(TX509Class Value);
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
    int LastVerifyResult() const { return FLastVerifyResult; }
    void SetLastVerifyResult(int Value) { FLastVerifyResult = Value; }
    X509_STORE* X509Store() const { return FX509Store; }

    TX509Base* Add(X509* aX509);
    TX509Base* Insert(int Index, X509* aX509);
    int AddItem(TX509Base* AItem);
    void InsertItem(int Index, TX509Base* AItem);
    void Delete(int Index);
    int Remove(TX509Base* Item);
    TX509Base* Extract(TX509Base* Item);
    int IndexOf(const TX509Base* Item) const;

    // ---- searching (first match in list order)
    TX509Base* FindDigest(const THashBytes20& ASha1Digest) const;
    TX509Base* GetByHash(const QByteArray& Sha1Hash) const;
    // Exactly 40 hexadecimal digits, either case.
    TX509Base* Find(const QString& ASha1Hex) const;
    TX509Base* Find(const X509* AX509) const;
    int IndexOfSubj(const QString& SubjOneLine) const;
    TX509Base* FindSubject(const QString& SubjOneLine) const;

    // ---- loading (appends; returns the number of certificates found)
    int LoadAllStack(const stack_st_X509* CertStack);
    int LoadAllFromPemTB(const QByteArray& Certs, QString& Errs);
    int LoadAllFromP12TB(const QByteArray& Certs, QString& Errs);
    int LoadAllFromTB(const QByteArray& Certs, QString& Errs);
    int LoadAllFromPemFile(const QString& Filename, QString& Errs);
    int LoadAllFromP12File(const QString& Filename, QString& Errs);
    int LoadAllFromFileEx(const QString& Filename, QString& Errs);
    int LoadAllFromStringEx(const QString& Value, QString& Errs);
    int LoadAllFromFile(const QString& Filename);
    int LoadAllFromString(const QString& Value);

    // ---- saving and exporting
    // A new stack referring to the list's certificates (free only the stack,
    // with FreeX509StackShell); nil for an empty list.
    stack_st_X509* SaveToStack() const;
    bool SetX509Store();
    QByteArray SaveAllToP12TB() const;
    int SaveAllToP12File(const QString& FileName) const;

    // ---- texts
    QString AllCertInfo(bool Brief = false, bool Reverse = false) const;
    QString ListCerts() const;

    void SortChain(TX509ListSort ASortOrder);

    // ---- OCSP (DER bytes)
    QByteArray BuildOCSPCertId(const TX509Base* Cert);
    QByteArray BuildOCSPReq(const QByteArray& IdRaw) const;
    QString OCSPReqInfo(const QByteArray& ReqRaw) const;
    QString OCSPRespInfo(const QByteArray& RespRaw) const;
    // The response status, or -1. The response is verified whenever a store
    // is given (the list's certificates serve as extra signer certificates);
    // without a store, or when verification fails, OcspCertStatus is -2.
    int CheckOCSPResp(const QByteArray& IdRaw, const QByteArray& RespRaw, X509_STORE* X509Store);
    int OcspRespStatus() const { return FOcspRespStatus; }
    int OcspCertStatus() const { return FOcspCertStatus; }
    int OcspCertReason() const { return FOcspCertReason; }
    double OcspRevokeDT() const { return FOcspRevokeDT; }
    double OcspUpdateDT() const { return FOcspUpdateDT; }
    double OcspNextUpdDT() const { return FOcspNextUpdDT; }
    QString OcspRespStatusStr() const;
    QString OcspCertStatusStr() const;
    QString OcspCertReasonStr() const;

private:
    class TWatcher;
    int LoadAllStackOwned(stack_st_X509* aStack);
    void Watch(TX509Base* aItem);
    void Unwatch(TX509Base* aItem);
    void Forget(const TNetComponent* aItem);
    void FreeItem(TX509Base* aItem);
    void FreeStore();
    void ResetOcsp();

    std::vector<TX509Base*> FList;
    TX509Class FX509Class;
    TNetComponent* FOwner = nullptr; // Not owned.
    bool FOwnsObjects = true;
    int FLastVerifyResult = 0;
    X509_STORE* FX509Store = nullptr; // Owned.
    int FOcspRespStatus = -1;
    int FOcspCertStatus = -1;
    int FOcspCertReason = -1;
    double FOcspRevokeDT = 0;
    double FOcspUpdateDT = 0;
    double FOcspNextUpdDT = 0;
    QString FOcspVerifyError;
    std::unique_ptr<TWatcher> FWatcher;
};

// Frees a stack made by SaveToStack without its certificates.
void FreeX509StackShell(stack_st_X509* aStack);
