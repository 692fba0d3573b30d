#pragma once
// A small, valid zlib stream that unpacks to a very long text: aHead, then
// aBlocks MiB of blanks, then aTail. Built in a moment: after a full flush
// zlib packs each MiB of blanks to the same bytes, which are repeated; the
// checksum is combined from the parts.
#include <QByteArray>
#include <zlib.h>

inline QByteArray PackedBomb(const QByteArray& aHead, qint64 aBlocks, const QByteArray& aTail)
{
    const QByteArray blanks(1 << 20, ' ');
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        return QByteArray();
    QByteArray out;
    const auto pack = [&](const QByteArray& aIn, int aFlush) {
        QByteArray piece;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aIn.constData()));
        z.avail_in = uInt(aIn.size());
        char buffer[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, aFlush);
            piece.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        } while (z.avail_out == 0 || z.avail_in > 0);
        return piece;
    };
    out += pack(aHead, Z_FULL_FLUSH);
    const QByteArray block = pack(blanks, Z_FULL_FLUSH);
    const QByteArray again = pack(blanks, Z_FULL_FLUSH);
    if (block != again) {
        deflateEnd(&z);
        return QByteArray(); // this zlib packs a repeated block differently
    }
    for (qint64 i = 0; i < aBlocks; ++i)
        out += block;
    out += pack(aTail, Z_FINISH);
    deflateEnd(&z);
    // The trailer zlib wrote sums what it saw; the text has every block.
    uLong sum = adler32(0, nullptr, 0);
    sum = adler32(sum, reinterpret_cast<const Bytef*>(aHead.constData()), uInt(aHead.size()));
    const uLong blockSum = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(blanks.constData()), uInt(blanks.size()));
    for (qint64 i = 0; i < aBlocks; ++i)
        sum = adler32_combine(sum, blockSum, blanks.size());
    sum = adler32(sum, reinterpret_cast<const Bytef*>(aTail.constData()), uInt(aTail.size()));
    const qsizetype end = out.size();
    out[end - 4] = char(sum >> 24);
    out[end - 3] = char(sum >> 16);
    out[end - 2] = char(sum >> 8);
    out[end - 1] = char(sum);
    return out;
}
