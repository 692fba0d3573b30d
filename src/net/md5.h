#pragma once
// MD5 (RFC 1321) and HMAC-MD5 (RFC 2104), our own code: NTLM messages and the
// random seed need them without depending on the TLS library being loaded.
#include <cstdint>

class QByteArray;

struct TMd5Context
{
    uint32_t State[4];   // chaining words A, B, C, D
    uint32_t Count[2];   // message length in bits, low word first
    uint8_t Buffer[64];  // the block being filled
};

using TMd5Digest = uint8_t[16];

void Md5Init(TMd5Context& aContext);
void Md5UpdateBuffer(TMd5Context& aContext, const void* aBuffer, int64_t aCount);
void Md5UpdateText(TMd5Context& aContext, const QByteArray& aText, int64_t aLength);
void Md5UpdateText(TMd5Context& aContext, const QByteArray& aText);
// Pads, writes the 16-byte digest and wipes the context.
void Md5Final(TMd5Digest& aDigest, TMd5Context& aContext);
// Placeholder bytes 1 to 16, overwritten by Md5Final.
void Md5DigestInit(TMd5Digest& aDigest);

// Digest of a whole byte array in one call.
QByteArray Md5Of(const QByteArray& aData);

void HmacMd5(const void* aData, int64_t aDataLen, const void* aKey, int64_t aKeyLen,
             TMd5Digest& aDigest);
QByteArray HmacMd5(const QByteArray& aData, const QByteArray& aKey);

// Names the socket layer uses for the same routines.
inline void MD5Init(TMd5Context& aContext) { Md5Init(aContext); }
inline void MD5Update(TMd5Context& aContext, const void* aBuffer, int64_t aCount)
{
    Md5UpdateBuffer(aContext, aBuffer, aCount);
}
inline void MD5Final(TMd5Digest& aDigest, TMd5Context& aContext) { Md5Final(aDigest, aContext); }
