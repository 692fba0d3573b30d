#pragma once
// File permissions that hold for the calling thread even when the tests run
// as root: the capabilities that override them are dropped from the thread's
// effective set while the guard lives, and restored with it; or the thread
// acts as another user. Create and end a guard on the thread whose file
// access it is about.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

class TFilePermissionsApply
{
public:
    TFilePermissionsApply()
    {
        if (geteuid() != 0) {
            fApplies = true;
            return;
        }
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        if (syscall(SYS_capget, &header, fSaved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { fSaved[0], fSaved[1] };
        for (int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        fApplies = syscall(SYS_capset, &header, reduced) == 0;
        fRestore = fApplies;
    }
    ~TFilePermissionsApply()
    {
        if (!fRestore)
            return;
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        syscall(SYS_capset, &header, fSaved);
    }
    TFilePermissionsApply(const TFilePermissionsApply&) = delete;
    TFilePermissionsApply& operator=(const TFilePermissionsApply&) = delete;

    // False when the permissions cannot be made to hold (a test skips then).
    bool Applies() const { return fApplies; }

private:
    __user_cap_data_struct fSaved[2] {};
    bool fApplies = false;
    bool fRestore = false;
};

// Another user for the file access of the calling thread (the tests run as
// root): the thread's file system user and group and its supplementary
// groups change while the guard lives, and with them the capabilities that
// override file permissions and ownership leave its effective set. Only this
// thread changes (raw system calls, not the C library's process-wide ones);
// start no process while the guard lives.
class TActAsUser
{
public:
    TActAsUser(uid_t aUser, gid_t aGroup, const std::vector<gid_t>& aGroups)
    {
        if (geteuid() != 0)
            return;
        fSavedGroups.resize(size_t(syscall(SYS_getgroups, 0, nullptr)));
        if (syscall(SYS_getgroups, fSavedGroups.size(), fSavedGroups.data()) < 0 ||
            syscall(SYS_setgroups, aGroups.size(), aGroups.data()) != 0)
            return;
        fChanged = true;
        syscall(SYS_setfsgid, aGroup);
        syscall(SYS_setfsuid, aUser);
        // Each call answers with the id before it: asked again, the one that holds.
        fActs = uid_t(syscall(SYS_setfsuid, uid_t(-1))) == aUser && gid_t(syscall(SYS_setfsgid, gid_t(-1))) == aGroup;
    }
    ~TActAsUser()
    {
        if (!fChanged)
            return;
        syscall(SYS_setfsuid, 0);
        syscall(SYS_setfsgid, 0);
        syscall(SYS_setgroups, fSavedGroups.size(), fSavedGroups.data());
    }
    TActAsUser(const TActAsUser&) = delete;
    TActAsUser& operator=(const TActAsUser&) = delete;

    // False when not running as root (a test skips then).
    bool Acts() const { return fActs; }

private:
    std::vector<gid_t> fSavedGroups;
    bool fChanged = false;
    bool fActs = false;
};

#include <fcntl.h>

// What a user may do with a file (asked of the system as that user, on the
// calling thread): open it for reading, for writing. Nothing is changed.
struct TFileAccessOf
{
    bool Read = false;
    bool Write = false;
    bool operator==(const TFileAccessOf&) const = default;
};

inline TFileAccessOf AccessAs(const char* aPath, uid_t aUser, gid_t aGroup, const std::vector<gid_t>& aGroups)
{
    TActAsUser as(aUser, aGroup, aGroups);
    TFileAccessOf access;
    if (!as.Acts())
        return access;
    for (bool write : {false, true}) {
        const int fd = ::open(aPath, (write ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            (write ? access.Write : access.Read) = true;
        }
    }
    return access;
}
