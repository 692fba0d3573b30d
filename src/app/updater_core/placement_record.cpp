/*
 * Turns a placement record into lines of text and back, and checks its names against the set's
 * rules. ToBytes writes the lines in an order FromBytes depends on; FromBytes fills a local record
 * and hands it over only when every line was understood. It checks the form alone, so Consistent
 * has to be asked before the paths are acted on. Names stay raw bytes throughout, so one that is
 * not valid text in any encoding survives the round trip.
 */
#include "app/updater_core/placement_record.h"
#include "platform/file_replacement.h"

#include <QList>

#include <algorithm>
#include <limits>

namespace {

// The older form named each new file by device and inode; it is still read
// (a record an earlier updater left) and written back as it was.
const QByteArray kHeaderByIdentity = "TessaroPlacement 1";
// The first line decides how the fourth and fifth fields of a file line are read: size and digest
// under this header, device and inode under the older one.
const QByteArray kHeader = "TessaroPlacement 2";
constexpr int kTagLength = 8;

// Names are written percent-encoded: any byte a file name may hold, and no
// blank or line break inside a field.
QByteArray Encoded(const QByteArray& aName)
{
    return aName.toPercentEncoding("/");
}

bool Decoded(const QByteArray& aField, QByteArray& aName)
{
    // Encoded gives printable ASCII only, so anything else did not come from it. Where char is
    // signed, bytes from 0x80 up are negative and fail the first test; where it is unsigned, they
    // fail the second. An empty field passes here and gives an empty name.
    for (const char c : aField)
        if (c <= ' ' || c > '~')
            return false;
    aName = QByteArray::fromPercentEncoding(aField);
    return true;
}

// Absolute, without empty, "." or ".." parts and without a NUL byte.
bool CleanAbsolute(const QByteArray& aPath)
{
    // The root "/" itself fails here by its length. A NUL can come in as "%00" and would cut the
    // path short in a system call.
    if (aPath.size() < 2 || aPath[0] != '/' || aPath.endsWith('/') || aPath.contains('\0'))
        return false;
    const QList<QByteArray> parts = aPath.mid(1).split('/');
    for (const QByteArray& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    return true;
}

QByteArray NameOf(const QByteArray& aPath)
{
    return aPath.mid(aPath.lastIndexOf('/') + 1);
}

QByteArray Joined(const QByteArray& aFolder, const QByteArray& aName)
{
    // The root already ends in its slash; adding another would give "//name", which no longer
    // compares equal to "/name".
    return (aFolder == "/" ? aFolder : aFolder + '/') + aName;
}

bool Number(const QByteArray& aField, quint64& aValue)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits. A larger number of 20 digits
    // passes both checks here and is caught by the conversion's ok.
    if (aField.isEmpty() || aField.size() > 20)
        return false;
    for (const char c : aField)
        if (c < '0' || c > '9')
            return false;
    bool ok = false;
    aValue = aField.toULongLong(&ok);
    return ok;
}

// 64 lower-case hex digits.
bool Digest(const QByteArray& aField, QByteArray& aDigest)
{
    // fromHex skips characters that are not hex digits, so length and digits are checked before it
    // is called. Upper case is refused because toHex writes lower case.
    if (aField.size() != 2 * TPlacementRecord::kDigestSize)
        return false;
    for (const char c : aField)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    aDigest = QByteArray::fromHex(aField);
    return true;
}

} // namespace

QByteArray PlacementFolderOf(const QByteArray& aPath)
{
    // "/a/b" gives "/a". "/a" has its only slash at 0 and gives "/" rather than an empty name, and
    // so does a path without a slash.
    const qsizetype slash = aPath.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : aPath.left(slash);
}

QByteArray TPlacementRecord::NewTag() { return vesk::platform::RandomFileTag(kTagLength); }

// The name follows from the target and the tag alone, so the record need not store it. If the
// naming changed, files kept under an earlier record would no longer be found.
QByteArray TPlacementRecord::KeptPath(const QByteArray& aTarget) const
{
    return Joined(PlacementFolderOf(aTarget), vesk::platform::HiddenSiblingStem(NameOf(aTarget)) + ".old-" + tag);
}

QByteArray TPlacementRecord::ToBytes() const
{
    // Indexed by TState, so the order must match the enum; FromBytes compares against the same
    // words.
    static const char* const cStates[] = {"preparing", "placing", "held", "placed"};
    // One entry without a digest puts the whole record into the older form, since the header
    // speaks for every file line; sizes and digests of other entries are then not written. A
    // record without entries takes the newer form.
    const bool byIdentity = std::any_of(entries.begin(), entries.end(), [](const TEntry& e) { return e.digest.isEmpty(); });
    QByteArray text = (byIdentity ? kHeaderByIdentity : kHeader) + '\n';
    text += "state " + QByteArray(cStates[state]) + '\n';
    text += "tag " + tag + '\n';
    // Folders go before files: FromBytes refuses a "folder" or "in" line once it has read a file.
    for (const QByteArray& folder : folders)
        text += "folder " + Encoded(folder) + '\n';
    for (const QByteArray& folder : makingIn)
        text += "in " + Encoded(folder) + '\n';
    for (const TEntry& e : entries) {
        text += "file " + Encoded(e.target) + ' ' + Encoded(e.newPath) + ' ';
        text += byIdentity ? QByteArray::number(e.device) + ' ' + QByteArray::number(e.inode)
                           : QByteArray::number(e.size) + ' ' + e.digest.toHex();
        text += e.replaces ? " replaces\n" : " new\n";
    }
    if (!other.isEmpty())
        text += "other " + Encoded(other) + '\n';
    // These come after the "other" line because FromBytes takes an "otherfile" line only when
    // other is already set.
    for (const TOtherFile& f : otherFiles)
        text += "otherfile " + Encoded(f.target) + ' ' + QByteArray::number(f.size) + ' ' + f.digest.toHex()
                + (f.tells ? " tells\n" : " same\n");
    text += "end\n";
    return text;
}

bool TPlacementRecord::FromBytes(const QByteArray& aBytes, TPlacementRecord& aRecord)
{
    // Written whole or not at all: a record without its end is no record.
    if (!aBytes.endsWith("\nend\n"))
        return false;
    // Without dropping the final line break, split would give an empty last item instead of "end".
    const QList<QByteArray> lines = aBytes.chopped(1).split('\n');
    // Four lines are the least a record can have: header, state, tag and end.
    if (lines.size() < 4 || (lines[0] != kHeader && lines[0] != kHeaderByIdentity) || lines.last() != "end")
        return false;
    const bool byIdentity = lines[0] == kHeaderByIdentity;
    TPlacementRecord record;
    const QByteArray state = lines[1];
    if (state == "state preparing")
        record.state = psPreparing;
    else if (state == "state placing")
        record.state = psPlacing;
    else if (state == "state held")
        record.state = psHeld;
    else if (state == "state placed")
        record.state = psPlaced;
    else
        return false;
    if (!lines[2].startsWith("tag ") || lines[2].size() != 4 + kTagLength)
        return false;
    record.tag = lines[2].mid(4);
    for (const char c : record.tag)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    // The first three lines and the closing "end" are done. A doubled blank yields an extra empty
    // field, so it fails the field count and, like an unknown word, rejects the whole record.
    for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields[0] == "folder" && fields.size() == 2 && record.entries.empty()) {
            QByteArray folder;
            if (!Decoded(fields[1], folder))
                return false;
            record.folders.push_back(folder);
        } else if (fields[0] == "in" && fields.size() == 2 && record.entries.empty()) {
            QByteArray folder;
            if (!Decoded(fields[1], folder))
                return false;
            record.makingIn.push_back(folder);
        } else if (fields[0] == "file" && fields.size() == 6 && (fields[5] == "replaces" || fields[5] == "new")) {
            TEntry e;
            if (!Decoded(fields[1], e.target) || !Decoded(fields[2], e.newPath))
                return false;
            if (byIdentity) {
                if (!Number(fields[3], e.device) || !Number(fields[4], e.inode))
                    return false;
            } else {
                // Read unsigned and held to the qint64 range, as a larger value would turn
                // negative in the cast below.
                quint64 size = 0;
                if (!Number(fields[3], size) || size > quint64(std::numeric_limits<qint64>::max()) || !Digest(fields[4], e.digest))
                    return false;
                e.size = qint64(size);
            }
            e.replaces = fields[5] == "replaces";
            record.entries.push_back(e);
        } else if (fields[0] == "other" && fields.size() == 2 && record.other.isEmpty()) {
            if (!Decoded(fields[1], record.other) || record.other.isEmpty())
                return false;
        } else if (fields[0] == "otherfile" && fields.size() == 5 && !record.other.isEmpty()
                   && (fields[4] == "tells" || fields[4] == "same")) {
            TOtherFile f;
            quint64 size = 0;
            if (!Decoded(fields[1], f.target) || !Number(fields[2], size) || size > quint64(std::numeric_limits<qint64>::max())
                || !Digest(fields[3], f.digest))
                return false;
            f.size = qint64(size);
            f.tells = fields[4] == "tells";
            record.otherFiles.push_back(f);
        } else {
            return false;
        }
    }
    // Reached only when every line was good, so the caller's record is unchanged after a False.
    aRecord = std::move(record);
    return true;
}

bool TPlacementRecord::Consistent() const
{
    if (tag.size() != kTagLength)
        return false;
    for (const QByteArray& folder : folders)
        if (!CleanAbsolute(folder))
            return false;
    // New files may be made in the root, which CleanAbsolute refuses. A folder made for the update
    // cannot be the root, so the loop before this has no such exception.
    for (const QByteArray& folder : makingIn)
        if (folder != "/" && !CleanAbsolute(folder))
            return false;
    for (const TEntry& e : entries) {
        if (!CleanAbsolute(e.target) || !CleanAbsolute(e.newPath) || PlacementFolderOf(e.newPath) != PlacementFolderOf(e.target))
            return false;
        // An empty digest belongs to the older form and passes without a look at the size, which
        // stays -1 there.
        if (!e.digest.isEmpty() && (e.digest.size() != kDigestSize || e.size < 0))
            return false;
        // A hidden file beside the target; which one, what it holds tells.
        if (!NameOf(e.newPath).startsWith('.') || e.newPath == e.target || e.newPath == KeptPath(e.target))
            return false;
    }
    if (!other.isEmpty() && (state != psHeld || !CleanAbsolute(other)))
        return false;
    // With no other record named, the list has to be empty: its first item would fail here.
    for (const TOtherFile& f : otherFiles)
        if (other.isEmpty() || !CleanAbsolute(f.target) || f.digest.size() != kDigestSize || f.size < 0)
            return false;
    return true;
}
