#pragma once
// Owning pointers for OpenSSL objects; included by .cpp files only.
#include <QByteArray>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ocsp.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace openssl_ptr {

template <auto Free>
struct TFreeBy
{
    template <typename T>
    void operator()(T* aPtr) const
    {
        if (aPtr)
            Free(aPtr);
    }
};

inline void FreeBio(BIO* aBio) { BIO_free(aBio); }
inline void FreeCertStack(STACK_OF(X509)* aStack) { sk_X509_pop_free(aStack, X509_free); }

using TBioPtr = std::unique_ptr<BIO, TFreeBy<&FreeBio>>;
using TX509Ptr = std::unique_ptr<X509, TFreeBy<&X509_free>>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, TFreeBy<&EVP_PKEY_free>>;
using TCertStackPtr = std::unique_ptr<STACK_OF(X509), TFreeBy<&FreeCertStack>>;
using TP12Ptr = std::unique_ptr<PKCS12, TFreeBy<&PKCS12_free>>;
using TP7Ptr = std::unique_ptr<PKCS7, TFreeBy<&PKCS7_free>>;
using TStorePtr = std::unique_ptr<X509_STORE, TFreeBy<&X509_STORE_free>>;
using TOcspCertIdPtr = std::unique_ptr<OCSP_CERTID, TFreeBy<&OCSP_CERTID_free>>;
using TOcspRequestPtr = std::unique_ptr<OCSP_REQUEST, TFreeBy<&OCSP_REQUEST_free>>;
using TOcspResponsePtr = std::unique_ptr<OCSP_RESPONSE, TFreeBy<&OCSP_RESPONSE_free>>;
using TOcspBasicPtr = std::unique_ptr<OCSP_BASICRESP, TFreeBy<&OCSP_BASICRESP_free>>;

// The bytes written to a memory BIO so far.
inline QByteArray MemBioBytes(BIO* aBio)
{
    char* data = nullptr;
    const long len = BIO_get_mem_data(aBio, &data);
    return len > 0 && data ? QByteArray(data, qsizetype(len)) : QByteArray();
}

} // namespace openssl_ptr
