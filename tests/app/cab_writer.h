/*
 * Builds a cabinet with one folder in memory: the contents of the entries are joined into one
 * stream, cut into stored blocks, and placed behind the header, the folder record and the entry
 * records.
 */
#pragma once
// Writes small uncompressed cabinets with any entry names, so that tests can
// hand the cabinet reader names no archiver would write.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QtEndian>

inline QByteArray MakeCabinet(const QList<QPair<QByteArray, QByteArray>>& aFiles)
{
    auto u16 = [](QByteArray& a, quint16 v) { char b[2]; qToLittleEndian(v, b); a.append(b, 2); };
    auto u32 = [](QByteArray& a, quint32 v) { char b[4]; qToLittleEndian(v, b); a.append(b, 4); };
    QByteArray data;
    for (const auto& f : aFiles)
        data += f.second;
    QByteArray files;
    quint32 offset = 0;
    for (const auto& f : aFiles) {
        u32(files, quint32(f.second.size()));
        u32(files, offset);
        u16(files, 0);      // folder
        u16(files, 0x5821); // date
        u16(files, 0x6000); // time
        u16(files, 0x20);   // attributes
        files += f.first;
        files += '\0';
        // Offsets count within the joined stream: entries of 10 and 5 bytes start at 0 and 10.
        offset += quint32(f.second.size());
    }
    // Data blocks of at most 32768 bytes, no checksum.
    QByteArray blocks;
    int blockCount = 0;
    // The blockCount test lets empty data in once, so the folder still has one block, of length
    // zero. 40000 bytes give two blocks, of 32768 and 7232.
    for (qsizetype pos = 0; pos < data.size() || blockCount == 0; pos += 32768) {
        const QByteArray part = data.mid(pos, 32768);
        u32(blocks, 0);
        u16(blocks, quint16(part.size()));
        u16(blocks, quint16(part.size()));
        blocks += part;
        ++blockCount;
        if (data.isEmpty())
            break;
    }
    const quint32 headerSize = 36, folderSize = 8;
    const quint32 filesOffset = headerSize + folderSize;
    // One entry named a.txt takes 16 + 5 + 1 = 22 bytes, so the blocks start at 44 + 22 = 66.
    const quint32 dataOffset = filesOffset + quint32(files.size());
    QByteArray cab = "MSCF";
    u32(cab, 0);
    u32(cab, dataOffset + quint32(blocks.size()));
    u32(cab, 0);
    u32(cab, filesOffset);
    u32(cab, 0);
    cab += char(3);
    cab += char(1);
    u16(cab, 1);
    u16(cab, quint16(aFiles.size()));
    u16(cab, 0);
    u16(cab, 0x1234);
    u16(cab, 0);
    u32(cab, dataOffset);
    u16(cab, quint16(blockCount));
    u16(cab, 0); // no compression
    return cab + files + blocks;
}
