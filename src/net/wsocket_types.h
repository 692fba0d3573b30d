/*
 * Shared vocabulary of the socket classes: small enumerations, a compact set of option flags and a
 * plain record describing one session. The option set can be built and tested at compile time.
 */
#pragma once
// Enumerations, option set and session record of the event-driven socket.
#include <QString>
#include <cstdint>
#include <netinet/in.h>

enum TSocketState : uint8_t {
    wsInvalidState, wsOpened, wsBound, wsConnecting, wsSocksConnected,
    wsConnected, wsAccepting, wsListening, wsClosed, wsDnsLookup
};

enum TSocketFamily : uint8_t { sfAny, sfAnyIPv4, sfAnyIPv6, sfIPv4, sfIPv6 };
enum TSocketErrs : uint8_t { wsErrTech, wsErrFriendly };
enum TSocketLingerOnOff : uint8_t { wsLingerOff, wsLingerOn, wsLingerNoSet };
enum TSocketKeepAliveOnOff : uint8_t { wsKeepAliveOff, wsKeepAliveOnCustom, wsKeepAliveOnSystem };
enum TSocketSendFlags : uint8_t { wsSendNormal, wsSendUrgent };

// The order matters: an option's ordinal is its bit in TWSocketOptions, so inserting one in the
// middle changes the meaning of stored Bits values. At 16 bits the set has room for ordinals 0 to
// 15.
enum TWSocketOption : uint8_t {
    wsoNoReceiveLoop, wsoTcpNoDelay, wsoSIO_RCVALL, wsoNoHttp10Tunnel,
    wsoNotifyAddressListChange, wsoNotifyRoutingInterfaceChange, wsoAsyncDnsLookup,
    wsoNetDnsLookup, wsoUseSTD3AsciiRules, wsoIgnoreIDNA, wsoNoSendException
};

// Set of TWSocketOption held in 16 bits, bit n for the option of ordinal n.
class TWSocketOptions
{
public:
    constexpr TWSocketOptions() = default;
    constexpr TWSocketOptions(std::initializer_list<TWSocketOption> l)
    {
        // wsoNoReceiveLoop (0) sets the value 1 and wsoNoSendException (10) sets 1024; a repeated
        // option changes nothing.
        for (auto o : l)
            fBits = static_cast<uint16_t>(fBits | (1u << o));
    }
    constexpr bool Contains(TWSocketOption o) const { return fBits & (1u << o); }
    constexpr void Include(TWSocketOption o) { fBits = static_cast<uint16_t>(fBits | (1u << o)); }
    // The complement is computed as a wider integer, hence the cast back to 16 bits.
    constexpr void Exclude(TWSocketOption o) { fBits = static_cast<uint16_t>(fBits & ~(1u << o)); }
    constexpr uint16_t Bits() const { return fBits; }
    constexpr bool operator==(const TWSocketOptions&) const = default;

private:
    uint16_t fBits = 0;
};

struct TNetSessIpInfo
{
    // An IPv6 address structure is also large enough to hold an IPv4 one. Both start zeroed.
    sockaddr_in6 SocLocalAddr{};
    sockaddr_in6 SocRemoteAddr{};
    TSocketFamily SocFamily = sfAny;
    QString LocalAddr;
    QString LocalPort;
    QString RemoteAddr;
    QString RemotePort;
    int64_t StartTick = 0;
    int32_t SocType = 0;
    int32_t Proto = 0;
    QString SocketType;
    QString Protocol;
    QString ISOA2;
    QString CountryName;
    QString RegionName;
    QString RemoteRDNS;
    int64_t AsnNum = 0;
    QString AsnName;
};
