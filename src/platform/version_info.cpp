/*
 * Builds the program's version record from the build options and turns it into display text, and
 * does the same for the platform's version read from the registry. In both halves a function that
 * fetches the values hands them to a separate formatting function, which can therefore be given
 * chosen values. Versions travel as two 32-bit words with two 16-bit parts in each.
 */
#include "platform/version_info.h"
#include "version_config.h"
#include "platform/registry.h"

namespace {

// Being constexpr, this can be folded into the constant record below, so the flags stand in the
// program file itself.
constexpr quint32 BuildFileFlags()
{
    quint32 flags = 0;
#ifndef NDEBUG
    flags |= vesk::platform::VS_FF_DEBUG;
#endif
    if (VESK_PRERELEASE)
        flags |= vesk::platform::VS_FF_PRERELEASE;
    if (VESK_PATCHED)
        flags |= vesk::platform::VS_FF_PATCHED;
    if (VESK_PRIVATE_BUILD)
        flags |= vesk::platform::VS_FF_PRIVATEBUILD;
    if (VESK_SPECIAL_BUILD)
        flags |= vesk::platform::VS_FF_SPECIALBUILD;
    return flags;
}

// The fixed version record kept in the program file itself (signature,
// structure version, file and product version, flag mask, flags, system,
// type, subtype, date), so that the updater's version scan finds the
// program's version in the file.
[[gnu::used]] alignas(4) const quint32 kFixedFileInfo[13] = {
    0xFEEF04BDu, 0x00010000u,
    (quint32(VESK_VERSION_MAJOR) << 16) | quint32(VESK_VERSION_MINOR),
    (quint32(VESK_VERSION_RELEASE) << 16) | quint32(VESK_VERSION_BUILD),
    (quint32(VESK_VERSION_MAJOR) << 16) | quint32(VESK_VERSION_MINOR),
    (quint32(VESK_VERSION_RELEASE) << 16) | quint32(VESK_VERSION_BUILD),
    vesk::platform::VS_FFI_FILEFLAGSMASK, BuildFileFlags(), 0x00040004u, 0x00000001u, 0, 0, 0};

} // namespace

namespace vesk::platform {

TFileVersionInfo ProgramVersionInfo()
{
    TFileVersionInfo v;
    v.major = VESK_VERSION_MAJOR;
    v.minor = VESK_VERSION_MINOR;
    v.release = VESK_VERSION_RELEASE;
    v.build = VESK_VERSION_BUILD;
    // Element 7 is the flags word of the record, so the reported flags are those a scan of the
    // file finds.
    v.fileFlags = kFixedFileInfo[7] & VS_FFI_FILEFLAGSMASK;
    return v;
}

// Appends to aText, which lets the caller put the build flags in front. With 0x0002000A and
// 0x00030010 the result is "V2.0A, Build 16" in hex mode and "V2.10, Build 16" otherwise. The
// release number, here 3 in the high half of the second word, does not appear.
void FormatVersionText(QString& aText, quint32 aMostSignificant, quint32 aLeastSignificant, bool aHexMinor)
{
    const uint major = aMostSignificant >> 16;
    const uint minor = aMostSignificant & 0xFFFF;
    const uint build = aLeastSignificant & 0xFFFF;
    // Padding to two digits keeps minor 5 as "05" in both modes; toUpper turns "0a" into "0A".
    const QString minorText = aHexMinor ? QStringLiteral("%1").arg(minor, 2, 16, QLatin1Char('0')).toUpper()
                                        : QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
    aText += QStringLiteral("V%1.%2, Build %3").arg(major).arg(minorText).arg(build);
}

// The record is compiled in, so this succeeds on every call.
bool GetProgramFileVersion(quint32& aFlags, quint32& aMostSignificant, quint32& aLeastSignificant)
{
    const TFileVersionInfo v = ProgramVersionInfo();
    aFlags = v.fileFlags & VS_FFI_FILEFLAGSMASK;
    aMostSignificant = v.MostSignificant();
    aLeastSignificant = v.LeastSignificant();
    return true;
}

QString FormatProgramVersionText(bool aFound, quint32 aFlags, quint32 aMostSignificant, quint32 aLeastSignificant,
                                 bool aWithBuildFlags, bool aTextWhenMissing, bool aHexMinor)
{
    QString text;
    // Without a record the other values are ignored, and the caller chooses between "Unknown" and
    // an empty text.
    if (!aFound)
        return aTextWhenMissing ? QStringLiteral("Unknown") : QString();
    if (aWithBuildFlags) {
        text += QStringLiteral("64 Bit, ");
        // The words follow this order, not the bit order: flags 0x07 give "64 Bit, DEBUG, PATCHED,
        // PRE-RELEASE, " before the version.
        if (aFlags & VS_FF_DEBUG) text += QStringLiteral("DEBUG, ");
        if (aFlags & VS_FF_PATCHED) text += QStringLiteral("PATCHED, ");
        if (aFlags & VS_FF_PRERELEASE) text += QStringLiteral("PRE-RELEASE, ");
        if (aFlags & VS_FF_PRIVATEBUILD) text += QStringLiteral("PRIVATE-BUILD, ");
        if (aFlags & VS_FF_SPECIALBUILD) text += QStringLiteral("SPECIAL-BUILD, ");
    }
    FormatVersionText(text, aMostSignificant, aLeastSignificant, aHexMinor);
    return text;
}

QString GetProgramVersionText(bool aWithBuildFlags, bool aTextWhenMissing, bool aHexMinor)
{
    quint32 flags = 0, ms = 0, ls = 0;
    const bool found = GetProgramFileVersion(flags, ms, ls);
    return FormatProgramVersionText(found, flags, ms, ls, aWithBuildFlags, aTextWhenMissing, aHexMinor);
}

QString FormatWindowsVersionText(QString aProductName, const QString& aVersion, const QString& aBuild,
                                 bool aWithBuild)
{
    bool ok = false;
    int build = aBuild.trimmed().toInt(&ok);
    // A build that is not a number counts as 0: the product name stays as it was read, and the
    // text ends in "(Build 0)" when the build is wanted.
    if (!ok)
        build = 0;
    // The product name may still say Windows 10 on a newer system, so the build decides: "Windows
    // 10 Pro" with build 22631 becomes "Windows 11 Pro". The parameter is a copy, so the caller's
    // text is unchanged.
    if (build > 22000)
        aProductName.replace(QStringLiteral("Windows 10"), QStringLiteral("Windows 11"), Qt::CaseInsensitive);
    if (aProductName.isEmpty())
        return QStringLiteral("Unknown");
    if (aWithBuild)
        return QStringLiteral("%1 %2 (Build %3)").arg(aProductName, aVersion).arg(build);
    return QStringLiteral("%1 %2").arg(aProductName, aVersion);
}

QString GetWindowsVersionText(bool aWithBuild)
{
    TRegistry reg(TRegistryRoot::LocalMachine);
    QString product, version, build;
    if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"))) {
        product = reg.ReadString(QStringLiteral("ProductName"));
        // ReleaseId is the fallback, read only when DisplayVersion cannot be read as text.
        if (!reg.TryReadString(QStringLiteral("DisplayVersion"), version))
            version = reg.ReadString(QStringLiteral("ReleaseId"));
        build = reg.ReadString(QStringLiteral("CurrentBuildNumber"));
    }
    // If the key could not be opened the three texts are still empty, which the formatter turns
    // into "Unknown".
    return FormatWindowsVersionText(product, version, build, aWithBuild);
}

} // namespace vesk::platform
