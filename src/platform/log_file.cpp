#include "platform/log_file.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <mutex>

namespace {

std::mutex gLogLock;
// Set and cleared under gLogLock; the atomic flag lets the common "not set up"
// case skip the lock.
QString gLogFileName;
std::atomic<bool> gLogActive { false };
// One depth for the whole process, shared by all threads.
qint32 gLogDepth = 0;

} // namespace

QString LogFileBaseName(const QDateTime& aTime)
{
    return QStringLiteral("Tessaro_") + aTime.toString(QStringLiteral("yyyy_MM")) + QStringLiteral(".log");
}

QString LogTimeStamp(const QDateTime& aTime)
{
    return aTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void LogStart(const QString& aFileName)
{
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogFileName = aFileName;
    gLogDepth = 0;
    gLogActive = !aFileName.isEmpty();
}

void LogEnd()
{
    std::lock_guard<std::mutex> lock(gLogLock);
    gLogActive = false;
    gLogFileName.clear();
}

QString LogFileName()
{
    std::lock_guard<std::mutex> lock(gLogLock);
    return gLogFileName;
}

void WriteLog(const QString& aText, quint8 aKind)
{
    if (!gLogActive)
        return;
    try {
        const QDateTime now = QDateTime::currentDateTime();
        // The depth is read and changed under the same lock as the append, so
        // that the bracket form always matches the order in the file.
        std::lock_guard<std::mutex> lock(gLogLock);
        if (gLogFileName.isEmpty())
            return;
        QString entry;
        switch (aKind) {
        case 0:
        case 1:
            if (gLogDepth > 0)
                entry = QLatin1Char('[') + LogTimeStamp(now) + QStringLiteral(": ") + aText + QLatin1Char(']');
            else
                entry = LogTimeStamp(now) + QStringLiteral(": ") + aText + (aKind == 0 ? QStringLiteral("\r\n") : QString());
            if (aKind == 1)
                ++gLogDepth;
            break;
        case 3:
            entry = aText + QStringLiteral("\r\n");
            --gLogDepth;
            break;
        default:
            entry = aText;
            break;
        }
        QFile f(gLogFileName);
        // Opened and closed per entry, so nothing sits in a buffer; errors
        // (folder gone, disk full) lose the entry and nothing else.
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(entry.toUtf8());
    } catch (const std::exception& e) {
        // The log itself failed: the entry goes to the debug output instead.
        qWarning("WriteLog: %s", e.what());
    }
}
