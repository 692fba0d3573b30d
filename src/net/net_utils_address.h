#pragma once
// IPv4 and IPv6 address texts, reverse-lookup names and socket address records.
#include <cstdint>
#include <netinet/in.h>

#include <QByteArray>
#include <QString>
enum TSocketFamily : unsigned char; // net/net_types.h

// Tolerant IPv4 test: four groups 0..255, blanks allowed around, every dot followed by a digit.
bool IsDottedIPv4Ansi(const QByteArray& aText);
bool IsDottedIPv4Text(const QString& aText);
// Strict IPv4 test: exactly four non-empty decimal groups 0..255, nothing else.
bool IsIPv4Strict(const QString& aText);
inline bool IsDottedIPv4(const QString& aText) { return IsIPv4Strict(aText); }

// aAddress in network byte order (as stored in in_addr.s_addr).
QString IPv4ToText(uint32_t aAddress);
inline QString IPv4AddressText(uint32_t aAddress) { return IPv4ToText(aAddress); }
// Network byte order; 0xFFFFFFFF with aOk false for anything but four groups 0..255.
uint32_t TextToIPv4(const QString& aText, bool& aOk);
inline uint32_t IPv4TextToAddress(const QString& aText, bool& aOk) { return TextToIPv4(aText, aOk); }

QString IPv6ToText(const in6_addr& aAddress);
// Accepts the full and the "::"-shortened forms with an optional "%" and a
// decimal scope number; the result is all zero when aOk is false.
in6_addr TextToIPv6(const QString& aText, bool& aOk, uint32_t& aScope);
inline in6_addr IPv6TextToAddress(const QString& aText, bool& aOk, uint32_t& aScope)
{
    return TextToIPv6(aText, aOk, aScope);
}

bool IsIPAddress(const QString& aText, TSocketFamily& aFamily);
inline bool LiteralAddressFamily(const QString& aText, TSocketFamily& aFamily)
{
    return IsIPAddress(aText, aFamily);
}

// "1.2.0.192.in-addr.arpa" / nibble form + ".ip6.arpa"; other texts unchanged.
QByteArray ReverseLookupName(const QString& aAddress);

QString HostWithBrackets(const QString& aHost);
QString HostAndPort(const QString& aHost, const QString& aPort);
inline QString FormatHostPort(const QString& aHost, const QString& aPort) { return HostAndPort(aHost, aPort); }

// A sockaddr_in6 record holds either family (sockaddr_in fits inside it).
QString SockAddrToText(const sockaddr_in6& aAddr);
inline QString AddressToText(const sockaddr_in6& aAddr) { return SockAddrToText(aAddr); }
// Empty unless the record is IPv6; the scope follows after "%" when not 0.
QString IPv6AddressText(const sockaddr_in6& aAddr);
TSocketFamily FamilyOfSockAddr(const sockaddr_in6& aAddr);
TSocketFamily SocketFamilyOf(int aAddressFamily);
void ClearSockAddr(sockaddr_in6& aAddr, TSocketFamily aFamily);
inline void InitAddressRecord(sockaddr_in6& aAddr, TSocketFamily aFamily) { ClearSockAddr(aAddr, aFamily); }
int SockAddrSize(const sockaddr_in6& aAddr);
inline int AddressRecordLength(const sockaddr_in6& aAddr) { return SockAddrSize(aAddr); }
