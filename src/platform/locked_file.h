#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <vector>

struct stat;

// Files a program keeps open while it works on them. Other programs are kept
// out by an advisory lock on the kept descriptor: exclusive for a file that
// is written, shared for one that is only read. A kept file is never written
// into: its new content takes its place whole (platform/file_replacement.h).
namespace vesk::platform {

// Opens aName (a path, or a name in the folder aFolder) and locks it without
// waiting; only a regular file, and opening never blocks (a pipe waiting for
// its writer). An exclusive lock is taken on a handle that may write, a
// shared one on a handle that may read, whatever aAccess asks (O_RDONLY,
// O_WRONLY or O_RDWR, with O_CREAT, O_EXCL, O_APPEND, O_NOFOLLOW): a file
// system that emulates these locks with byte-range locks (NFS) refuses one
// on a handle of the other kind. Where the user may only read, the exclusive
// lock is asked on the reading handle. The handle (close-on-exec), or -1
// with aErrorCode set (EWOULDBLOCK: another holder's lock conflicts; EISDIR,
// ESPIPE or ENODEV: no regular file).
int OpenLockedHandle(int aFolder, const QByteArray& aName, int aAccess, bool aExclusive, int* aErrorCode = nullptr);

// Opens aPath with aMode and locks it without waiting (OpenLockedHandle).
// nullptr when the file cannot be opened or another holder's lock
// conflicts; aError tells why, and aErrorCode gives the system's error
// number. A mode that would empty the file is refused (EINVAL).
std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive,
                                      QString* aError = nullptr, int* aErrorCode = nullptr);

// A digest of a file's content, taken from its bytes in order as they come,
// in pieces of any size: the same bytes give the same digest whether they
// are read back from the file or added while they are written. It lives in
// this program only (not stored): whether a file still holds what it held.
class TContentDigest
{
public:
    void Add(const char* aData, qint64 aSize);
    // The digest of everything added so far.
    QByteArray Result() const;
    // Of the whole content of the open file aHandle, read from its start
    // without moving its position; empty when it cannot be read.
    static QByteArray OfHandle(int aHandle);

private:
    size_t fDigest = 0x7e55a40;
    qint64 fSize = 0;
    std::vector<char> fPending; // the start of a block that is not yet whole
};

// Which file a name or a kept file is, with its size and the times of the
// last change of its content and of the file itself: whether a name still
// leads to the file a program keeps, and whether another program changed it
// meanwhile. The file's own change time cannot be set back by a program, so
// a change that keeps the size and puts the content's time back shows too.
struct TFileStamp
{
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = -1;         // -1: no file
    qint64 Changed = 0;       // content, nanoseconds since 1970
    qint64 StatusChanged = 0; // the file (content, rights, name), nanoseconds since 1970
    // A digest of the content (empty: not taken); not compared by ==.
    QByteArray Digest;

    bool Exists() const { return Size >= 0; }
    // The same file on the disk, whatever happened to its content.
    bool SameFile(const TFileStamp& aOther) const { return Exists() && aOther.Exists() && Device == aOther.Device && Inode == aOther.Inode; }
    bool operator==(const TFileStamp& aOther) const
    {
        return Device == aOther.Device && Inode == aOther.Inode && Size == aOther.Size && Changed == aOther.Changed &&
               StatusChanged == aOther.StatusChanged;
    }
    // Whether aNow (of the same file, read through aFile) holds the content
    // this stamp was taken of: all equal, or only the file's own change time
    // moved (its rights, its ACL or a new link to it) and the content still
    // has this stamp's digest.
    bool SameContent(const TFileStamp& aNow, const QFileDevice& aFile) const;

    // aWithDigest: the content's digest too (the whole file is read).
    static TFileStamp OfFile(const QFileDevice& aFile, bool aWithDigest = false);
    // Through links; aErrorCode: why there is none (ENOENT: no file by that name).
    static TFileStamp OfPath(const QString& aPath, int* aErrorCode = nullptr);
    // Of a file's status as the system gave it.
    static TFileStamp OfStatus(const struct ::stat& aInfo);
};

} // namespace vesk::platform
