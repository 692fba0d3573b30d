#pragma once
// File permissions that hold for the calling thread even when the tests run
// as root: the capabilities that override them are dropped from the thread's
// effective set while the guard lives, and restored with it. Create and end
// the guard on the thread whose file access it is about.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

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
