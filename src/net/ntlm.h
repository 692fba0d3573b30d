#pragma once
// NTLMSSP messages for proxy authentication: the type-1 negotiate message,
// the parsed type-2 challenge and the type-3 authenticate message with LM,
// NTLMv1, NTLM2-session or NTLMv2 responses chosen by a compatibility level.
// Messages travel as Base64 text. Nothing here logs: passwords, hashes and
// type-3 messages must never reach a log.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using TNtlmChallenge = std::array<uint8_t, 8>;

// NTLMv2 unless a caller asks for the older responses (levels 0 to 2).
constexpr int NtlmDefaultLmCompatLevel = 3;

constexpr uint32_t NTLM_NEGOTIATE_UNICODE = 0x00000001;
constexpr uint32_t NTLM_NEGOTIATE_OEM = 0x00000002;
constexpr uint32_t NTLM_REQUEST_TARGET = 0x00000004;
constexpr uint32_t NTLM_NEGOTIATE_NTLM = 0x00000200;
constexpr uint32_t NTLM_OEM_DOMAIN_SUPPLIED = 0x00001000;
constexpr uint32_t NTLM_OEM_WORKSTATION_SUPPLIED = 0x00002000;
constexpr uint32_t NTLM_NEGOTIATE_ALWAYS_SIGN = 0x00008000;
constexpr uint32_t NTLM_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000;

// User and password travel in this code page when the server does not
// negotiate Unicode; domain and workstation in the system ANSI code page.
constexpr uint32_t NtlmOemCodePage = 850;

struct TNTLM_Msg2_Info
{
    bool SrvRespOk = false;
    bool Unicode = false;
    QString Target;
    QString Domain; // NetBIOS domain name from the target information
    QString Server; // NetBIOS computer name from the target information
    TNtlmChallenge Challenge{};
    uint32_t Flags = 0;
    QByteArray TargetInfoBlock; // copied into NTLMv2 responses
};

QString NtlmNegotiateMessage(const QString& aHost, const QString& aDomain, int aLmCompatLevel);
// Never raises: anything malformed gives SrvRespOk false.
TNTLM_Msg2_Info NtlmParseChallenge(const QString& aBase64);
QString NtlmAuthenticateMessage(const QString& aDomain, const QString& aHost, const QString& aUser,
                                const QString& aPassword, const TNTLM_Msg2_Info& aInfo, int aLmCompatLevel);
// Splits at the first backslash; without one, the domain is empty.
void NtlmSplitUserCode(const QString& aFullUser, QString& aDomain, QString& aUser);

// ---- response building blocks

// DES of aData (8 bytes) under a 7-byte key spread over 8 key bytes.
QByteArray NtlmDesBlock(const QByteArray& aKey7, const QByteArray& aData);
// The LM response: the LM hash of the password over the server challenge (24 bytes).
QByteArray NtlmLmResponse(const QString& aPassword, const TNtlmChallenge& aChallenge);
// The NTLMv1 response: the NT hash of the password bytes over the challenge (24 bytes).
QByteArray NtlmV1Response(const QByteArray& aPasswordBytes, const TNtlmChallenge& aChallenge);
void NtlmSessionResponse(const QByteArray& aPasswordBytes, const TNtlmChallenge& aChallenge,
                         const TNtlmChallenge& aClientChallenge, QByteArray& aLmResponse,
                         QByteArray& aNtResponse);
// HMAC-MD5 under the NT hash over the upper-cased user (UTF-16LE) and the
// domain bytes as the message carries them.
QByteArray NtlmV2Hash(const QByteArray& aPasswordBytes, const QString& aUser, const QByteArray& aDomainBytes);
void NtlmV2Responses(const QByteArray& aV2Hash, const TNTLM_Msg2_Info& aInfo,
                     const TNtlmChallenge& aClientChallenge, uint64_t aTimeStamp, QByteArray& aLmResponse,
                     QByteArray& aNtResponse);
// The current time as a FILETIME: 100 ns units since 1601-01-01 UTC.
uint64_t NtlmTimeStamp();
// Eight cryptographic random bytes.
TNtlmChallenge NtlmClientChallenge();

// Tests fix the time stamp and the client challenge to reproduce published
// responses; null restores the real sources.
using TNtlmTimeStampSource = uint64_t (*)();
using TNtlmClientChallengeSource = TNtlmChallenge (*)();
void SetNtlmSources(TNtlmTimeStampSource aTimeStamp, TNtlmClientChallengeSource aClientChallenge);
