#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// A small stand-in for the per-user registry: a tree of keys holding typed
// values, kept in one file and saved atomically after each change. Key and
// value names are case-insensitive and keep the case they were created with.
// Paths use "\" between key names ("\Software\vesk\Tessaro\Settings").
// Any thread may use TRegistry objects (one object per thread at a time); the
// tree behind them is shared and guarded, and re-read when another process
// changed the file.
namespace vesk::platform {

enum class TRegistryRoot {
    CurrentUser,  // file-backed, under RegistryFolder()
    LocalMachine  // read-only; the platform keys the program reads (from /etc/os-release)
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

class TRegistry
{
public:
    explicit TRegistry(TRegistryRoot aRoot = TRegistryRoot::CurrentUser);

    TRegistryRoot Root() const { return fRoot; }
    // A path starting with "\" is absolute, any other is below the open key.
    bool OpenKey(const QString& aKey, bool aCanCreate);
    bool OpenKeyReadOnly(const QString& aKey);
    void CloseKey();
    bool HasOpenKey() const { return fOpen; }
    bool IsReadOnly() const { return fReadOnly; }
    // The open key's path in the case it is stored with, starting with "\".
    QString CurrentPath() const;

    bool KeyExists(const QString& aKey) const;
    bool CreateKey(const QString& aKey);
    // Removes the key with all its sub-keys and values.
    bool DeleteKey(const QString& aKey);
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

    bool ValueExists(const QString& aName) const;
    TRegDataType GetDataType(const QString& aName) const;
    bool DeleteValue(const QString& aName);

    // Reads give the default when the value is missing or of another type.
    QString ReadString(const QString& aName, const QString& aDefault = {}) const;
    qint32 ReadInteger(const QString& aName, qint32 aDefault = 0) const;
    QByteArray ReadBinaryData(const QString& aName) const;
    bool TryReadString(const QString& aName, QString& aValue) const;
    bool TryReadInteger(const QString& aName, qint32& aValue) const;

    // Writes fail (false) without an open key, on a read-only key, or when the
    // file cannot be saved; the tree is then left as it was on disk.
    bool WriteString(const QString& aName, const QString& aValue);
    bool WriteInteger(const QString& aName, qint32 aValue);
    bool WriteBinaryData(const QString& aName, const QByteArray& aValue);

    // Path of the file behind the per-user root.
    static QString FileName();
    // The platform description file behind the read-only root; tests point it
    // at a fixture. An empty name restores /etc/os-release.
    static void SetOsReleaseFile(const QString& aFileName);

private:
    QStringList Resolve(const QString& aKey) const;

    TRegistryRoot fRoot;
    QStringList fPath;
    bool fOpen = false;
    bool fReadOnly = false;
};

} // namespace vesk::platform
