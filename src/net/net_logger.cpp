/*
 * Builds one line of text per message and sends it to the handler, the debug output and the file
 * that the options select, in that order. The file is opened by the first message that needs it,
 * and its encoding is settled then, from the file's own first bytes when appending to existing
 * text. One lock covers the writing, the opening and closing, and the setters defined here.
 * Failure reports at the end do not go through a logger object, so cleanup code can use them
 * without having one.
 */
#include "net/net_logger.h"
#include "platform/format_date_time.h"
#include "platform/log_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

TNetLogger::TNetLogger(TNetComponent* AOwner) : TNetComponent(AOwner) {}

TNetLogger::~TNetLogger()
{
    // DestroyComponents also sets the destroying mark, after which DoDebugLog returns at once and
    // cannot reopen the file closed here.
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
    // Only a changed name closes the file; the next message for the file then opens the new one.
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
    // The old file is closed first and FLogFile is set only at the very end, so a throw on the way
    // leaves no file open and the next message tries again.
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
        // When appending, the text already in the file decides, not the wanted encoding: a file
        // starting with FF FE goes on in UTF-16, any other non-empty file in UTF-8. Mixing the two
        // would make it unreadable.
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
    // Held until the message is written, so lines from several threads do not mix; a slow event
    // handler therefore holds up the other threads that log.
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
        // A failed open throws to the caller of DoDebugLog, after the event and the debug output
        // have had the line.
        if (!FLogFile)
            OpenLogFileLocked();
        const QString text = line + QStringLiteral("\r\n");
        if (FLogFileInternalEnc == lfeUtf16) {
            QByteArray bytes;
            bytes.reserve(text.size() * 2);
            // Low byte first on every host, to match the FF FE mark: U+20AC is written as AC 20.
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
    return vesk::platform::FormatDateTime(aFormat, aTime, vesk::platform::FormatSettingsOf(false));
}

namespace
{
std::function<void(const QString&)>& NetFailureHook()
{
    // A local static is ready at its first use, even when that comes from another file's static
    // initialisation.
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
    // An installed hook replaces both the program's log and the debug output.
    if (const auto& hook = NetFailureHook()) {
        hook(text);
        return;
    }
    // The program's log keeps it; before the log starts (and in tests) only
    // the debug output sees it.
    WriteLog(text);
    qWarning("%s", qPrintable(text));
}
