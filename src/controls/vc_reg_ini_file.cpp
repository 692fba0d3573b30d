/*
 * Routes typed settings reads and writes to an INI file held in memory or to a registry-style
 * store, depending on the path type. Property setters only mark the storage as stale; the next
 * access goes through Storage(), where Rebuild() saves pending INI data, drops the old back end,
 * resolves the path and creates the new one. After that exactly one of fIni and fReg is set.
 * Writes are followed by Written(), which saves the INI file at once when automatic saving is on;
 * otherwise the data waits for UpdateIniFile(), a rebuild or the destructor.
 */
#include "controls/vc_reg_ini_file.h"

#include "controls/vc_ini_file.h"
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace Vc
{

namespace {

// Entry i belongs to the flag 1 << i of TVcRegAccessKey, so the order here must follow that
// enumeration.
constexpr quint32 cAccessRights[10] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x20019, 0x20006, 0x20019, 0xF003F};

// The file part of aPath with its extension replaced by aExtension.
QString ChangeFileExt(const QString& aPath, const QString& aExtension)
{
    // A dot counts only after the last slash: "/a.b/set" becomes "/a.b/set.ini", while
    // "/a/set.dat" becomes "/a/set.ini". With neither present both indexes are -1 and the
    // extension is simply appended.
    const qsizetype slash = aPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = aPath.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? aPath.left(dot) : aPath) + aExtension;
}

// Keeps the trailing slash, so "App/set.dat" gives "App/"; a bare file name gives an empty string,
// which Rebuild() uses to recognise one.
QString DirectoryPart(const QString& aPath)
{
    const qsizetype slash = aPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : aPath.left(slash + 1);
}

QString FilePart(const QString& aPath)
{
    // Without a slash the index is -1, so the copy starts at 0 and returns the whole string.
    return aPath.mid(aPath.lastIndexOf(QLatin1Char('/')) + 1);
}

QString WithDelimiter(const QString& aFolder)
{
    // An empty folder stays empty; adding a slash would turn "no folder" into the root directory.
    return aFolder.isEmpty() || aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/');
}

QString ApplicationTitle()
{
    QString title;
    // The display name belongs to GUI applications, hence the cast. With no application object, or
    // an empty title, the program's base name is used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        title = QGuiApplication::applicationDisplayName();
    else if (QCoreApplication::instance())
        title = QCoreApplication::applicationName();
    return title.isEmpty() ? vesk::platform::ProgramBaseName() : title;
}

} // namespace

TVcRegIniFile::TVcRegIniFile(QObject* aOwner) : QObject(aOwner) {}

TVcRegIniFile::~TVcRegIniFile()
{
    // With automatic saving on, each write has already been saved, so only the other mode has data
    // left to flush.
    if (!fAutoUpdateIniFile && fIni) {
        // An exception leaving a destructor would end the program, so a failed save is only
        // logged.
        try {
            fIni->UpdateFile();
        } catch (const EVeskError& e) {
            qWarning("%s", qPrintable(e.Message()));
        }
    }
}

// Leaves the current back end in place, so several property changes cost one rebuild and unsaved
// writes can still be saved to their old location.
void TVcRegIniFile::Changed()
{
    fRefreshStorage = true;
}

void TVcRegIniFile::SetFileEncoding(TVcFileEncoding aValue)
{
    if (aValue != fFileEncoding) {
        fFileEncoding = aValue;
        Changed();
    }
}

void TVcRegIniFile::SetPath(const QString& aValue)
{
    // After a rebuild fPath holds the resolved location, so assigning the original short name
    // again counts as a change.
    if (aValue != fPath) {
        fPath = aValue;
        Changed();
    }
}

void TVcRegIniFile::SetPathType(TVcPathType aValue)
{
    if (aValue != fPathType) {
        fPathType = aValue;
        Changed();
    }
}

void TVcRegIniFile::SetRegKey(TVcRegKey aValue)
{
    if (aValue != fRegKey) {
        fRegKey = aValue;
        Changed();
    }
}

void TVcRegIniFile::SetRegAccess(TVcRegAccess aValue)
{
    if (aValue != fRegAccess) {
        fRegAccess = aValue;
        Changed();
    }
}

void TVcRegIniFile::SetSpecialFolder(TVcSpecialFolder aValue)
{
    if (aValue != fSpecialFolder) {
        fSpecialFolder = aValue;
        Changed();
    }
}

// For example, keyRead with keyWrite sets bits 6 and 7, giving 0x20019 | 0x20006 = 0x2001F.
quint32 TVcRegIniFile::RegAccessRights(TVcRegAccess aAccess)
{
    quint32 rights = 0;
    for (int i = 0; i < 10; ++i)
        if (aAccess.testFlag(TVcRegAccessKey(1 << i)))
            rights |= cAccessRights[i];
    return rights;
}

QString TVcRegIniFile::SpecialFolderPath(TVcSpecialFolder aFolder)
{
    switch (aFolder) {
    case sfUserAppDataRoaming: return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case sfUserAppDataLocal: return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case sfUserDocuments: return vesk::platform::DocumentsFolder();
    case sfProgramData: return vesk::platform::MachineDataFolder();
    case sfNone: break;
    }
    return {};
}

// The stale flag is cleared last, so an exception on the way leaves it set and the next access
// tries again. If the save itself throws, fIni still holds the unsaved data.
void TVcRegIniFile::Rebuild()
{
    // Writes not saved yet belong to the old location.
    if (!fAutoUpdateIniFile && fIni)
        fIni->UpdateFile();
    fIni.reset();
    fReg.reset();
    QString path = fPath;
    if (fPathType == ptIniFile) {
        // The path helpers look only for forward slashes. Registry paths skip this step and keep
        // their backslashes.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QString folder = WithDelimiter(SpecialFolderPath(fSpecialFolder));
        if (!folder.isEmpty()) {
            // Directories in the path are kept below the special folder: with "/cfg" and
            // "App\set.dat", folder becomes "/cfg/App/" and the result is "/cfg/App/set.ini". An
            // empty path takes the program's file name instead.
            folder = WithDelimiter(folder + DirectoryPart(path));
            QDir().mkpath(folder);
            const QString file = path.isEmpty() ? FilePart(vesk::platform::ProgramFilePath()) : FilePart(path);
            path = folder + ChangeFileExt(file, QStringLiteral(".ini"));
        }
        // A path built from a special folder contains a slash and passes both tests unchanged.
        // Otherwise an empty path means an INI file beside the program, and a bare name is placed
        // in the program's directory with the extension .ini. A path that names a directory keeps
        // its own extension.
        if (path.isEmpty())
            path = ChangeFileExt(vesk::platform::ProgramFilePath(), QStringLiteral(".ini"));
        else if (DirectoryPart(path).isEmpty())
            path = WithDelimiter(QFileInfo(vesk::platform::ProgramFilePath()).absolutePath())
                   + ChangeFileExt(path, QStringLiteral(".ini"));
        fIni = std::make_unique<TVcMemIniFile>(path, fFileEncoding);
    } else {
        if (path.isEmpty())
            path = QStringLiteral("\\Software\\Temp\\") + ApplicationTitle();
        fReg = std::make_unique<TVcRegistryIniFile>(path, RegAccessRights(fRegAccess));
    }
    fPath = path;
    fRefreshStorage = false;
}

// The reference is valid only until the next rebuild, so callers fetch it again for each operation
// instead of keeping it.
TVcCustomIniFile& TVcRegIniFile::Storage()
{
    if (fRefreshStorage || (!fIni && !fReg))
        Rebuild();
    if (fIni)
        return *fIni;
    return *fReg;
}

// Must run after the change has reached the back end, or the file would be saved without it. An
// exception from the save reaches the caller of the write.
void TVcRegIniFile::Written()
{
    if (fIni && fAutoUpdateIniFile)
        fIni->UpdateFile();
}

// Even a query can trigger a rebuild, which may save the old file and create directories; this is
// why the read methods are not const.
bool TVcRegIniFile::SectionExists(const QString& aSection)
{
    return Storage().SectionExists(aSection);
}

bool TVcRegIniFile::ValueExists(const QString& aSection, const QString& aName)
{
    return Storage().ValueExists(aSection, aName);
}

bool TVcRegIniFile::ReadBool(const QString& aSection, const QString& aName, bool aDefault)
{
    return Storage().ReadBool(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteBool(const QString& aSection, const QString& aName, bool aValue)
{
    // Storage() may replace fIni here, so the value and the save that follows both go to the new
    // location.
    Storage().WriteBool(aSection, aName, aValue);
    Written();
}

double TVcRegIniFile::ReadDate(const QString& aSection, const QString& aName, double aDefault)
{
    return Storage().ReadDate(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteDate(const QString& aSection, const QString& aName, double aValue)
{
    Storage().WriteDate(aSection, aName, aValue);
    Written();
}

double TVcRegIniFile::ReadDateTime(const QString& aSection, const QString& aName, double aDefault)
{
    return Storage().ReadDateTime(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteDateTime(const QString& aSection, const QString& aName, double aValue)
{
    Storage().WriteDateTime(aSection, aName, aValue);
    Written();
}

double TVcRegIniFile::ReadFloat(const QString& aSection, const QString& aName, double aDefault)
{
    return Storage().ReadFloat(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteFloat(const QString& aSection, const QString& aName, double aValue)
{
    Storage().WriteFloat(aSection, aName, aValue);
    Written();
}

qint32 TVcRegIniFile::ReadInteger(const QString& aSection, const QString& aName, qint32 aDefault)
{
    return Storage().ReadInteger(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteInteger(const QString& aSection, const QString& aName, qint32 aValue)
{
    Storage().WriteInteger(aSection, aName, aValue);
    Written();
}

QString TVcRegIniFile::ReadString(const QString& aSection, const QString& aName, const QString& aDefault)
{
    return Storage().ReadString(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteString(const QString& aSection, const QString& aName, const QString& aValue)
{
    Storage().WriteString(aSection, aName, aValue);
    Written();
}

double TVcRegIniFile::ReadTime(const QString& aSection, const QString& aName, double aDefault)
{
    return Storage().ReadTime(aSection, aName, aDefault);
}

void TVcRegIniFile::WriteTime(const QString& aSection, const QString& aName, double aValue)
{
    Storage().WriteTime(aSection, aName, aValue);
    Written();
}

int TVcRegIniFile::ReadBinaryStream(const QString& aSection, const QString& aName, QByteArray& aValue)
{
    return Storage().ReadBinaryStream(aSection, aName, aValue);
}

void TVcRegIniFile::WriteBinaryStream(const QString& aSection, const QString& aName, const QByteArray& aValue)
{
    Storage().WriteBinaryStream(aSection, aName, aValue);
    Written();
}

void TVcRegIniFile::ReadSection(const QString& aSection, QStringList& aStrings)
{
    Storage().ReadSection(aSection, aStrings);
}

void TVcRegIniFile::ReadSections(QStringList& aStrings)
{
    Storage().ReadSections(aStrings);
}

void TVcRegIniFile::ReadSectionValues(const QString& aSection, QStringList& aStrings)
{
    Storage().ReadSectionValues(aSection, aStrings);
}

// Removals count as writes: with automatic saving on, the file is saved straight away.
void TVcRegIniFile::EraseSection(const QString& aSection)
{
    Storage().EraseSection(aSection);
    Written();
}

void TVcRegIniFile::DeleteKey(const QString& aSection, const QString& aName)
{
    Storage().DeleteKey(aSection, aName);
    Written();
}

void TVcRegIniFile::UpdateIniFile()
{
    // Called for its side effect: a pending location change is applied before saving. The save
    // then happens whatever the automatic setting, and a registry back end is left alone.
    Storage();
    if (fIni) {
        fIni->SetEncoding(fFileEncoding);
        fIni->UpdateFile();
    }
}

} // namespace Vc
