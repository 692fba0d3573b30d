#pragma once
// The DES block cipher (one 64-bit block, ECB) and the MD4 digest, our own
// code: NTLM responses need them and OpenSSL 3 keeps both in its legacy
// provider only. Nothing else should use them.
#include "platform/vesk_error.h"

#include <QByteArray>
#include <cstdint>

class MD4Exception : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

// One block; with aEncrypt false the round keys run backwards (decryption).
// The low bit of each key byte (the parity bit) is ignored.
void DesBlock(const uint8_t aInput[8], uint8_t aOutput[8], const uint8_t aKey[8], bool aEncrypt);

// Bit n (from 1) of a byte string is bit 7 - ((n - 1) mod 8) of byte
// (n - 1) div 8: the most significant bit of each byte comes first.
int GetBitN(const uint8_t* aBytes, int aN);
void SetBitN(uint8_t* aBytes, int aN, int aValue);

struct TMD4Context
{
    uint32_t BitCountHigh = 0;
    uint32_t BitCountLow = 0;
    uint32_t BufferCount = 0; // bytes waiting in Buffer
    uint32_t State[4] = {};   // A, B, C, D
    uint8_t Buffer[64] = {};
    bool Initialized = false;
};

void MD4Init(TMD4Context& aContext);
// Both raise MD4Exception "MD4 not initialized" on a context that was never
// initialised or was finished already.
void MD4Update(TMD4Context& aContext, const void* aData, int64_t aLength);
// Writes the 16-byte digest and clears the whole context.
void MD4Final(TMD4Context& aContext, uint8_t aDigest[16]);
QByteArray MD4OfBytes(const QByteArray& aBytes);
