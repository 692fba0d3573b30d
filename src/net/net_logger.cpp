#include "net/net_logger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

TNetLogger::TNetLogger(TNetComponent* AOwner) : TNetComponent(AOwner) {}

TNetLogger::~TNetLogger()
{
    CloseLogFile();
    DestroyComponents();
}

void TNetLogger::SetLogFileOption(TLogFileOption aValue)
{
    std::lock_guard guard(FLock);
    FLogFileOption = aValue;
}

void TNetLogger::SetLogFileName(const QString& aValue)
{
    std::lock_guard guard(FLock);
    if (aValue == FLogFileName)
        return;
    FLogFile.reset();
    FLogFileName = aValue;
}

void TNetLogger::SetLogOptions(TLogOptions aValue)
{
    std::lock_guard guard(FLock);
    FLogOptions = aValue;
}

void TNetLogger::SetOnNetLogEvent(TNetLogEvent aValue)
{
    std::lock_guard guard(FLock);
    FOnNetLogEvent = std::move(aValue);
}

void TNetLogger::FreeNotification(TNetComponent* AComponent)
{
    std::lock_guard guard(FLock);
    TNetComponent::FreeNotification(AComponent);
}

void TNetLogger::RemoveFreeNotification(TNetComponent* AComponent)
{
    std::lock_guard guard(FLock);
    TNetComponent::RemoveFreeNotification(AComponent);
}

void TNetLogger::OpenLogFile()
{
    std::lock_guard guard(FLock);
    OpenLogFileLocked();
}

void TNetLogger::CloseLogFile()
{
    std::lock_guard guard(FLock);
    FLogFile.reset();
}

void TNetLogger::OpenLogFileLocked()
{
    FLogFile.reset();
    if (FLogFileName.isEmpty())
        throw ELoggerException(QStringLiteral("File name empty"));
    auto file = std::make_unique<QFile>(FLogFileName);
    if (!QFileInfo::exists(FLogFileName)) {
        if (!file->open(QIODevice::WriteOnly))
            throw ELoggerException(QStringLiteral("Cannot create file ") + FLogFileName);
        file->close();
    }
    if (!file->open(QIODevice::ReadWrite))
        throw ELoggerException(QStringLiteral("Cannot open file ") + FLogFileName);
    if (FLogFileOption == lfoOverwrite) {
        file->resize(0);
        FLogFileInternalEnc = FLogFileEncoding;
        if (FLogFileInternalEnc == lfeUtf16)
            file->write("\xFF\xFE", 2);
    } else {
        const QByteArray head = file->read(2);
        if (head.isEmpty()) {
            FLogFileInternalEnc = FLogFileEncoding;
            if (FLogFileInternalEnc == lfeUtf16)
                file->write("\xFF\xFE", 2);
        } else {
            FLogFileInternalEnc = head == QByteArray("\xFF\xFE", 2) ? lfeUtf16 : lfeUtf8;
        }
        file->seek(file->size());
    }
    FLogFile = std::move(file);
}

void TNetLogger::DoDebugLog(TNetObject* Sender, TLogOption LogOption, const QString& Msg)
{
    std::lock_guard guard(FLock);
    if (IsDestroying())
        return;
    QString line = Msg;
    if (FLogOptions.Contains(loAddStamp))
        line = NetFormatDateTime(FTimeStampFormatString, QDateTime::currentDateTime()) + FTimeStampSeparator + Msg;
    if (FLogOptions.Contains(loDestEvent) && FOnNetLogEvent)
        FOnNetLogEvent(Sender, LogOption, line);
    if (FLogOptions.Contains(loDestOutDebug)) {
        const QByteArray bytes = line.toUtf8();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    if (FLogOptions.Contains(loDestFile)) {
        if (!FLogFile)
            OpenLogFileLocked();
        const QString text = line + QStringLiteral("\r\n");
        if (FLogFileInternalEnc == lfeUtf16) {
            QByteArray bytes;
            bytes.reserve(text.size() * 2);
            for (QChar c : text) {
                bytes.append(char(c.unicode() & 0xFF));
                bytes.append(char(c.unicode() >> 8));
            }
            FLogFile->write(bytes);
        } else {
            FLogFile->write(text.toUtf8());
        }
        FLogFile->flush();
    }
}

QString NetFormatDateTime(const QString& aFormat, const QDateTime& aTime)
{
    const QDate d = aTime.date();
    const QTime t = aTime.time();
    QString out;
    const int n = int(aFormat.size());
    bool lastWasHour = false;
    auto count = [&](int i, QChar c) {
        int k = 0;
        while (i + k < n && aFormat[i + k].toLower() == c)
            ++k;
        return k;
    };
    for (int i = 0; i < n;) {
        const QChar c = aFormat[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = int(aFormat.indexOf(c, i + 1));
            out += aFormat.mid(i + 1, (end < 0 ? n : end) - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const int k = count(i, lc);
        auto num = [&](int v, int width) { out += QString::number(v).rightJustified(width, u'0'); };
        if (lc == u'y') {
            if (k >= 3)
                num(d.year(), 4);
            else
                num(d.year() % 100, 2);
            lastWasHour = false;
        } else if (lc == u'm') {
            // After an hour, m means minutes.
            const int v = lastWasHour ? t.minute() : d.month();
            num(v, k >= 2 ? 2 : 1);
            lastWasHour = false;
        } else if (lc == u'd') {
            num(d.day(), k >= 2 ? 2 : 1);
            lastWasHour = false;
        } else if (lc == u'h') {
            num(t.hour(), k >= 2 ? 2 : 1);
            lastWasHour = true;
        } else if (lc == u'n') {
            num(t.minute(), k >= 2 ? 2 : 1);
        } else if (lc == u's') {
            num(t.second(), k >= 2 ? 2 : 1);
        } else if (lc == u'z') {
            num(t.msec(), k >= 3 ? 3 : 1);
        } else {
            out += QString(k, c);
        }
        i += k;
    }
    return out;
}

namespace
{
std::function<void(const QString&)>& NetFailureHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
} // namespace

void SetNetFailureHook(std::function<void(const QString& aText)> aHook)
{
    NetFailureHook() = std::move(aHook);
}

void NetLogFailure(const QString& aSource, const std::exception& E)
{
    const auto* vesk = dynamic_cast<const EVeskError*>(&E);
    const QString text = aSource + QStringLiteral(": ") + (vesk ? vesk->Message() : QString::fromUtf8(E.what()));
    if (const auto& hook = NetFailureHook())
        hook(text);
    else
        qWarning("%s", qPrintable(text));
}
