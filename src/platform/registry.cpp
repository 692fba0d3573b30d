/*
 * Keeps a registry of keys and typed values for two roots: a writable one stored as a JSON file
 * and a read-only one filled from the os-release file. TRegistry holds a path and no node; an
 * access locks the root's shared store, brings its tree up to date and looks the path up again.
 * Changes are made in the tree and then saved as a whole file; a failed save drops them by reading
 * the file back. The store's lock is not recursive, so code holding a TFreshStore must not call a
 * method that makes another.
 */
#include "platform/registry.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSaveFile>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace vesk::platform {

namespace {

// One typed value. The field that belongs to type holds the content and the others keep their
// defaults, which lets WriteValue compare whole values.
struct TRegValue
{
    QString name;
    TRegDataType type = TRegDataType::rdUnknown;
    QString text;
    qint32 number = 0;
    QByteArray data;
};

// A key with its sub-keys and values in order of creation. Names are matched without regard to
// case but keep their first spelling. Sub-keys sit behind pointers, so a node's address survives
// growth of the list; a pointer from Value may not survive adding or erasing values.
struct TRegNode
{
    QString name;
    std::vector<std::unique_ptr<TRegNode>> keys;
    std::vector<TRegValue> values;

    TRegNode* Child(const QString& aName) const
    {
        for (const auto& k : keys)
            if (k->name.compare(aName, Qt::CaseInsensitive) == 0)
                return k.get();
        return nullptr;
    }
    TRegValue* Value(const QString& aName)
    {
        for (auto& v : values)
            if (v.name.compare(aName, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

QJsonObject NodeToJson(const TRegNode& aNode)
{
    QJsonObject o;
    o.insert(QStringLiteral("Name"), aNode.name);
    QJsonArray values;
    for (const auto& v : aNode.values) {
        QJsonObject jv;
        jv.insert(QStringLiteral("Name"), v.name);
        switch (v.type) {
        case TRegDataType::rdString:
            jv.insert(QStringLiteral("Type"), QStringLiteral("String"));
            jv.insert(QStringLiteral("Data"), v.text);
            break;
        case TRegDataType::rdInteger:
            jv.insert(QStringLiteral("Type"), QStringLiteral("Integer"));
            jv.insert(QStringLiteral("Data"), v.number);
            break;
        case TRegDataType::rdBinary:
            jv.insert(QStringLiteral("Type"), QStringLiteral("Binary"));
            jv.insert(QStringLiteral("Data"), QString::fromLatin1(v.data.toBase64()));
            break;
        case TRegDataType::rdUnknown:
            continue;
        }
        values.append(jv);
    }
    o.insert(QStringLiteral("Values"), values);
    QJsonArray keys;
    for (const auto& k : aNode.keys)
        keys.append(NodeToJson(*k));
    o.insert(QStringLiteral("Keys"), keys);
    return o;
}

// Fills aNode from its JSON form and goes down into the sub-keys. On false aNode may be half
// filled, so the caller must discard it.
bool NodeFromJson(const QJsonObject& aObject, TRegNode& aNode, int aDepth)
{
    // Bounds the recursion, and with it the stack, for a deeply nested file; the root is depth 0
    // and depth 256 still passes.
    if (aDepth > 256)
        return false;
    aNode.name = aObject.value(QStringLiteral("Name")).toString();
    for (const QJsonValue& jv : aObject.value(QStringLiteral("Values")).toArray()) {
        if (!jv.isObject())
            return false;
        const QJsonObject o = jv.toObject();
        TRegValue v;
        v.name = o.value(QStringLiteral("Name")).toString();
        const QString type = o.value(QStringLiteral("Type")).toString();
        const QJsonValue data = o.value(QStringLiteral("Data"));
        if (type == QLatin1String("String") && data.isString()) {
            v.type = TRegDataType::rdString;
            v.text = data.toString();
        } else if (type == QLatin1String("Integer") && data.isDouble()) {
            v.type = TRegDataType::rdInteger;
            v.number = static_cast<qint32>(data.toInteger());
        } else if (type == QLatin1String("Binary") && data.isString()) {
            v.type = TRegDataType::rdBinary;
            v.data = QByteArray::fromBase64(data.toString().toLatin1());
        } else {
            return false;
        }
        if (!aNode.Value(v.name))
            aNode.values.push_back(std::move(v));
    }
    for (const QJsonValue& jk : aObject.value(QStringLiteral("Keys")).toArray()) {
        if (!jk.isObject())
            return false;
        auto child = std::make_unique<TRegNode>();
        if (!NodeFromJson(jk.toObject(), *child, aDepth + 1))
            return false;
        // A nameless sub-key could not be reached, as SplitKey drops empty parts; of repeated
        // names the first stays. Neither makes the file count as damaged.
        if (child->name.isEmpty() || aNode.Child(child->name))
            continue;
        aNode.keys.push_back(std::move(child));
    }
    return true;
}

// Value text of an os-release line: quotes removed, escapes resolved.
QString OsReleaseValue(QString aRaw)
{
    aRaw = aRaw.trimmed();
    if (aRaw.size() >= 2 && (aRaw.front() == QLatin1Char('"') || aRaw.front() == QLatin1Char('\''))
        && aRaw.back() == aRaw.front()) {
        const QChar quote = aRaw.front();
        aRaw = aRaw.mid(1, aRaw.size() - 2);
        if (quote == QLatin1Char('"')) {
            QString out;
            for (qsizetype i = 0; i < aRaw.size(); ++i) {
                // A backslash gives way to the character after it: a\"b becomes a"b. One at the
                // very end has nothing to escape and stays. Single-quoted text does not come here.
                if (aRaw[i] == QLatin1Char('\\') && i + 1 < aRaw.size())
                    ++i;
                out += aRaw[i];
            }
            return out;
        }
    }
    return aRaw;
}

// The tree of one root and the means to load and save it. Nodes handed out by Find and Create
// belong to the store and are gone once the tree is read anew, so use them under the same lock.
class TRegStore
{
public:
    explicit TRegStore(TRegistryRoot aRoot) : fRoot(aRoot) {}

    QMutex fMutex;

    // Brings the tree up to date with its source; call with the mutex held.
    void Refresh()
    {
        if (fRoot == TRegistryRoot::LocalMachine)
            RefreshOsRelease();
        else
            RefreshFile();
    }

    TRegNode* Find(const QStringList& aPath)
    {
        TRegNode* n = &fTree;
        for (const QString& part : aPath) {
            n = n->Child(part);
            if (!n)
                return nullptr;
        }
        return n;
    }

    // Adds the missing parts of the path in memory; the caller must follow with Save, or the file
    // will not have them.
    TRegNode* Create(const QStringList& aPath)
    {
        TRegNode* n = &fTree;
        for (const QString& part : aPath) {
            TRegNode* c = n->Child(part);
            if (!c) {
                auto k = std::make_unique<TRegNode>();
                k->name = part;
                c = k.get();
                n->keys.push_back(std::move(k));
            }
            n = c;
        }
        return n;
    }

    // Writes the tree; on failure the tree is read back from disk so that
    // memory and file agree.
    bool Save()
    {
        if (fRoot != TRegistryRoot::CurrentUser)
            return false;
        const QString file = TRegistry::FileName();
        bool ok = EnsurePrivateDirectory(QFileInfo(file).absolutePath());
        if (ok && fDamaged && QFile::exists(file)) {
            // Keep a damaged file for the user instead of overwriting it.
            const QString aside = file + QStringLiteral(".damaged");
            QFile::remove(aside);
            ok = QFile::rename(file, aside);
            // Cleared so that later saves do not move the new file aside too.
            if (ok)
                fDamaged = false;
        }
        if (ok) {
            QJsonObject top;
            top.insert(QStringLiteral("Format"), QStringLiteral("vesk-registry"));
            top.insert(QStringLiteral("Version"), 1);
            top.insert(QStringLiteral("Root"), NodeToJson(fTree));
            // QSaveFile writes beside the target and replaces it in commit, so a failure on the
            // way leaves the old file whole.
            QSaveFile out(file);
            ok = out.open(QIODevice::WriteOnly)
                && out.write(QJsonDocument(top).toJson(QJsonDocument::Indented)) >= 0 && out.commit();
            if (ok)
                QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        fStamp = {};
        if (!ok) {
            // Needed even with the stamp cleared: a file that does not exist has an empty stamp as
            // well, and RefreshFile would then keep the unsaved change.
            fLoaded = false;
            RefreshFile();
        } else {
            // The replaced file has a new inode and time; taking them now spares the next Refresh
            // a reread of what was just written.
            fStamp = Stamp(file);
        }
        return ok;
    }

    void ResetOsRelease(const QString& aFileName)
    {
        fOsReleaseFile = aFileName;
        fLoaded = false;
    }

private:
    // Identifies a state of the file. The inode helps tell a replaced file from the old one even
    // when size and time agree.
    struct TStamp
    {
        bool exists = false;
        qint64 size = 0, mtimeNs = 0;
        quint64 inode = 0;
        bool operator==(const TStamp&) const = default;
    };

    static TStamp Stamp(const QString& aFile)
    {
        TStamp s;
        struct stat st {};
        if (::stat(QFile::encodeName(aFile).constData(), &st) == 0) {
            s.exists = true;
            s.size = st.st_size;
            s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            s.inode = st.st_ino;
        }
        return s;
    }

    void RefreshFile()
    {
        const QString file = TRegistry::FileName();
        if (file != fFileName) {
            // VESK_HOME moved the registry (tests): start over.
            fFileName = file;
            fLoaded = false;
        }
        // Taken before the file is read: a write that comes in between leaves an older stamp here,
        // and the next Refresh reads again.
        const TStamp now = Stamp(file);
        if (fLoaded && now == fStamp)
            return;
        // Emptied first, so a missing, unreadable or damaged file shows as an empty registry.
        // Loaded is set as well, which stops a reread and a repeated warning until the stamp
        // changes.
        fTree = TRegNode();
        fDamaged = false;
        fLoaded = true;
        fStamp = now;
        if (!now.exists)
            return;
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            fDamaged = false; // unreadable, not damaged: leave it alone, writes will fail
            return;
        }
        QJsonParseError err {};
        const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &err);
        // Parsed apart from fTree, so a file that fails halfway leaves no partial keys behind.
        TRegNode tree;
        if (err.error != QJsonParseError::NoError || !doc.isObject()
            || !NodeFromJson(doc.object().value(QStringLiteral("Root")).toObject(), tree, 0)) {
            qWarning("registry: %s is damaged; it is kept as %s.damaged on the next change",
                     qPrintable(file), qPrintable(file));
            fDamaged = true;
            return;
        }
        fTree = std::move(tree);
    }

    void RefreshOsRelease()
    {
        // Read once; later changes to the file go unnoticed until ResetOsRelease clears the flag.
        if (fLoaded)
            return;
        fLoaded = true;
        fTree = TRegNode();
        QFile in(fOsReleaseFile.isEmpty() ? QStringLiteral("/etc/os-release") : fOsReleaseFile);
        QString name, version, versionId, build;
        if (in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
            for (const QString& line : lines) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // Skips comments, lines without "=" and lines with nothing before it. The first
                // "=" splits, so further ones belong to the value.
                if (line.startsWith(QLatin1Char('#')) || eq <= 0)
                    continue;
                const QString key = line.left(eq).trimmed();
                const QString value = OsReleaseValue(line.mid(eq + 1));
                if (key == QLatin1String("NAME"))
                    name = value;
                else if (key == QLatin1String("VERSION"))
                    version = value;
                else if (key == QLatin1String("VERSION_ID"))
                    versionId = value;
                else if (key == QLatin1String("BUILD_ID"))
                    build = value;
            }
        }
        // Mirrors the Windows key that holds the system version, so callers can ask for it by that
        // path. The key exists even when the file could not be opened, just without values.
        TRegNode* cv = Create(QStringList { QStringLiteral("SOFTWARE"), QStringLiteral("Microsoft"),
                                            QStringLiteral("Windows NT"), QStringLiteral("CurrentVersion") });
        auto add = [cv](const QString& aName, const QString& aText) {
            if (aText.isEmpty())
                return;
            TRegValue v;
            v.name = aName;
            v.type = TRegDataType::rdString;
            v.text = aText;
            cv->values.push_back(v);
        };
        add(QStringLiteral("ProductName"), name);
        // With no VERSION but VERSION_ID "12", both DisplayVersion and ReleaseId read "12".
        add(QStringLiteral("DisplayVersion"), version.isEmpty() ? versionId : version);
        add(QStringLiteral("ReleaseId"), versionId);
        add(QStringLiteral("CurrentBuildNumber"), build);
    }

    TRegistryRoot fRoot;
    TRegNode fTree;
    bool fLoaded = false;
    bool fDamaged = false;
    QString fFileName;
    QString fOsReleaseFile;
    TStamp fStamp;
};

// One store per root for the whole process, so the registry objects of a root see the same tree
// and share its mutex.
TRegStore& Store(TRegistryRoot aRoot)
{
    static TRegStore user(TRegistryRoot::CurrentUser);
    static TRegStore machine(TRegistryRoot::LocalMachine);
    return aRoot == TRegistryRoot::LocalMachine ? machine : user;
}

QStringList SplitKey(const QString& aKey)
{
    // Doubled, leading and trailing backslashes add no parts: "\Software\\vesk\" gives Software,
    // vesk.
    return aKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// A root's store, locked for the scope, with what was written meanwhile read in.
class TFreshStore
{
public:
    // Members are set up in order of declaration, so fStore must stay ahead of fLock; Refresh runs
    // in the body, once the mutex is held.
    explicit TFreshStore(TRegistryRoot aRoot) : fStore(Store(aRoot)), fLock(&fStore.fMutex) { fStore.Refresh(); }
    TRegStore* operator->() const { return &fStore; }

private:
    TRegStore& fStore;
    QMutexLocker<QMutex> fLock;
};

} // namespace

TRegistry::TRegistry(TRegistryRoot aRoot) : fRoot(aRoot) {}

QString TRegistry::FileName()
{
    return RegistryFolder() + QStringLiteral("/registry.json");
}

void TRegistry::SetOsReleaseFile(const QString& aFileName)
{
    TRegStore& s = Store(TRegistryRoot::LocalMachine);
    QMutexLocker lock(&s.fMutex);
    s.ResetOsRelease(aFileName);
}

// Turns a key into a path from the root. With Software, vesk open, "Forms" gives Software, vesk,
// Forms, while "\Forms" gives Forms alone. An empty key gives the open key itself.
QStringList TRegistry::Resolve(const QString& aKey) const
{
    if (aKey.startsWith(QLatin1Char('\\')) || !fOpen)
        return SplitKey(aKey);
    return fPath + SplitKey(aKey);
}

// Opens an existing key without writing; a missing one is created and saved first if allowed. On
// failure the key opened before stays open.
bool TRegistry::OpenKey(const QString& aKey, bool aCanCreate)
{
    const QStringList path = Resolve(aKey);
    TFreshStore s(fRoot);
    TRegNode* n = s->Find(path);
    if (!n) {
        if (!aCanCreate || fRoot != TRegistryRoot::CurrentUser)
            return false;
        s->Create(path);
        if (!s->Save())
            return false;
        n = s->Find(path);
        if (!n)
            return false;
    }
    fPath = path;
    fOpen = true;
    fReadOnly = fRoot != TRegistryRoot::CurrentUser;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& aKey)
{
    const QStringList path = Resolve(aKey);
    TFreshStore s(fRoot);
    if (!s->Find(path))
        return false;
    fPath = path;
    fOpen = true;
    fReadOnly = true;
    return true;
}

void TRegistry::CloseKey()
{
    fPath.clear();
    fOpen = false;
    fReadOnly = false;
}

QString TRegistry::CurrentPath() const
{
    if (!fOpen)
        return {};
    TFreshStore s(fRoot);
    QStringList parts;
    QStringList walked;
    // Looks up each longer prefix to get the names as stored, whatever case the key was opened
    // with. A part deleted since then keeps the spelling used to open it.
    for (const QString& p : fPath) {
        walked << p;
        const TRegNode* n = s->Find(walked);
        parts << (n ? n->name : p);
    }
    return QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
}

bool TRegistry::KeyExists(const QString& aKey) const
{
    TFreshStore s(fRoot);
    return s->Find(Resolve(aKey)) != nullptr;
}

bool TRegistry::CreateKey(const QString& aKey)
{
    if (fRoot != TRegistryRoot::CurrentUser)
        return false;
    const QStringList path = Resolve(aKey);
    TFreshStore s(fRoot);
    if (s->Find(path))
        return true;
    s->Create(path);
    return s->Save();
}

bool TRegistry::DeleteKey(const QString& aKey)
{
    if (fRoot != TRegistryRoot::CurrentUser)
        return false;
    const QStringList path = Resolve(aKey);
    if (path.isEmpty())
        return false;
    TFreshStore s(fRoot);
    TRegNode* parent = s->Find(path.mid(0, path.size() - 1));
    if (!parent)
        return false;
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
        if ((*it)->name.compare(path.back(), Qt::CaseInsensitive) == 0) {
            // Frees the node with everything below it. The iterator is invalid from here, so the
            // loop must be left at once.
            parent->keys.erase(it);
            return s->Save();
        }
    }
    return false;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    if (!fOpen)
        return names;
    TFreshStore s(fRoot);
    // Looked up anew on each call, since the key may have been deleted after it was opened; the
    // list is then empty.
    if (const TRegNode* n = s->Find(fPath))
        for (const auto& k : n->keys)
            names << k->name;
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    if (!fOpen)
        return names;
    TFreshStore s(fRoot);
    if (const TRegNode* n = s->Find(fPath))
        for (const auto& v : n->values)
            names << v.name;
    return names;
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().isEmpty();
}

bool TRegistry::ValueExists(const QString& aName) const
{
    // Stored values carry a real type: NodeFromJson rejects others and the writers set one.
    // Unknown therefore means absent or no open key.
    return GetDataType(aName) != TRegDataType::rdUnknown;
}

TRegDataType TRegistry::GetDataType(const QString& aName) const
{
    if (!fOpen)
        return TRegDataType::rdUnknown;
    TFreshStore s(fRoot);
    TRegNode* n = s->Find(fPath);
    const TRegValue* v = n ? n->Value(aName) : nullptr;
    return v ? v->type : TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(const QString& aName)
{
    if (!fOpen || fReadOnly)
        return false;
    TFreshStore s(fRoot);
    TRegNode* n = s->Find(fPath);
    if (!n)
        return false;
    for (auto it = n->values.begin(); it != n->values.end(); ++it) {
        if (it->name.compare(aName, Qt::CaseInsensitive) == 0) {
            n->values.erase(it);
            return s->Save();
        }
    }
    return false;
}

namespace {

// Looks a value of the given type up under the store's lock and hands it to aTake.
template <typename Take>
bool ReadValue(TRegistryRoot aRoot, const QStringList& aPath, const QString& aName, TRegDataType aType, Take aTake)
{
    TFreshStore s(aRoot);
    TRegNode* n = s->Find(aPath);
    const TRegValue* v = n ? n->Value(aName) : nullptr;
    // No conversion between types: an integer asked for as a string counts as missing.
    if (!v || v->type != aType)
        return false;
    aTake(*v);
    return true;
}

} // namespace

bool TRegistry::TryReadString(const QString& aName, QString& aValue) const
{
    return fOpen && ReadValue(fRoot, fPath, aName, TRegDataType::rdString, [&](const TRegValue& v) { aValue = v.text; });
}

bool TRegistry::TryReadInteger(const QString& aName, qint32& aValue) const
{
    return fOpen && ReadValue(fRoot, fPath, aName, TRegDataType::rdInteger, [&](const TRegValue& v) { aValue = v.number; });
}

QString TRegistry::ReadString(const QString& aName, const QString& aDefault) const
{
    QString v;
    return TryReadString(aName, v) ? v : aDefault;
}

qint32 TRegistry::ReadInteger(const QString& aName, qint32 aDefault) const
{
    qint32 v = 0;
    return TryReadInteger(aName, v) ? v : aDefault;
}

QByteArray TRegistry::ReadBinaryData(const QString& aName) const
{
    QByteArray data;
    if (fOpen)
        ReadValue(fRoot, fPath, aName, TRegDataType::rdBinary, [&](const TRegValue& v) { data = v.data; });
    // Empty for a missing value as well as for a stored empty one; GetDataType tells them apart.
    return data;
}

namespace {

// Stores one value: aFill sets the type and its field on a blank value, which is then compared
// with the stored one and copied over it. The key must exist; one deleted since it was opened is
// not created again.
template <typename Fill>
bool WriteValue(TRegistryRoot aRoot, const QStringList& aPath, const QString& aName, Fill aFill)
{
    TFreshStore s(aRoot);
    TRegNode* n = s->Find(aPath);
    if (!n)
        return false;
    TRegValue fresh;
    aFill(fresh);
    TRegValue* v = n->Value(aName);
    // Each save rewrites and syncs the whole file: a value written again as
    // it stands (settings stored at every start and end) costs nothing.
    if (v && v->type == fresh.type && v->text == fresh.text && v->number == fresh.number && v->data == fresh.data)
        return true;
    if (!v) {
        n->values.push_back(TRegValue());
        v = &n->values.back();
        v->name = aName;
    }
    // All four fields are replaced, so turning Integer 5 into a string also puts number back to 0
    // and the comparison above stays exact.
    v->type = fresh.type;
    v->text = fresh.text;
    v->number = fresh.number;
    v->data = fresh.data;
    return s->Save();
}

} // namespace

bool TRegistry::WriteString(const QString& aName, const QString& aValue)
{
    if (!fOpen || fReadOnly)
        return false;
    return WriteValue(fRoot, fPath, aName, [&](TRegValue& v) {
        v.type = TRegDataType::rdString;
        v.text = aValue;
    });
}

bool TRegistry::WriteInteger(const QString& aName, qint32 aValue)
{
    if (!fOpen || fReadOnly)
        return false;
    return WriteValue(fRoot, fPath, aName, [&](TRegValue& v) {
        v.type = TRegDataType::rdInteger;
        v.number = aValue;
    });
}

bool TRegistry::WriteBinaryData(const QString& aName, const QByteArray& aValue)
{
    if (!fOpen || fReadOnly)
        return false;
    return WriteValue(fRoot, fPath, aName, [&](TRegValue& v) {
        v.type = TRegDataType::rdBinary;
        v.data = aValue;
    });
}

} // namespace vesk::platform
