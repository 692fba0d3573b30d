#pragma once
#include <QString>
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

// Appends "V%d.%.2X, Build %d" (aHexMinor) or "V%d.%.2d, Build %d" of major, minor and build.
void FormatVersionText(QString& aText, quint32 aMostSignificant, quint32 aLeastSignificant, bool aHexMinor);
// The program's version record, flags masked; False when there is none.
bool GetProgramFileVersion(quint32& aFlags, quint32& aMostSignificant, quint32& aLeastSignificant);
QString GetProgramVersionText(bool aWithBuildFlags, bool aTextWhenMissing, bool aHexMinor);
// The version text for a given record (GetProgramVersionText uses the program's own).
QString FormatProgramVersionText(bool aFound, quint32 aFlags, quint32 aMostSignificant, quint32 aLeastSignificant,
                                 bool aWithBuildFlags, bool aTextWhenMissing, bool aHexMinor);
// "%s %s (Build %d)" of the platform's product name, display version and build ("Unknown" without a name).
QString GetWindowsVersionText(bool aWithBuild);
// The rule of GetWindowsVersionText for given values (build as read, text).
QString FormatWindowsVersionText(QString aProductName, const QString& aVersion, const QString& aBuild,
                                 bool aWithBuild);

} // namespace vesk::platform
