#pragma once
// A small FTP client for downloads: one control connection, binary
// transfers over a data connection in passive or active mode. Each call runs
// to its end on the calling thread, which goes on serving its events
// meanwhile (the sockets' events among them).
#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

// One reply of the server: its three-digit code and its text (the lines of
// a multi-line reply joined by "\n", each without its code).
struct TFtpReply
{
    int Code = 0;
    QByteArray Text;
};

// Turns the bytes of a control connection into replies. The server's bytes
// are outside input: a line or a reply beyond the limits, or a line that is
// no reply, breaks the connection's syntax for good.
class TFtpReplyParser
{
public:
    static constexpr int kMaxLine = 8192;
    static constexpr int kMaxReply = 65536;

    // False once the bytes broke the reply syntax (Error tells how).
    bool Feed(const QByteArray& aBytes);
    // The oldest complete reply not taken yet.
    bool TakeReply(TFtpReply& aReply);
    bool Failed() const { return !fError.isEmpty(); }
    QString Error() const { return fError; }
    void Reset();

    // The port of a 227 reply ("... (h1,h2,h3,h4,p1,p2)"); 0 when the text holds none.
    static quint16 PassivePort(const QByteArray& aText);
    // The size of a 213 reply to SIZE; -1 when the text is no size.
    static qint64 SizeOf(const QByteArray& aText);

private:
    bool Line(const QByteArray& aLine);
    bool Fail(const QString& aError);

    QByteArray fPending; // the unfinished line
    std::deque<TFtpReply> fReplies;
    TFtpReply fCurrent;  // the multi-line reply being read
    bool fInMultiLine = false;
    QString fError;
};

class TFtpClient
{
public:
    // Receives each block of at most 4096 bytes; False stops the transfer.
    using TBlockHandler = std::function<bool(const QByteArray& aBlock)>;

    // Error codes besides the server's reply codes.
    static constexpr int kErrTimeout = 12002;
    static constexpr int kErrCancelled = 12017;
    static constexpr int kErrConnect = 12029;
    static constexpr int kErrProtocol = 12152; // the server's reply made no sense
    static constexpr int kErrBadName = 87;

    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // 0 gives 60 s. Connect: until the connection stands; receive: the
    // longest silence of the server while an answer or data is awaited.
    void SetTimeouts(int aConnectMs, int aReceiveMs);
    // A flag another thread may raise to end the running call soon.
    void SetAbortFlag(const std::atomic<bool>* aAbort) { fAbort = aAbort; }

    // Connects, logs in (anonymously with an empty user) and switches to
    // binary transfers. Passive: the client connects the data connections;
    // active: the server does, to a port the client listens on.
    bool Open(const QString& aHost, int aPort, const QString& aUser, const QString& aPassword, bool aPassive);
    bool ChangeDirectory(const QString& aFolder);
    // The file's size; -1 when the server does not tell it.
    qint64 FileSize(const QString& aName);
    // Downloads the file block by block. False when it failed, was cancelled
    // (the handler said so, or the abort flag) or ended short of its size
    // aSize (-1: not known, as from a server that does not tell it).
    bool Retrieve(const QString& aName, const TBlockHandler& aBlock, qint64 aSize = -1);
    // Says goodbye when connected and closes.
    void Close();

    bool Connected() const;
    // The failure of the last call: a reply code (the server refused) or one
    // of the codes above, with its text; 0 after success.
    int ErrorCode() const { return fErrorCode; }
    QString ErrorText() const { return fErrorText; }

private:
    struct TState;

    bool Command(const QByteArray& aLine, TFtpReply& aReply);
    bool SendLine(const QByteArray& aLine);
    // The next complete reply (preliminary ones included).
    bool ReadReply(TFtpReply& aReply);
    // Serves events until aDone holds; False on time-out, abort or a broken
    // control connection (the error is set then).
    bool WaitUntil(const std::function<bool()>& aDone, int aLimitMs, bool aIdleLimit);
    bool OpenDataConnection();
    void DropData();
    void Drop(); // ends the control connection without a word
    bool Refused(const TFtpReply& aReply);
    bool SetError(int aCode, const QString& aText);
    static bool SafeArgument(const QString& aText);

    std::unique_ptr<TState> f;
    const std::atomic<bool>* fAbort = nullptr;
    int fConnectMs = 60000;
    int fReceiveMs = 60000;
    bool fPassive = true;
    int fErrorCode = 0;
    QString fErrorText;
};
