#pragma once
// Diagnostic logger the networking components point to: each message goes to
// an event, a log file and/or the debug output, optionally time-stamped.
// Components test LogOptions for the kind before calling DoDebugLog.
#include "net/critical_section.h"
#include "net/net_component.h"
#include "net/net_types.h"
#include "platform/vesk_error.h"

#include <QString>
#include <functional>
#include <memory>

class QFile;

class ELoggerException : public EVeskError
{
public:
    using EVeskError::EVeskError;
};

using TNetLogEvent = std::function<void(TNetObject* Sender, TLogOption LogOption, const QString& Msg)>;

class TNetLogger : public TNetComponent
{
public:
    explicit TNetLogger(TNetComponent* AOwner);
    ~TNetLogger() override;

    void DoDebugLog(TNetObject* Sender, TLogOption LogOption, const QString& Msg);
    void OpenLogFile();
    void CloseLogFile();

    QString TimeStampFormatString() const { return FTimeStampFormatString; }
    void SetTimeStampFormatString(const QString& aValue) { FTimeStampFormatString = aValue; }
    QString TimeStampSeparator() const { return FTimeStampSeparator; }
    void SetTimeStampSeparator(const QString& aValue) { FTimeStampSeparator = aValue; }
    TLogFileOption LogFileOption() const { return FLogFileOption; }
    void SetLogFileOption(TLogFileOption aValue);
    TLogFileEncoding LogFileEncoding() const { return FLogFileEncoding; }
    void SetLogFileEncoding(TLogFileEncoding aValue) { FLogFileEncoding = aValue; }
    QString LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& aValue);
    TLogOptions LogOptions() const { return FLogOptions; }
    void SetLogOptions(TLogOptions aValue);
    void SetOnNetLogEvent(TNetLogEvent aValue);

    void FreeNotification(TNetComponent* AComponent) override;
    void RemoveFreeNotification(TNetComponent* AComponent) override;

private:
    void OpenLogFileLocked();

    TLogOptions FLogOptions;
    TNetLogEvent FOnNetLogEvent;
    QString FLogFileName;
    std::unique_ptr<QFile> FLogFile;
    TLogFileOption FLogFileOption = lfoAppend;
    QString FTimeStampFormatString = QStringLiteral("hh:nn:ss:zzz");
    QString FTimeStampSeparator = QStringLiteral(" ");
    TLogFileEncoding FLogFileEncoding = lfeUtf8;
    TLogFileEncoding FLogFileInternalEnc = lfeUtf8;
    TNetCriticalSection FLock;
};

// Failures that cleanup cannot pass on (a close in a destructor, a handler of
// a background exception): to the installed hook, else to the program's log
// and the debug output.
void NetLogFailure(const QString& aSource, const std::exception& E);
void SetNetFailureHook(std::function<void(const QString& aText)> aHook);

// Formats a local time with the program's date-time pattern letters
// (FormatDateTime with the German settings).
QString NetFormatDateTime(const QString& aFormat, const class QDateTime& aTime);
