/*
 * Routes message boxes and text and file prompts to one replaceable service and supplies a
 * scripted one that needs no user. Ask builds a request and passes it to the installed service,
 * which is created on first use if none was set. The scripted service takes the next answer from
 * its list, checks it against what the prompt accepts, records the outcome in memory and, if one
 * is named, in a log file, then returns. ReadLog turns such a log back into records, so writer and
 * reader must agree on names and line format.
 */
#include "platform/prompt_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace vesk::platform {

namespace {

// Guards the pointer, not calls made on the service.
QMutex gServiceMutex;
std::unique_ptr<TPromptService> gService;

// Indexed by the numeric value of TPromptKind, so the order must follow the enum; ReadLog also
// counts on five entries.
const char* const kKindNames[] = { "none", "information", "warning", "error", "confirmation" };

} // namespace

// The order matters: MessageBox takes the first entry when the request names no offered default.
// The list is not empty for any value, so first() has an element.
QList<TPromptResult> PromptButtonResults(TPromptButtons aButtons)
{
    using R = TPromptResult;
    switch (aButtons) {
    case TPromptButtons::pbOK: return { R::prOK };
    case TPromptButtons::pbOKCancel: return { R::prOK, R::prCancel };
    case TPromptButtons::pbYesNo: return { R::prYes, R::prNo };
    case TPromptButtons::pbYesNoCancel: return { R::prYes, R::prNo, R::prCancel };
    case TPromptButtons::pbRetryCancel: return { R::prRetry, R::prCancel };
    case TPromptButtons::pbAbortRetryIgnore: return { R::prAbort, R::prRetry, R::prIgnore };
    case TPromptButtons::pbAbortIgnore: return { R::prAbort, R::prIgnore };
    case TPromptButtons::pbCancel: return { R::prCancel };
    case TPromptButtons::pbOKRetry: return { R::prOK, R::prRetry };
    case TPromptButtons::pbAbort: return { R::prAbort };
    }
    return { R::prOK };
}

QString PromptResultName(TPromptResult aResult)
{
    switch (aResult) {
    case TPromptResult::prNone: return QStringLiteral("None");
    case TPromptResult::prOK: return QStringLiteral("OK");
    case TPromptResult::prCancel: return QStringLiteral("Cancel");
    case TPromptResult::prYes: return QStringLiteral("Yes");
    case TPromptResult::prNo: return QStringLiteral("No");
    case TPromptResult::prRetry: return QStringLiteral("Retry");
    case TPromptResult::prAbort: return QStringLiteral("Abort");
    case TPromptResult::prIgnore: return QStringLiteral("Ignore");
    }
    return {};
}

TPromptResult PromptResultFromName(const QString& aName)
{
    // Relies on prNone being 0 and prIgnore the last enumerator. " yes " gives prYes; an empty or
    // unknown name gives prNone.
    for (int i = 0; i <= int(TPromptResult::prIgnore); ++i)
        if (PromptResultName(TPromptResult(i)).compare(aName.trimmed(), Qt::CaseInsensitive) == 0)
            return TPromptResult(i);
    return TPromptResult::prNone;
}

TPromptService& GetPromptService()
{
    QMutexLocker lock(&gServiceMutex);
    if (!gService)
        gService = std::make_unique<TScriptedPromptService>();
    return *gService;
}

void SetPromptService(std::unique_ptr<TPromptService> aService)
{
    QMutexLocker lock(&gServiceMutex);
    // Destroys the service installed before, so a reference from GetPromptService must not be used
    // past this point.
    gService = std::move(aService);
}

TPromptResult Ask(TPromptKind aKind, TPromptButtons aButtons, const QString& aText, TPromptResult aDefault, bool aCentred)
{
    TPromptRequest r;
    r.kind = aKind;
    r.buttons = aButtons;
    r.text = aText;
    r.defaultButton = aDefault;
    r.centerOnScreen = aCentred;
    return GetPromptService().MessageBox(r);
}

TScriptedPromptService::TScriptedPromptService(const QStringList& aAnswers, const QString& aLogFile)
    : fAnswers(aAnswers), fLogFile(aLogFile)
{
}

std::unique_ptr<TScriptedPromptService> TScriptedPromptService::FromEnvironment()
{
    const QByteArray answers = qgetenv("VESK_PROMPT_ANSWERS");
    const QByteArray log = qgetenv("VESK_PROMPT_LOG");
    if (answers.isNull() && log.isNull())
        return nullptr;
    // A comma ends an answer, so none can contain one; "Yes,,No" gives two answers.
    QStringList list = QString::fromUtf8(answers).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::make_unique<TScriptedPromptService>(list, QString::fromLocal8Bit(log));
}

QString TScriptedPromptService::NextAnswer()
{
    return fAnswers.isEmpty() ? QString() : fAnswers.takeFirst();
}

void TScriptedPromptService::Record(const TRecord& aRecord)
{
    fRecords << aRecord;
    if (fLogFile.isEmpty())
        return;
    QJsonObject o;
    o.insert(QStringLiteral("type"), aRecord.type);
    o.insert(QStringLiteral("kind"), QString::fromLatin1(kKindNames[int(aRecord.kind)]));
    o.insert(QStringLiteral("caption"), aRecord.caption);
    o.insert(QStringLiteral("text"), aRecord.text);
    o.insert(QStringLiteral("answer"), aRecord.answer);
    QFile f(fLogFile);
    // Compact JSON escapes line breaks inside the texts, so each record takes one line, as ReadLog
    // expects. A log that cannot be opened is passed over; the record in memory remains.
    if (f.open(QIODevice::Append))
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
}

QList<TScriptedPromptService::TRecord> TScriptedPromptService::ReadLog(const QString& aLogFile)
{
    QList<TRecord> records;
    QFile f(aLogFile);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // Skips the empty piece after the last line break, and lines that do not parse to an
        // object.
        if (o.isEmpty())
            continue;
        TRecord r;
        r.type = o.value(QStringLiteral("type")).toString();
        const QString kind = o.value(QStringLiteral("kind")).toString();
        for (int i = 0; i < 5; ++i)
            if (kind == QLatin1String(kKindNames[i]))
                r.kind = TPromptKind(i);
        r.caption = o.value(QStringLiteral("caption")).toString();
        r.text = o.value(QStringLiteral("text")).toString();
        r.answer = o.value(QStringLiteral("answer")).toString();
        records << r;
    }
    return records;
}

TPromptResult TScriptedPromptService::MessageBox(const TPromptRequest& aRequest)
{
    const QList<TPromptResult> offered = PromptButtonResults(aRequest.buttons);
    TPromptResult result = offered.contains(aRequest.defaultButton) ? aRequest.defaultButton : offered.first();
    // Takes an answer off the list even if this box cannot use it, so the next prompt gets the
    // next one.
    const TPromptResult scripted = PromptResultFromName(NextAnswer());
    // An answer the box does not offer is a script error; the box then takes
    // its default, as a user pressing Enter would.
    if (offered.contains(scripted))
        result = scripted;
    Record({ QStringLiteral("message"), aRequest.kind, aRequest.caption, aRequest.text, PromptResultName(result) });
    return result;
}

bool TScriptedPromptService::InputText(const TTextPromptRequest& aRequest, QString& aValue)
{
    const QString answer = NextAnswer();
    // "text:" alone confirms with an empty value; an answer without the prefix, or none, counts as
    // cancel and leaves aValue as it was.
    const bool ok = answer.startsWith(QLatin1String("text:"));
    if (ok)
        aValue = answer.mid(5);
    Record({ QStringLiteral("text"), TPromptKind::pkNone, aRequest.caption, aRequest.prompt,
             ok ? answer : PromptResultName(TPromptResult::prCancel) });
    return ok;
}

bool TScriptedPromptService::SelectFile(const TFilePromptRequest& aRequest, QString& aFileName)
{
    const QString answer = NextAnswer();
    const bool ok = answer.startsWith(QLatin1String("file:"));
    if (ok)
        aFileName = answer.mid(5);
    Record({ QStringLiteral("file"), TPromptKind::pkNone, aRequest.caption, aRequest.fileName,
             ok ? answer : PromptResultName(TPromptResult::prCancel) });
    return ok;
}

bool TScriptedPromptService::SelectFiles(const TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex)
{
    QString answer = NextAnswer();
    const bool ok = answer.startsWith(QLatin1String("file:")) || answer.startsWith(QLatin1String("files:"));
    // Recorded before the answer is taken apart, so the log keeps the prefix and any "#N" as
    // written.
    Record({ QStringLiteral("file"), TPromptKind::pkNone, aRequest.caption, aRequest.fileName,
             ok ? answer : PromptResultName(TPromptResult::prCancel) });
    if (!ok)
        return false;
    aFilterIndex = aRequest.filterIndex;
    answer = answer.mid(answer.indexOf(QLatin1Char(':')) + 1);
    // The last "#" counts, and just when a whole number follows: "files:/a|/b#2" gives /a and /b
    // with filter 2, while "file:/a#b" stays a path.
    if (const qsizetype hash = answer.lastIndexOf(QLatin1Char('#')); hash >= 0) {
        bool number = false;
        const int index = answer.mid(hash + 1).toInt(&number);
        if (number) {
            aFilterIndex = index;
            answer.truncate(hash);
        }
    }
    aFileNames = answer.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (!aRequest.multiSelect && aFileNames.size() > 1)
        aFileNames = aFileNames.mid(0, 1);
    return !aFileNames.isEmpty();
}

// Fallback for services that pick one file at a time: it wraps SelectFile and reports the
// requested filter back, since SelectFile does not tell which was used.
bool TPromptService::SelectFiles(const TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex)
{
    QString file;
    if (!SelectFile(aRequest, file))
        return false;
    aFileNames = QStringList{file};
    aFilterIndex = aRequest.filterIndex;
    return true;
}

QString FilterFromPairs(const QString& aPairs)
{
    const QStringList parts = aPairs.split(QLatin1Char('|'));
    QStringList filters;
    // Steps through text and pattern pairs; a last text without a pattern is dropped.
    // "A|*.a;*.b|B" becomes "A (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.trimmed());
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace vesk::platform
