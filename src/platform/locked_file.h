#pragma once
#include <QFile>
#include <QString>
#include <memory>

// Files a program keeps open while it works on them. Other programs are kept
// out by an advisory lock on the kept descriptor: exclusive for a file that
// is written, shared for one that is only read. A kept file is never written
// into: its new content takes its place whole (platform/file_replacement.h).
namespace vesk::platform {

// Opens aPath with aMode and locks it without waiting. nullptr when the file
// cannot be opened or another holder's lock conflicts; aError tells why, and
// aErrorCode gives the system's error number (EWOULDBLOCK for a held lock;
// for a file to be made, what opening it as it is gives). A mode that would
// empty the file is refused (EINVAL).
std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive,
                                      QString* aError = nullptr, int* aErrorCode = nullptr);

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

    bool Exists() const { return Size >= 0; }
    // The same file on the disk, whatever happened to its content.
    bool SameFile(const TFileStamp& aOther) const { return Exists() && aOther.Exists() && Device == aOther.Device && Inode == aOther.Inode; }
    bool operator==(const TFileStamp& aOther) const = default;

    static TFileStamp OfFile(const QFileDevice& aFile);
    // Through links; aErrorCode: why there is none (ENOENT: no file by that name).
    static TFileStamp OfPath(const QString& aPath, int* aErrorCode = nullptr);
};

} // namespace vesk::platform
