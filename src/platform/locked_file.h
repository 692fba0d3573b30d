#pragma once
#include <QFile>
#include <QString>
#include <memory>

// Files a program keeps open while it works on them. Other programs are kept
// out by an advisory lock on the kept descriptor: exclusive for a file that
// is written, shared for one that is only read.
namespace vesk::platform {

// Opens aPath with aMode and locks it without waiting. nullptr when the file
// cannot be opened or another holder's lock conflicts; aError tells why, and
// aErrorCode gives the system's error number (EWOULDBLOCK for a held lock;
// for a file to be made, what opening it as it is gives). A mode that empties
// the file empties it only once the lock is taken.
std::unique_ptr<QFile> OpenLockedFile(const QString& aPath, QIODevice::OpenMode aMode, bool aExclusive,
                                      QString* aError = nullptr, int* aErrorCode = nullptr);

// Copies the whole content of aSource into the file aTarget, locked
// exclusively, in blocks of 1 MiB; True when every byte arrived. An older
// aTarget is written over only once disk room for the copy is reserved; a
// copy that fails leaves no file that looks like one (a regular file made or
// written over goes). aSource's position is left at its end; aErrorCode gives
// the system's error number of a failure (EIO where none is known).
bool CopyToNewFile(QIODevice& aSource, const QString& aTarget, QString* aError = nullptr, int* aErrorCode = nullptr);

// Reserves disk room for aSize bytes from the start of the file without
// changing its size, so that writing them cannot run out of space. False
// only when the room is not there (aErrorCode: the system's error number);
// file systems without reservation pass.
bool ReserveFileSpace(QFileDevice& aFile, qint64 aSize, QString* aError = nullptr, int* aErrorCode = nullptr);

} // namespace vesk::platform
