#include "platform/file_replacement.h"
#include "platform/locked_file.h"
#include "platform/ui_text.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace vesk::platform {

QString SystemErrorName(int aCode)
{
    const char* name = aCode > 0 ? strerrorname_np(aCode) : nullptr;
    return name ? QString::fromLatin1(name) : QString::number(aCode);
}

QString FileWriteReasonText(int aCode)
{
    switch (aCode) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return TUiText::tr("Auf dem Datenträger ist nicht genügend Platz frei.");
    case EACCES:
    case EPERM:
        return TUiText::tr("Ihnen fehlt die Berechtigung, in diesen Ordner oder in diese Datei zu schreiben.");
    case EROFS:
        return TUiText::tr("Der Datenträger ist schreibgeschützt.");
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case ESPIPE:
        return TUiText::tr("Unter diesem Namen liegt keine gewöhnliche Datei, sondern ein Ordner oder ein Gerät.");
    case EWOULDBLOCK:
        return TUiText::tr("Die Datei ist bereits in einem anderen Programm geöffnet.");
    case ENOENT:
    case ENOTDIR:
        return TUiText::tr("Der Ordner existiert nicht.");
    case EBUSY:
        // A name the system mounts a file on (a single-file bind mount): the
        // file there can be written into, but no other file can take its place.
        return TUiText::tr("Die Datei ist an ihrer Stelle vom System eingehängt und kann dort nicht durch eine neue ersetzt werden.");
    default: {
        // The error's short name ("EIO"), not the system's English sentence.
        return TUiText::tr("Das System meldet den Fehler %1.").arg(SystemErrorName(aCode));
    }
    }
}

namespace {
template <typename F> auto NoInterrupt(F aCall)
{
    decltype(aCall()) rc;
    do
        rc = aCall();
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The folder part and the name part of a path, as bytes.
void SplitPath(const QByteArray& aPath, QByteArray& aFolder, QByteArray& aName)
{
    const int slash = aPath.lastIndexOf('/');
    aFolder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : aPath.left(slash);
    aName = aPath.mid(slash + 1);
}

constexpr char cTagDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int cTagLength = 8;

// Hidden names beside a file: ".new-" for a new content while it is made
// (unfinished until it takes its place: a leftover once nobody holds it),
// ".old-" for a whole file a save set aside (an older ".bak") until the new
// content stands.
constexpr char cNewKind[] = ".new-";
constexpr char cAsideKind[] = ".old-";

QByteArray NewFilePrefix(const QByteArray& aName) { return HiddenSiblingStem(aName) + cNewKind; }
QByteArray AsidePrefix(const QByteArray& aName) { return HiddenSiblingStem(aName) + cAsideKind; }

// A hidden name beside aName that no other file has yet.
QByteArray NewFileName(const QByteArray& aName) { return NewFilePrefix(aName) + RandomFileTag(cTagLength); }

// Whether aEntry is a hidden name of aKind for one of aPrefixes (none: for
// any name); aMatched: which.
bool IsHiddenName(const char* aEntry, const char* aKind, const std::vector<QByteArray>& aPrefixes, size_t* aMatched = nullptr)
{
    const size_t length = std::strlen(aEntry);
    if (length < 6 + cTagLength || aEntry[0] != '.')
        return false;
    const char* tag = aEntry + length - cTagLength;
    if (std::memcmp(tag - 5, aKind, 5) != 0)
        return false;
    for (const char* c = tag; *c; ++c)
        if (!std::strchr(cTagDigits, *c))
            return false;
    if (aPrefixes.empty())
        return true;
    for (size_t i = 0; i < aPrefixes.size(); ++i) {
        const QByteArray& prefix = aPrefixes[i];
        if (length == size_t(prefix.size()) + cTagLength && std::memcmp(aEntry, prefix.constData(), size_t(prefix.size())) == 0) {
            if (aMatched)
                *aMatched = i;
            return true;
        }
    }
    return false;
}

bool IsNewFileName(const char* aEntry, const std::vector<QByteArray>& aPrefixes) { return IsHiddenName(aEntry, cNewKind, aPrefixes); }

// Whether the regular files aFirst and aSecond (names in the folder aAt)
// hold the same bytes; False where either cannot be read.
bool SameBytes(int aAt, const char* aFirst, const char* aSecond)
{
    const int first = ::openat(aAt, aFirst, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int second = first < 0 ? -1 : ::openat(aAt, aSecond, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat a, b;
    bool same = second >= 0 && ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) &&
                a.st_size == b.st_size;
    std::vector<char> one(size_t(1) << 20), other(size_t(1) << 20);
    for (off_t at = 0; same && at < a.st_size;) {
        const ssize_t n = ::pread(first, one.data(), one.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0;
        for (ssize_t got = 0; same && got < n;) {
            const ssize_t m = ::pread(second, other.data() + got, size_t(n - got), at + got);
            if (m < 0 && errno == EINTR)
                continue;
            same = m > 0;
            got += std::max<ssize_t>(m, 0);
        }
        same = same && std::memcmp(one.data(), other.data(), size_t(n)) == 0;
        at += std::max<ssize_t>(n, 0);
    }
    if (second >= 0)
        ::close(second);
    if (first >= 0)
        ::close(first);
    return same;
}

// An older copy aAside (a name in the folder aAt) that a cut-off save set
// aside from aName: put back where aName is empty, or holds a copy of the
// file it backs up (aName without ".bak": the save's new content did not
// take its place, so its copy is of the file as it still is); let go where
// that file stands with other content (the new content took its place);
// else left as it is.
void PutBackOrLetGo(int aAt, const char* aAside, const QByteArray& aName)
{
    struct stat info;
    if (::fstatat(aAt, aName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            ::renameat(aAt, aAside, aAt, aName.constData());
        return;
    }
    if (!aName.endsWith(".bak") || !S_ISREG(info.st_mode))
        return;
    const QByteArray backedUp = aName.chopped(4);
    struct stat file;
    if (::fstatat(aAt, backedUp.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode))
        return;
    if (SameBytes(aAt, aName.constData(), backedUp.constData()))
        ::renameat(aAt, aAside, aAt, aName.constData());
    else
        ::unlinkat(aAt, aAside, 0);
}

// Removes the new files of earlier saves of aNames in aFolder that were cut
// off (a killed program, a lost power), in one look through the folder:
// every new file is locked while it is written, so one that nobody holds is
// left over. One another program is writing is left alone, and so is
// anything that is not a regular file. True when such a one stays.
bool RemoveLeftovers(const QByteArray& aFolder, const std::vector<QByteArray>& aNames)
{
    DIR* folder = ::opendir(aFolder.constData());
    if (!folder)
        return false;
    const int at = ::dirfd(folder);
    std::vector<QByteArray> prefixes, asidePrefixes;
    for (const QByteArray& name : aNames) {
        prefixes.push_back(NewFilePrefix(name));
        asidePrefixes.push_back(AsidePrefix(name));
    }
    bool held = false;
    // Put back or let go after the look: renames change the folder under readdir.
    std::vector<std::pair<QByteArray, size_t>> asides;
    while (const dirent* entry = ::readdir(folder)) {
        size_t of = 0;
        if (!aNames.empty() && (entry->d_type == DT_REG || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
            IsHiddenName(entry->d_name, cAsideKind, asidePrefixes, &of)) {
            asides.emplace_back(entry->d_name, of);
            continue;
        }
        if ((entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) || !IsNewFileName(entry->d_name, prefixes))
            continue;
        int code = 0;
        int fd = OpenLockedHandle(at, entry->d_name, O_RDONLY | O_NOFOLLOW, true, &code);
        // A read-only new file (that of a read-only file) opens only for
        // reading, and NFS refuses an exclusive lock on such a handle. A
        // shared lock tells as well that no writer holds it: a writer holds
        // its exclusive lock from the first byte on.
        if (fd < 0 && code == EBADF)
            fd = OpenLockedHandle(at, entry->d_name, O_RDONLY | O_NOFOLLOW, false, &code);
        if (fd < 0) {
            held = held || code == EWOULDBLOCK;
            continue;
        }
        struct stat locked, named;
        // Locked by us, and the name still leads to that file: nobody writes it.
        if (::fstat(fd, &locked) == 0 && ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    for (const auto& [aside, of] : asides) {
        // Locked by the save that set it aside while it runs; a link (an
        // older ".bak" that was one) cannot be locked.
        int code = 0;
        const int fd = OpenLockedHandle(at, aside, O_RDONLY | O_NOFOLLOW, true, &code);
        if (fd < 0 && code == EWOULDBLOCK) {
            held = true;
            continue;
        }
        PutBackOrLetGo(at, aside.constData(), aNames[of]);
        if (fd >= 0)
            ::close(fd);
    }
    ::closedir(folder);
    return held;
}

// Folders this program looked through and found no new file held in, as
// they were after its own replacement: until another program changes the
// folder no leftover can have come, and a large folder is not read again at
// every save.
struct TCleanFolder
{
    dev_t device;
    ino_t inode;
    struct timespec changed, statusChanged;
    off_t size;
    std::vector<QByteArray> names;
};
std::mutex gCleanFoldersLock;
std::vector<TCleanFolder> gCleanFolders;

bool SameState(const TCleanFolder& aFolder, const struct stat& aInfo)
{
    return aFolder.device == aInfo.st_dev && aFolder.inode == aInfo.st_ino && aFolder.size == aInfo.st_size &&
           aFolder.changed.tv_sec == aInfo.st_mtim.tv_sec && aFolder.changed.tv_nsec == aInfo.st_mtim.tv_nsec &&
           aFolder.statusChanged.tv_sec == aInfo.st_ctim.tv_sec && aFolder.statusChanged.tv_nsec == aInfo.st_ctim.tv_nsec;
}

bool KnownClean(const QByteArray& aFolder, const std::vector<QByteArray>& aNames)
{
    struct stat info;
    if (::stat(aFolder.constData(), &info) != 0)
        return false;
    std::lock_guard lock(gCleanFoldersLock);
    for (const TCleanFolder& folder : gCleanFolders)
        if (SameState(folder, info))
            return std::all_of(aNames.begin(), aNames.end(), [&](const QByteArray& aName) {
                return std::find(folder.names.begin(), folder.names.end(), aName) != folder.names.end();
            });
    return false;
}

// After a replacement in aFolder: clean as it is now for aNames, or (not
// aClean) to be looked through again.
// aLookedThrough: the folder was read for aNames now, and the names noted
// before for another state of it no longer count.
void NoteFolder(const QByteArray& aFolder, const std::vector<QByteArray>& aNames, bool aClean, bool aLookedThrough)
{
    struct stat info;
    if (::stat(aFolder.constData(), &info) != 0)
        return;
    std::lock_guard lock(gCleanFoldersLock);
    auto it = std::find_if(gCleanFolders.begin(), gCleanFolders.end(),
                           [&](const TCleanFolder& f) { return f.device == info.st_dev && f.inode == info.st_ino; });
    if (!aClean) {
        if (it != gCleanFolders.end())
            gCleanFolders.erase(it);
        return;
    }
    if (it == gCleanFolders.end()) {
        if (gCleanFolders.size() >= 32)
            gCleanFolders.erase(gCleanFolders.begin());
        gCleanFolders.push_back(TCleanFolder{info.st_dev, info.st_ino, {}, {}, 0, {}});
        it = gCleanFolders.end() - 1;
    } else if (aLookedThrough) {
        it->names.clear();
    }
    it->changed = info.st_mtim;
    it->statusChanged = info.st_ctim;
    it->size = info.st_size;
    for (const QByteArray& name : aNames)
        if (std::find(it->names.begin(), it->names.end(), name) == it->names.end())
            it->names.push_back(name);
}

// Whether the file aPath names (not followed) is mounted there on its own.
bool IsMountPoint(const QByteArray& aPath, const QByteArray& aFolder, const struct stat& aInfo)
{
    struct statx info;
    if (::statx(AT_FDCWD, aPath.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO, &info) == 0 &&
        (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    // Older systems: a file of another file system than its folder's.
    struct stat folder;
    return ::stat(aFolder.constData(), &folder) == 0 && folder.st_dev != aInfo.st_dev;
}

bool Unsupported(int aCode) { return aCode == ENOTSUP || aCode == EOPNOTSUPP; }

constexpr char cAccessAcl[] = "system.posix_acl_access";

// One attribute's value of the file (aHandle, else aPath not followed);
// False with errno set when it cannot be read.
bool ReadAttribute(int aHandle, const QByteArray& aPath, const char* aName, std::vector<char>& aValue)
{
    for (;;) {
        ssize_t n = aHandle >= 0 ? ::fgetxattr(aHandle, aName, nullptr, 0) : ::lgetxattr(aPath.constData(), aName, nullptr, 0);
        if (n < 0)
            return false;
        aValue.resize(size_t(n));
        if (n == 0)
            return true;
        n = aHandle >= 0 ? ::fgetxattr(aHandle, aName, aValue.data(), aValue.size())
                         : ::lgetxattr(aPath.constData(), aName, aValue.data(), aValue.size());
        if (n >= 0) {
            aValue.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE) // grown meanwhile: asked again
            return false;
    }
}

// The extended attributes of the old file (aHandle, else aPath not followed)
// onto the new file aNew, but for its access control list (TakeAcl); 0, or
// the system's error number when one that decides who may read the file (a
// user's attribute) cannot be taken over. A file system that keeps none has
// none to give. The security namespace stays the system's: its labels are
// given to each new file by the policy, and a signature or a capability of
// the old content does not belong to the new one.
int CopyAttributes(int aNew, int aHandle, const QByteArray& aPath)
{
    std::vector<char> names;
    for (;;) {
        ssize_t n = aHandle >= 0 ? ::flistxattr(aHandle, nullptr, 0) : ::llistxattr(aPath.constData(), nullptr, 0);
        if (n > 0) {
            names.resize(size_t(n));
            n = aHandle >= 0 ? ::flistxattr(aHandle, names.data(), names.size()) : ::llistxattr(aPath.constData(), names.data(), names.size());
        }
        if (n >= 0) {
            names.resize(size_t(n));
            break;
        }
        if (errno != ERANGE)
            return Unsupported(errno) ? 0 : errno;
    }
    std::vector<char> value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        if (std::strncmp(name, "security.", 9) == 0 || std::strncmp(name, "system.posix_acl_", 17) == 0)
            continue;
        // Others (trusted, file system flags) go where the user may set them.
        const bool needed = std::strncmp(name, "user.", 5) == 0;
        if (!ReadAttribute(aHandle, aPath, name, value)) {
            if (errno == ENODATA || !needed || Unsupported(errno))
                continue;
            return errno;
        }
        if (::fsetxattr(aNew, name, value.data(), value.size(), 0) != 0) {
            if (!needed || Unsupported(errno))
                continue;
            return errno;
        }
    }
    return 0;
}

// An access control list as the system keeps it in its attribute: a version
// word, then entries of a tag, the rights (read 4, write 2, run 1) and a
// user's or group's number, all little-endian.
enum : quint16 { cUserObj = 0x01, cUser = 0x02, cGroupObj = 0x04, cGroup = 0x08, cMask = 0x10, cOther = 0x20 };
struct TAcl
{
    quint16 owner = 0, group = 0, other = 0;
    int mask = -1; // -1: none (the group's rights are not masked)
    std::map<quint32, quint16> users, groups;
};

quint32 LittleEndian(const char* aBytes, int aSize)
{
    quint32 value = 0;
    for (int i = aSize - 1; i >= 0; --i)
        value = value << 8 | quint8(aBytes[i]);
    return value;
}

bool ParseAcl(const std::vector<char>& aValue, TAcl& aAcl)
{
    if (aValue.size() < 4 || (aValue.size() - 4) % 8 != 0 || LittleEndian(aValue.data(), 4) != 2)
        return false;
    for (size_t at = 4; at < aValue.size(); at += 8) {
        const quint16 tag = quint16(LittleEndian(aValue.data() + at, 2));
        const quint16 rights = quint16(LittleEndian(aValue.data() + at + 2, 2) & 7);
        const quint32 id = LittleEndian(aValue.data() + at + 4, 4);
        switch (tag) {
        case cUserObj: aAcl.owner = rights; break;
        case cUser: aAcl.users[id] = rights; break;
        case cGroupObj: aAcl.group = rights; break;
        case cGroup: aAcl.groups[id] = rights; break;
        case cMask: aAcl.mask = rights; break;
        case cOther: aAcl.other = rights; break;
        default: return false;
        }
    }
    return true;
}

TAcl AclOfMode(mode_t aMode)
{
    TAcl acl;
    acl.owner = quint16(aMode >> 6 & 7);
    acl.group = quint16(aMode >> 3 & 7);
    acl.other = quint16(aMode & 7);
    return acl;
}

std::vector<char> EncodeAcl(const TAcl& aAcl)
{
    std::vector<char> bytes;
    const auto put = [&](quint32 aValue, int aSize) {
        for (int i = 0; i < aSize; ++i)
            bytes.push_back(char(aValue >> (8 * i) & 0xFF));
    };
    const auto entry = [&](quint16 aTag, quint16 aRights, quint32 aId) {
        put(aTag, 2);
        put(aRights, 2);
        put(aId, 4);
    };
    put(2, 4);
    entry(cUserObj, aAcl.owner, quint32(-1));
    for (const auto& [id, rights] : aAcl.users)
        entry(cUser, rights, id);
    entry(cGroupObj, aAcl.group, quint32(-1));
    for (const auto& [id, rights] : aAcl.groups)
        entry(cGroup, rights, id);
    if (aAcl.mask >= 0)
        entry(cMask, quint16(aAcl.mask), quint32(-1));
    entry(cOther, aAcl.other, quint32(-1));
    return bytes;
}

// The ACL by which everyone the old file's ACL (or mode) names keeps the
// rights he had there, with aOwner and aGroup owning the file in place of
// the old owner and group: the old owner and group become named entries
// with their old rights, the new group gets what its members had for sure
// (below), and the mask holds only what the entries give.
TAcl AclForNewOwners(const TAcl& aOld, uid_t aOldOwner, gid_t aOldGroup, uid_t aOwner, gid_t aGroup)
{
    const quint16 mask = aOld.mask < 0 ? 7 : quint16(aOld.mask);
    TAcl acl;
    acl.owner = aOld.owner;
    acl.other = aOld.other;
    for (const auto& [id, rights] : aOld.users)
        if (id != aOwner)
            acl.users[id] = rights & mask;
    for (const auto& [id, rights] : aOld.groups)
        acl.groups[id] = rights & mask;
    if (aOwner != aOldOwner)
        acl.users[aOldOwner] = aOld.owner;
    if (aGroup != aOldGroup) {
        const auto named = acl.groups.find(aGroup);
        if (named != acl.groups.end()) {
            acl.group = named->second;
            acl.groups.erase(named);
        } else {
            // Group entries add up: a user in several groups the ACL names
            // may do what any one of them may, and falls back to the others'
            // rights only when he is in none. The new group's members had
            // the others' rights, or (those also in a group of the old ACL)
            // that group's, which may deny what the others may. Nobody may
            // gain by the save, so the new group gets only what every one of
            // these gives: no more than the others' rights, nor than any
            // group entry's.
            quint16 least = aOld.other & aOld.group & mask;
            for (const auto& entry : acl.groups)
                least &= entry.second;
            acl.group = least;
        }
        acl.groups[aOldGroup] = aOld.group & mask;
    } else {
        acl.group = aOld.group & mask;
    }
    acl.mask = acl.group;
    for (const auto& entry : acl.users)
        acl.mask |= entry.second;
    for (const auto& entry : acl.groups)
        acl.mask |= entry.second;
    // The system looks at an ACL only while its mask grants something: with
    // none, a member of a named group would get the others' rights instead
    // of his entry's nothing. The others' rights as mask give no entry more
    // (each gives at most what it names) and keep the ACL looked at.
    if (acl.mask == 0 && (!acl.users.empty() || !acl.groups.empty()))
        acl.mask = acl.other;
    return acl;
}

// Keeps the inode flags a user chooses for his file (no dump, no access
// time, no copy-on-write; the last only takes while the file is empty) from
// aOld onto aNew, where the user may set them.
void CopyInodeFlags(int aOld, int aNew)
{
    constexpr int cKept = FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOW_FL;
    int old = 0, made = 0;
    if (aOld < 0 || ::ioctl(aOld, FS_IOC_GETFLAGS, &old) != 0 || (old & cKept) == 0 || ::ioctl(aNew, FS_IOC_GETFLAGS, &made) != 0)
        return;
    int wanted = (made & ~cKept) | (old & cKept);
    if (wanted != made)
        (void)::ioctl(aNew, FS_IOC_SETFLAGS, &wanted);
}

// The flags immutable and append-only of aPath (not followed unless
// aFollow), of which even root may neither replace nor remove a file: from
// its status where the file system tells them, else from the flags
// themselves; none where neither can be read.
int ProtectionFlags(const QByteArray& aPath, bool aFollow)
{
    constexpr unsigned cBoth = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx info;
    if (::statx(AT_FDCWD, aPath.constData(), aFollow ? 0 : AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
        (info.stx_attributes_mask & cBoth) == cBoth)
        return (info.stx_attributes & STATX_ATTR_IMMUTABLE ? FS_IMMUTABLE_FL : 0) | (info.stx_attributes & STATX_ATTR_APPEND ? FS_APPEND_FL : 0);
    const int fd = NoInterrupt([&] {
        return ::open(aPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (aFollow ? 0 : O_NOFOLLOW));
    });
    if (fd < 0)
        return 0;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        flags = 0;
    ::close(fd);
    return flags & (FS_IMMUTABLE_FL | FS_APPEND_FL);
}

// Whether the calling thread may replace or remove aFile in aFolder as far
// as a sticky folder goes: only the file's owner, the folder's or one who
// may act as any owner may. The system asks the thread's file system user.
bool MayReplaceInStickyFolder(const struct stat& aFolder, const struct stat& aFile)
{
    if (!(aFolder.st_mode & S_ISVTX))
        return true;
    // An id that is no user changes nothing and answers the current one.
    const uid_t user = uid_t(::syscall(SYS_setfsuid, uid_t(-1)));
    if (aFile.st_uid == user || aFolder.st_uid == user)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities[2] = {};
    if (::syscall(SYS_capget, &header, capabilities) != 0)
        return true; // not known: the rename tells
    return (capabilities[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// Why the system would refuse to rename a new file over aTarget (aInfo, not
// followed) in aFolder; aOwner: whose file it is.
TFileReplacement::TObstacle ReplacementObstacle(const QByteArray& aTarget, const QByteArray& aFolder, const struct stat& aInfo,
                                                uid_t& aOwner)
{
    if (ProtectionFlags(aFolder, true))
        return TFileReplacement::obProtectedFolder;
    if (S_ISREG(aInfo.st_mode)) {
        const int flags = ProtectionFlags(aTarget, false);
        if (flags & FS_IMMUTABLE_FL)
            return TFileReplacement::obImmutableFile;
        if (flags & FS_APPEND_FL)
            return TFileReplacement::obAppendOnlyFile;
    }
    struct stat folder;
    if (::stat(aFolder.constData(), &folder) == 0 && !MayReplaceInStickyFolder(folder, aInfo)) {
        aOwner = aInfo.st_uid;
        return TFileReplacement::obStickyFolder;
    }
    return TFileReplacement::obNone;
}

// A user's name as the system knows it, else his number.
QString UserName(uid_t aUser)
{
    struct passwd entry, *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(aUser, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(aUser);
}

// A group's name as the system knows it, else its number.
QString GroupName(gid_t aGroup)
{
    struct group entry, *found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(aGroup, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(aGroup);
}

// Whether aGroup is aUser's own group, which nobody else is in: his first
// group, named after him, listing no other member and no other user's
// first group. Its members lose nothing by its rights: the one there is
// has the owner's.
bool IsPrivateGroup(gid_t aGroup, uid_t aUser)
{
    std::vector<char> buffer(16384);
    struct passwd user, *foundUser = nullptr;
    if (::getpwuid_r(aUser, &user, buffer.data(), buffer.size(), &foundUser) != 0 || !foundUser || !foundUser->pw_name ||
        foundUser->pw_gid != aGroup)
        return false;
    const QByteArray name = foundUser->pw_name;
    struct group entry, *found = nullptr;
    if (::getgrgid_r(aGroup, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->gr_name || name != found->gr_name)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member)
        if (name != *member)
            return false;
    bool alone = true;
    ::setpwent();
    struct passwd other, *next = nullptr;
    while (alone && ::getpwent_r(&other, buffer.data(), buffer.size(), &next) == 0 && next)
        alone = next->pw_gid != aGroup || next->pw_uid == aUser;
    ::endpwent();
    return alone;
}

// What rights (read 4, write 2, run 1) allow, as verbs: "lesen und ändern".
QString RightsWords(int aRights)
{
    QStringList words;
    if (aRights & 4)
        words << TUiText::tr("lesen");
    if (aRights & 2)
        words << TUiText::tr("ändern");
    if (aRights & 1)
        words << TUiText::tr("ausführen");
    if (words.size() < 2)
        return words.join(QString());
    const QString last = words.takeLast();
    return TUiText::tr("%1 und %2").arg(words.join(QStringLiteral(", ")), last);
}

// Syncs the folder, so that a rename in it is on the disk; 0, or the
// system's error number. A folder the user cannot read cannot be synced, and
// some file systems cannot sync a folder (EINVAL): the rename stands there.
int SyncFolder(const QByteArray& aFolder)
{
    const int fd = NoInterrupt([&] { return ::open(aFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? 0 : errno;
    const int code = NoInterrupt([&] { return ::fsync(fd); }) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return code;
}
} // namespace

QByteArray HiddenSiblingStem(const QByteArray& aName)
{
    QByteArray base = aName;
    if (base.size() > 200) {
        qsizetype cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.truncate(cut);
    }
    return '.' + base;
}

QByteArray RandomFileTag(int aLength)
{
    QByteArray tag(aLength, '0');
    for (char& c : tag)
        c = cTagDigits[QRandomGenerator::system()->bounded(36)];
    return tag;
}

TFileReplacement::TFileReplacement(const QString& aTarget, int aOptions) : fTarget(aTarget), fOptions(aOptions) {}

// A committed file keeps its name; its handle closes here unless taken.
TFileReplacement::~TFileReplacement() { Discard(); }

QByteArray TFileReplacement::Digest() const { return (fOptions & roDigest) ? fDigest.Result() : QByteArray(); }

QString TFileReplacement::NewPath() const { return fCommitted ? fTarget : QFile::decodeName(fNewPath); }

bool TFileReplacement::Fail(int aCode)
{
    fErrorCode = aCode ? aCode : EIO;
    Discard();
    return false;
}

void TFileReplacement::AlsoSweep(const QString& aSibling) { fSweep.push_back(QFile::encodeName(aSibling)); }

bool TFileReplacement::SweptFor(const QString& aSibling) const
{
    QByteArray folder, name, placeFolder, placeName;
    SplitPath(QFile::encodeName(aSibling), folder, name);
    SplitPath(fPlace, placeFolder, placeName);
    return !fPlace.isEmpty() && folder == placeFolder && std::find(fSwept.begin(), fSwept.end(), name) != fSwept.end();
}

QString TFileReplacement::ErrorText() const
{
    switch (fTargetChange) {
    case tcRemoved:
        return TUiText::tr("Ein anderes Programm hat die Datei während des Speicherns gelöscht oder umbenannt.");
    case tcReplaced:
        return TUiText::tr("Ein anderes Programm hat die Datei während des Speicherns durch eine andere ersetzt.");
    case tcChanged:
        return TUiText::tr("Ein anderes Programm hat den Inhalt der Datei während des Speicherns geändert.");
    case tcAppeared:
        return TUiText::tr("Ein anderes Programm hat während des Speicherns eine Datei unter diesem Namen angelegt.");
    case tcNone:
        break;
    }
    if (fRightsNotKept && fLostRights != 0)
        return TUiText::tr("Die Datei gehört der Gruppe „%1“, der Sie nicht angehören: nach dem Speichern gehörte sie Ihrer Gruppe „%2“. "
                           "Deren Mitglieder, die die Datei bisher wie alle übrigen Benutzer %3 durften, könnten das nicht mehr; "
                           "alle anderen behielten ihre Rechte.")
            .arg(GroupName(fOldGroup), GroupName(fNewGroup), RightsWords(fLostRights));
    if (fRightsNotKept)
        return TUiText::tr("Die Datei gehört einem anderen Benutzer oder einer Gruppe, der Sie sie nicht geben können, und dieses "
                           "Dateisystem kennt keine Zugriffslisten (ACL), mit denen sie ihre Rechte behielten: nach dem Speichern "
                           "gehörte die Datei Ihnen, und wer sie bisher lesen oder ändern durfte, könnte es nicht mehr.");
    switch (fObstacle) {
    case obStickyFolder:
        return TUiText::tr("Im Ordner\r%1\rdürfen nur der Besitzer einer Datei und der des Ordners sie ersetzen oder löschen "
                           "(Sticky-Bit), und diese Datei gehört dem Benutzer „%2“.")
            .arg(fObstacleFolder, UserName(fObstacleOwner));
    case obImmutableFile:
        return TUiText::tr("Die Datei ist als unveränderlich gekennzeichnet (chattr +i): sie kann weder ersetzt noch gelöscht werden.");
    case obAppendOnlyFile:
        return TUiText::tr("Die Datei ist so gekennzeichnet, dass nur an ihr Ende geschrieben werden darf (chattr +a): sie kann "
                           "nicht ersetzt werden.");
    case obProtectedFolder:
        return TUiText::tr("Der Ordner\r%1\rist als unveränderlich oder nur erweiterbar gekennzeichnet (chattr +i oder +a): "
                           "keine Datei darin kann ersetzt werden.")
            .arg(fObstacleFolder);
    case obNone:
        break;
    }
    if (!fFolderRefused.isEmpty())
        return TUiText::tr("Im Ordner\r%1\rdürfen Sie keine Dateien anlegen. Die neue Fassung einer Datei wird neben der "
                           "bisherigen geschrieben und ersetzt sie erst, wenn sie vollständig ist.")
            .arg(fFolderRefused);
    return FileWriteReasonText(fErrorCode);
}

namespace {
// Gives the new file aNew (the user's alone until now) the rights of the old
// one: its attributes, its owner and group where they can be kept, then its
// ACL and mode; where the owner or the group cannot be kept, an ACL that
// keeps everyone's rights. 0, or the system's error number; aNotKept: the
// rights cannot be kept without an ACL, and the file system has none, or
// the ACL would take aLost from the members of the new group aNewGroup.
int TakeRights(int aNew, int aHandle, const QByteArray& aPath, const struct stat& aModel, bool aHandOver, bool& aNotKept,
               quint16& aLost, gid_t& aNewGroup)
{
    aNotKept = false;
    aLost = 0;
    if (const int code = CopyAttributes(aNew, aHandle, aPath))
        return code;
    struct stat made;
    if (::fstat(aNew, &made) != 0)
        return errno;
    if (made.st_uid != aModel.st_uid || made.st_gid != aModel.st_gid) {
        // Only root may give a file away; the group the user may give where
        // he is a member of it.
        if (::fchown(aNew, aModel.st_uid, aModel.st_gid) != 0 && made.st_gid != aModel.st_gid)
            (void)::fchown(aNew, uid_t(-1), aModel.st_gid);
        if (::fstat(aNew, &made) != 0)
            return errno;
    }
    aNewGroup = made.st_gid;
    std::vector<char> value;
    const bool hasAcl = ReadAttribute(aHandle, aPath, cAccessAcl, value);
    if (!hasAcl && errno != ENODATA && !Unsupported(errno))
        return errno;
    TAcl old;
    if (!hasAcl || !ParseAcl(value, old))
        old = AclOfMode(aModel.st_mode);
    if (made.st_uid == aModel.st_uid && made.st_gid == aModel.st_gid) {
        if (hasAcl) {
            if (::fsetxattr(aNew, cAccessAcl, value.data(), value.size(), 0) != 0 && !Unsupported(errno))
                return errno;
        } else {
            // What the folder's default ACL gave the new file goes.
            ::fremovexattr(aNew, cAccessAcl);
        }
        // After the owner, whose change may clear the mode's special bits; a
        // file system that keeps no modes (FAT) refuses, and the save goes on.
        (void)::fchmod(aNew, aModel.st_mode & 07777);
        return 0;
    }
    // Who may use the file stays as it was, with the user as its owner.
    const TAcl acl = AclForNewOwners(old, aModel.st_uid, aModel.st_gid, made.st_uid, made.st_gid);
    const std::vector<char> bytes = EncodeAcl(acl);
    if (::fsetxattr(aNew, cAccessAcl, bytes.data(), bytes.size(), 0) == 0) {
        // Members of a new group the old ACL did not name who were in none
        // of its groups had the others' rights; the new group's entry gives
        // them only what every member had for sure. What they would lose is
        // asked about first (a member in one of the old groups keeps exactly
        // what he had: group entries add up).
        const bool newGroup = made.st_gid != aModel.st_gid && old.groups.find(made.st_gid) == old.groups.end();
        aLost = newGroup ? quint16(old.other & ~acl.group & 7) : 0;
        if (aLost != 0 && IsPrivateGroup(made.st_gid, made.st_uid))
            aLost = 0;
        if (aLost != 0 && !aHandOver) {
            aNotKept = true;
            return EPERM;
        }
        return 0;
    }
    if (!aHandOver) {
        aNotKept = true;
        return EPERM;
    }
    // Agreed to: the owner's rights for the user, what the new group's
    // members had, and the others' as they were.
    ::fremovexattr(aNew, cAccessAcl);
    (void)::fchmod(aNew, mode_t(acl.owner << 6 | acl.group << 3 | acl.other));
    return 0;
}
} // namespace

namespace {
// Who may use a file (aHandle, else aPath not followed; aInfo its status):
// its owner, group, mode and ACL, to tell a change of them.
QByteArray RightsKey(int aHandle, const QByteArray& aPath, const struct stat& aInfo)
{
    QByteArray key = QByteArray::number(aInfo.st_uid) + ':' + QByteArray::number(aInfo.st_gid) + ':' +
                     QByteArray::number(aInfo.st_mode & 07777, 8) + ':';
    std::vector<char> acl;
    if (ReadAttribute(aHandle, aPath, cAccessAcl, acl))
        key.append(acl.data(), qsizetype(acl.size()));
    return key;
}
} // namespace

int TFileReplacement::TakeRightsFrom(int aNew, int aHandle, const QByteArray& aPath, QByteArray& aTaken)
{
    fRightsNotKept = false;
    fLostRights = 0;
    struct stat model;
    if (aHandle >= 0 ? ::fstat(aHandle, &model) != 0 : ::lstat(aPath.constData(), &model) != 0)
        return errno;
    // Read before they are taken: a change in between shows as one.
    aTaken = RightsKey(aHandle, aPath, model);
    bool notKept = false;
    quint16 lost = 0;
    gid_t newGroup = model.st_gid;
    const int code = TakeRights(aNew, aHandle, aPath, model, fOptions & roHandOverRights, notKept, lost, newGroup);
    if (code != 0 && notKept) {
        fRightsNotKept = true;
        fLostRights = lost;
        fOldGroup = model.st_gid;
        fNewGroup = newGroup;
    }
    return code;
}

bool TFileReplacement::Open()
{
    if (fFile || fPrepared)
        return true;
    fRightsNotKept = false;
    fLostRights = 0;
    fTargetChange = tcNone;
    fFolderRefused.clear();
    fObstacle = obNone;
    QByteArray target = QFile::encodeName(fTarget);
    if (target.isEmpty())
        return Fail(ENOENT);

    struct stat old;
    bool replaces = false;
    bool named = false; // a file or a link stands under the name
    if (::lstat(target.constData(), &old) == 0) {
        if (S_ISLNK(old.st_mode) && (fOptions & roFollowLink)) {
            // A link that leads nowhere is replaced itself.
            if (char* real = ::realpath(target.constData(), nullptr)) {
                target = real;
                ::free(real);
                if (::lstat(target.constData(), &old) != 0)
                    return Fail(errno);
            }
        }
        if (S_ISDIR(old.st_mode))
            return Fail(EISDIR);
        // Opening a pipe would wait for a writer, a device would take the
        // bytes: only a regular file or a link is replaced.
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            return Fail(S_ISFIFO(old.st_mode) || S_ISSOCK(old.st_mode) ? ESPIPE : ENODEV);
        replaces = S_ISREG(old.st_mode);
        named = true;
        if (replaces && (fOptions & roRefuseHeldTarget)) {
            int code = 0;
            const int fd = OpenLockedHandle(AT_FDCWD, target, O_RDONLY | O_NOFOLLOW, true, &code);
            if (fd >= 0)
                ::close(fd);
            else if (code == EWOULDBLOCK)
                return Fail(EWOULDBLOCK);
        }
    } else if (errno != ENOENT)
        return Fail(errno);
    QByteArray folder, name;
    SplitPath(target, folder, name);
    if (name.isEmpty())
        return Fail(EISDIR);
    // A file mounted on its name cannot be replaced there (the rename would
    // fail at the end); it is refused before anything is written.
    if (replaces && IsMountPoint(target, folder, old))
        return Fail(EBUSY);
    // Nor, where asked, is one the system would not let a new file replace.
    if (named && (fOptions & roCheckReplaceable)) {
        if (const TObstacle obstacle = ReplacementObstacle(target, folder, old, fObstacleOwner); obstacle != obNone) {
            fObstacle = obstacle;
            fObstacleFolder = QFile::decodeName(folder);
            return Fail(EPERM);
        }
    }
    fPlace = target;
    if (!(fOptions & roNoSweep)) {
        std::vector<QByteArray> names = {name};
        for (const QByteArray& sibling : fSweep) {
            QByteArray siblingFolder, siblingName;
            SplitPath(sibling, siblingFolder, siblingName);
            if (siblingFolder == folder && !siblingName.isEmpty() && siblingName != name)
                names.push_back(siblingName);
        }
        const bool known = KnownClean(folder, names);
        fSweptClean = known || !RemoveLeftovers(folder, names);
        fLookedThrough = !known;
        fSwept = names;
    }

    // The rights of the old (or the given) file, which the new one takes.
    struct stat model = old;
    const bool hasModel = fRightsHandle >= 0 ? ::fstat(fRightsHandle, &model) == 0 && S_ISREG(model.st_mode) : replaces;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        fNewPath = (folder == "/" ? folder : folder + '/') + NewFileName(name);
        // The user's alone until it has the old file's rights, so that
        // nobody opens it in between and reads what is written later; a new
        // target: 0666, the system takes the user's umask off, as for any
        // new file.
        fd = NoInterrupt([&] {
            return ::open(fNewPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, hasModel ? 0600 : 0666);
        });
        if (fd < 0 && errno != EEXIST) {
            const int code = errno;
            fNewPath.clear();
            // Making a file needs the folder's write right alone.
            if (code == EACCES || code == EPERM)
                fFolderRefused = QFile::decodeName(folder);
            return Fail(code);
        }
        if (fd < 0)
            continue;
        // Locked while it is written, so that the next save of the target does
        // not take it for a leftover. Another save may have taken it for one
        // before the lock: it holds the lock or has removed the name, and
        // this name is given up.
        const int locked = NoInterrupt([&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
        const int lockError = locked == 0 ? 0 : errno;
        struct stat made, named;
        const bool taken = lockError == EWOULDBLOCK ||
                           (::fstat(fd, &made) == 0 &&
                            (::lstat(fNewPath.constData(), &named) != 0 || named.st_dev != made.st_dev || named.st_ino != made.st_ino));
        if (taken) {
            ::close(fd);
            fd = -1;
            continue;
        }
        // A file system without locks: only a file that is kept must have one.
        if (lockError != 0 && (fOptions & roLockNew)) {
            ::close(fd);
            ::unlink(fNewPath.constData());
            fNewPath.clear();
            return Fail(lockError);
        }
    }
    if (fd < 0) {
        fNewPath.clear();
        return Fail(EEXIST);
    }
    fHandle = fd;
    struct stat made;
    if (::fstat(fd, &made) == 0) {
        fNewDevice = made.st_dev;
        fNewInode = made.st_ino;
    }
    if (hasModel) {
        // Its inode flags while it is empty and still the user's.
        int flagsOf = fRightsHandle;
        if (flagsOf < 0)
            flagsOf = NoInterrupt([&] { return ::open(target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        CopyInodeFlags(flagsOf, fd);
        if (flagsOf >= 0 && flagsOf != fRightsHandle)
            ::close(flagsOf);
        QByteArray taken;
        if (const int code = TakeRightsFrom(fd, fRightsHandle, fRightsHandle >= 0 ? QByteArray() : target, taken))
            return Fail(code);
    }
    fFile = std::make_unique<QFile>(fTarget);
    // Unbuffered: what Write puts into the handle and what the file reads back agree.
    if (!fFile->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
        return Fail(EIO);
    fWritten = 0;
    fErrorCode = 0;
    fDigest = TContentDigest();
    return true;
}

bool TFileReplacement::Write(const char* aData, qint64 aSize)
{
    if (fHandle < 0)
        return fErrorCode ? false : Fail(EBADF);
    while (aSize > 0) {
        const ssize_t n = NoInterrupt([&] { return ::pwrite(fHandle, aData, size_t(aSize), off_t(fWritten)); });
        if (n <= 0)
            return Fail(n < 0 ? errno : ENOSPC);
        if (fOptions & roDigest)
            fDigest.Add(aData, n);
        aData += n;
        aSize -= n;
        fWritten += n;
    }
    return true;
}

bool TFileReplacement::CopyFrom(QIODevice& aSource)
{
    if (!aSource.isSequential() && !aSource.seek(0))
        return Fail(EIO);
    constexpr qint64 cBlock = 1 << 20;
    std::vector<char> block(static_cast<size_t>(cBlock));
    for (;;) {
        errno = 0;
        const qint64 n = aSource.read(block.data(), cBlock);
        if (n < 0)
            return Fail(errno ? errno : EIO);
        if (n == 0)
            return true;
        if (!Write(block.data(), n))
            return false;
    }
}

bool TFileReplacement::SyncAndCheck(qint64 aExpectedSize)
{
    if (fHandle < 0)
        return fErrorCode ? false : Fail(EBADF);
    // Delayed allocation and copy-on-write file systems tell a full disk only here.
    if (!(fOptions & roSyncByCaller) && NoInterrupt([&] { return ::fsync(fHandle); }) != 0)
        return Fail(errno);
    struct stat made;
    if (::fstat(fHandle, &made) != 0)
        return Fail(errno);
    const qint64 expected = aExpectedSize >= 0 ? aExpectedSize : fWritten;
    if (made.st_size != expected)
        return Fail(made.st_size < expected ? ENOSPC : EIO);
    return true;
}

bool TFileReplacement::Prepare(qint64 aExpectedSize)
{
    if (fPrepared)
        return true;
    if (!SyncAndCheck(aExpectedSize))
        return false;
    fFile.reset();
    // NFS writes back at the close and reports a failure only there (the
    // handle is gone either way).
    if (::close(std::exchange(fHandle, -1)) != 0)
        return Fail(errno);
    fPrepared = true;
    return true;
}

bool TFileReplacement::Ready(qint64 aExpectedSize)
{
    if (fPrepared || fReady)
        return true;
    if (!SyncAndCheck(aExpectedSize))
        return false;
    fReady = true;
    return true;
}

bool TFileReplacement::OwnsNewPath() const
{
    struct stat named;
    return !fNewPath.isEmpty() && fNewInode != 0 && ::lstat(fNewPath.constData(), &named) == 0 && named.st_dev == fNewDevice &&
           named.st_ino == fNewInode;
}

void TFileReplacement::ExpectTarget(const TFileStamp& aExpected, const QFileDevice* aFile)
{
    fExpect = true;
    fExpected = aExpected;
    fExpectedFile = aFile;
}

bool TFileReplacement::Changed(TTargetChange aChange)
{
    fTargetChange = aChange;
    fErrorCode = aChange == tcRemoved ? ENOENT : EEXIST;
    return false;
}

bool TFileReplacement::PlaceKeepingOld(QByteArray& aAside)
{
    aAside.clear();
    QByteArray folder, name;
    SplitPath(fPlace, folder, name);
    const QByteArray prefix = (folder == "/" ? folder : folder + '/') + AsidePrefix(name);
    // First under a name of whole files set aside, as the copy is: from here
    // on a crash leaves only whole files, which the next save puts back or
    // lets go, never sweeps as unfinished.
    const auto asideName = [&](const QByteArray& aFrom) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray candidate = prefix + RandomFileTag(cTagLength);
            if (::renameat2(AT_FDCWD, aFrom.constData(), AT_FDCWD, candidate.constData(), RENAME_NOREPLACE) == 0)
                return candidate;
            if (errno == EEXIST)
                continue;
            // Without the flag (FAT through FUSE): a name nothing has.
            struct stat taken;
            if ((errno == EINVAL || errno == ENOSYS || Unsupported(errno)) && ::lstat(candidate.constData(), &taken) != 0 &&
                errno == ENOENT && ::rename(aFrom.constData(), candidate.constData()) == 0)
                return candidate;
            if (errno != EEXIST)
                break;
        }
        return QByteArray();
    };
    const QByteArray copy = asideName(fNewPath);
    if (copy.isEmpty())
        return Fail(errno ? errno : EEXIST);
    fNewPath = copy;
    // The older file locked while it is aside: no other save puts it back
    // meanwhile. One that cannot be read (another user's) waits unlocked.
    fAsideLock = OpenLockedHandle(AT_FDCWD, fPlace, O_RDONLY | O_NOFOLLOW, true);
    // Swapped in one step where the file system can: the older file takes
    // the copy's hidden name.
    if (::renameat2(AT_FDCWD, fNewPath.constData(), AT_FDCWD, fPlace.constData(), RENAME_EXCHANGE) == 0) {
        aAside = fNewPath;
        return true;
    }
    QByteArray aside;
    if (errno != ENOENT) {
        if (errno != EINVAL && errno != ENOSYS && !Unsupported(errno)) {
            const int code = errno;
            DropAside(QByteArray());
            return Fail(code);
        }
        // Else the older file is renamed aside first.
        aside = asideName(fPlace);
        if (aside.isEmpty() && errno != ENOENT) {
            const int code = errno;
            DropAside(QByteArray());
            return Fail(code);
        }
    }
    if (::rename(fNewPath.constData(), fPlace.constData()) != 0) {
        const int code = errno;
        if (!aside.isEmpty())
            ::rename(aside.constData(), fPlace.constData());
        DropAside(QByteArray());
        return Fail(code);
    }
    if (aside.isEmpty())
        DropAside(QByteArray());
    aAside = aside;
    return true;
}

void TFileReplacement::DropAside(const QByteArray& aAside)
{
    if (!aAside.isEmpty())
        ::unlink(aAside.constData());
    if (fAsideLock >= 0)
        ::close(std::exchange(fAsideLock, -1));
}

void TFileReplacement::PutBack(const QByteArray& aAside)
{
    if (aAside == fNewPath) {
        // Swapped back, the new file has its hidden name again and goes with
        // it; else the older file is put over it, and nothing else goes.
        if (::renameat2(AT_FDCWD, fNewPath.constData(), AT_FDCWD, fPlace.constData(), RENAME_EXCHANGE) != 0) {
            ::rename(fNewPath.constData(), fPlace.constData());
            fNewPath.clear();
        }
    } else {
        if (!aAside.isEmpty()) {
            ::rename(aAside.constData(), fPlace.constData());
        } else {
            // Nothing stood there: the new file goes again, if it is still the one there.
            struct stat mine, named;
            if (fHandle >= 0 && ::fstat(fHandle, &mine) == 0 && ::lstat(fPlace.constData(), &named) == 0 &&
                mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
                ::unlink(fPlace.constData());
        }
        // Its hidden name went with the rename.
        fNewPath.clear();
    }
    DropAside(QByteArray());
    Discard();
}

TFileReplacement::TTargetChange TFileReplacement::CheckTarget(struct stat& aNow) const
{
    if (::lstat(fPlace.constData(), &aNow) != 0)
        return fExpected.Exists() && errno == ENOENT ? tcRemoved : tcNone;
    if (!fExpected.Exists())
        return tcAppeared;
    const TFileStamp now = TFileStamp::OfStatus(aNow);
    if (!now.SameFile(fExpected))
        return tcReplaced;
    if (now == fExpected)
        return tcNone;
    if (now.Size != fExpected.Size || now.Changed != fExpected.Changed)
        return tcChanged;
    // Only the file's own time moved (its rights, a link): the content decides.
    return fExpectedFile && fExpected.SameContent(now, *fExpectedFile) ? tcNone : tcChanged;
}

bool TFileReplacement::PlaceChecked(QByteArray& aDisplaced, const struct stat& aBefore, const QByteArray& aTaken,
                                    TFileReplacement* aBackup, const QByteArray& aAside)
{
    aDisplaced.clear();
    const auto undo = [&] {
        if (aBackup)
            aBackup->PutBack(aAside);
    };
    if (!fExpect) {
        if (::rename(fNewPath.constData(), fPlace.constData()) != 0) {
            const int code = errno;
            undo();
            return Fail(code);
        }
        return true;
    }
    // Swapped where a file is expected, so that what it displaces can be
    // looked at; where none is, no file that took the name meanwhile is
    // replaced.
    if (::renameat2(AT_FDCWD, fNewPath.constData(), AT_FDCWD, fPlace.constData(),
                    fExpected.Exists() ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
        const int code = errno;
        if ((code == ENOENT && fExpected.Exists()) || (code == EEXIST && !fExpected.Exists())) {
            undo();
            return Changed(code == ENOENT ? tcRemoved : tcAppeared);
        }
        if (code != EINVAL && code != ENOSYS && !Unsupported(code)) {
            undo();
            return Fail(code);
        }
        // A file system that can do neither (FAT through FUSE): the name was
        // checked right before.
        if (::rename(fNewPath.constData(), fPlace.constData()) != 0) {
            const int renameCode = errno;
            undo();
            return Fail(renameCode);
        }
        return true;
    }
    if (!fExpected.Exists())
        return true;
    // What stood under the name has the new file's hidden name now: the
    // expected file, as it was at the check (the swap moves only its own time).
    struct stat was;
    TTargetChange change = tcChanged;
    if (::lstat(fNewPath.constData(), &was) == 0) {
        if (was.st_dev != aBefore.st_dev || was.st_ino != aBefore.st_ino)
            change = tcReplaced;
        else if (was.st_size == aBefore.st_size && was.st_mtim.tv_sec == aBefore.st_mtim.tv_sec &&
                 was.st_mtim.tv_nsec == aBefore.st_mtim.tv_nsec)
            change = tcNone;
    }
    int rightsCode = 0;
    if (change == tcNone && fHandle >= 0) {
        // Rights given between their taking and the swap: taken once more.
        struct stat model;
        const bool fromHandle = fRightsHandle >= 0;
        if (fromHandle ? ::fstat(fRightsHandle, &model) == 0 : ::lstat(fNewPath.constData(), &model) == 0) {
            if (RightsKey(fRightsHandle, fromHandle ? QByteArray() : fNewPath, model) != aTaken) {
                QByteArray taken;
                rightsCode = TakeRightsFrom(fHandle, fRightsHandle, fromHandle ? QByteArray() : fNewPath, taken);
                if (rightsCode == 0 && aBackup && aBackup->fHandle >= 0) {
                    rightsCode = aBackup->TakeRightsFrom(aBackup->fHandle, fRightsHandle, fromHandle ? QByteArray() : fNewPath, taken);
                    if (rightsCode != 0 && aBackup->fRightsNotKept) {
                        fRightsNotKept = true;
                        fLostRights = aBackup->fLostRights;
                        fOldGroup = aBackup->fOldGroup;
                        fNewGroup = aBackup->fNewGroup;
                    }
                }
            }
        }
    }
    if (change == tcNone && rightsCode == 0) {
        aDisplaced = fNewPath;
        return true;
    }
    // Swapped back: the other program's file keeps the name, the new file waits.
    if (::renameat2(AT_FDCWD, fNewPath.constData(), AT_FDCWD, fPlace.constData(), RENAME_EXCHANGE) != 0 || !OwnsNewPath()) {
        // Yet another step came between the two swaps: what the hidden name
        // leads to now is not the new file. It goes under a name of files
        // set aside, which no save sweeps, for the user to find.
        const int code = errno ? errno : EEXIST;
        QByteArray folder, name;
        SplitPath(fPlace, folder, name);
        ::renameat2(AT_FDCWD, fNewPath.constData(), AT_FDCWD,
                    ((folder == "/" ? folder : folder + '/') + AsidePrefix(name) + RandomFileTag(cTagLength)).constData(), RENAME_NOREPLACE);
        fNewPath.clear();
        undo();
        return Fail(code);
    }
    undo();
    if (change != tcNone)
        return Changed(change);
    if (!fRightsNotKept)
        return Fail(rightsCode);
    fErrorCode = rightsCode;
    return false;
}

bool TFileReplacement::Commit(qint64 aExpectedSize, TFileReplacement* aBackup)
{
    fTargetChange = tcNone;
    if (fExpect) {
        fRightsNotKept = false;
        fLostRights = 0;
    }
    if (!fPrepared && !fReady) {
        if (!SyncAndCheck(aExpectedSize))
            return false;
        // Ready for another Commit where this one leaves the file waiting.
        fReady = fHandle >= 0;
    }
    if (aBackup && (aBackup->fCommitted || aBackup->fNewPath.isEmpty()))
        aBackup = nullptr;
    if (aBackup && !aBackup->Ready()) {
        const int code = aBackup->fErrorCode;
        return Fail(code);
    }
    QByteArray folder, name;
    SplitPath(fPlace, folder, name);
    struct stat before {};
    QByteArray taken;
    if (fExpect) {
        // Right before the new file takes the name: it still leads to the
        // expected file, and the rights the user gave it meanwhile are taken.
        // The copy is of what the name held: made again once decided.
        if (const TTargetChange change = CheckTarget(before)) {
            if (aBackup)
                aBackup->Discard();
            return Changed(change);
        }
        fRightsNotKept = false;
        fLostRights = 0;
        if (fHandle >= 0 && (fRightsHandle >= 0 || fExpected.Exists())) {
            const QByteArray from = fRightsHandle >= 0 ? QByteArray() : fPlace;
            if (const int code = TakeRightsFrom(fHandle, fRightsHandle, from, taken)) {
                if (aBackup)
                    aBackup->Discard();
                if (!fRightsNotKept)
                    return Fail(code);
                fErrorCode = code;
                return false;
            }
            if (aBackup && aBackup->fHandle >= 0) {
                QByteArray backupTaken;
                if (const int code = aBackup->TakeRightsFrom(aBackup->fHandle, fRightsHandle, from, backupTaken)) {
                    fRightsNotKept = aBackup->fRightsNotKept;
                    fLostRights = aBackup->fLostRights;
                    fOldGroup = aBackup->fOldGroup;
                    fNewGroup = aBackup->fNewGroup;
                    aBackup->Discard();
                    if (!fRightsNotKept)
                        return Fail(code);
                    fErrorCode = code;
                    return false;
                }
            }
        }
    }
    // The backup first, the older one kept aside and its new name on the
    // disk before the new content takes the target's place: a crash between
    // the two leaves the target as it was and its copy as backup, with the
    // older one set aside for the next save to put back.
    QByteArray aside, backupFolder;
    if (aBackup) {
        if (!aBackup->PlaceKeepingOld(aside))
            return Fail(aBackup->fErrorCode);
        SplitPath(aBackup->fPlace, backupFolder, name);
        if (!(fOptions & roSyncByCaller))
            if (const int code = SyncFolder(backupFolder)) {
                aBackup->PutBack(aside);
                return Fail(code);
            }
    }
    QByteArray displaced;
    if (!PlaceChecked(displaced, before, taken, aBackup, aside))
        return false;
    fCommitted = true;
    fReady = false;
    if (aBackup)
        aBackup->fCommitted = true;
    // The file it replaced goes: its content is the backup's, if one was asked for.
    if (!displaced.isEmpty())
        ::unlink(displaced.constData());
    if (!(fOptions & roSyncByCaller)) {
        // The new file stands, but it may not be on the disk: a failed save,
        // whose file the caller may still take. The older copy stays aside
        // then, for the next save to let go once the new one is there.
        if (const int code = SyncFolder(folder)) {
            fErrorCode = code;
            if (aBackup)
                aBackup->DropAside(QByteArray());
            NoteFolder(folder, {}, false, false);
            return false;
        }
    }
    if (aBackup)
        aBackup->DropAside(aside);
    if (!fSwept.empty())
        NoteFolder(folder, fSwept, fSweptClean, fLookedThrough);
    return true;
}

std::unique_ptr<QFile> TFileReplacement::TakeFile()
{
    if (!fCommitted || !fFile)
        return nullptr;
    // The taken file closes its handle itself.
    auto file = std::make_unique<QFile>(fTarget);
    const int fd = std::exchange(fHandle, -1);
    fFile.reset();
    if (!file->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

void TFileReplacement::Discard()
{
    fFile.reset();
    // Only the new file goes: its hidden name may lead to another's file
    // that a swap could not give back.
    if (!fCommitted && OwnsNewPath())
        ::unlink(fNewPath.constData());
    if (fHandle >= 0) {
        ::close(fHandle);
        fHandle = -1;
    }
    DropAside(QByteArray());
    fNewPath.clear();
    fPrepared = false;
    fReady = false;
}

bool RemoveNewFileLeftovers(const QString& aFolder, const QStringList& aNames)
{
    std::vector<QByteArray> names;
    for (const QString& name : aNames)
        names.push_back(QFile::encodeName(name));
    return RemoveLeftovers(QFile::encodeName(aFolder), names);
}

bool ReplaceFileContent(const QString& aTarget, const QByteArray& aContent, int* aErrorCode)
{
    TFileReplacement file(aTarget);
    const bool done = file.Open() && file.Write(aContent) && file.Commit();
    if (aErrorCode)
        *aErrorCode = done ? 0 : file.ErrorCode();
    return done;
}

bool ReplaceFileWithCopy(const QString& aTarget, const QString& aSource, int* aErrorCode)
{
    QFile source(aSource);
    if (!source.open(QIODevice::ReadOnly)) {
        if (aErrorCode)
            *aErrorCode = QFileInfo::exists(aSource) ? EACCES : ENOENT;
        return false;
    }
    return ReplaceFileWithCopy(aTarget, source, aErrorCode, TFileReplacement::roNone);
}

bool ReplaceFileWithCopy(const QString& aTarget, QIODevice& aSource, int* aErrorCode, int aOptions)
{
    TFileReplacement file(aTarget, aOptions);
    const bool done = file.Open() && file.CopyFrom(aSource) && file.Commit(aSource.size());
    if (aErrorCode)
        *aErrorCode = done ? 0 : file.ErrorCode();
    return done;
}

bool KeepBackupCopy(const QString& aTarget, const QString& aBackup, QIODevice* aHeld, int* aErrorCode, int aOptions, QString* aErrorText)
{
    TFileReplacement file(aBackup, aOptions);
    bool done = PrepareBackupCopy(aTarget, file, aHeld, aErrorCode, aErrorText);
    if (done && file.File()) {
        done = file.Commit();
        if (aErrorCode)
            *aErrorCode = done ? 0 : file.ErrorCode();
        if (aErrorText)
            *aErrorText = done ? QString() : file.ErrorText();
    }
    return done;
}

bool PrepareBackupCopy(const QString& aTarget, TFileReplacement& aCopy, QIODevice* aHeld, int* aErrorCode, QString* aErrorText)
{
    if (aErrorCode)
        *aErrorCode = 0;
    if (aErrorText)
        aErrorText->clear();
    QFile named(aTarget);
    QIODevice* source = aHeld;
    struct stat info;
    if (::stat(QFile::encodeName(aTarget).constData(), &info) == 0) {
        // Only a regular file is read: a pipe would wait for a writer.
        const int code = S_ISREG(info.st_mode) ? (named.open(QIODevice::ReadOnly) ? 0 : EACCES)
                         : S_ISDIR(info.st_mode) ? EISDIR
                                                 : ENODEV;
        if (code != 0) {
            if (aErrorCode)
                *aErrorCode = code;
            if (aErrorText)
                *aErrorText = FileWriteReasonText(code);
            return false;
        }
        source = &named;
    }
    if (!source || source->size() <= 0)
        return true;
    // The copy may be read by whom the file it copies may be read, whatever
    // an older copy allowed.
    aCopy.SetOptions(aCopy.Options() | TFileReplacement::roRefuseHeldTarget | TFileReplacement::roCheckReplaceable);
    if (const auto* device = qobject_cast<const QFileDevice*>(source); device && device->handle() >= 0)
        aCopy.TakeRightsOf(device->handle());
    const bool done = aCopy.Open() && aCopy.CopyFrom(*source) && aCopy.Ready(source->size());
    if (aErrorCode)
        *aErrorCode = done ? 0 : aCopy.ErrorCode();
    if (aErrorText)
        *aErrorText = done ? QString() : aCopy.ErrorText();
    return done;
}

} // namespace vesk::platform
