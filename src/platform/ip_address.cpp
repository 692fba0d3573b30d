/*
 * Converts MAC and IPv4 addresses between packed form and text. Formatting takes the lowest byte
 * first and parsing packs its four octets through MakeIPAddress in that same order, so a parsed
 * address prints with its octets in place. Zero doubles as the value for no address. No function
 * keeps state.
 */
#include "platform/ip_address.h"
#include "platform/ui_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace vesk::platform {

namespace {

QString NoneText()
{
    return TUiText::tr("(Keine)");
}

} // namespace

QString MACAddressToText(const TMACAddress& aAddress, bool aEmptyIfNone)
{
    bool none = true;
    for (quint8 b : aAddress)
        none = none && b == 0;
    if (none)
        return aEmptyIfNone ? QString() : NoneText();
    QStringList parts;
    for (quint8 b : aAddress)
        parts << QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

// Bytes 4 and 5 do not enter, so addresses that differ only there give the same number.
quint32 MACAddressToCardinal(const TMACAddress& aAddress)
{
    return quint32(aAddress[0]) | (quint32(aAddress[1]) << 8) | (quint32(aAddress[2]) << 16)
        | (quint32(aAddress[3]) << 24);
}

QString IPAddressToText(quint32 aAddress, quint8 aNoneMode)
{
    if (aAddress == 0 && aNoneMode != 0)
        return aNoneMode == 1 ? QString() : NoneText();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(aAddress & 0xFF)
        .arg((aAddress >> 8) & 0xFF)
        .arg((aAddress >> 16) & 0xFF)
        .arg((aAddress >> 24) & 0xFF);
}

quint32 MakeIPAddress(quint8 a1, quint8 a2, quint8 a3, quint8 a4)
{
    return quint32(a1) | (quint32(a2) << 8) | (quint32(a3) << 16) | (quint32(a4) << 24);
}

quint32 ParseIPAddress(const QString& aText, bool& aValid)
{
    aValid = false;
    QString text = aText;
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        text.truncate(bar);
    text = text.trimmed();
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint8 octets[4] {};
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        if (p.isEmpty())
            return 0;
        uint value = 0;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
            value = value * 10 + uint(c.unicode() - '0');
            // Checked after each digit: the value never passes 2559, however many digits come.
            // Leading zeros stay decimal, "010" is 10.
            if (value > 255)
                return 0;
        }
        octets[i] = quint8(value);
    }
    aValid = true;
    return MakeIPAddress(octets[0], octets[1], octets[2], octets[3]);
}

quint32 TextToIPAddress(const QString& aText, quint32 aDefault)
{
    // The untranslated word is accepted beside the translated one, so text written under another
    // interface language still reads as 0 and not as aDefault.
    if (aText.compare(QLatin1String("(Keine)"), Qt::CaseInsensitive) == 0
        || aText.compare(NoneText(), Qt::CaseInsensitive) == 0)
        return 0;
    bool valid = false;
    const quint32 address = ParseIPAddress(aText, valid);
    return valid ? address : aDefault;
}

} // namespace vesk::platform
