/*
 * Works on references by plain text scanning and keeps no state between calls. ScanUrlScheme and
 * ParseUrl carry the scheme and authority tests that the smaller scheme routines build on, and
 * PercentDecode runs first in the conversions to DOS paths and resource names. CombineUrl takes
 * its base as a folder, the form GetUrlBase returns. QString indices count from 0 while several
 * local positions count from 1, so an offset must be read in the convention of its variable.
 */
#include "html/foundation/url_routines.h"

#include <algorithm>

namespace {

bool IsSchemeChar(QChar C)
{
    const char16_t U = C.unicode();
    return U == '+' || U == '-' || U == '.' || (U >= '0' && U <= '9') || (U >= 'A' && U <= 'Z') ||
           (U >= 'a' && U <= 'z');
}

int HexDigit(QChar C)
{
    const char16_t U = C.unicode();
    if (U >= '0' && U <= '9') return U - '0';
    if (U >= 'A' && U <= 'F') return U - 'A' + 10;
    if (U >= 'a' && U <= 'f') return U - 'a' + 10;
    return -1;
}

// Reads "%XX" at index I (0-based); -1 when it is no escape.
int ReadEscape(const QString& S, int I)
{
    if (I < 0 || I + 2 >= S.size() || S[I] != u'%')
        return -1;
    const int H = HexDigit(S[I + 1]);
    const int L = HexDigit(S[I + 2]);
    if (H < 0 || L < 0)
        return -1;
    return H * 16 + L;
}

} // namespace

// Pos moves only on success. The colon must stand at position 3 or later, so the drive in "C:\dir"
// is no scheme, while "http:" scanned from 1 sets Pos to 5.
bool ScanUrlScheme(const QString& S, int& Pos)
{
    int I = Pos;
    while (I >= 1 && I <= S.size() && IsSchemeChar(S[I - 1]))
        ++I;
    if (I >= 3 && I <= S.size() && S[I - 1] == u':') {
        Pos = I;
        return true;
    }
    return false;
}

bool HasUrlScheme(const QString& S)
{
    int P = 1;
    return ScanUrlScheme(S, P);
}

void SplitUrlScheme(const QString& S, QString& Scheme, QString& Rest)
{
    int P = 1;
    if (ScanUrlScheme(S, P)) {
        Scheme = S.left(P - 1);
        Rest = S.mid(P);
    } else {
        Scheme.clear();
        Rest = S;
    }
}

bool IsAbsoluteDosPath(const QString& S)
{
    return S.size() >= 2 && (S[1] == u':' || S.startsWith(QLatin1String("\\\\")));
}

QString CombineDosPath(const QString& Folder, const QString& Name)
{
    const bool F = Folder.endsWith(u'\\');
    const bool N = Name.startsWith(u'\\');
    if (F && N)
        return Folder.left(Folder.size() - 1) + Name;
    if (F || N)
        return Folder + Name;
    return Folder + u'\\' + Name;
}

QString PercentDecode(const QString& S)
{
    if (!S.contains(u'%'))
        return S;
    QString R = S;
    int I = 0;
    while (I < R.size()) {
        if (R[I] != u'%' || I + 2 >= R.size()) {
            ++I;
            continue;
        }
        int Read = 0;
        bool Ok = false;
        uint32_t Value = 0;
        const int B1 = ReadEscape(R, I);
        if (B1 >= 0) {
            Read = 3;
            if (B1 < 128) {
                Value = uint32_t(B1);
                Ok = true;
            } else {
                // For "%E2%82%AC" the lead byte keeps 0x22, its bit 0x20 asks for two more bytes,
                // and shifting in 0x02 and 0x2C gives 0x220AC. The 16-bit mask below then drops
                // the leftover marker bit and leaves 0x20AC.
                Value = uint32_t(B1) & 0x3F;
                Ok = true;
                const int Extra = (B1 & 0x20) ? 2 : 1;
                for (int K = 0; K < Extra && Ok; ++K) {
                    const int B = ReadEscape(R, I + Read);
                    if (B < 0 || (B & 0xC0) != 0x80) {
                        Ok = false;
                    } else {
                        Value = (Value << 6) | (uint32_t(B) & 0x3F);
                        Read += 3;
                    }
                }
            }
        }
        if (Ok) {
            // The decoded character is stepped over and not scanned again, so "%2541" ends as
            // "%41" and not as "A".
            R[I] = QChar(char16_t(Value & 0xFFFF));
            R.remove(I + 1, Read - 1);
            ++I;
        } else {
            // The step must be at least 1, or a "%" that starts no escape would hold the loop
            // forever.
            I += std::max(Read, 1);
        }
    }
    return R;
}

QString UrlToDosPath(const QString& S)
{
    QString R = PercentDecode(S);
    if (!R.contains(u'/'))
        return R;
    const int P = R.indexOf(QLatin1String("file:/"), 0, Qt::CaseInsensitive);
    if (P >= 0) {
        int N = 6;
        if (R.size() >= 7 && R[6] == u'/') {
            N = 7;
            if (R.size() >= 8 && R[7] == u'/')
                N = 8;
        }
        R.remove(P, N);
    }
    R.replace(u'|', u':');
    R.replace(u'/', u'\\');
    return R;
}

QString GetUrlProtocol(const QString& S)
{
    const int Q = S.indexOf(u'?');
    QString Proto, User, Password, Host, Port, Path;
    ParseUrl(Q >= 0 ? S.left(Q) : S, Proto, User, Password, Host, Port, Path);
    return Proto.toLower();
}

// A page name left at the end of ABase stays in the result as a folder. ARel is not tested for a
// scheme of its own and would be appended like a relative name; HasUrlScheme can tell such
// references apart beforehand.
QString CombineUrl(const QString& ABase, const QString& ARel)
{
    QString Base = ABase.trimmed();
    const QString P = GetUrlProtocol(Base);
    int I; // 1-based end of the host part, 0 when none
    if (Base.startsWith(QLatin1String("file:///"))) {
        const int J = Base.indexOf(u'/', 8);
        I = J < 0 ? 8 : J + 1;
    } else {
        const int A = Base.indexOf(QLatin1String("://"));
        if (A >= 0) {
            const int J = Base.indexOf(u'/', A + 3);
            I = J < 0 ? 0 : J + 1;
        } else {
            I = Base.indexOf(u'/') + 1;
        }
    }
    if (I == 0) {
        Base += u'/';
        I = Base.size();
    } else if (!Base.endsWith(u'/')) {
        Base += u'/';
    }
    const QString Rel = ARel.trimmed();
    QString R;
    if (Rel.isEmpty() || !Rel.startsWith(u'/'))
        R = Base + Rel;
    else if (!Rel.startsWith(QLatin1String("//")))
        R = Base.left(I) + Rel.mid(1);
    else
        R = (P == QLatin1String("file") ? QStringLiteral("http") : P) + u':' + Rel;

    // Dot segments.
    for (;;) {
        const int B0 = R.indexOf(QLatin1String("/../"));
        if (B0 < 0)
            break;
        const int B = B0 + 1; // 1-based
        if (B > I) {
            int E = B;
            while (E > 1 && R[E - 2] != u'/')
                --E;
            if (E < 2)
                break;
            R.remove(E - 1, B + 3 - E + 1);
        } else {
            R.remove(B, 3);
        }
    }
    for (;;) {
        const int D = R.indexOf(QLatin1String("/./"));
        if (D < 0)
            break;
        R.remove(D + 1, 2);
    }
    return R;
}

QString GetUrlBase(const QString& AS)
{
    const QString S = AS.trimmed();
    const int Q = S.indexOf(u'?');
    const int E = Q >= 0 ? Q + 1 : S.size();
    const int D = S.indexOf(QLatin1String("//"));
    const int A = (D >= 0 && D + 1 <= E) ? D + 1 : 1;
    for (int K = E; K >= A && K >= 1; --K)
        if (K <= S.size() && S[K - 1] == u'/')
            return S.left(K);
    return S + u'/';
}

// No output may be the string passed as Url, since they are cleared before Url is read. Path keeps
// its leading slash as well as a query or anchor behind it.
void ParseUrl(const QString& Url, QString& Proto, QString& User, QString& Password, QString& Host, QString& Port,
              QString& Path)
{
    Proto.clear(); User.clear(); Password.clear(); Host.clear(); Port.clear(); Path.clear();
    if (Url.isEmpty())
        return;
    int From; // 0-based start of the authority
    const int A = Url.indexOf(QLatin1String("://"));
    if (A >= 0) {
        Proto = Url.left(A);
        From = A + 3;
    } else if (Url.startsWith(u'/')) {
        Proto = QStringLiteral("http");
        if (Url.size() >= 2 && Url[1] != u'/') {
            Path = Url;
            return;
        }
        From = 1;
    } else if (Url.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)) {
        Proto = QStringLiteral("http");
        if (Url.size() >= 7 && Url[6] != u'/') {
            Path = Url.mid(5);
            return;
        }
        From = 6;
    } else if (Url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) {
        Proto = QStringLiteral("mailto");
        From = 7;
    } else if (Url.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        Proto = QStringLiteral("data");
        From = 5;
    } else {
        int P = 1;
        if (ScanUrlScheme(Url, P)) {
            Proto = Url.left(P - 1);
            From = P;
        } else {
            From = 1;
        }
    }
    const QString Rest = Url.mid(From);
    const int Slash = Rest.indexOf(u'/');
    QString Auth;
    if (Slash >= 0) {
        Path = Rest.mid(Slash);
        Auth = Rest.left(Slash);
    } else {
        Auth = Rest;
    }
    // In "u:p@h:80" the last colon (5) lies after the "@" (3) and starts the port; in "u:p@h" it
    // lies before the "@" and belongs to the user part.
    const int C = Auth.lastIndexOf(u':');
    const int T = Auth.lastIndexOf(u'@');
    if (C < 0 && T < 0) {
        Host = Auth;
        return;
    }
    if (T < C) {
        Port = Auth.mid(C + 1);
        Host = Auth.mid(T + 1, C - T - 1);
        if (T < 0)
            return;
    } else {
        Host = Auth.mid(T + 1);
    }
    const QString UP = Auth.left(T);
    // The first colon divides, so a password may contain colons itself.
    const int Colon = UP.indexOf(u':');
    if (Colon >= 0) {
        User = UP.left(Colon);
        Password = UP.mid(Colon + 1);
    } else {
        User = UP;
    }
}

// Looks back over six characters before the query or anchor, so an extension has at most five:
// "page.xhtml?x" gives "xhtml". A longer one gives an empty string.
QString GetUrlExtension(const QString& S)
{
    int E = S.indexOf(u'?');
    E = E < 0 ? S.size() : E; // 1-based position before "?"
    const int H = S.indexOf(u'#');
    if (H >= 0 && H < E)
        E = H;
    for (int K = E; K >= std::max(1, E - 5); --K)
        if (S[K - 1] == u'.')
            return S.mid(K, E - K);
    return QString();
}

// Anchor keeps its "#". S and Url must be different strings, since Url is written before Anchor is
// cut from S.
void SplitUrlAnchor(const QString& S, QString& Url, QString& Anchor)
{
    const int H = S.indexOf(u'#');
    if (H >= 0) {
        Url = S.left(H);
        Anchor = S.mid(H);
    } else {
        Url = S;
        Anchor.clear();
    }
}

QString ExtractUrlQuery(QString& S)
{
    const int Q = S.indexOf(u'?');
    if (Q < 0)
        return QString();
    const QString R = S.mid(Q);
    S.truncate(Q);
    return R;
}

QString DosPathToUrl(const QString& S)
{
    QString R = S;
    // The colon of "://" has to survive, while a drive's colon becomes "|": "C:\a" gives "C|/a".
    // Without "://" Keep is -1 and matches no index.
    const int Keep = R.indexOf(QLatin1String("://"));
    for (int I = 0; I < R.size(); ++I) {
        if (R[I] == u':' && I != Keep)
            R[I] = u'|';
        else if (R[I] == u'\\')
            R[I] = u'/';
    }
    return R;
}

// A path rooted by a single backslash goes under ServerRoot: with "D:\www", "/img/a.gif" becomes
// "D:\www\img\a.gif". The path brings its own backslash, so ServerRoot should end without one.
QString UrlToServerPath(const QString& S, const QString& ServerRoot)
{
    QString R = UrlToDosPath(S).trimmed();
    if (!R.isEmpty() && !ServerRoot.isEmpty() && !R.startsWith(QLatin1String("\\\\")) &&
        !(R.size() >= 2 && R[1] == u':') && R[0] == u'\\')
        R = ServerRoot + R;
    return R;
}

QString SplitResourceUrl(const QString& S, QString& Ext)
{
    QString R = PercentDecode(S);
    if (R.left(4).toLower() == QLatin1String("res:"))
        R.remove(0, 4);
    int N = 0;
    while (N < R.size() && R[N] == u'/')
        ++N;
    R.remove(0, N);
    const int Dot = R.lastIndexOf(u'.');
    if (Dot >= 0) {
        Ext = R.mid(Dot + 1);
        return R.left(Dot);
    }
    Ext.clear();
    return R;
}
