#include "framework/general_helpers.h"

#include "platform/drives.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

using namespace vesk::platform;

namespace {

QString NoneText()
{
    return QCoreApplication::translate("AdvTools", "(Keine)");
}

} // namespace

QString GetTempFolder(const QString& aSubFolder, bool aCreate)
{
    const QString root = PrivateTempRoot();
    if (root.isEmpty())
        return {};
    const QString program = root + QLatin1Char('/') + ProgramBaseName();
    QString path = program;
    if (!aSubFolder.isEmpty())
        path += QLatin1Char('/') + aSubFolder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (aCreate) {
        // The program's own folder stays private like its root; below it the
        // default modes are fine.
        if (!EnsurePrivateDirectory(program))
            return {};
        QDir().mkpath(path);
    }
    return path;
}

QString GetUniversalFileName(const QString& aPath)
{
    return aPath;
}

bool IsDriveUnavailable(const QString& aPath)
{
    return IsPathFileSystemUnavailable(aPath);
}

QString GetCurrentUserName()
{
    return CurrentUserName();
}

bool ContainsAnyWord(const QString& aText, const QStringList& aWords)
{
    if (aWords.isEmpty())
        return true;
    for (const QString& w : aWords)
        if (!w.isEmpty() && aText.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

QString Transliterate(const QString& aText)
{
    QString out;
    out.reserve(aText.size());
    for (const QChar ch : aText) {
        const ushort c = ch.unicode();
        const char* r = nullptr;
        if ((c >= 192 && c <= 195) || c == 197) r = "A";
        else if (c == 198) r = "AE";
        else if (c == 199) r = "C";
        else if (c >= 200 && c <= 203) r = "E";
        else if (c >= 204 && c <= 207) r = "I";
        else if (c == 209) r = "N";
        else if ((c >= 210 && c <= 213) || c == 216) r = "O";
        else if (c >= 217 && c <= 219) r = "U";
        else if (c == 221 || c == 376) r = "Y";
        else if ((c >= 224 && c <= 227) || c == 229) r = "a";
        else if (c == 230) r = "ae";
        else if (c == 231) r = "c";
        else if (c >= 232 && c <= 235) r = "e";
        else if (c >= 236 && c <= 239) r = "i";
        else if (c == 241) r = "n";
        else if ((c >= 242 && c <= 245) || c == 248) r = "o";
        else if (c >= 249 && c <= 251) r = "u";
        else if (c == 253 || c == 255) r = "y";
        else if (c == 338) r = "OE";
        else if (c == 339) r = "oe";
        if (r)
            out += QLatin1String(r);
        else if (c < 256)
            out += ch;
    }
    return out;
}

QString GetUserLocaleName(bool aLocaleName)
{
    const QLocale loc = QLocale::system();
    if (loc.language() == QLocale::C || loc.language() == QLocale::AnyLanguage)
        return QStringLiteral("unknown");
    if (aLocaleName)
        return loc.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    return QLocale::languageToString(loc.language()) + QStringLiteral(" (")
        + QLocale::territoryToString(loc.territory()) + QLatin1Char(')');
}

void FormatVersionText(QString& aText, quint32 aMostSignificant, quint32 aLeastSignificant, bool aHexMinor)
{
    const uint major = aMostSignificant >> 16;
    const uint minor = aMostSignificant & 0xFFFF;
    const uint build = aLeastSignificant & 0xFFFF;
    const QString minorText = aHexMinor ? QStringLiteral("%1").arg(minor, 2, 16, QLatin1Char('0')).toUpper()
                                        : QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
    aText += QStringLiteral("V%1.%2, Build %3").arg(major).arg(minorText).arg(build);
}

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
    if (!aFound)
        return aTextWhenMissing ? QStringLiteral("Unknown") : QString();
    if (aWithBuildFlags) {
        text += QStringLiteral("64 Bit, ");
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
    if (!ok)
        build = 0;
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
        if (!reg.TryReadString(QStringLiteral("DisplayVersion"), version))
            version = reg.ReadString(QStringLiteral("ReleaseId"));
        build = reg.ReadString(QStringLiteral("CurrentBuildNumber"));
    }
    return FormatWindowsVersionText(product, version, build, aWithBuild);
}

QString MACAddressToText(const TMACAddress& aAddress, bool aEmptyIfNone)
{
    bool none = true;
    for (quint8 b : aAddress)
        none = none && b == 0;
    if (none)
        return aEmptyIfNone ? QString() : NoneText();
    QStringList parts;
    for (quint8 b : aAddress)
        parts << QStringLiteral("%1").arg(uint(b), 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

quint32 MACAddressToCardinal(const TMACAddress& aAddress)
{
    return quint32(aAddress[0]) | (quint32(aAddress[1]) << 8) | (quint32(aAddress[2]) << 16)
        | (quint32(aAddress[3]) << 24);
}

QString IPAddressToText(quint32 aAddress, quint8 aNoneMode)
{
    if (aAddress == 0 && aNoneMode != 0)
        return aNoneMode == 1 ? QString() : NoneText();
    return QStringLiteral("%1.%2.%3.%4")
        .arg(aAddress & 0xFF)
        .arg((aAddress >> 8) & 0xFF)
        .arg((aAddress >> 16) & 0xFF)
        .arg((aAddress >> 24) & 0xFF);
}

quint32 MakeIPAddress(quint8 a1, quint8 a2, quint8 a3, quint8 a4)
{
    return quint32(a1) | (quint32(a2) << 8) | (quint32(a3) << 16) | (quint32(a4) << 24);
}

quint32 ParseIPAddress(const QString& aText, bool& aValid)
{
    aValid = false;
    QString text = aText;
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        text.truncate(bar);
    text = text.trimmed();
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint8 octets[4] {};
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        if (p.isEmpty())
            return 0;
        uint value = 0;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
            value = value * 10 + uint(c.unicode() - '0');
            if (value > 255)
                return 0;
        }
        octets[i] = quint8(value);
    }
    aValid = true;
    return MakeIPAddress(octets[0], octets[1], octets[2], octets[3]);
}

quint32 TextToIPAddress(const QString& aText, quint32 aDefault)
{
    if (aText.compare(QLatin1String("(Keine)"), Qt::CaseInsensitive) == 0
        || aText.compare(NoneText(), Qt::CaseInsensitive) == 0)
        return 0;
    bool valid = false;
    const quint32 address = ParseIPAddress(aText, valid);
    return valid ? address : aDefault;
}
