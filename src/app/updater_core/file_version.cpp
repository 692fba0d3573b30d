/*
 * Reads a four-part version out of a program file's bytes or out of a text, and formats it back.
 * Both byte readers rebuild the signature, let FindRecord look for it in steps of four bytes and
 * hand the hit to Decode; GetFileVersion does so over a sliding buffer, FindFixedFileInfo over
 * bytes already in memory. A version travels as two 32-bit numbers holding two 16-bit parts each,
 * which is why parsed parts are masked.
 */
#include "app/updater_core/file_version.h"

#include <QFile>
#include <QStringList>

#include <cstring>

namespace {

// The signature is rebuilt at run time so that the scanner's own code never
// holds the byte pattern it looks for.
volatile quint32 gSignatureKey = 0xA5A5A5A5u;
// Applying the same key twice gives the value back. The key is volatile, so the compiler cannot
// fold the plain value into the program.
constexpr quint32 kSignatureMasked = 0xFEEF04BDu ^ 0xA5A5A5A5u;
constexpr quint32 kStrucVersionMasked = 0x00010000u ^ 0xA5A5A5A5u;

quint32 ReadLE32(const uchar* a)
{
    return quint32(a[0]) | (quint32(a[1]) << 8) | (quint32(a[2]) << 16) | (quint32(a[3]) << 24);
}

// Offset of the record in aData (4-byte aligned relative to aBase), -1 when none.
qint64 FindRecord(const uchar* aData, qint64 aSize, qint64 aBase, quint32 aSignature, quint32 aStrucVersion)
{
    // Alignment counts from the file's start, not the buffer's: with aBase 1001 the remainder is
    // 1, so the scan starts at index 3, file offset 1004.
    qint64 i = (4 - (aBase % 4)) % 4;
    // A hit needs all 52 bytes in the buffer, so Decode can read up to offset 31 without a bounds
    // check.
    for (; i + 52 <= aSize; i += 4)
        if (ReadLE32(aData + i) == aSignature && ReadLE32(aData + i + 4) == aStrucVersion)
            return i;
    return -1;
}

bool Decode(const uchar* aRecord, quint32& aMostSignificant, quint32& aLeastSignificant, quint32* aFileFlags)
{
    aMostSignificant = ReadLE32(aRecord + 8);
    aLeastSignificant = ReadLE32(aRecord + 12);
    // Only the flag bits that are also set in the word at offset 24 are passed on.
    if (aFileFlags)
        *aFileFlags = ReadLE32(aRecord + 28) & ReadLE32(aRecord + 24);
    return true;
}

} // namespace

bool FindFixedFileInfo(const QByteArray& aBytes, quint32& aMostSignificant, quint32& aLeastSignificant,
                       quint32* aFileFlags)
{
    const quint32 key = gSignatureKey;
    const auto* data = reinterpret_cast<const uchar*>(aBytes.constData());
    const qint64 at = FindRecord(data, aBytes.size(), 0, kSignatureMasked ^ key, kStrucVersionMasked ^ key);
    // Set before the search result is looked at, so a miss leaves both at 0xFFFFFFFF; aFileFlags
    // is not written then.
    aMostSignificant = aLeastSignificant = 0xFFFFFFFFu;
    if (at < 0)
        return false;
    return Decode(data + at, aMostSignificant, aLeastSignificant, aFileFlags);
}

bool GetFileVersion(const QString& aFileName, quint32& aMostSignificant, quint32& aLeastSignificant)
{
    aMostSignificant = aLeastSignificant = 0xFFFFFFFFu;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const quint32 key = gSignatureKey;
    const quint32 signature = kSignatureMasked ^ key, strucVersion = kStrucVersionMasked ^ key;
    // Blocks overlap by one record so that none is cut in two.
    constexpr qint64 kBlock = 1 << 20, kRecord = 52;
    QByteArray buffer;
    qint64 base = 0; // file offset of buffer[0]
    for (;;) {
        const QByteArray chunk = file.read(kBlock);
        if (chunk.isEmpty())
            return false;
        buffer += chunk;
        const auto* data = reinterpret_cast<const uchar*>(buffer.constData());
        const qint64 at = FindRecord(data, buffer.size(), base, signature, strucVersion);
        if (at >= 0)
            return Decode(data + at, aMostSignificant, aLeastSignificant, nullptr);
        // A record that starts in the last 51 bytes cannot match yet; keeping 52 carries it into
        // the next round. After a full first block base becomes 1048576 - 52 = 1048524.
        const qint64 keep = qMin<qint64>(kRecord, buffer.size());
        base += buffer.size() - keep;
        buffer = buffer.right(keep);
    }
}

// The outputs are written only on success; unlike the byte readers, this leaves them as they were
// on failure.
bool ParseVersionText(const QString& aText, quint32& aMostSignificant, quint32& aLeastSignificant)
{
    QString separator;
    // The comma wins over the dot: "1.2, 3" splits into "1.2" and "3", and the first, being no
    // whole number, counts 0.
    if (aText.contains(QLatin1String(", ")))
        separator = QStringLiteral(", ");
    else if (aText.contains(QLatin1Char('.')))
        separator = QStringLiteral(".");
    bool ok = false;
    if (separator.isEmpty()) {
        const int n = aText.trimmed().toInt(&ok);
        if (!ok)
            return false;
        aMostSignificant = quint32(n & 0xFFFF) << 16;
        aLeastSignificant = 0;
        return true;
    }
    const QStringList parts = aText.split(separator);
    quint32 v[4] = {0, 0, 0, 0};
    for (int i = 0; i < parts.size() && i < 4; ++i) {
        const int n = parts.at(i).trimmed().toInt(&ok);
        if (!ok && i == 3)
            return false;
        // A part that is no number counts 0, as the number conversion gives it.
        v[i] = ok ? quint32(n) & 0xFFFF : 0;
    }
    aMostSignificant = (v[0] << 16) | v[1];
    aLeastSignificant = (v[2] << 16) | v[3];
    return true;
}

QString VersionText(quint32 aMostSignificant, quint32 aLeastSignificant)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(aMostSignificant >> 16)
        .arg(aMostSignificant & 0xFFFF)
        .arg(aLeastSignificant >> 16)
        .arg(aLeastSignificant & 0xFFFF);
}
