/*
 * Looks up a socket state's ordinal in a name table and gives a null string for a value past its
 * end.
 */
#include "net/net_types.h"

QString SocketStateName(TSocketState aState)
{
    static const char* const kNames[] = {
        "InvalidState", "Opened", "Bound", "Connecting", "SocksConnected", "Connected",
        "Accepting", "Listening", "Closed", "DnsLookup"};
    const unsigned i = static_cast<unsigned>(aState);
    return i < sizeof(kNames) / sizeof(kNames[0]) ? QString::fromLatin1(kNames[i]) : QString();
}
