#pragma once
#include <QtGlobal>

// The program's own version record, as the build made it (the counterpart of
// a file's fixed version information).
namespace vesk::platform {

enum : quint32 {
    VS_FF_DEBUG = 0x01,
    VS_FF_PRERELEASE = 0x02,
    VS_FF_PATCHED = 0x04,
    VS_FF_PRIVATEBUILD = 0x08,
    VS_FF_INFOINFERRED = 0x10,
    VS_FF_SPECIALBUILD = 0x20,
    VS_FFI_FILEFLAGSMASK = 0x3F
};

struct TFileVersionInfo
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    quint32 fileFlags = 0; // already masked with VS_FFI_FILEFLAGSMASK

    // Major in the high 16 bits, minor in the low 16 bits.
    quint32 MostSignificant() const { return (quint32(major) << 16) | minor; }
    // Release in the high 16 bits, build in the low 16 bits.
    quint32 LeastSignificant() const { return (quint32(release) << 16) | build; }
};

// The running program's version and file flags (from the build options).
TFileVersionInfo ProgramVersionInfo();

} // namespace vesk::platform
