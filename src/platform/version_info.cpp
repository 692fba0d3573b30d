#include "platform/version_info.h"
#include "version_config.h"

namespace vesk::platform {

TFileVersionInfo ProgramVersionInfo()
{
    TFileVersionInfo v;
    v.major = VESK_VERSION_MAJOR;
    v.minor = VESK_VERSION_MINOR;
    v.release = VESK_VERSION_RELEASE;
    v.build = VESK_VERSION_BUILD;
    quint32 flags = 0;
#ifndef NDEBUG
    flags |= VS_FF_DEBUG;
#endif
    if (VESK_PRERELEASE)
        flags |= VS_FF_PRERELEASE;
    if (VESK_PATCHED)
        flags |= VS_FF_PATCHED;
    if (VESK_PRIVATE_BUILD)
        flags |= VS_FF_PRIVATEBUILD;
    if (VESK_SPECIAL_BUILD)
        flags |= VS_FF_SPECIALBUILD;
    v.fileFlags = flags & VS_FFI_FILEFLAGSMASK;
    return v;
}

} // namespace vesk::platform
