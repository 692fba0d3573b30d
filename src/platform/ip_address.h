#pragma once
#include <QString>
#include <array>

// MAC and IPv4 addresses as the program keeps them: an IPv4 address holds the
// first octet of its text in the lowest byte.
namespace vesk::platform {

using TMACAddress = std::array<quint8, 6>;

// "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X"; an all-zero address gives the empty text
// when aEmptyIfNone, else "(Keine)".
QString MACAddressToText(const TMACAddress& aAddress, bool aEmptyIfNone);
// The first four bytes as a little-endian number.
quint32 MACAddressToCardinal(const TMACAddress& aAddress);
// "%d.%d.%d.%d", first octet first; 0 gives "0.0.0.0" for none mode 0, the
// empty text for 1 and "(Keine)" for any other mode.
QString IPAddressToText(quint32 aAddress, quint8 aNoneMode);
quint32 MakeIPAddress(quint8 a1, quint8 a2, quint8 a3, quint8 a4);
// Dotted text (anything after a "|" ignored) to an address; aValid tells whether it was one.
quint32 ParseIPAddress(const QString& aText, bool& aValid);
// "(Keine)" gives 0, a text that is no address aDefault.
quint32 TextToIPAddress(const QString& aText, quint32 aDefault);

} // namespace vesk::platform
