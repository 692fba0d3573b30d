#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Every message box and modal prompt of the program goes through one service,
// so tests answer them by script and nothing blocks under an offscreen run.
namespace vesk::platform {

enum class TPromptKind { pkNone, pkInformation, pkWarning, pkError, pkConfirmation };

enum class TPromptButtons { pbOK, pbOKCancel, pbYesNo, pbYesNoCancel, pbRetryCancel, pbAbortRetryIgnore, pbAbortIgnore, pbCancel, pbOKRetry, pbAbort };

enum class TPromptResult { prNone, prOK, prCancel, prYes, prNo, prRetry, prAbort, prIgnore };

struct TPromptRequest
{
    TPromptKind kind = TPromptKind::pkInformation;
    TPromptButtons buttons = TPromptButtons::pbOK;
    QString caption;        // window title; empty: the program's title
    QString text;           // message, lines separated by "\r\n", "\r" or "\n"
    TPromptResult defaultButton = TPromptResult::prNone; // prNone: the first button
    bool centerOnScreen = false; // shown before any window exists
};

// Question with a line of text to type; a file name to pick.
struct TTextPromptRequest
{
    QString caption;
    QString prompt;
    QString value; // initial text
};

struct TFilePromptRequest
{
    bool save = false; // a save dialog: new names allowed, overwriting asked
    QString caption;
    QString folder;
    QString fileName;
    QString filter; // "Projekte (*.veskiot);;Alle Dateien (*)"
    bool multiSelect = false; // SelectFiles: several files may be chosen (open only)
    int filterIndex = 0;      // 1-based filter shown first; 0 or out of range: the first
    // Save: added to a typed name without extension when the chosen filter
    // names no single extension of its own (".veskiot").
    QString defaultExtension;
};

// A filter in the "Text|*.a;*.b|Text|*.c" form to the "Text (*.a *.b);;Text (*.c)" form.
QString FilterFromPairs(const QString& aPairs);

class TPromptService
{
public:
    virtual ~TPromptService() = default;
    virtual TPromptResult MessageBox(const TPromptRequest& aRequest) = 0;
    // True with aValue set when confirmed.
    virtual bool InputText(const TTextPromptRequest& aRequest, QString& aValue) = 0;
    // True with aFileName set when a file was chosen.
    virtual bool SelectFile(const TFilePromptRequest& aRequest, QString& aFileName) = 0;
    // True with the chosen files (in the dialog's order) and the 1-based index
    // of the filter in use; one file unless the request allows several.
    virtual bool SelectFiles(const TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex);
};

// The buttons a request offers, first button first.
QList<TPromptResult> PromptButtonResults(TPromptButtons aButtons);
// "OK", "Cancel", "Yes" ... as written in scripts and logs.
QString PromptResultName(TPromptResult aResult);
TPromptResult PromptResultFromName(const QString& aName);

// The installed service; a scripted one (answering every prompt with its
// default button) until the program installs its own.
TPromptService& GetPromptService();
// Takes ownership; nullptr restores the default.
void SetPromptService(std::unique_ptr<TPromptService> aService);
// A message box of the installed service with the program's title.
TPromptResult Ask(TPromptKind aKind, TPromptButtons aButtons, const QString& aText,
                  TPromptResult aDefault = TPromptResult::prNone, bool aCentred = false);

// Answers prompts from a list of scripted answers and records every prompt.
// Answers are taken in order; when they run out the default button (or
// cancel for text and file prompts) is taken. With a log file, each prompt is
// appended to it as one record, so a test can check a separate process.
class TScriptedPromptService : public TPromptService
{
public:
    struct TRecord
    {
        QString type; // "message", "text", "file"
        TPromptKind kind = TPromptKind::pkNone;
        QString caption;
        QString text;
        QString answer;
    };

    TScriptedPromptService() = default;
    // aAnswers: "OK", "Yes", "No", "Cancel" ... for message boxes; "text:VALUE"
    // for text prompts, "file:PATH" for file prompts.
    explicit TScriptedPromptService(const QStringList& aAnswers, const QString& aLogFile = {});

    // From VESK_PROMPT_ANSWERS (comma-separated) and VESK_PROMPT_LOG; nullptr
    // when neither is set.
    static std::unique_ptr<TScriptedPromptService> FromEnvironment();

    void AddAnswer(const QString& aAnswer) { fAnswers << aAnswer; }
    const QList<TRecord>& Records() const { return fRecords; }
    void Clear() { fRecords.clear(); fAnswers.clear(); }

    TPromptResult MessageBox(const TPromptRequest& aRequest) override;
    bool InputText(const TTextPromptRequest& aRequest, QString& aValue) override;
    bool SelectFile(const TFilePromptRequest& aRequest, QString& aFileName) override;
    // "files:PATH|PATH" chooses several files (one "file:PATH" as well); an
    // appended "#N" chooses filter N.
    bool SelectFiles(const TFilePromptRequest& aRequest, QStringList& aFileNames, int& aFilterIndex) override;

    // Reads back the records a log file holds.
    static QList<TRecord> ReadLog(const QString& aLogFile);

private:
    QString NextAnswer();
    void Record(const TRecord& aRecord);

    QStringList fAnswers;
    QString fLogFile;
    QList<TRecord> fRecords;
};

} // namespace vesk::platform
