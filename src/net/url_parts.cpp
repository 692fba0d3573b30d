/*
 * Splits a URL by hand into its parts, without checking that they are valid. Relative references
 * are resolved first and fill only the path; otherwise the protocol is settled, the authority is
 * cut off at the first slash or question mark, and what remains is divided at its last "@" and
 * last ":". PosOccurrence does the searching from the end.
 */
#include "net/url_parts.h"

namespace {

// The previous path up to and including its last "/", or "/".
QString BaseOf(const QString& aPath)
{
    // "/a/b.html" gives "/a/"; a path without a slash gives the root.
    const int i = int(aPath.lastIndexOf(QLatin1Char('/')));
    return i < 0 ? QStringLiteral("/") : aPath.left(i + 1);
}

// Expects text already in lower case, as SplitUrlParts passes it; capital letters are refused.
bool IsSchemeText(const QString& aText)
{
    if (aText.isEmpty())
        return false;
    for (QChar ch : aText) {
        const char16_t c = ch.unicode() & 0xFF;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

void SplitCredentials(const QString& aCredentials, QString& aUser, QString& aPass)
{
    // The first colon divides, so a password may contain colons. Without one aPass is left alone,
    // which is why the caller clears it beforehand.
    const int i = int(aCredentials.indexOf(QLatin1Char(':')));
    if (i < 0) {
        aUser = aCredentials;
        return;
    }
    aUser = aCredentials.left(i);
    aPass = aCredentials.mid(i + 1);
}

} // namespace

int PosOccurrence(const QString& Sub, const QString& Text, int Count)
{
    if (Sub.isEmpty() || Text.isEmpty() || Count == 0)
        return 0;
    if (Count < 0) {
        int at = int(Text.size());
        for (int n = 0; n < -Count; ++n) {
            // A start of -1 would make Qt search from the last character again, so a hit at 0 ends
            // the search.
            at = at > 0 ? int(Text.lastIndexOf(Sub, at - 1)) : -1;
            if (at < 0)
                return 0;
        }
        return at + 1;
    }
    int at = -1;
    for (int n = 0; n < Count; ++n) {
        // Going on one character after the last hit counts overlapping matches: the second "aa" in
        // "aaa" is at position 2.
        at = int(Text.indexOf(Sub, at + 1));
        if (at < 0)
            return 0;
    }
    return at + 1;
}

void SplitUrlParts(const QString& Url, QString& Proto, QString& User, QString& Pass, QString& Host, QString& Port,
                   QString& Path)
{
    // Path is both input and output, so it is copied before the outputs are cleared. Url must not
    // be one of the output strings.
    const QString previous = Path;
    Proto.clear();
    User.clear();
    Pass.clear();
    Host.clear();
    Port.clear();
    Path.clear();
    if (Url.isEmpty())
        return;

    if (Url.startsWith(QLatin1String("./"))) {
        Path = BaseOf(previous) + Url.mid(2);
        return;
    }
    if (Url.startsWith(QLatin1String("../"))) {
        QString base = BaseOf(previous);
        QString rest = Url.mid(3);
        for (;;) {
            // Each round drops the trailing slash and then the last folder. With "/a/b/c.html" and
            // "../../x" the base goes from "/a/b/" to "/a/" to "/", giving "/x". At the root it
            // stays "/".
            base.chop(1);
            base = BaseOf(base);
            if (!rest.startsWith(QLatin1String("../")))
                break;
            rest = rest.mid(3);
        }
        Path = base + rest;
        return;
    }

    int authority = 0;
    bool schemeFound = false;
    const int p = int(Url.indexOf(QLatin1String("://")));
    if (p >= 0) {
        const QString scheme = Url.left(p).toLower();
        if (IsSchemeText(scheme)) {
            Proto = scheme;
            authority = p + 3;
            schemeFound = true;
        } else {
            Proto = QStringLiteral("http");
        }
    }
    if (!schemeFound) {
        if (Url.startsWith(QLatin1Char('/'))) {
            Proto = QStringLiteral("http");
            if (Url.size() == 1) {
                Path = QStringLiteral("/");
                return;
            }
            if (Url[1] != QLatin1Char('/')) {
                Path = Url;
                return;
            }
            authority = 2;
        } else if (Url.left(5).toLower() == QLatin1String("http:")) {
            Proto = QStringLiteral("http");
            if (Url.size() > 6 && Url[6] != QLatin1Char('/')) {
                Path = Url.mid(5);
                return;
            }
            authority = 6;
        } else if (Url.left(7).toLower() == QLatin1String("mailto:")) {
            Proto = QStringLiteral("mailto");
            authority = int(Url.indexOf(QLatin1Char(':'))) + 1;
        }
    }

    const QString rest = Url.mid(authority);
    int pathStart = -1;
    for (int i = 0; i < rest.size(); ++i) {
        if (rest[i] == QLatin1Char('/') || rest[i] == QLatin1Char('?')) {
            pathStart = i;
            break;
        }
    }
    QString auth = pathStart < 0 ? rest : rest.left(pathStart);
    if (pathStart >= 0)
        Path = rest.mid(pathStart);

    // A bracketed IPv6 host, also behind credentials.
    const int at = PosOccurrence(QStringLiteral("@"), auth, -1) - 1;
    const QString hostPart = auth.mid(at + 1);
    if (hostPart.startsWith(QLatin1Char('['))) {
        const int close = int(hostPart.indexOf(QLatin1Char(']')));
        // Without a closing bracket the text falls through to the general split below.
        if (close > 0) {
            Host = hostPart.mid(1, close - 1);
            const QString after = hostPart.mid(close + 1);
            if (after.startsWith(QLatin1Char(':')))
                Port = after.mid(1);
            if (at >= 0)
                SplitCredentials(auth.left(at), User, Pass);
            return;
        }
    }

    const int c = PosOccurrence(QStringLiteral(":"), auth, -1) - 1;
    if (c < 0 && at < 0) {
        Host = auth;
        return;
    }
    // A colon before the "@" belongs to the credentials: "u:p@h" has no port, while "u:p@h:80" has
    // c at 5 and at at 3, so the host is the one character between them.
    if (at < c) {
        Port = auth.mid(c + 1);
        Host = auth.mid(at + 1, c - at - 1);
        if (at < 0)
            return;
    } else {
        Host = auth.mid(at + 1);
    }
    SplitCredentials(auth.left(at), User, Pass);
}
