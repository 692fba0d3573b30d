/*
 * Turns numeric error codes into English text by number range. AnyErrorText sends the SOCKS and
 * tunnel ranges to ProxyErrorText and other codes to the socket table; ProxyErrorText adds a
 * prefix and calls the text function for its range. Tunnel codes that embed an HTTP status end in
 * HttpStatusText, so both share one status table. The tables are constant and no state is kept
 * between calls.
 */
#include "net/net_utils_errors.h"

#include "net/winsock_binding.h"


namespace {

// The range has exactly as many codes as kSocksTexts has entries, and SocksErrorText indexes that
// array on the strength of this test. Widen both together, or the index runs past the end.
bool IsSocksCode(int aCode) { return aCode >= 20000 && aCode <= 20017; }
bool IsTunnelCode(int aCode) { return aCode >= 21000 && aCode <= 21599; }

struct TCodeText
{
    int Code;
    const char* Text;
};

// Searched linearly by Lookup, so the order of entries is free and gaps are allowed; a status
// missing here gets the numeric text from HttpStatusText.
const TCodeText kHttpStatus[] = {
    {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
    {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
    {206, "Partial Content"}, {207, "Multi-Status (WebDAV)"}, {300, "Multiple Choices"},
    {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
    {306, "Switch Proxy"}, {307, "Temporary Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"},
    {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
    {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"},
    {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"},
    {413, "Request Entity Too Large"}, {414, "Request-URI Too Long"}, {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"}, {417, "Expectation Failed"}, {418, "I'm a teapot"},
    {422, "Unprocessable Entity (WebDAV)"}, {423, "Locked (WebDAV)"}, {424, "Failed Dependency (WebDAV)"},
    {425, "Unordered Collection"}, {426, "Upgrade Required"}, {444, "No Response"}, {449, "Retry With"},
    {450, "Blocked by Windows Parental Controls"}, {499, "Client Closed Request"},
    {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
    {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"}, {507, "Insufficient Storage (WebDAV)"},
    {509, "Bandwidth Limit Exceeded"}, {510, "Not Extended"}};

// The position is the code minus 20000, so 20007 gives "Host Unreachable". Inserting an entry in
// the middle would shift the text of every later code.
const char* const kSocksTexts[18] = {
    "No Error", "Protocol Error", "Version Error", "Authentication Method Error", "General Failure",
    "Connection Not Allowed", "Network Unreachable", "Host Unreachable", "Connection Refused",
    "TTL Expired", "Unknown Command", "Unknown Address Type", "Unassigned Error", "Internal Error",
    "Data Receive Error", "Authentication Failed", "Rejected Or Failed", "Host Resolution Failed"};

// Returns null when the code is absent, so the caller must test the result before making a string
// from it.
template <size_t N>
const char* Lookup(const TCodeText (&aTable)[N], int aCode)
{
    for (const auto& entry : aTable)
        if (entry.Code == aCode)
            return entry.Text;
    return nullptr;
}

} // namespace

QString SocksErrorText(int aCode)
{
    if (!IsSocksCode(aCode))
        return QStringLiteral("Not a SOCKS error");
    return QString::fromLatin1(kSocksTexts[aCode - 20000]);
}

QString HttpStatusText(int aCode)
{
    if (aCode < 100 || aCode >= 600)
        return QStringLiteral("Not a HTTP status code");
    if (const char* text = Lookup(kHttpStatus, aCode))
        return QString::fromLatin1(text);
    // A code in range but not in the table still gets a usable text: 299 becomes "HTTP status code
    // 299".
    return QStringLiteral("HTTP status code ") + QString::number(aCode);
}

QString HttpTunnelErrorText(int aCode)
{
    // The exact codes go before the range below because 21200 lies inside it and would otherwise
    // read "OK", the text of status 200.
    switch (aCode) {
    case 21000: return QStringLiteral("Protocol Error");
    case 21001: return QStringLiteral("General Failure");
    case 21002: return QStringLiteral("Proxy server must support HTTP/1.1");
    case 21200: return QStringLiteral("No Error");
    default: break;
    }
    // These codes are an HTTP status plus 21000: 21407 becomes 407, "Proxy Authentication
    // Required". Codes 21003 to 21099 carry no status and reach the last line.
    if (aCode >= 21100 && aCode <= 21599)
        return HttpStatusText(aCode - 21000);
    return QStringLiteral("Not a HTTP tunnel error");
}

QString ProxyErrorText(int aCode)
{
    if (IsTunnelCode(aCode))
        return QStringLiteral("HTTP Proxy - ") + HttpTunnelErrorText(aCode);
    if (IsSocksCode(aCode))
        return QStringLiteral("SOCKS - ") + SocksErrorText(aCode);
    return QStringLiteral("Not a proxy error");
}

// The texts are the binding's own table; only the text for unknown codes differs.
QString SocketErrorText(int aCode)
{
    return WinsockErrorTextOr(aCode, QStringLiteral("Not a Winsocket error"));
}

QString SocketErrorTextWithCode(int aCode)
{
    return SocketErrorText(aCode) + QStringLiteral(" (#") + QString::number(aCode) + u')';
}

QString AnyErrorText(int aCode)
{
    // The proxy ranges are tested first because the socket branch accepts any number.
    if (IsSocksCode(aCode) || IsTunnelCode(aCode))
        return ProxyErrorText(aCode);
    return QStringLiteral("Winsock - ") + SocketErrorText(aCode);
}
