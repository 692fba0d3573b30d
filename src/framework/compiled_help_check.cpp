#include "framework/compiled_help_check.h"

#include <QFile>
#include <QList>

#include <optional>
#include <vector>

namespace {

constexpr quint64 kFileHeaderV2Length = 0x58;
constexpr quint64 kFileHeaderV3Length = 0x60;
constexpr quint32 kDirectoryHeaderLength = 0x54;
constexpr quint32 kListingHeaderLength = 0x14;
constexpr quint32 kIndexHeaderLength = 0x08;
// The help library holds a chunk in memory; compilers write chunks of 4 or
// 8 KiB. The lower bound keeps the walk over a large file short.
constexpr quint32 kMinChunkLength = 0x200;
constexpr quint32 kMaxChunkLength = 1024 * 1024;
// The help library copies names into a buffer of this size.
constexpr quint64 kMaxNameLength = 512;
constexpr quint64 kResetTableLength = 0x28;
constexpr quint64 kControlDataLength = 0x18;
// The library sizes its block buffers with the low 32 bits of the block
// length but finds a place in a block with all 64: a longer length reads past
// the buffer. Compilers write 32 KiB; the decompressor's largest window is 2 MiB.
constexpr quint64 kMaxBlockLength = 0x200000;

const char kResetTableName[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";
const char kContentName[] = "::DataSpace/Storage/MSCompressed/Content";
const char kControlDataName[] = "::DataSpace/Storage/MSCompressed/ControlData";

quint32 U32(const QByteArray& aBytes, qsizetype aAt)
{
    const auto* p = reinterpret_cast<const unsigned char*>(aBytes.constData()) + aAt;
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint64 U64(const QByteArray& aBytes, qsizetype aAt)
{
    return quint64(U32(aBytes, aAt)) | quint64(U32(aBytes, aAt + 4)) << 32;
}

// An entry's location in its content section.
struct TEntry
{
    quint64 Space = 0;
    quint64 Start = 0;
    quint64 Length = 0;
};

// What one directory chunk says: listing chunks chain to the next one,
// index chunks point down to others.
struct TChunk
{
    enum { ckOther, ckListing, ckIndex } Kind = ckOther;
    qint32 Next = -1;
    std::vector<qint64> Children;
};

class TChecker
{
public:
    explicit TChecker(const QString& aFileName)
        : fFile(aFileName)
    {
    }

    QString Run();

private:
    // aLength bytes at aOffset, or nothing when the file has not that many.
    std::optional<QByteArray> ReadAt(quint64 aOffset, quint64 aLength)
    {
        if (aOffset > fSize || aLength > fSize - aOffset || !fFile.seek(qint64(aOffset)))
            return std::nullopt;
        QByteArray bytes = fFile.read(qint64(aLength));
        if (quint64(bytes.size()) != aLength)
            return std::nullopt;
        return bytes;
    }
    QString ParseChunk(qint64 aNumber, const QByteArray& aChunk, TChunk& aResult);
    QString CheckIndexTree(qint64 aRoot) const;
    QString CheckListingChain(qint64 aHead) const;
    QString CheckCompression();

    QFile fFile;
    quint64 fSize = 0;
    quint64 fDataOffset = 0;
    std::vector<TChunk> fChunks;
    QList<TEntry> fResetTables, fContents, fControlData;
};

// A number in the directory's variable length form: seven bits a byte, high
// bit set on all but the last. False when it runs past aEnd.
bool ParseNumber(const QByteArray& aChunk, quint32& aAt, quint32 aEnd, quint64& aValue)
{
    aValue = 0;
    for (int n = 0; n < 10; ++n) {
        if (aAt >= aEnd)
            return false;
        const auto byte = quint8(aChunk[aAt++]);
        aValue = (aValue << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

QString TChecker::ParseChunk(qint64 aNumber, const QByteArray& aChunk, TChunk& aResult)
{
    const bool listing = aChunk.startsWith("PMGL");
    if (!listing && !aChunk.startsWith("PMGI"))
        return {};
    aResult.Kind = listing ? TChunk::ckListing : TChunk::ckIndex;
    const quint32 header = listing ? kListingHeaderLength : kIndexHeaderLength;
    const quint32 length = quint32(aChunk.size());
    const quint32 freeSpace = U32(aChunk, 4);
    if (freeSpace > length - header)
        return QStringLiteral("directory chunk %1 claims more free space than it has").arg(aNumber);
    if (listing)
        aResult.Next = qint32(U32(aChunk, 0x10));
    const quint32 end = length - freeSpace;
    quint32 at = header;
    while (at < end) {
        quint64 nameLength = 0;
        if (!ParseNumber(aChunk, at, end, nameLength) || nameLength > kMaxNameLength || nameLength > end - at)
            return QStringLiteral("directory chunk %1 holds an entry name that runs past its end").arg(aNumber);
        const QByteArray name = aChunk.mid(at, qsizetype(nameLength));
        at += quint32(nameLength);
        if (!listing) {
            quint64 child = 0;
            if (!ParseNumber(aChunk, at, end, child))
                return QStringLiteral("directory chunk %1 holds an entry that runs past its end").arg(aNumber);
            // The library keeps the low 32 bits as a signed chunk number.
            aResult.Children.push_back(qint64(qint32(quint32(child))));
            continue;
        }
        TEntry entry;
        if (!ParseNumber(aChunk, at, end, entry.Space) || !ParseNumber(aChunk, at, end, entry.Start)
            || !ParseNumber(aChunk, at, end, entry.Length))
            return QStringLiteral("directory chunk %1 holds an entry that runs past its end").arg(aNumber);
        // The help library looks names up without regard to case.
        if (name.compare(kResetTableName, Qt::CaseInsensitive) == 0)
            fResetTables.append(entry);
        else if (name.compare(kContentName, Qt::CaseInsensitive) == 0)
            fContents.append(entry);
        else if (name.compare(kControlDataName, Qt::CaseInsensitive) == 0)
            fControlData.append(entry);
    }
    return {};
}

// The library descends the index from its root without remembering where it
// was: an index chunk that leads back to itself would hold it forever.
QString TChecker::CheckIndexTree(qint64 aRoot) const
{
    const qint64 count = qint64(fChunks.size());
    if (aRoot < 0 || aRoot >= count)
        return {};
    enum : quint8 { sNew, sOpen, sDone };
    std::vector<quint8> state(fChunks.size(), sNew);
    // Depth-first with an explicit stack: chunk and next child to visit.
    std::vector<std::pair<qint64, size_t>> stack { { aRoot, 0 } };
    state[size_t(aRoot)] = sOpen;
    while (!stack.empty()) {
        auto& [chunk, child] = stack.back();
        const TChunk& c = fChunks[size_t(chunk)];
        if (c.Kind != TChunk::ckIndex || child >= c.Children.size()) {
            state[size_t(chunk)] = sDone;
            stack.pop_back();
            continue;
        }
        const qint64 next = c.Children[child++];
        if (next < 0 || next >= count)
            continue;
        if (state[size_t(next)] == sOpen)
            return QStringLiteral("the directory index leads back to chunk %1").arg(next);
        if (state[size_t(next)] == sNew) {
            state[size_t(next)] = sOpen;
            stack.emplace_back(next, 0);
        }
    }
    return {};
}

// The library walks the listing chunks by their "next" numbers without
// looking back, so a chain in a circle would keep it reading forever.
QString TChecker::CheckListingChain(qint64 aHead) const
{
    std::vector<bool> seen(fChunks.size(), false);
    for (qint64 page = aHead; page >= 0 && page < qint64(fChunks.size());) {
        const TChunk& c = fChunks[size_t(page)];
        // The library stops at a chunk it cannot read as a listing.
        if (c.Kind != TChunk::ckListing)
            return {};
        if (seen[size_t(page)])
            return QStringLiteral("the directory listing runs in a circle through chunk %1").arg(page);
        seen[size_t(page)] = true;
        page = c.Next;
    }
    return {};
}

// The library divides by the reset table's block length and by numbers
// derived from the control data's window size as soon as compressed data is
// read; it reads these entries as compressed data when their section is
// neither 0 (plain) nor 1 (compressed).
QString TChecker::CheckCompression()
{
    for (const QList<TEntry>* entries : { &fResetTables, &fContents, &fControlData })
        for (const TEntry& e : *entries)
            if (e.Space > 1)
                return QStringLiteral("an entry of the compression set names the unknown content section %1").arg(e.Space);
    auto plain = [this](const TEntry& aEntry, quint64 aLength) -> std::optional<QByteArray> {
        if (aEntry.Space != 0 || aEntry.Length < aLength || aEntry.Start > ~quint64(0) - fDataOffset)
            return std::nullopt;
        return ReadAt(fDataOffset + aEntry.Start, aLength);
    };
    for (const TEntry& e : fResetTables) {
        const auto table = plain(e, kResetTableLength);
        if (!table)
            continue;
        const quint64 blockLength = U64(*table, 0x20);
        if (blockLength == 0)
            return QStringLiteral("the compression reset table gives a block length of 0");
        if (blockLength > kMaxBlockLength)
            return QStringLiteral("the compression reset table gives the block length %1").arg(blockLength);
    }
    for (const TEntry& e : fControlData) {
        const auto control = plain(e, kControlDataLength);
        if (!control)
            continue;
        const quint32 version = U32(*control, 0x08);
        quint32 resetInterval = U32(*control, 0x0C);
        quint32 windowSize = U32(*control, 0x10);
        const quint32 windowsPerReset = U32(*control, 0x14);
        if (version == 2) {
            // In units of 32 KiB (the library's own arithmetic, in 32 bits).
            resetInterval *= 0x8000u;
            windowSize *= 0x8000u;
        }
        // The decompressor knows windows of 32 KiB to 2 MiB.
        const bool powerOfTwo = windowSize != 0 && (windowSize & (windowSize - 1)) == 0;
        if (!powerOfTwo || windowSize < 0x8000u || windowSize > 0x200000u)
            return QStringLiteral("the compression window size %1 is not supported").arg(windowSize);
        const quint32 half = windowSize / 2;
        if (resetInterval == 0 || resetInterval % half != 0 || resetInterval / half * windowsPerReset == 0)
            return QStringLiteral("the compression reset interval %1 does not fit the window size %2")
                .arg(resetInterval)
                .arg(windowSize);
    }
    return {};
}

QString TChecker::Run()
{
    // Every read seeks first: a read-ahead buffer would be filled and thrown away each time.
    if (!fFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QStringLiteral("cannot be opened");
    fSize = quint64(fFile.size());
    const auto header = ReadAt(0, kFileHeaderV2Length);
    if (!header || !header->startsWith("ITSF"))
        return QStringLiteral("is no compiled help file");
    const quint32 version = U32(*header, 0x04);
    if (version != 2 && version != 3)
        return QStringLiteral("has the unknown file version %1").arg(version);
    const quint64 directoryOffset = U64(*header, 0x48);
    const quint64 directoryLength = U64(*header, 0x50);
    if (version == 3) {
        const auto v3 = ReadAt(0, kFileHeaderV3Length);
        if (!v3)
            return QStringLiteral("is cut off in its header");
        fDataOffset = U64(*v3, 0x58);
    } else {
        if (directoryLength > ~quint64(0) - directoryOffset)
            return QStringLiteral("gives a directory beyond any file size");
        fDataOffset = directoryOffset + directoryLength;
    }
    const auto directory = ReadAt(directoryOffset, kDirectoryHeaderLength);
    if (!directory || !directory->startsWith("ITSP"))
        return QStringLiteral("has no directory header where its header says");
    if (U32(*directory, 0x04) != 1 || U32(*directory, 0x08) != kDirectoryHeaderLength)
        return QStringLiteral("has an unknown directory header");
    const quint32 chunkLength = U32(*directory, 0x10);
    if (chunkLength < kMinChunkLength || chunkLength > kMaxChunkLength)
        return QStringLiteral("gives the directory chunk length %1").arg(chunkLength);
    const qint32 indexRoot = qint32(U32(*directory, 0x1C));
    const qint32 listingHead = qint32(U32(*directory, 0x20));

    // Every whole chunk from the directory's start on: the library goes to any
    // of them by number, whatever the directory's stated length.
    const quint64 first = directoryOffset + kDirectoryHeaderLength;
    const quint64 count = first <= fSize ? (fSize - first) / chunkLength : 0;
    fChunks.resize(size_t(count));
    for (quint64 n = 0; n < count; ++n) {
        const auto chunk = ReadAt(first + n * chunkLength, chunkLength);
        if (!chunk)
            return QStringLiteral("cannot be read");
        if (QString error = ParseChunk(qint64(n), *chunk, fChunks[size_t(n)]); !error.isEmpty())
            return error;
    }
    if (QString error = CheckIndexTree(indexRoot <= -1 ? listingHead : indexRoot); !error.isEmpty())
        return error;
    if (QString error = CheckListingChain(listingHead); !error.isEmpty())
        return error;
    return CheckCompression();
}

} // namespace

QString CheckCompiledHelpFile(const QString& aFileName)
{
    return TChecker(aFileName).Run();
}
