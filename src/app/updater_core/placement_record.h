#pragma once
// What a set of new files writes down before the first of them is made: the
// folders its new files are made in; then, before the first takes its place,
// which file goes where, what each new file holds (its size and SHA-256), and
// under which name the file it replaces is kept meanwhile. A crash leaves the
// record behind; the next start reads it and removes the new files nobody
// holds, puts every file back, or finishes the placement when every file
// stood new already. A file is known as the update's by what it holds, not
// by where it lies: device and inode numbers change when a disk is mounted
// again, and FAT has no inodes of its own.
//
// A held set that stands or goes with another (the program folder's,
// placed with administrator rights) names that one's record and what each of
// its files will hold, so that the next start finishes the held set once the
// other stood, even after the other's record is gone.
#include <QByteArray>
#include <QtGlobal>

#include <vector>

struct TPlacementRecord
{
    enum TState {
        psPreparing, // new files are being made: none has taken its place
        psPlacing, // the files are being placed; all standing new means done
        psHeld,    // placed, but another set must succeed too: put back unless told
        psPlaced,  // placed for good: only the kept files are left to remove
    };
    struct TEntry
    {
        QByteArray target;  // names as the file system has them
        QByteArray newPath; // the new file beside the target
        // What the new file holds: a target that holds it stands new.
        qint64 size = -1;
        QByteArray digest; // SHA-256, 32 bytes; empty in a record of the older form
        // The older form's note of the new file: its device and inode.
        quint64 device = 0;
        quint64 inode = 0;
        bool replaces = false; // a file stood at the target before
        bool operator==(const TEntry&) const = default;
    };

    // A file of the other set a held one waits for.
    struct TOtherFile
    {
        QByteArray target;
        qint64 size = -1;
        QByteArray digest; // SHA-256 of its new content
        // What stood there before differs from the new content: only such a
        // file tells, once the other's record is gone, whether that set stood.
        bool tells = false;
        bool operator==(const TOtherFile&) const = default;
    };

    TState state = psPlacing;
    QByteArray tag; // marks the kept files: ".<name>.old-<tag>"
    std::vector<TEntry> entries;
    std::vector<QByteArray> folders; // made for new files, parents first
    std::vector<QByteArray> makingIn; // where new files are made
    QByteArray other; // a held set: the record of the set it waits for
    std::vector<TOtherFile> otherFiles;

    bool operator==(const TPlacementRecord&) const = default;

    static constexpr int kDigestSize = 32;

    QByteArray ToBytes() const;
    // False for bytes that are no whole record: nothing is taken from them.
    static bool FromBytes(const QByteArray& aBytes, TPlacementRecord& aRecord);

    // A fresh mark for the kept files.
    static QByteArray NewTag();
    // The name the file at aTarget is kept under while the set is placed:
    // beside it, so that no rename ever crosses file systems.
    QByteArray KeptPath(const QByteArray& aTarget) const;
    // Whether every name keeps the set's rules: absolute and clean, each new
    // and kept file a hidden one beside its target, another set named only by
    // a held one. A record that breaks them is not acted on.
    bool Consistent() const;
};

// The folder of an absolute path ("/" for a file at the root).
QByteArray PlacementFolderOf(const QByteArray& aPath);
