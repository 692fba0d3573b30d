#pragma once
// What a file holds and who may use it: its bytes, owner, group, mode and
// extended attributes (its ACL among them, as "system.posix_acl_access"), to
// compare a file before and after something that must leave it alone, or
// a new file with the one it replaces. Also setfacl and setfattr, to give a
// test file an ACL and attributes as a user would, and a wait for the clock
// that stamps file changes.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <ctime>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

struct TFileSnapshot
{
    bool Exists = false;
    QByteArray Content;
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;
    std::map<std::string, std::string> Attributes; // name -> value, the security namespace left out

    // Not through links; aWithContent: its bytes too (a read of it).
    static TFileSnapshot Of(const QString& aPath, bool aWithContent = true)
    {
        TFileSnapshot s;
        const QByteArray path = QFile::encodeName(aPath);
        struct stat info;
        if (::lstat(path.constData(), &info) != 0)
            return s;
        s.Exists = true;
        s.Owner = info.st_uid;
        s.Group = info.st_gid;
        s.Mode = info.st_mode & 07777;
        QFile f(aPath);
        if (aWithContent && S_ISREG(info.st_mode) && f.open(QIODevice::ReadOnly))
            s.Content = f.readAll();
        std::vector<char> names(65536);
        const ssize_t n = ::llistxattr(path.constData(), names.data(), names.size());
        for (ssize_t at = 0; at < n;) {
            const std::string name(names.data() + at);
            at += ssize_t(name.size()) + 1;
            // Labels the system gives each file itself.
            if (name.rfind("security.", 0) == 0)
                continue;
            std::vector<char> value(65536);
            const ssize_t size = ::lgetxattr(path.constData(), name.c_str(), value.data(), value.size());
            s.Attributes[name] = size >= 0 ? std::string(value.data(), size_t(size)) : std::string("<unreadable>");
        }
        return s;
    }
    // Who may use the file, without its bytes (a new file against the old one).
    bool SameRights(const TFileSnapshot& aOther) const
    {
        return Exists == aOther.Exists && Owner == aOther.Owner && Group == aOther.Group && Mode == aOther.Mode &&
               Attributes == aOther.Attributes;
    }
    bool operator==(const TFileSnapshot& aOther) const = default;

    friend void PrintTo(const TFileSnapshot& aFile, std::ostream* aOut)
    {
        if (!aFile.Exists) {
            *aOut << "(no file)";
            return;
        }
        *aOut << aFile.Content.size() << " bytes, " << aFile.Owner << ':' << aFile.Group << " 0" << std::oct << aFile.Mode << std::dec;
        for (const auto& [name, value] : aFile.Attributes)
            *aOut << ", " << name << '=' << QByteArray::fromStdString(value).toHex().toStdString();
    }
};

// Runs a tool of the acl and attr packages on a file; False with the reason
// in aWhy (the tool missing, or the file system refusing).
inline bool RunFileTool(const QString& aProgram, const QStringList& aArguments, QString* aWhy = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(aProgram, aArguments);
    const bool done = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!done && aWhy)
        *aWhy = aProgram + QStringLiteral(": ") + (process.error() == QProcess::FailedToStart ? QStringLiteral("not installed")
                                                                                             : QString::fromLocal8Bit(process.readAll()).trimmed());
    return done;
}

// An entry of the file's ACL ("u:2003:rw").
inline bool SetAcl(const QString& aPath, const QString& aEntry, QString* aWhy = nullptr)
{
    return RunFileTool(QStringLiteral("setfacl"), {QStringLiteral("-m"), aEntry, aPath}, aWhy);
}

inline bool SetAttribute(const QString& aPath, const QString& aName, const QString& aValue, QString* aWhy = nullptr)
{
    return RunFileTool(QStringLiteral("setfattr"), {QStringLiteral("-n"), aName, QStringLiteral("-v"), aValue, aPath}, aWhy);
}

// Waits until the coarse clock that stamps file changes has passed aStamp
// (nanoseconds since 1970): a change made then gets a later time, also
// where the system takes the time of a change only to the clock's tick.
inline void WaitForClockPast(qint64 aStamp)
{
    for (;;) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (qint64(now.tv_sec) * 1000000000 + now.tv_nsec > aStamp)
            return;
        ::usleep(1000);
    }
}
