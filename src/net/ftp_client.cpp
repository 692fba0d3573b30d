/*
 * Downloads files over FTP with calls that block their caller while a private event loop serves
 * the sockets. Socket handlers record what happened in TState and feed control bytes to the reply
 * parser; WaitUntil pumps the loop and tests those records until a condition holds, a limit passes
 * or the connection ends. Commands go out one at a time through Command, which pairs each with the
 * next complete reply, so a wait that fails drops the control connection rather than leave an
 * answer behind. Open has to succeed first; Retrieve then sets up a data connection of its own for
 * each file and tears it down again.
 */
#include "net/ftp_client.h"

#include "net/ticks.h"
#include "net/winsock_binding.h"
#include "net/wsocket.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <exception>

namespace {

// Also the upper bound of a block handed to the caller's handler, which the header promises; a
// larger value here changes that contract.
constexpr int kBlockSize = 4096;
constexpr int kDefaultMs = 60000;
// Replies waiting to be read; a server that floods the control connection
// beyond this is not one to talk to.
constexpr size_t kMaxQueuedReplies = 64;
// How long a goodbye or an abort may take before the connection is simply dropped.
constexpr int kFarewellMs = 5000;
// Longest sleep of a wait: the abort flag is looked at this often.
constexpr int kAbortPollMs = 100;

// Compares with ASCII directly, so the answer does not depend on the locale and bytes above 127
// are simply not digits.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A line opening a reply: three digits, the first 1 to 5, then a blank, a
// hyphen or the end.
bool IsReplyStart(const QByteArray& aLine)
{
    return aLine.size() >= 3 && aLine[0] >= '1' && aLine[0] <= '5' && IsDigit(aLine[1]) && IsDigit(aLine[2])
           && (aLine.size() == 3 || aLine[3] == ' ' || aLine[3] == '-');
}

// Makes server text fit for an error message: at most 80 bytes, with control characters turned
// into question marks. The "\n" between the lines of a multi-line reply is replaced too, so the
// result stays on one line.
QString Shown(const QByteArray& aBytes)
{
    QString text = QString::fromUtf8(aBytes.left(80));
    for (QChar& c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char('?');
    return text;
}

// Signed, so that differences of two times can be compared with the int limits without wrapping
// below zero.
int64_t Now()
{
    return int64_t(TickCount64());
}

} // namespace

// --- replies --------------------------------------------------------------

void TFtpReplyParser::Reset()
{
    fPending.clear();
    fReplies.clear();
    fCurrent = {};
    fInMultiLine = false;
    fError.clear();
}

// Keeps the first error and makes the failure lasting: Feed refuses further bytes until Reset.
// Replies completed earlier stay in the queue and can still be taken.
bool TFtpReplyParser::Fail(const QString& aError)
{
    if (fError.isEmpty())
        fError = aError;
    fPending.clear();
    return false;
}

// Cuts the byte stream into lines, however the reads happen to split it. The tail without a line
// end waits in fPending for the next call, so "22" followed by "0 ok\r\n" yields the single line
// "220 ok".
bool TFtpReplyParser::Feed(const QByteArray& aBytes)
{
    if (Failed())
        return false;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = aBytes.indexOf('\n', start);
        if (end < 0)
            break;
        fPending += aBytes.mid(start, end - start);
        start = end + 1;
        if (fPending.size() > kMaxLine)
            return Fail(QStringLiteral("A reply line is longer than %1 bytes").arg(kMaxLine));
        // The CR is removed after joining with the pending bytes, so a CR and LF that arrive in
        // separate reads still count as one line end. A bare LF is accepted as well.
        if (fPending.endsWith('\r'))
            fPending.chop(1);
        const QByteArray line = fPending;
        fPending.clear();
        if (!Line(line))
            return false;
    }
    fPending += aBytes.mid(start);
    // The tail is measured too; otherwise a server that never sends a line end could make fPending
    // grow without limit.
    if (fPending.size() > kMaxLine)
        return Fail(QStringLiteral("A reply line is longer than %1 bytes").arg(kMaxLine));
    return true;
}

// Adds one line to the reply being read, or starts a new one. For "220-Hello", "220-more", "220
// ready" the first line opens the multi-line reply, the second adds its text and the third closes
// it: code 220 with the text "Hello\nmore\nready".
bool TFtpReplyParser::Line(const QByteArray& aLine)
{
    if (fInMultiLine) {
        // The reply ends with its own code followed by a blank (or nothing);
        // the lines between may hold anything, their code included.
        const QByteArray code = QByteArray::number(fCurrent.Code);
        // Reading aLine[3] is within bounds: the code has exactly three digits, so a line that
        // starts with it and is not three long has a fourth byte.
        const bool last = aLine.startsWith(code) && (aLine.size() == 3 || aLine[3] == ' ');
        QByteArray text = aLine;
        if (aLine.startsWith(code) && aLine.size() >= 4 && (aLine[3] == ' ' || aLine[3] == '-'))
            text = aLine.mid(4);
        else if (last)
            text.clear();
        if (fCurrent.Text.size() + text.size() + 1 > kMaxReply)
            return Fail(QStringLiteral("A reply is longer than %1 bytes").arg(kMaxReply));
        fCurrent.Text += '\n' + text;
        if (last) {
            fInMultiLine = false;
            fReplies.push_back(fCurrent);
            fCurrent = {};
        }
    } else if (aLine.isEmpty()) {
        return true; // a stray line end between replies
    } else if (!IsReplyStart(aLine)) {
        return Fail(QStringLiteral("Not a reply: \"%1\"").arg(Shown(aLine)));
    } else {
        TFtpReply reply;
        reply.Code = aLine.left(3).toInt();
        reply.Text = aLine.mid(4);
        if (aLine.size() > 3 && aLine[3] == '-') {
            fCurrent = reply;
            fInMultiLine = true;
            // Nothing is queued yet; the reply becomes visible to TakeReply once its closing line
            // has come.
            return true;
        }
        fReplies.push_back(reply);
    }
    if (fReplies.size() > kMaxQueuedReplies)
        return Fail(QStringLiteral("More than %1 replies nobody asked for").arg(kMaxQueuedReplies));
    return true;
}

bool TFtpReplyParser::TakeReply(TFtpReply& aReply)
{
    if (fReplies.empty())
        return false;
    aReply = fReplies.front();
    fReplies.pop_front();
    return true;
}

// Tries each number in the text as the first of the six and goes on to the next when the pattern
// breaks. "(10,0,0,5,195,80)" gives 195 * 256 + 80 = 50000. With each value at most 255 the result
// is at most 65535 and fits quint16.
quint16 TFtpReplyParser::PassivePort(const QByteArray& aText)
{
    // Six numbers separated by commas, anywhere in the text (some servers
    // leave out the brackets).
    for (qsizetype i = 0; i < aText.size(); ++i) {
        // Starts at the first digit of a number only; otherwise "1192,..." could be read from its
        // second digit as 192.
        if (!IsDigit(aText[i]) || (i > 0 && IsDigit(aText[i - 1])))
            continue;
        int values[6] = {};
        int count = 0;
        qsizetype p = i;
        while (count < 6) {
            qsizetype digits = 0;
            int value = 0;
            // Four digits at most keep the value from overflowing; a number that goes on beyond
            // them is rejected by the check below.
            while (p < aText.size() && IsDigit(aText[p]) && digits < 4) {
                value = value * 10 + (aText[p] - '0');
                ++p;
                ++digits;
            }
            if (digits == 0 || value > 255 || (p < aText.size() && IsDigit(aText[p])))
                break;
            values[count++] = value;
            if (count < 6) {
                if (p >= aText.size() || aText[p] != ',')
                    break;
                ++p;
            }
        }
        if (count == 6) {
            const int port = values[4] * 256 + values[5];
            return quint16(port);
        }
    }
    return 0;
}

qint64 TFtpReplyParser::SizeOf(const QByteArray& aText)
{
    const QByteArray text = aText.trimmed();
    // Eighteen digits fit a qint64 in every case, so the conversion below cannot overflow. A sign
    // or a word fails the digit check.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    for (const char c : text)
        if (!IsDigit(c))
            return -1;
    return text.toLongLong();
}

// --- client ---------------------------------------------------------------

struct TFtpClient::TState
{
    // First made, last gone: gives the calling thread an event dispatcher
    // before any socket needs one.
    QEventLoop Loop;
    TFtpReplyParser Parser;
    std::unique_ptr<TWSocket> Control;
    std::unique_ptr<TWSocket> Listener; // active mode: waits for the server's data connection
    std::unique_ptr<TWSocket> Data;
    QString PeerAddr; // the server's address on the control connection

    bool ControlDone = false; // the connect has ended, either way
    // Stays true when the server closes the connection, which is why Connected looks at
    // ControlClosed as well.
    bool ControlConnected = false;
    bool ControlClosed = false;
    int ControlError = 0;

    // Passive mode: the connect has ended, with the result in DataError. Active mode: the server's
    // connection has been accepted.
    bool DataDone = false;
    bool DataClosed = false;
    int DataError = 0;
    // Time of the last command sent or bytes received, on the control or the data connection. An
    // idle limit counts from here, so a long download does not time out while its data keep
    // flowing.
    int64_t LastActivity = 0;

    // Set by Retrieve and refers to its local variables, so DropData has to clear it before
    // Retrieve returns.
    TBlockHandler Block;
    // The handler declined a block or the abort flag was seen while data came in. Later blocks are
    // still read from the socket but thrown away.
    bool Stopped = false;
};

TFtpClient::TFtpClient() : f(std::make_unique<TState>()) {}

TFtpClient::~TFtpClient()
{
    Drop();
}

// Negative values give the default too, so a limit is at least 1 ms.
void TFtpClient::SetTimeouts(int aConnectMs, int aReceiveMs)
{
    fConnectMs = aConnectMs > 0 ? aConnectMs : kDefaultMs;
    fReceiveMs = aReceiveMs > 0 ? aReceiveMs : kDefaultMs;
}

bool TFtpClient::Connected() const
{
    return f->Control && f->ControlConnected && !f->ControlClosed && !f->Parser.Failed();
}

// Returns false so that a failing method can record its error and return in one statement.
bool TFtpClient::SetError(int aCode, const QString& aText)
{
    fErrorCode = aCode;
    fErrorText = aText;
    return false;
}

bool TFtpClient::Refused(const TFtpReply& aReply)
{
    return SetError(aReply.Code, QStringLiteral("%1 %2").arg(aReply.Code).arg(Shown(aReply.Text)));
}

bool TFtpClient::SafeArgument(const QString& aText)
{
    // A line break or a NUL would end the command and start another.
    return !aText.contains(QLatin1Char('\r')) && !aText.contains(QLatin1Char('\n')) && !aText.contains(QChar(0));
}

// The condition is tested before the failures, so a reply that arrived just ahead of a close, a
// syntax error or an abort is still delivered. Each failure drops the connection and sets the
// error. With aIdleLimit the limit restarts at each activity; without it, it covers the whole
// wait.
bool TFtpClient::WaitUntil(const std::function<bool()>& aDone, int aLimitMs, bool aIdleLimit)
{
    const int64_t start = Now();
    QTimer wake;
    wake.setSingleShot(true);
    for (;;) {
        if (aDone())
            return true;
        if (f->Parser.Failed()) {
            SetError(kErrProtocol, f->Parser.Error());
            Drop();
            return false;
        }
        if (!f->Control || f->ControlClosed) {
            SetError(kErrConnect, QStringLiteral("The server closed the connection."));
            Drop();
            return false;
        }
        // A late answer would be taken for the next command's: after an
        // abort or a time-out the connection ends.
        if (fAbort && fAbort->load()) {
            Drop();
            return SetError(kErrCancelled, QStringLiteral("Cancelled"));
        }
        const int64_t now = Now();
        const int64_t since = aIdleLimit ? std::max(start, f->LastActivity) : start;
        if (now - since >= aLimitMs) {
            Drop();
            return SetError(kErrTimeout, QStringLiteral("Time-out"));
        }
        // The timer guarantees an event, since processEvents may otherwise sleep on a silent
        // connection and miss both the limit and the abort flag. With 60000 ms left it sleeps at
        // most 100 ms, with 30 ms left at most 30.
        wake.start(int(std::clamp<int64_t>(aLimitMs - (now - since), 1, kAbortPollMs)));
        f->Loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool TFtpClient::SendLine(const QByteArray& aLine)
{
    if (!Connected())
        return SetError(kErrConnect, QStringLiteral("Not connected."));
    // Sending counts as activity, so the server's silence is measured from the command on.
    f->LastActivity = Now();
    int sent = -1;
    try {
        sent = f->Control->SendStr(aLine + "\r\n");
    } catch (const std::exception& e) {
        Drop();
        return SetError(kErrConnect, QString::fromUtf8(e.what()));
    }
    if (sent < 0) {
        Drop();
        return SetError(kErrConnect, QStringLiteral("The command could not be sent."));
    }
    return true;
}

// The limit is an idle one: data arriving on the data connection prolong the wait as well.
bool TFtpClient::ReadReply(TFtpReply& aReply)
{
    return WaitUntil([&] { return f->Parser.TakeReply(aReply); }, fReceiveMs, true);
}

// True means that a reply came, whatever its code; judging the code is left to the caller. False
// means that the error is set and the connection is gone.
bool TFtpClient::Command(const QByteArray& aLine, TFtpReply& aReply)
{
    // Replies nobody waited for (a late one after an abort) go first.
    for (TFtpReply stale; f->Parser.TakeReply(stale);) {
    }
    return SendLine(aLine) && ReadReply(aReply);
}

// Ends the data connection and the listener and clears their results for the next transfer.
// Stopped is left alone; Retrieve resets it before each RETR.
void TFtpClient::DropData()
{
    for (auto* socket : {&f->Data, &f->Listener}) {
        if (!*socket)
            continue;
        TWSocket& s = **socket;
        // The handlers go before Abort, so that an event raised by it cannot reach Block or count
        // as the end of a transfer. What OnError may still record is wiped by the resets after the
        // loop.
        s.OnSessionConnected = nullptr;
        s.OnSessionClosed = nullptr;
        s.OnDataAvailable = nullptr;
        s.OnSessionAvailable = nullptr;
        try {
            s.Abort();
        } catch (const std::exception&) {
            // Going anyway.
        }
        socket->reset();
    }
    f->DataDone = false;
    f->DataClosed = false;
    f->DataError = 0;
    f->Block = nullptr;
}

// Leaves the error code and text untouched, so callers may set them before or after it. The parser
// keeps its contents too; Open resets it.
void TFtpClient::Drop()
{
    DropData();
    if (f->Control) {
        TWSocket& s = *f->Control;
        s.OnSessionConnected = nullptr;
        s.OnSessionClosed = nullptr;
        s.OnDataAvailable = nullptr;
        try {
            s.Abort();
        } catch (const std::exception&) {
            // Going anyway.
        }
        f->Control.reset();
    }
    f->ControlConnected = false;
}

void TFtpClient::Close()
{
    if (Connected()) {
        // A polite goodbye, briefly: an unanswered one only delays the end.
        const int receive = fReceiveMs;
        // ReadReply takes its limit from fReceiveMs, so the member is lowered for this one command
        // and restored afterwards.
        fReceiveMs = std::min(fReceiveMs, kFarewellMs);
        TFtpReply reply;
        Command("QUIT", reply);
        fReceiveMs = receive;
    }
    Drop();
}

bool TFtpClient::Open(const QString& aHost, int aPort, const QString& aUser, const QString& aPassword, bool aPassive)
{
    // An earlier connection ends here even when the arguments are then refused.
    Drop();
    fErrorCode = 0;
    fErrorText.clear();
    fPassive = aPassive;
    if (!SafeArgument(aHost) || !SafeArgument(aUser) || !SafeArgument(aPassword) || aHost.trimmed().isEmpty()
        || aPort <= 0 || aPort > 65535)
        return SetError(kErrBadName, QStringLiteral("No usable FTP server or login."));
    // Without this, a syntax error or leftover replies of the previous connection would spoil the
    // new one.
    f->Parser.Reset();
    f->ControlDone = f->ControlConnected = f->ControlClosed = false;
    f->ControlError = 0;
    f->Control = std::make_unique<TWSocket>();
    TWSocket& s = *f->Control;
    s.OnSessionConnected = [this](TCustomWSocket*, uint16_t aError) {
        f->ControlDone = true;
        f->ControlError = aError;
        f->ControlConnected = aError == 0;
    };
    s.OnSessionClosed = [this](TCustomWSocket*, uint16_t) { f->ControlClosed = true; };
    s.OnDataAvailable = [this](TCustomWSocket* aSocket, uint16_t) {
        char buffer[kBlockSize];
        for (int n; (n = aSocket->Receive(buffer, kBlockSize)) > 0;) {
            f->LastActivity = Now();
            f->Parser.Feed(QByteArray(buffer, n));
        }
    };
    // Failures are read from the state; nothing is thrown from the loop.
    s.OnError = [this](TCustomWSocket* aSocket) {
        // Errors count here only while the connect is pending; later trouble shows as a close or a
        // time-out. The fallback code keeps the error from reading as 0.
        if (!f->ControlDone) {
            f->ControlDone = true;
            f->ControlError = aSocket->LastError() ? aSocket->LastError() : kErrConnect;
        }
    };
    try {
        s.SetAddr(aHost.trimmed());
        s.SetPort(QString::number(aPort));
        s.SetProto(QStringLiteral("tcp"));
        s.Connect();
    } catch (const std::exception& e) {
        Drop();
        return SetError(kErrConnect, QString::fromUtf8(e.what()));
    }
    if (!WaitUntil([&] { return f->ControlDone; }, fConnectMs, false)) {
        Drop();
        return false;
    }
    if (!f->ControlConnected) {
        const int error = f->ControlError;
        Drop();
        return SetError(kErrConnect, QStringLiteral("Cannot connect to %1:%2: %3")
                                         .arg(aHost.trimmed())
                                         .arg(aPort)
                                         .arg(WinsockErrorTextWithCode(error)));
    }
    // Kept for the data connections: passive mode connects to this address, active mode accepts
    // from no other.
    f->PeerAddr = s.GetPeerAddr();

    TFtpReply reply;
    do {
        if (!ReadReply(reply)) {
            Drop();
            return false;
        }
    } while (reply.Code / 100 == 1); // "120 ready in n minutes" comes before the greeting
    if (reply.Code != 220) {
        Drop();
        return Refused(reply);
    }
    const bool anonymous = aUser.isEmpty();
    const QByteArray user = anonymous ? QByteArray("anonymous") : aUser.toUtf8();
    const QByteArray password = anonymous ? QByteArray("anonymous@") : aPassword.toUtf8();
    const bool loggedIn = Command("USER " + user, reply)
                          && (reply.Code != 331 || Command("PASS " + password, reply))
                          && ((reply.Code == 230 || reply.Code == 202) || Refused(reply))
                          && Command("TYPE I", reply) && (reply.Code / 100 == 2 || Refused(reply));
    if (!loggedIn)
        Drop();
    return loggedIn;
}

bool TFtpClient::ChangeDirectory(const QString& aFolder)
{
    fErrorCode = 0;
    fErrorText.clear();
    if (!SafeArgument(aFolder))
        return SetError(kErrBadName, QStringLiteral("Refused folder name."));
    TFtpReply reply;
    if (!Command("CWD " + aFolder.toUtf8(), reply))
        return false;
    return reply.Code / 100 == 2 || Refused(reply);
}

// A reply other than 213 gives -1 with the error code left at 0 and the connection kept, so a
// server without SIZE does not prevent the download.
qint64 TFtpClient::FileSize(const QString& aName)
{
    fErrorCode = 0;
    fErrorText.clear();
    TFtpReply reply;
    if (!SafeArgument(aName) || !Command("SIZE " + aName.toUtf8(), reply) || reply.Code != 213)
        return -1;
    return TFtpReplyParser::SizeOf(reply.Text);
}

// Prepares the data connection before RETR is sent. Passive mode returns with it connected; active
// mode returns once the server has accepted the port, and the connection itself arrives later
// through OnSessionAvailable.
bool TFtpClient::OpenDataConnection()
{
    DropData();
    TFtpReply reply;
    auto makeSocket = [this] {
        auto s = std::make_unique<TWSocket>();
        s->OnSessionClosed = [this](TCustomWSocket*, uint16_t) { f->DataClosed = true; };
        s->OnDataAvailable = [this](TCustomWSocket* aSocket, uint16_t) {
            char buffer[kBlockSize];
            for (int n; (n = aSocket->Receive(buffer, kBlockSize)) > 0;) {
                f->LastActivity = Now();
                // Looked at for each block as well, because a fast sender can keep this loop busy
                // while WaitUntil does not get its turn.
                if (fAbort && fAbort->load())
                    f->Stopped = true;
                if (!f->Stopped && f->Block && !f->Block(QByteArray(buffer, n)))
                    f->Stopped = true;
            }
        };
        s->OnError = [this](TCustomWSocket* aSocket) {
            if (!f->DataDone) {
                f->DataDone = true;
                f->DataError = aSocket->LastError() ? aSocket->LastError() : kErrConnect;
            }
        };
        return s;
    };
    try {
        if (fPassive) {
            if (!Command("PASV", reply))
                return false;
            if (reply.Code != 227)
                return Refused(reply);
            // Only the port is taken: data go to the server the control
            // connection reaches, never to an address the reply names.
            const quint16 port = TFtpReplyParser::PassivePort(reply.Text);
            if (port == 0)
                return SetError(kErrProtocol, QStringLiteral("No port in \"%1\"").arg(Shown(reply.Text)));
            f->Data = makeSocket();
            f->Data->OnSessionConnected = [this](TCustomWSocket*, uint16_t aError) {
                f->DataDone = true;
                f->DataError = aError;
            };
            f->Data->SetAddr(f->PeerAddr);
            f->Data->SetPort(QString::number(port));
            f->Data->Connect();
            if (!WaitUntil([&] { return f->DataDone; }, fConnectMs, false))
                return false;
            if (f->DataError != 0)
                return SetError(kErrConnect, QStringLiteral("No data connection to port %1: %2")
                                                 .arg(port)
                                                 .arg(WinsockErrorTextWithCode(f->DataError)));
            return true;
        }
        const QString local = f->Control->GetXAddr();
        in_addr address{};
        if (::inet_pton(AF_INET, local.toLatin1().constData(), &address) != 1)
            return SetError(kErrProtocol, QStringLiteral("Active mode needs an IPv4 connection."));
        const quint32 v4 = ntohl(address.s_addr);
        f->Listener = std::make_unique<TWSocket>();
        f->Listener->SetAddr(local);
        f->Listener->SetPort(QStringLiteral("0"));
        f->Listener->OnSessionAvailable = [this, makeSocket](TCustomWSocket* aListener, uint16_t aError) {
            // One data connection per transfer: once Data is set, further ones are not accepted.
            if (aError != 0 || f->Data)
                return;
            const int64_t handle = aListener->Accept();
            if (handle == -1)
                return;
            auto data = makeSocket();
            data->Dup(handle);
            // Only the server may deliver the file.
            if (data->GetPeerAddr() != f->PeerAddr) {
                data->Abort();
                return;
            }
            f->Data = std::move(data);
            f->DataDone = true;
        };
        f->Listener->OnError = [](TCustomWSocket*) {};
        // Has to come before PORT: the system picks the port number while binding to port 0, and
        // the server may connect as soon as it knows it.
        f->Listener->Listen();
        const int port = f->Listener->GetXPort().toInt();
        if (f->Listener->State() != wsListening || port <= 0)
            return SetError(kErrConnect, QStringLiteral("Cannot listen for the data connection."));
        const QByteArray arg = QStringLiteral("%1,%2,%3,%4,%5,%6")
                                   .arg(v4 >> 24)
                                   .arg((v4 >> 16) & 0xFF)
                                   .arg((v4 >> 8) & 0xFF)
                                   .arg(v4 & 0xFF)
                                   .arg(port >> 8)
                                   .arg(port & 0xFF)
                                   .toLatin1();
        if (!Command("PORT " + arg, reply))
            return false;
        return reply.Code / 100 == 2 || Refused(reply);
    } catch (const std::exception& e) {
        return SetError(kErrConnect, QString::fromUtf8(e.what()));
    }
}

bool TFtpClient::Retrieve(const QString& aName, const TBlockHandler& aBlock, qint64 aSize)
{
    fErrorCode = 0;
    fErrorText.clear();
    if (!SafeArgument(aName) || aName.isEmpty())
        return SetError(kErrBadName, QStringLiteral("Refused file name."));
    if (!OpenDataConnection()) {
        DropData();
        return false;
    }
    qint64 received = 0;
    // Set after OpenDataConnection, whose DropData clears Block, and before RETR, because data may
    // arrive ahead of the reply to it.
    f->Block = [&](const QByteArray& aData) {
        received += aData.size();
        return aBlock(aData);
    };
    f->Stopped = false;
    TFtpReply reply;
    if (!Command("RETR " + aName.toUtf8(), reply)) {
        DropData();
        return false;
    }
    if (reply.Code / 100 != 1 && reply.Code / 100 != 2) {
        DropData();
        return Refused(reply);
    }
    // The transfer ends with the data connection's close and the final reply.
    bool final = reply.Code / 100 == 2;
    // The final reply and the close come over different connections, in either order. If 226
    // arrives first, final turns true but the wait goes on until DataClosed, so the last blocks
    // are not lost.
    const bool ended = WaitUntil(
        [&] {
            if (f->Stopped)
                return true;
            while (!final && f->Parser.TakeReply(reply))
                final = reply.Code / 100 != 1;
            if (final && reply.Code / 100 != 2)
                return true; // refused or broken off: no need to wait for the data
            return final && f->DataDone && f->DataClosed;
        },
        fReceiveMs, true);
    // Read before DropData and before the exchange below can change the error. The second test
    // covers an abort noticed by WaitUntil, which has already dropped the connection.
    const bool cancelled = f->Stopped || fErrorCode == kErrCancelled;
    DropData();
    if (cancelled) {
        // Tell the server, briefly; a server that does not answer is dropped.
        const int receive = fReceiveMs;
        fReceiveMs = std::min(fReceiveMs, kFarewellMs);
        // Servers answer an abort in more than one way (a 426 for the
        // transfer and a 226 for the abort, or a 226 for the transfer and a
        // 225 for the abort): a NOOP behind it marks where the answers end,
        // so that none is taken for the next command's.
        const int needed = final ? 2 : 3;
        int seen = 0;
        // SendLine rather than Command, which would discard queued replies, the transfer's own
        // perhaps among them, and upset the count.
        bool answered = SendLine("ABOR") && SendLine("NOOP");
        while (answered && (answered = ReadReply(reply))) {
            if (reply.Code / 100 == 1)
                continue;
            if (++seen >= needed && reply.Code == 200)
                break;
            answered = reply.Code != 421; // the server is closing
        }
        fReceiveMs = receive;
        if (!answered)
            Drop();
        // Replaces whatever error the exchange above left, so a cancelled transfer reports
        // kErrCancelled in each case.
        return SetError(kErrCancelled, QStringLiteral("Cancelled"));
    }
    if (!ended)
        return false; // the wait ended the connection
    if (reply.Code / 100 != 2)
        return Refused(reply);
    // A server may end a transfer early and still call it complete.
    if (aSize >= 0 && received != aSize)
        return SetError(kErrProtocol, QStringLiteral("%1: %2 of %3 bytes arrived").arg(aName).arg(received).arg(aSize));
    return true;
}
