#pragma once
// Documents fetched by URL: the request record of one document, the abstract
// fetcher and the fetcher of pages kept among the program's resources.
//
// A module's resources live in a folder (of Qt's resource tree for the
// program, ":/html") that holds one folder per resource type ("HTML",
// "TEXT", "GIF", ...), each holding the resources under their names.

#include "html/foundation/url_routines.h"

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

enum class ThtUrlDocStatus : uint8_t { ucsInitial, ucsInProgress, ucsLoaded, ucsError };

class ThtUrlDoc
{
public:
    ThtUrlDoc();
    ~ThtUrlDoc();
    ThtUrlDoc(const ThtUrlDoc&) = delete;
    ThtUrlDoc& operator=(const ThtUrlDoc&) = delete;

    // Frees the stream.
    void Clear();
    // Writes the loaded content to FileName (replacing a file of that name
    // only once it is complete); nothing before the document is loaded.
    void SaveToFile(const QString& FileName);

    const QString& Url() const { return FUrl; }
    void SetUrl(const QString& Value) { FUrl = Value; }
    // The URL after redirection; an empty value stands for Url.
    const QString& NewUrl() const { return FNewUrl; }
    void SetNewUrl(const QString& Value) { FNewUrl = Value.isEmpty() ? FUrl : Value; }
    const QString& Referer() const { return FReferer; }
    void SetReferer(const QString& Value) { FReferer = Value; }
    const QString& Query() const { return FQuery; }
    void SetQuery(const QString& Value) { FQuery = Value; }
    const QString& QueryEncType() const { return FQueryEncType; }
    void SetQueryEncType(const QString& Value) { FQueryEncType = Value; }
    bool PostIt() const { return FPostIt; }
    void SetPostIt(bool Value) { FPostIt = Value; }
    ThtUrlDocStatus Status() const { return FStatus; }
    void SetStatus(ThtUrlDocStatus Value) { FStatus = Value; }
    ThtDocType DocType() const { return FDocType; }
    void SetDocType(ThtDocType Value) { FDocType = Value; }

    // The content; an empty memory stream is made on first use.
    QIODevice* Stream();
    // Takes AStream over and frees the current one (null frees it only).
    void SetStream(std::unique_ptr<QIODevice> AStream);
    bool HasStream() const { return FStream != nullptr; }
    // 0 without a stream (none is made).
    qint64 StreamSize() const;

private:
    QString FUrl, FNewUrl, FReferer, FQuery, FQueryEncType;
    std::unique_ptr<QIODevice> FStream;
    bool FPostIt = false;
    ThtUrlDocStatus FStatus = ThtUrlDocStatus::ucsInitial;
    ThtDocType FDocType = ThtDocType::HTMLType;
};

class ThtConnection
{
public:
    using TNotifyEvent = std::function<void(ThtConnection* Sender)>;

    ThtConnection();
    virtual ~ThtConnection();
    ThtConnection(const ThtConnection&) = delete;
    ThtConnection& operator=(const ThtConnection&) = delete;

    // The fetch itself: fills Doc's stream and type.
    virtual void Get(ThtUrlDoc* Doc) = 0;
    // A new request; the caller owns it.
    virtual std::unique_ptr<ThtUrlDoc> CreateUrlDoc(bool PostIt, const QString& URL, const QString& Query,
                                                    const QString& QueryEncType, const QString& Referer);
    virtual void Abort();
    virtual QString ReasonPhrase() const;

    // Fetches Doc; Doc() names it only while this runs.
    void LoadDoc(ThtUrlDoc* Doc);
    // A document is being fetched and says so.
    bool Processing() const;

    ThtUrlDoc* Doc() const { return FDoc; }
    int32_t SessionId() const { return FSessionId; }
    bool Aborted() const { return FAborted; }
    void SetAborted(bool Value) { FAborted = Value; }

    TNotifyEvent OnDocBegin, OnDocData, OnDocEnd;
    QString Realm, Password, Username;
    bool BasicAuthentication = false;
    int64_t ReceivedSize = 0;
    int64_t ExpectedSize = 0;

protected:
    QString FReasonPhrase;

private:
    ThtUrlDoc* FDoc = nullptr; // Not owned.
    int32_t FSessionId;
    bool FAborted = false;
};

class ThtResourceConnection : public ThtConnection
{
public:
    // "res:///page.htm" (a query is ignored) from the program's resources;
    // the stream stays empty when there is no such resource.
    void Get(ThtUrlDoc* Doc) override;
    // The resource ResourceName of the type DocType names in the module
    // folder Instance, else the same name without its extension; null when
    // neither exists. Names are matched as whole names inside the type's
    // folder, letter case ignored, never followed as paths.
    static std::unique_ptr<QIODevice> CreateResourceStream(const QString& Instance, const QString& ResourceName,
                                                           ThtDocType DocType);
};

// The program's resource module (":/html"); tests point it elsewhere.
QString ProgramResourceModule();
void SetProgramResourceModule(const QString& Folder);

ThtDocType DocTypeFromExt(const QString& Ext);
