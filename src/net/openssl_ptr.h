/*
 * Gives each OpenSSL object type a std::unique_ptr that releases it with the matching free
 * function, on early returns and exceptions too. TFreeBy turns a wrapper function such as FreeX509
 * into the deleter type. MemBioBytes copies out what a memory BIO holds.
 */
#pragma once
// Owning pointers for OpenSSL objects; included by .cpp files only.
#include <QByteArray>
#include <memory>
#include "net/openssl_calls.h"

namespace openssl_ptr {

// The function is part of the type, so the deleter has no data and the pointer object needs no
// room for it.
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

// OpenSSL's functions are called through looked-up addresses (openssl_calls.h),
// so each deleter names a function of its own.
inline void FreeBio(BIO* aBio) { BIO_free(aBio); }
inline void FreeX509(X509* aCert) { X509_free(aCert); }
inline void FreeKey(EVP_PKEY* aKey) { EVP_PKEY_free(aKey); }
// Frees each certificate and then the stack, so the stack must own a reference to every
// certificate in it; a borrowed stack must not be put in TCertStackPtr.
inline void FreeCertStack(STACK_OF(X509)* aStack) { sk_X509_pop_free(aStack, X509_free); }
inline void FreeP12(PKCS12* aP12) { PKCS12_free(aP12); }
inline void FreeP7(PKCS7* aP7) { PKCS7_free(aP7); }
inline void FreeStore(X509_STORE* aStore) { X509_STORE_free(aStore); }
inline void FreeOcspCertId(OCSP_CERTID* aId) { OCSP_CERTID_free(aId); }
inline void FreeOcspRequest(OCSP_REQUEST* aRequest) { OCSP_REQUEST_free(aRequest); }
inline void FreeOcspResponse(OCSP_RESPONSE* aResponse) { OCSP_RESPONSE_free(aResponse); }
inline void FreeOcspBasic(OCSP_BASICRESP* aBasic) { OCSP_BASICRESP_free(aBasic); }

using TBioPtr = std::unique_ptr<BIO, TFreeBy<&FreeBio>>;
using TX509Ptr = std::unique_ptr<X509, TFreeBy<&FreeX509>>;
using TKeyPtr = std::unique_ptr<EVP_PKEY, TFreeBy<&FreeKey>>;
using TCertStackPtr = std::unique_ptr<STACK_OF(X509), TFreeBy<&FreeCertStack>>;
using TP12Ptr = std::unique_ptr<PKCS12, TFreeBy<&FreeP12>>;
using TP7Ptr = std::unique_ptr<PKCS7, TFreeBy<&FreeP7>>;
using TStorePtr = std::unique_ptr<X509_STORE, TFreeBy<&FreeStore>>;
using TOcspCertIdPtr = std::unique_ptr<OCSP_CERTID, TFreeBy<&FreeOcspCertId>>;
using TOcspRequestPtr = std::unique_ptr<OCSP_REQUEST, TFreeBy<&FreeOcspRequest>>;
using TOcspResponsePtr = std::unique_ptr<OCSP_RESPONSE, TFreeBy<&FreeOcspResponse>>;
using TOcspBasicPtr = std::unique_ptr<OCSP_BASICRESP, TFreeBy<&FreeOcspBasic>>;

// The bytes written to a memory BIO so far.
inline QByteArray MemBioBytes(BIO* aBio)
{
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer and nothing is consumed, so a second call gives
    // the same bytes.
    const long len = BIO_get_mem_data(aBio, &data);
    // Copies the bytes, so the result outlives the BIO. An empty BIO gives an empty array.
    return len > 0 && data ? QByteArray(data, qsizetype(len)) : QByteArray();
}

} // namespace openssl_ptr
