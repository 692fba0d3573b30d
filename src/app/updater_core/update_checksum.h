#pragma once
// The checksums the update server writes into its control file.
#include <QString>

class QCryptographicHash;
class QIODevice;
#include <QtGlobal>

// The update server's checksum: a CRC-32 table walk whose step is added to
// the running value instead of replacing it, so it differs from the published
// CRC-32 ("abc" gives 0x6C8D9D41). 0 for a missing or empty file.
qint32 FileChecksum(const QString& aFileName);
// -1 plus the sum of all bytes, modulo 2^32; -1 for a missing file.
qint32 FileByteSum(const QString& aFileName);
// The same walks over bytes in memory.
qint32 BytesChecksum(const QByteArray& aBytes);
// One of the two over an open file from its start (the checksum when
// aCrc32, else the byte sum), for a file read back before it is placed. The
// same read feeds aDigest when given, and aRead gets the bytes read (-1
// when the start cannot be sought).
qint32 DeviceChecksum(QIODevice& aDevice, bool aCrc32, QCryptographicHash* aDigest = nullptr, qint64* aRead = nullptr);
