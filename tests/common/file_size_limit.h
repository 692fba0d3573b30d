#pragma once
#include <csignal>
#include <sys/resource.h>

// The file size limit of this process: a write past aBytes fails with EFBIG,
// as on a disk that fills in the middle of it, on any file system.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t aBytes)
    {
        fOldSignal = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &fOld);
        struct rlimit limit = fOld;
        limit.rlim_cur = aBytes;
        fSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        ::signal(SIGXFSZ, fOldSignal);
    }
    bool Set() const { return fSet; }

private:
    struct rlimit fOld{};
    sighandler_t fOldSignal = SIG_DFL;
    bool fSet = false;
};
