#pragma once
// A settings store: one interface over an INI file held in memory or a key of
// the registry stand-in, chosen by PathType. The back end is built on the
// first access after creation or after the location changed.
#include "controls/vc_types.h"
#include "platform/vesk_error.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace Vc
{

class TVcCustomIniFile;
class TVcMemIniFile;
class TVcRegistryIniFile;

// Loading or saving settings without a settings store.
class ENoRegIniFile : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

class TVcRegIniFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool AutoUpdateIniFile READ AutoUpdateIniFile WRITE SetAutoUpdateIniFile)
    Q_PROPERTY(Vc::TVcFileEncoding FileEncoding READ FileEncoding WRITE SetFileEncoding)
    Q_PROPERTY(QString Path READ Path WRITE SetPath)
    Q_PROPERTY(Vc::TVcPathType PathType READ PathType WRITE SetPathType)
    Q_PROPERTY(Vc::TVcRegKey RegKey READ RegKey WRITE SetRegKey)
    Q_PROPERTY(Vc::TVcRegAccess RegAccess READ RegAccess WRITE SetRegAccess)
    Q_PROPERTY(Vc::TVcSpecialFolder SpecialFolder READ SpecialFolder WRITE SetSpecialFolder)

public:
    explicit TVcRegIniFile(QObject* aOwner = nullptr);
    // Saves an open INI file first when automatic saving is off.
    ~TVcRegIniFile() override;

    bool AutoUpdateIniFile() const { return fAutoUpdateIniFile; }
    void SetAutoUpdateIniFile(bool aValue) { fAutoUpdateIniFile = aValue; }
    TVcFileEncoding FileEncoding() const { return fFileEncoding; }
    void SetFileEncoding(TVcFileEncoding aValue);
    // The resolved location once the back end is built.
    QString Path() const { return fPath; }
    void SetPath(const QString& aValue);
    TVcPathType PathType() const { return fPathType; }
    void SetPathType(TVcPathType aValue);
    TVcRegKey RegKey() const { return fRegKey; }
    void SetRegKey(TVcRegKey aValue);
    TVcRegAccess RegAccess() const { return fRegAccess; }
    void SetRegAccess(TVcRegAccess aValue);
    TVcSpecialFolder SpecialFolder() const { return fSpecialFolder; }
    void SetSpecialFolder(TVcSpecialFolder aValue);

    // The OR of the platform access rights of aAccess.
    static quint32 RegAccessRights(TVcRegAccess aAccess);
    // The folder of a special folder ("" for sfNone): roaming and local
    // application data are $XDG_CONFIG_HOME and $XDG_DATA_HOME.
    static QString SpecialFolderPath(TVcSpecialFolder aFolder);

    bool SectionExists(const QString& aSection);
    bool ValueExists(const QString& aSection, const QString& aName);
    bool ReadBool(const QString& aSection, const QString& aName, bool aDefault);
    void WriteBool(const QString& aSection, const QString& aName, bool aValue);
    double ReadDate(const QString& aSection, const QString& aName, double aDefault);
    void WriteDate(const QString& aSection, const QString& aName, double aValue);
    double ReadDateTime(const QString& aSection, const QString& aName, double aDefault);
    void WriteDateTime(const QString& aSection, const QString& aName, double aValue);
    double ReadFloat(const QString& aSection, const QString& aName, double aDefault);
    void WriteFloat(const QString& aSection, const QString& aName, double aValue);
    qint32 ReadInteger(const QString& aSection, const QString& aName, qint32 aDefault);
    void WriteInteger(const QString& aSection, const QString& aName, qint32 aValue);
    QString ReadString(const QString& aSection, const QString& aName, const QString& aDefault);
    void WriteString(const QString& aSection, const QString& aName, const QString& aValue);
    double ReadTime(const QString& aSection, const QString& aName, double aDefault);
    void WriteTime(const QString& aSection, const QString& aName, double aValue);
    int ReadBinaryStream(const QString& aSection, const QString& aName, QByteArray& aValue);
    void WriteBinaryStream(const QString& aSection, const QString& aName, const QByteArray& aValue);
    void ReadSection(const QString& aSection, QStringList& aStrings);
    void ReadSections(QStringList& aStrings);
    void ReadSectionValues(const QString& aSection, QStringList& aStrings);
    void EraseSection(const QString& aSection);
    void DeleteKey(const QString& aSection, const QString& aName);
    // INI back end: writes the file in the encoding of FileEncoding.
    void UpdateIniFile();

private:
    // The back end, rebuilt first when the location changed.
    TVcCustomIniFile& Storage();
    void Rebuild();
    void Changed();
    // After an INI write, erase or delete.
    void Written();

    QString fPath;
    TVcPathType fPathType = ptIniFile;
    TVcRegKey fRegKey = hkeyCurrentUser;
    TVcRegAccess fRegAccess = keyAllAccess;
    TVcSpecialFolder fSpecialFolder = sfNone;
    TVcFileEncoding fFileEncoding = feDefault;
    bool fRefreshStorage = true;
    bool fAutoUpdateIniFile = true;
    std::unique_ptr<TVcMemIniFile> fIni;       // Owned.
    std::unique_ptr<TVcRegistryIniFile> fReg;  // Owned.
};

} // namespace Vc
