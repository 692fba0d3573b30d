/*
 * Turns typed values into JSON text under a key and back. The writers emit a key and then its
 * value, formatted by the text helpers; the readers fetch the value by key, parse it and report
 * whether a usable one was there. A reader that returns false still leaves a defined default in
 * the output, while malformed colour and GUID texts raise EVeskError. Apart from the GUID counter,
 * kept per thread, the functions share only constant tables.
 */
#include "model/value_encoding.h"
#include "model/item.h"
#include "platform/vesk_error.h"
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTime>
#include <charconv>
#include <cmath>
#include <cstring>

// Value encodings -----------------------------------------------------------

std::string FloatToJSONText(double aValue)
{
    // JSON has no literal for NaN and the infinities, so they become words that carry their own
    // quotes, which ReadFloatFromJSON turns back.
    if (std::isnan(aValue))
        return "\"NAN\"";
    if (std::isinf(aValue))
        return aValue > 0 ? "\"INF\"" : "\"-INF\"";
    char buf[64];
    // 17 significant digits bring a double back exactly on reading, at the price of longer texts:
    // 0.1 becomes 0.10000000000000001.
    auto res = std::to_chars(buf, buf + sizeof(buf), aValue, std::chars_format::general, 17);
    std::string s(buf, res.ptr);
    // General format prints 5 for 5.0 and 1e+20 for 1e20; the suffix goes just to the first kind,
    // since 1e+20.0 would be no number.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

namespace
{
constexpr qint64 MsPerDay = 86400000;

struct TColorName
{
    const char* fName;
    TColor fValue;
};
// Searched from the front in both directions, so a second entry with the same value would not be
// written. The last block is the high byte FF plus an index; index 25 has no name, so that colour
// is written as $FF000019.
const TColorName ColorNames[] = {
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
    {"clScrollBar", 0xFF000000u + 0}, {"clBackground", 0xFF000000u + 1}, {"clActiveCaption", 0xFF000000u + 2},
    {"clInactiveCaption", 0xFF000000u + 3}, {"clMenu", 0xFF000000u + 4}, {"clWindow", 0xFF000000u + 5},
    {"clWindowFrame", 0xFF000000u + 6}, {"clMenuText", 0xFF000000u + 7}, {"clWindowText", 0xFF000000u + 8},
    {"clCaptionText", 0xFF000000u + 9}, {"clActiveBorder", 0xFF000000u + 10}, {"clInactiveBorder", 0xFF000000u + 11},
    {"clAppWorkSpace", 0xFF000000u + 12}, {"clHighlight", 0xFF000000u + 13}, {"clHighlightText", 0xFF000000u + 14},
    {"clBtnFace", 0xFF000000u + 15}, {"clBtnShadow", 0xFF000000u + 16}, {"clGrayText", 0xFF000000u + 17},
    {"clBtnText", 0xFF000000u + 18}, {"clInactiveCaptionText", 0xFF000000u + 19}, {"clBtnHighlight", 0xFF000000u + 20},
    {"cl3DDkShadow", 0xFF000000u + 21}, {"cl3DLight", 0xFF000000u + 22}, {"clInfoText", 0xFF000000u + 23},
    {"clInfoBk", 0xFF000000u + 24}, {"clHotLight", 0xFF000000u + 26}, {"clGradientActiveCaption", 0xFF000000u + 27},
    {"clGradientInactiveCaption", 0xFF000000u + 28}, {"clMenuHighlight", 0xFF000000u + 29}, {"clMenuBar", 0xFF000000u + 30},
};
} // namespace

QString DateTimeToJSONText(TDateTime aValue)
{
    // Written as a negated comparison so that NaN fails it too; zero, negative and infinite values
    // also give the empty text, which JSONTextToDateTime reads as 0.
    if (!(aValue > 0) || !std::isfinite(aValue))
        return QString();
    // Rounding to whole milliseconds comes before the split, so a time just below midnight carries
    // into the next day. Example: 1.25 gives 108000000 ms, that is day 1 and 21600000 ms, or
    // 1899-12-31T06:00:00.000Z.
    const qint64 total = qint64(std::llround(aValue * double(MsPerDay)));
    const qint64 days = total / MsPerDay;
    const qint64 ms = total % MsPerDay;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.msec(), 3, 10, QLatin1Char('0'));
}

bool JSONTextToDateTime(const QString& aText, TDateTime& aValue)
{
    // Set first, so each failure below leaves 0; the empty text counts as success because
    // DateTimeToJSONText writes it for 0.
    aValue = 0;
    if (aText.isEmpty())
        return true;
    const qsizetype t = aText.indexOf(QLatin1Char('T'));
    const qsizetype z = aText.indexOf(QLatin1Char('Z'));
    if (t < 0 || z < 0)
        return false;
    QString s = aText;
    s[t] = QLatin1Char(' ');
    s.truncate(s.indexOf(QLatin1Char('Z')));
    // "yyyy-mm-dd hh:nn:ss[.zzz]"
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const QStringList d = s.left(blank).split(QLatin1Char('-'));
    const QString timePart = s.mid(blank + 1);
    if (d.size() != 3)
        return false;
    bool ok1, ok2, ok3;
    const int year = d[0].toInt(&ok1), month = d[1].toInt(&ok2), day = d[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    QString hms = timePart;
    int msec = 0;
    const qsizetype dot = timePart.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        hms = timePart.left(dot);
        bool ok;
        msec = timePart.mid(dot + 1).toInt(&ok);
        if (!ok || msec < 0 || msec > 999)
            return false;
    }
    const QStringList tp = hms.split(QLatin1Char(':'));
    if (tp.size() != 3)
        return false;
    const int h = tp[0].toInt(&ok1), m = tp[1].toInt(&ok2), sec = tp[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return false;
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    const double frac = (double(h) * 3600000.0 + m * 60000.0 + sec * 1000.0 + msec) / double(MsPerDay);
    // Before the base date the whole part is negative and the time of day still adds to its
    // magnitude: 1899-12-29 06:00 is day -1 with fraction 0.25, stored as -1.25 and not -0.75.
    aValue = days >= 0 ? double(days) + frac : double(days) - frac;
    return true;
}

QString ColorToJSONText(TColor aValue)
{
    for (const auto& c : ColorNames)
        if (c.fValue == aValue)
            return QString::fromLatin1(c.fName);
    return QStringLiteral("$%1").arg(aValue, 8, 16, QLatin1Char('0')).toUpper();
}

// Tries a name in any letter case, then $ with hex digits, then a decimal number. On failure
// aValue is left untouched, so the caller must look at the result.
bool JSONTextToColor(const QString& aText, TColor& aValue)
{
    for (const auto& c : ColorNames)
        if (aText.compare(QLatin1String(c.fName), Qt::CaseInsensitive) == 0) {
            aValue = c.fValue;
            return true;
        }
    bool ok = false;
    if (aText.startsWith(QLatin1Char('$'))) {
        const quint64 v = aText.mid(1).toULongLong(&ok, 16);
        if (ok && v <= 0xFFFFFFFFu) {
            aValue = TColor(v);
            return true;
        }
        return false;
    }
    const qint64 v = aText.toLongLong(&ok, 10);
    // Takes the signed and the unsigned 32-bit range, because a colour with the high byte FF is
    // negative as a signed number: -16777201 wraps to 0xFF00000F, clBtnFace.
    if (ok && v >= -2147483648LL && v <= 0xFFFFFFFFLL) {
        aValue = TColor(quint32(v));
        return true;
    }
    return false;
}

QString GUIDToString(const QUuid& aGUID)
{
    return aGUID.toString(QUuid::WithBraces).toUpper();
}

namespace
{
// Maps a character code to its digit value, built at compile time; -1 marks everything that is no
// hex digit, and its sign bit is what StringToGUID tests.
struct THexTable
{
    signed char fValue[256];
    constexpr THexTable() : fValue()
    {
        for (int c = 0; c < 256; ++c)
            fValue[c] = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    }
};
constexpr THexTable HexTable;

// Fills exactly 38 characters and adds no terminating zero, so callers pass the length along.
void GUIDText(const QUuid& aGUID, char* aOut)
{
    static const char hex[] = "0123456789ABCDEF";
    // The RFC 4122 byte order: the three leading fields big-endian.
    unsigned char b[16];
    b[0] = uchar(aGUID.data1 >> 24);
    b[1] = uchar(aGUID.data1 >> 16);
    b[2] = uchar(aGUID.data1 >> 8);
    b[3] = uchar(aGUID.data1);
    b[4] = uchar(aGUID.data2 >> 8);
    b[5] = uchar(aGUID.data2);
    b[6] = uchar(aGUID.data3 >> 8);
    b[7] = uchar(aGUID.data3);
    std::memcpy(b + 8, aGUID.data4, 8);
    char* o = aOut;
    *o++ = '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *o++ = '-';
        *o++ = hex[b[i] >> 4];
        *o++ = hex[b[i] & 15];
    }
    *o++ = '}';
}
} // namespace

bool StringToGUID(std::string_view aText, QUuid& aGUID)
{
    // The length is tested first, since the fixed positions after it are read without further
    // bounds checks. aGUID changes only on success.
    if (aText.size() != 38 || aText[0] != '{' || aText[37] != '}' || aText[9] != '-' || aText[14] != '-' ||
        aText[19] != '-' || aText[24] != '-')
        return false;
    // Hex digit pairs between the fixed dashes.
    static constexpr unsigned char Pairs[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    unsigned char b[16];
    int bad = 0;
    for (int n = 0; n < 16; ++n) {
        const int h = HexTable.fValue[uchar(aText[Pairs[n]])], l = HexTable.fValue[uchar(aText[Pairs[n] + 1])];
        // A digit is 0 to 15 and an invalid character -1, so one bad character makes bad negative
        // for good; the loop needs no branch and a single test after it is enough.
        bad |= h | l;
        b[n] = static_cast<unsigned char>(h << 4 | l);
    }
    if (bad < 0)
        return false;
    aGUID = QUuid(uint(b[0]) << 24 | uint(b[1]) << 16 | uint(b[2]) << 8 | b[3], ushort(b[4] << 8 | b[5]), ushort(b[6] << 8 | b[7]),
                  b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return true;
}

QUuid CreateGUID()
{
    // GUIDs name items, they guard nothing: a per-thread counter from a random
    // start, run through a 64-bit mixer (a bijection, so no repeats within a
    // thread), is cheap enough for every capture of every message.
    thread_local quint64 counter = QRandomGenerator::system()->generate64();
    const auto next = [] {
        quint64 z = (counter += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // Both halves come from separate steps of the counter. 60 bits of a and 62 bits of b are used;
    // the six others hold the fixed version and variant, so low bits 0xABC of a give the field
    // 0x4ABC.
    const quint64 a = next(), b = next();
    // Version 4, variant 1.
    return QUuid(uint(a >> 32), ushort(a >> 16), ushort((a & 0x0FFF) | 0x4000), uchar(((b >> 56) & 0x3F) | 0x80),
                 uchar(b >> 48), uchar(b >> 40), uchar(b >> 32), uchar(b >> 24), uchar(b >> 16), uchar(b >> 8), uchar(b));
}

// Breaks stand between lines and none follows the last: 57 bytes give 76 characters and no break,
// 58 bytes give 80 characters, written as 76, CR LF and 4.
QByteArray BytesToBase64Lines(const QByteArray& aBytes)
{
    const QByteArray b64 = aBytes.toBase64();
    if (b64.size() <= 76)
        return b64;
    QByteArray out;
    out.reserve(b64.size() + (b64.size() / 76) * 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        if (i > 0)
            out += "\r\n";
        out += b64.mid(i, 76);
    }
    return out;
}

// Writers --------------------------------------------------------------------

void WriteObjectToJSON(TJSONWriter& aJSON, std::string_view aKey, const TItem* aItem, TJSONSaveParmas aParams)
{
    if (!aItem)
        return;
    // Without a key the item's members go straight into whatever object is open, with no braces
    // added here.
    if (aKey.empty()) {
        aItem->SaveToJSON(aJSON, aParams);
        return;
    }
    aJSON.Key(aKey);
    aJSON.BeginObject();
    aItem->SaveToJSON(aJSON, aParams);
    aJSON.EndObject();
}

void WriteStringToJSON(TJSONWriter& aJSON, std::string_view aKey, const QString& aValue)
{
    aJSON.Key(aKey);
    aJSON.String(aValue);
}

void WriteBooleanToJSON(TJSONWriter& aJSON, std::string_view aKey, bool aValue)
{
    aJSON.Key(aKey);
    aJSON.Bool(aValue);
}

namespace
{
// Formats with to_chars, which ignores the locale and so puts no separators into the number; 32
// characters are ample for the 32-bit types used here, the longest being -2147483648 with 11.
template<class T> void WriteNumber(TJSONWriter& aJSON, std::string_view aKey, T aValue)
{
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof(buf), aValue);
    aJSON.Key(aKey);
    aJSON.Raw(std::string_view(buf, size_t(res.ptr - buf)));
}
} // namespace

void WriteByteToJSON(TJSONWriter& aJSON, std::string_view aKey, quint8 aValue) { WriteNumber(aJSON, aKey, unsigned(aValue)); }
void WriteWordToJSON(TJSONWriter& aJSON, std::string_view aKey, quint16 aValue) { WriteNumber(aJSON, aKey, unsigned(aValue)); }
void WriteIntegerToJSON(TJSONWriter& aJSON, std::string_view aKey, qint32 aValue) { WriteNumber(aJSON, aKey, aValue); }
void WriteCardinalToJSON(TJSONWriter& aJSON, std::string_view aKey, quint32 aValue) { WriteNumber(aJSON, aKey, aValue); }

void WriteFloatToJSON(TJSONWriter& aJSON, std::string_view aKey, double aValue)
{
    aJSON.Key(aKey);
    aJSON.Raw(FloatToJSONText(aValue));
}

void WriteDateTimeToJSON(TJSONWriter& aJSON, std::string_view aKey, TDateTime aValue)
{
    aJSON.Key(aKey);
    aJSON.String(DateTimeToJSONText(aValue));
}

void WriteColorToJSON(TJSONWriter& aJSON, std::string_view aKey, TColor aValue)
{
    aJSON.Key(aKey);
    aJSON.String(ColorToJSONText(aValue));
}

void WriteBytesToJSON(TJSONWriter& aJSON, std::string_view aKey, const QByteArray& aValue)
{
    aJSON.Key(aKey);
    const QByteArray text = BytesToBase64Lines(aValue);
    aJSON.StringUtf8(std::string_view(text.constData(), size_t(text.size())));
}

void WriteGUIDToJSON(TJSONWriter& aJSON, std::string_view aKey, const QUuid& aValue)
{
    char buf[38];
    GUIDText(aValue, buf);
    aJSON.Key(aKey);
    aJSON.StringUtf8(std::string_view(buf, 38));
}

void WriteGUIDArrayToJSON(TJSONWriter& aJSON, std::string_view aKey, const QList<QUuid>& aValue)
{
    // An empty list is left out entirely; ReadGUIDArrayFromJSON clears its output before it looks
    // for the array, so the list is empty again after loading.
    if (aValue.isEmpty())
        return;
    aJSON.Key(aKey);
    aJSON.BeginArray();
    char buf[38];
    for (const QUuid& g : aValue) {
        GUIDText(g, buf);
        aJSON.StringUtf8(std::string_view(buf, 38));
    }
    aJSON.EndArray();
}

// Readers --------------------------------------------------------------------

bool ReadStringFromJSON(const TJSONValue& aJSON, std::string_view aKey, QString& aValue)
{
    if (aJSON.Get(aKey).GetString(aValue))
        return true;
    aValue.clear();
    return false;
}

bool ReadBooleanFromJSON(const TJSONValue& aJSON, std::string_view aKey, bool& aValue)
{
    if (aJSON.Get(aKey).GetBool(aValue))
        return true;
    aValue = false;
    return false;
}

namespace
{
// Reads as 64 bits and compares before narrowing: 300 for a byte gives 0 and false, where a bare
// cast would turn it into 44.
template<class T> bool ReadRanged(const TJSONValue& aJSON, std::string_view aKey, T& aValue, qint64 aMin, qint64 aMax)
{
    qint64 v;
    if (aJSON.Get(aKey).GetInt64(v) && v >= aMin && v <= aMax) {
        aValue = static_cast<T>(v);
        return true;
    }
    aValue = 0;
    return false;
}
} // namespace

bool ReadByteFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint8& aValue) { return ReadRanged(aJSON, aKey, aValue, 0, 255); }
bool ReadWordFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint16& aValue) { return ReadRanged(aJSON, aKey, aValue, 0, 65535); }
bool ReadIntegerFromJSON(const TJSONValue& aJSON, std::string_view aKey, qint32& aValue)
{
    return ReadRanged(aJSON, aKey, aValue, -2147483648LL, 2147483647LL);
}
bool ReadCardinalFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint32& aValue)
{
    return ReadRanged(aJSON, aKey, aValue, 0, 4294967295LL);
}

bool ReadFloatFromJSON(const TJSONValue& aJSON, std::string_view aKey, double& aValue)
{
    const TJSONValue v = aJSON.Get(aKey);
    if (v.GetDouble(aValue))
        return true;
    // Accepts the three words of FloatToJSONText in exactly that spelling; another text that gets
    // here gives 0 and false.
    std::string_view s;
    if (v.GetString(s)) {
        if (s == "NAN") { aValue = std::nan(""); return true; }
        if (s == "INF") { aValue = HUGE_VAL; return true; }
        if (s == "-INF") { aValue = -HUGE_VAL; return true; }
    }
    aValue = 0;
    return false;
}

bool ReadDateTimeFromJSON(const TJSONValue& aJSON, std::string_view aKey, TDateTime& aValue)
{
    QString s;
    // A missing text and an empty one both give 0, but only the empty one counts as read; a
    // malformed text gives 0 and false from the helper.
    if (!aJSON.Get(aKey).GetString(s)) {
        aValue = 0;
        return false;
    }
    return JSONTextToDateTime(s, aValue);
}

// A missing or non-text value falls back to white with false, while a text that is present but
// unreadable raises, so a damaged colour is not silently replaced.
bool ReadColorFromJSON(const TJSONValue& aJSON, std::string_view aKey, TColor& aValue)
{
    const TJSONValue v = aJSON.Get(aKey);
    if (!v.IsValid()) {
        aValue = clWhite;
        return false;
    }
    QString s;
    if (!v.GetString(s)) {
        aValue = clWhite;
        return false;
    }
    if (!JSONTextToColor(s, aValue))
        throw EVeskError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return true;
}

bool ReadBytesFromJSON(const TJSONValue& aJSON, std::string_view aKey, QByteArray& aValue)
{
    std::string_view s;
    if (!aJSON.Get(aKey).GetString(s)) {
        aValue.clear();
        return false;
    }
    QByteArray text;
    text.reserve(qsizetype(s.size()));
    // Drops the line breaks that BytesToBase64Lines puts in, so wrapped and unwrapped texts decode
    // to the same bytes.
    for (char c : s)
        if (c != '\r' && c != '\n')
            text += c;
    auto result = QByteArray::fromBase64Encoding(text);
    if (!result) {
        aValue.clear();
        return false;
    }
    aValue = *result;
    return true;
}

// A missing GUID is replaced by a fresh one, so the output is usable either way; false tells the
// caller that the id is new and was not in the document.
bool ReadGUIDFromJSON(const TJSONValue& aJSON, std::string_view aKey, QUuid& aValue)
{
    std::string_view s;
    const TJSONValue v = aJSON.Get(aKey);
    if (!v.GetString(s)) {
        aValue = CreateGUID();
        return false;
    }
    if (!StringToGUID(s, aValue))
        throw EVeskError(QStringLiteral("'%1' is not a valid GUID value").arg(QString::fromUtf8(s.data(), qsizetype(s.size()))));
    return true;
}

bool ReadGUIDArrayFromJSON(const TJSONValue& aJSON, std::string_view aKey, QList<QUuid>& aValue)
{
    aValue.clear();
    const TJSONValue v = aJSON.Get(aKey);
    if (!v.IsArray())
        return false;
    // Order and duplicates are kept. One bad entry raises out of the callback, and the entries
    // read before it are then already in aValue.
    v.ForEachElement([&](const TJSONValue& e) {
        std::string_view s;
        QUuid g;
        if (!e.GetString(s) || !StringToGUID(s, g))
            throw EVeskError(QStringLiteral("'%1' is not a valid GUID value").arg(QString::fromUtf8(s.data(), qsizetype(s.size()))));
        aValue.append(g);
    });
    return true;
}

