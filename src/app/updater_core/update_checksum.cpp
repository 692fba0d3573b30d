/*
 * Computes 32-bit checksums over a file, a byte array or an open device. ReadBlocks feeds each
 * block to a step function that carries its running value along, so the block size does not affect
 * the result. Both kinds start from 0xFFFFFFFF; the table-driven one is inverted at the end, the
 * byte sum is not. A file that does not open therefore gives 0 or -1, the same as an empty one.
 */
#include "app/updater_core/update_checksum.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <array>

namespace {

constexpr std::array<quint32, 256> MakeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> kCrcTable = MakeCrcTable();
// 1 is odd, so its first step gives 0xEDB88320 and seven more lead to this value; a slip in
// MakeCrcTable stops the build.
static_assert(kCrcTable[1] == 0x77073096u);

void ChecksumStep(quint32& aValue, const char* aData, qint64 aSize)
{
    quint32 c = aValue;
    for (qint64 i = 0; i < aSize; ++i) {
        const quint8 b = quint8(aData[i]);
        c += (c >> 8) ^ kCrcTable[(b ^ c) & 0xFF];
    }
    aValue = c;
}

// Reads in 4096-byte blocks until a short or failed read.
template<class TStep> void ReadBlocks(QIODevice& aDevice, TStep aStep)
{
    char block[4096];
    for (;;) {
        const qint64 n = aDevice.read(block, sizeof block);
        if (n <= 0)
            break;
        aStep(block, n);
        // 5000 bytes end with the short second block of 904; exactly 4096 bytes take a second
        // read, which returns 0.
        if (n < qint64(sizeof block))
            break;
    }
}

// False when the file does not open.
template<class TStep> bool ReadBlocks(const QString& aFileName, TStep aStep)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ReadBlocks(file, aStep);
    return true;
}

void ByteSumStep(quint32& aSum, const char* aData, qint64 aSize)
{
    // Without the cast, a byte of 0xFF would count as -1 where char is signed. Bytes 1 and 2 give
    // 0xFFFFFFFF + 1 + 2, which wraps to 2.
    for (qint64 i = 0; i < aSize; ++i)
        aSum += quint8(aData[i]);
}

} // namespace

qint32 FileChecksum(const QString& aFileName)
{
    quint32 c = 0xFFFFFFFFu;
    ReadBlocks(aFileName, [&](const char* aData, qint64 aSize) { ChecksumStep(c, aData, aSize); });
    return qint32(~c);
}

qint32 BytesChecksum(const QByteArray& aBytes)
{
    quint32 c = 0xFFFFFFFFu;
    ChecksumStep(c, aBytes.constData(), aBytes.size());
    return qint32(~c);
}

qint32 FileByteSum(const QString& aFileName)
{
    quint32 sum = 0xFFFFFFFFu;
    ReadBlocks(aFileName, [&](const char* aData, qint64 aSize) { ByteSumStep(sum, aData, aSize); });
    return qint32(sum);
}

qint32 DeviceChecksum(QIODevice& aDevice, bool aCrc32, QCryptographicHash* aDigest, qint64* aRead)
{
    quint32 value = 0xFFFFFFFFu;
    if (aRead)
        *aRead = -1;
    // A sequential device cannot go back and is read from where it stands. A failed seek returns
    // the value of an empty device, so only *aRead, still -1, tells the two apart.
    if (!aDevice.isSequential() && !aDevice.seek(0))
        return aCrc32 ? 0 : -1;
    qint64 read = 0;
    ReadBlocks(aDevice, [&](const char* aData, qint64 aSize) {
        if (aCrc32)
            ChecksumStep(value, aData, aSize);
        else
            ByteSumStep(value, aData, aSize);
        if (aDigest)
            aDigest->addData(QByteArrayView(aData, aSize));
        read += aSize;
    });
    if (aRead)
        *aRead = read;
    return aCrc32 ? qint32(~value) : qint32(value);
}
