/*
 * Supplies temporary folder paths, locale and user names and plain-text conversion, leaning on the
 * platform layer for what depends on the system. The functions keep no state between calls.
 */
#include "framework/general_helpers.h"
#include "model/library_search.h"

#include "platform/drives.h"
#include "platform/folders.h"
#include "platform/registry.h"
#include "platform/version_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

using namespace vesk::platform;

// With aCreate false the path is only computed: nothing on disk is touched, and the folder need
// not exist. Callers use that to learn a path before they clear it.
QString GetTempFolder(const QString& aSubFolder, bool aCreate)
{
    const QString root = PrivateTempRoot();
    if (root.isEmpty())
        return {};
    const QString program = root + QLatin1Char('/') + ProgramBaseName();
    QString path = program;
    if (!aSubFolder.isEmpty())
        path += QLatin1Char('/') + aSubFolder;
    // A sub-folder given as "Help/" must yield the same text as "Help", since callers append "/"
    // and a name themselves.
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
    return ContainsAnyWordIgnoringCase(aText, aWords);
}

// Works on single UTF-16 units: "é" (233) becomes "e" and "Æ" (198) becomes "AE". Units below 256
// without a replacement pass unchanged, among them the German umlauts and sharp s, such as "ä"
// (228). Other units from 256 on are dropped, so the result can be shorter than the text or empty.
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
    // Qt joins language and territory with an underscore, so "de_DE" becomes "de-DE"; the other
    // form reads like "German (Germany)".
    if (aLocaleName)
        return loc.name().replace(QLatin1Char('_'), QLatin1Char('-'));
    return QLocale::languageToString(loc.language()) + QStringLiteral(" (")
        + QLocale::territoryToString(loc.territory()) + QLatin1Char(')');
}


