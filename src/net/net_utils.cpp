/*
 * Provides small, independent conversion, file and random-number routines for the networking code.
 * Related calls share one worker: the Base64 variants end in Base64EncodeBytes or
 * Base64DecodeBytes, the length-prefixed list calls in AlpnWireToList or AlpnListToWire. Dates
 * travel as doubles counting days from 1899-12-30, with FromDateTime and ToDateTime as the bridge
 * to Qt. Failures come back as return values such as -1, false or an empty result. The only state
 * kept between calls is gRandomState, which RandomBelow seeds on first use, so callers need no
 * set-up order.
 */
#include "net/net_utils.h"
#include "net/net_logger.h"

#include "net/md5.h"
#include "platform/code_pages.h"

#include "version_config.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDate kDateTimeEpoch(1899, 12, 30);

// Date and time of day without any zone conversion.
QDateTime FromDateTime(double aDateTime)
{
    // floor keeps the fraction positive before the epoch too: -1.25 splits into day -2 and 0.75,
    // which is 18:00 on 1899-12-28.
    const double days = std::floor(aDateTime);
    const qint64 ms = qint64(std::llround((aDateTime - days) * 86400000.0));
    // Rounding can yield a full 86400000 ms; addMSecs then carries into the next day, which a
    // QTime could not hold.
    return QDateTime(kDateTimeEpoch.addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

double ToDateTime(const QDateTime& aValue)
{
    const qint64 days = kDateTimeEpoch.daysTo(aValue.date());
    return double(days) + aValue.time().msecsSinceStartOfDay() / 86400000.0;
}

// A character's position is its 6-bit value; Base64Value is the inverse and must match.
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool IsProgramFile(const QString& aFileName)
{
    if (aFileName.isEmpty())
        return true;
    const QString self = QCoreApplication::applicationFilePath();
    // canonicalFilePath is empty for a missing file, so without the isEmpty test an unknown
    // program path would match any name that does not exist.
    return !self.isEmpty() && QFileInfo(aFileName).canonicalFilePath() == QFileInfo(self).canonicalFilePath();
}

// Generator state shared by all threads. 0 means not seeded yet; the generator never steps from a
// non-zero state to 0.
std::atomic<uint32_t> gRandomState{0};

} // namespace

// ---- thread, time and numbers

uint64_t CurrentThreadIdent()
{
    return uint64_t(reinterpret_cast<uintptr_t>(QThread::currentThreadId()));
}

int TimeZoneBias()
{
    // offsetFromUtc is in seconds and positive east of Greenwich, so UTC+1 gives 3600 and a bias
    // of -60.
    return -QDateTime::currentDateTime().offsetFromUtc() / 60;
}

QString TimeZoneText()
{
    // The sign shown is the reverse of the bias: -330 gives +0530. DateTimeToRfc3339 relies on
    // this five-character form when it inserts the colon.
    const int bias = TimeZoneBias();
    const int a = std::abs(bias);
    return QString::asprintf("%s%.2d%.2d", bias <= 0 ? "+" : "-", a / 60, a % 60);
}

QString DateTimeToRfc3339(double aDateTime, bool aWithZone)
{
    QString text = FromDateTime(aDateTime).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (aWithZone) {
        const QString zone = TimeZoneText();
        text += zone.left(3) + u':' + zone.right(2);
    }
    return text;
}

double UtcNow()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return ToDateTime(now);
}

// The input counts 100-nanosecond steps from 1601-01-01: 864000000000 make one day, and 109205
// days separate that date from 1899-12-30.
double FileTimeToDateTime(int64_t aFileTime) { return double(aFileTime) / 864000000000.0 - 109205.0; }

QByteArray AnsiIntToStr(int32_t aValue) { return QByteArray::number(aValue); }

// Skips leading spaces, then reads digits up to the first other character, so "42ab" gives 42.
// Signs are not accepted: "-5" gives 0, as does a text without digits.
int32_t ParseLeadingNumber(const QByteArray& aText)
{
    qsizetype i = 0;
    while (i < aText.size() && aText.at(i) == ' ')
        ++i;
    int64_t value = 0;
    for (; i < aText.size() && aText.at(i) >= '0' && aText.at(i) <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (aText.at(i) - '0'), INT32_MAX); // saturates, never wraps
    return int32_t(value);
}

// ---- hexadecimal, Base64 and 8-bit texts

int HexDigitValue(char16_t c)
{
    // A character that is no hex digit yields 0 just like '0', so callers that must tell them
    // apart need IsHexDigit.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

uint8_t HexPairToByte(char16_t aHigh, char16_t aLow)
{
    return uint8_t(HexDigitValue(aHigh) << 4 | HexDigitValue(aLow));
}

bool IsHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QString BytesToHexSep(const QByteArray& aBytes, QChar aSeparator)
{
    return QString::fromLatin1(aBytes.toHex(char(aSeparator.unicode())).toUpper());
}

QString BytesToHex(const void* aData, int64_t aLen)
{
    if (!aData || aLen <= 0)
        return QString();
    return QString::fromLatin1(QByteArray(static_cast<const char*>(aData), aLen).toHex().toUpper());
}

QString BytesToHex(const QByteArray& aBytes) { return BytesToHex(aBytes.constData(), aBytes.size()); }

QByteArray Base64EncodeBytes(const QByteArray& aBytes)
{
    QByteArray out;
    out.reserve((aBytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const uint8_t*>(aBytes.constData());
    const qsizetype n = aBytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        // Bytes past the end count as zero. The single byte 0x4D gives v = 0x4D0000, whose first
        // two 6-bit values, 19 and 16, are T and Q; '=' fills the other two places, giving TQ==.
        const uint32_t v = uint32_t(p[i]) << 16 | (i + 1 < n ? uint32_t(p[i + 1]) << 8 : 0) |
                           (i + 2 < n ? p[i + 2] : 0);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        out += i + 2 < n ? kBase64[v & 63] : '=';
    }
    return out;
}

QByteArray Base64Encode8(const QByteArray& aText) { return Base64EncodeBytes(aText); }

QString Base64EncodeText(const QString& aText)
{
    return QString::fromLatin1(Base64EncodeBytes(UnicodeToCodePage(aText, 0)));
}

// Gathers 6 bits per character in acc and writes three bytes per group of four. Bad input raises
// no error; the bytes decoded before it are returned.
QByteArray Base64DecodeBytes(const QByteArray& aBase64)
{
    QByteArray out;
    out.reserve(aBase64.size() / 4 * 3);
    uint32_t acc = 0;
    int have = 0;
    for (char c : aBase64) {
        if (c == '\r' || c == '\n')
            continue;
        const int v = Base64Value(c);
        if (v < 0)
            break; // padding or a foreign character ends the data
        acc = acc << 6 | uint32_t(v);
        if (++have == 4) {
            out += char(acc >> 16);
            out += char(acc >> 8);
            out += char(acc);
            acc = 0;
            have = 0;
        }
    }
    // An incomplete last group can still hold whole bytes. Two characters carry 12 bits: TQ gives
    // 19 * 64 + 16 = 1232, and 1232 >> 4 is 0x4D. Three carry 18 bits and give two bytes; a single
    // one has only 6 bits and is dropped.
    if (have == 2) {
        out += char(acc >> 4);
    } else if (have == 3) {
        out += char(acc >> 10);
        out += char(acc >> 2);
    }
    return out;
}

QByteArray Base64Decode8(const QByteArray& aBase64) { return Base64DecodeBytes(aBase64); }

QByteArray Base64DecodeText(const QString& aBase64) { return Base64DecodeBytes(aBase64.toLatin1()); }

QByteArray AnsiTrim(const QByteArray& aText)
{
    qsizetype b = 0, e = aText.size();
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // trimmed as well.
    while (b < e && uint8_t(aText.at(b)) < 33)
        ++b;
    while (e > b && uint8_t(aText.at(e - 1)) < 33)
        --e;
    return aText.mid(b, e - b);
}

QByteArray AnsiLowerCase(const QByteArray& aText)
{
    QByteArray out = aText;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

QByteArray AnsiUpperCase(const QByteArray& aText)
{
    QByteArray out = aText;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return out;
}

QString TextTrim(const QString& aText)
{
    qsizetype b = 0, e = aText.size();
    while (b < e && aText.at(b).unicode() <= ' ')
        ++b;
    while (e > b && aText.at(e - 1).unicode() <= ' ')
        --e;
    return aText.mid(b, e - b);
}

QString TextLowerCase(const QString& aText) { return aText.toLower(); }
QString TextUpperCase(const QString& aText) { return aText.toUpper(); }

int TextCompareIgnoreCase(const QString& A, const QString& B)
{
    return QString::compare(A, B, Qt::CaseInsensitive);
}

int TextCompare(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseSensitive); }

int64_t AnsiPos(const QByteArray& aSub, const QByteArray& aText, int64_t aOffset)
{
    // indexOf would find an empty aSub at aOffset and count a negative offset from the end; here
    // both give -1.
    if (aSub.isEmpty() || aOffset < 0 || aOffset >= aText.size())
        return -1;
    return aText.indexOf(aSub, aOffset);
}

void CopyBytesToAnsi(const QByteArray& aBytes, int64_t aOffset, QByteArray& aText, int64_t aPosition,
                     int64_t aCount)
{
    if (aOffset < 0 || aPosition < 0 || aCount <= 0 || aOffset >= aBytes.size())
        return;
    const int64_t count = std::min<int64_t>(aCount, aBytes.size() - aOffset);
    if (aText.size() < aPosition + count)
        aText.resize(aPosition + count);
    std::memcpy(aText.data() + aPosition, aBytes.constData() + aOffset, size_t(count));
}

QByteArray TextToBytes(const QString& aText)
{
    QByteArray out(aText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i)
        out[i] = char(aText.at(i).unicode() & 0xFF);
    return out;
}

int64_t PosInBytes(const QString& aText, const QByteArray& aBytes, int64_t aStart, int64_t aCount)
{
    if (aText.isEmpty() || aStart < 0 || aStart >= aBytes.size())
        return -1;
    // The view starts at byte 0, so the result is an index into aBytes and not into the window. A
    // match must lie wholly inside the window, and a negative aCount makes it empty.
    const int64_t end = std::min<int64_t>(aBytes.size(), aStart + std::max<int64_t>(aCount, 0));
    const QByteArray needle = TextToBytes(aText);
    const qsizetype pos = QByteArrayView(aBytes.constData(), end).indexOf(needle, aStart);
    return pos;
}

QStringList TextToLines(const QString& aText)
{
    QString text = aText;
    // CRLF goes first; otherwise replacing the single CR would turn one line break into two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    // A text of one line break is empty by now but still yields one empty line; only empty input
    // gives no lines.
    if (text.isEmpty() && aText.isEmpty())
        return QStringList();
    return text.split(u'\n');
}

int AlpnWireToList(const void* aData, int aLen, QStringList& aList)
{
    // Each entry is a length byte and that many bytes: 02 68 32 holds the one entry h2. A zero
    // length or an entry running past aLen ends the reading, and the entries before it are kept
    // and counted.
    aList.clear();
    const auto* p = static_cast<const uint8_t*>(aData);
    int i = 0;
    while (p && i < aLen) {
        const int len = p[i];
        if (len == 0 || i + 1 + len > aLen)
            break;
        aList.append(CodePageToUnicode(p + i + 1, len, 0));
        i += 1 + len;
    }
    return int(aList.size());
}

QString AlpnWireToText(const void* aData, int aLen)
{
    QStringList list;
    AlpnWireToList(aData, aLen, list);
    return list.join(u',');
}

int AlpnListToWire(const QStringList& aList, QByteArray& aBytes)
{
    // The result is a size in bytes, whereas AlpnWireToList returns a number of entries.
    aBytes.clear();
    for (const QString& entry : aList) {
        const QByteArray bytes = UnicodeToCodePage(entry, 0);
        // Empty entries have no wire form; longer than 255 bytes would not fit the length byte.
        if (bytes.isEmpty() || bytes.size() > 255)
            continue;
        aBytes += char(bytes.size());
        aBytes += bytes;
    }
    return int(aBytes.size());
}

int LengthPrefixedToList(const QByteArray& aBytes, QStringList& aList)
{
    return AlpnWireToList(aBytes.constData(), int(aBytes.size()), aList);
}

QString LengthPrefixedToText(const QByteArray& aBytes)
{
    return AlpnWireToText(aBytes.constData(), int(aBytes.size()));
}

QByteArray ListToLengthPrefixed(const QStringList& aList)
{
    QByteArray out;
    AlpnListToWire(aList, out);
    return out;
}

// ---- files and resources

QString LongPathName(const QString& aPath) { return aPath; }

// A size of -1 tells a missing file from an empty one, and ResourceToFile depends on that.
// Directories count as missing.
bool GetFileSizeAndTime(const QString& aFileName, double& aTime, int64_t& aSize)
{
    const QFileInfo info(aFileName);
    if (aFileName.isEmpty() || !info.exists() || !info.isFile()) {
        aTime = 0;
        aSize = -1;
        return false;
    }
    aSize = info.size();
    // Same meaning as a file time run through FileTimeToDateTime: UTC, no zone conversion.
    aTime = ToDateTime(info.lastModified().toUTC());
    return true;
}

int64_t FileSizeOf(const QString& aFileName)
{
    double time = 0;
    int64_t size = -1;
    GetFileSizeAndTime(aFileName, time, size);
    return size;
}

// Returns 0 on success, -1 for an empty name or when stat fails, 1 when write permission cannot be
// added, and otherwise the errno left by unlink.
int DeleteFileEx(const QString& aFileName, bool aClearReadOnly)
{
    const QByteArray path = QFile::encodeName(aFileName);
    struct stat st;
    if (aFileName.isEmpty() || ::stat(path.constData(), &st) != 0)
        return -1;
    if (aClearReadOnly && !(st.st_mode & S_IWUSR)) {
        if (::chmod(path.constData(), st.st_mode | S_IWUSR) != 0)
            return 1;
    }
    if (::unlink(path.constData()) != 0)
        return errno;
    return 0;
}

// Tries the folder named by aType before the resource root. A missing resource and an empty one
// both give an empty array.
QByteArray ResourceToBytes(const QString& aName, const QString& aType)
{
    QStringList candidates;
    if (!aType.isEmpty())
        candidates << QStringLiteral(":/") + aType + u'/' + aName;
    candidates << QStringLiteral(":/") + aName;
    for (const QString& candidate : candidates) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly))
            return file.readAll();
    }
    return QByteArray();
}

int64_t ResourceToFile(const QString& aName, const QString& aFileName, bool aReplace)
{
    const QByteArray bytes = ResourceToBytes(aName);
    if (bytes.isEmpty())
        return 0;
    const int64_t existing = FileSizeOf(aFileName);
    // Equal size alone counts as already in place, even with aReplace set; the contents are not
    // compared.
    if (existing == bytes.size())
        return bytes.size(); // already written by an earlier run
    if (existing >= 0 && !aReplace)
        return 0;
    return BytesToFile(bytes, aFileName, true) ? bytes.size() : 0;
}

// Tries up to three times with 10 ms between. An existing file without aReplace ends the call at
// once, as this is a refusal and not a failed write.
bool BytesToFile(const QByteArray& aBytes, const QString& aFileName, bool aReplace)
{
    if (aFileName.isEmpty())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (QFileInfo::exists(aFileName) && !aReplace)
                return false;
            QDir().mkpath(QFileInfo(aFileName).absolutePath());
            // Written beside and renamed over, so a failed write never leaves half a file.
            QSaveFile file(aFileName);
            // Only commit renames the new file into place; if an earlier step fails, QSaveFile
            // discards its temporary file and the old content stays.
            if (file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size() && file.commit())
                return true;
        } catch (const std::exception& e) {
            NetLogFailure(QStringLiteral("NetWriteFile"), e);
        }
        if (attempt < 2)
            QThread::msleep(10);
    }
    return false;
}

QByteArray FileToBytes(const QString& aFileName, int64_t aLimit)
{
    QFile file(aFileName);
    if (aFileName.isEmpty() || aLimit <= 0 || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file longer than aLimit is cut there, and the caller gets no sign of it.
    return file.read(aLimit);
}

QString SpecialFolderPath(int aFolder)
{
    QStandardPaths::StandardLocation location;
    switch (aFolder) {
    case 0x0005: location = QStandardPaths::DocumentsLocation; break;    // personal files
    case 0x001A:                                                         // roaming application data
    case 0x001C:                                                         // local application data
    case 0x0023: location = QStandardPaths::GenericDataLocation; break;  // common application data
    case 0x0010: location = QStandardPaths::DesktopLocation; break;
    default: return QString();
    }
    return QStandardPaths::writableLocation(location);
}

bool FileVersionInfo(const QString& aFileName, QString& aVersion, QString& aDescription)
{
    aVersion.clear();
    aDescription.clear();
    if (!IsProgramFile(aFileName))
        return false;
    aVersion = QStringLiteral("%1.%2.%3.%4")
                   .arg(VESK_VERSION_MAJOR)
                   .arg(VESK_VERSION_MINOR)
                   .arg(VESK_VERSION_RELEASE)
                   .arg(VESK_VERSION_BUILD);
    aDescription = QStringLiteral("Vesk Tessaro");
    return true;
}

QString FileTrustResultText(uint32_t aResult)
{
    switch (aResult) {
    case 0: return QStringLiteral("Trusted Code");
    case 0x80092026: return QStringLiteral("Local Security Options Prevent Verification");
    case 0x80096010: return QStringLiteral("Code has been Modified");
    case 0x800B0001: return QStringLiteral("Trust Provider Unknown");
    case 0x800B0002: return QStringLiteral("Trust Provider Action Unknown");
    case 0x800B0003: return QStringLiteral("Trust Provider Form Unknown");
    case 0x800B0004: return QStringLiteral("Not Trusted Code");
    case 0x800B0100: return QStringLiteral("Unsigned Code");
    case 0x800B0101: return QStringLiteral("Signed Code But Certificate Expired");
    case 0x800B0109: return QStringLiteral("Signed Code But Certificate Root Not Trusted");
    case 0x800B010A: return QStringLiteral("Signed Code But Certificate Chain Not Trusted");
    case 0x800B010D: return QStringLiteral("Signed Code But With Untrusted Test Certificate");
    case 0x800B0111: return QStringLiteral("Certificate Marked as Untrusted by the User");
    default:
        return QStringLiteral("Trust Error: Error 0x%1").arg(QString::number(aResult, 16).toUpper().rightJustified(8, u'0'));
    }
}

int VerifyFileTrust(const QString&, bool, bool, QString& aText)
{
    // No code-signing trust service exists on this platform.
    aText = QStringLiteral("WINTRUST.DLL Not Found");
    // Never 0, the value FileTrustResultText shows as trusted, so no file is reported as verified.
    return -1;
}

// ---- randomness

bool CryptRandomBytes(void* aBuffer, int64_t aCount)
{
    if (!aBuffer || aCount < 0)
        return false;
    auto* p = static_cast<uint8_t*>(aBuffer);
    int64_t done = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes at done. After a false return the buffer may be only partly filled.
    while (done < aCount) {
        const ssize_t n = ::getrandom(p + done, size_t(aCount - done), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Hashes the clock with eight system random bytes, or the clock alone if those fail. The result
// must not be 0, which RandomBelow reads as unseeded.
uint32_t RandomSeed()
{
    TMd5Context ctx;
    Md5Init(ctx);
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t counter = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
    Md5UpdateBuffer(ctx, &counter, sizeof(counter));
    uint8_t extra[8];
    if (CryptRandomBytes(extra, sizeof(extra)))
        Md5UpdateBuffer(ctx, extra, sizeof(extra));
    TMd5Digest digest;
    Md5Final(digest, ctx);
    // Takes the first non-zero 4-byte window of the 16-byte digest. Windows overlap, and the last
    // covers bytes 11 to 14, so no read passes the end.
    for (int offset = 0; offset < 12; ++offset) {
        uint32_t word;
        std::memcpy(&word, digest + offset, 4);
        if (word != 0)
            return word;
    }
    return 0x92D68CA2u;
}

uint32_t RandomBelow(uint32_t aRange)
{
    uint32_t state = gRandomState.load(std::memory_order_relaxed);
    uint32_t next;
    // If another thread changed the state in between, the exchange fails, reloads state and the
    // step is redone. Relaxed order is enough because no other data depends on this value.
    do {
        // The xorshift below would stay at 0 for good if it started there, hence the seed; from
        // any other state it remains non-zero.
        next = state ? state : RandomSeed();
        next ^= next << 13;
        next ^= next >> 17;
        next ^= next << 5;
    } while (!gRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    // Scales without a division: with aRange 10, a next of 0x80000000 gives 5. As next is below
    // 2^32, the result stays below aRange; an aRange of 0 gives 0.
    return uint32_t((uint64_t(aRange) * next) >> 32);
}
