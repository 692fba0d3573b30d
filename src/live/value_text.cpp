/*
 * Converts variable values to display text and received text to numbers and dates. A template goes
 * through formatValueText, which hands each placeholder to placeholderText, and that picks the
 * fixed, hexadecimal or date formatter. Fixed and general number texts are both laid out from the
 * digits of decimalDigits. The two locales are shared by all threads behind a lock, and each
 * change raises a generation counter by which the separator cache and TVariableTextMemo notice
 * that they are outdated.
 */
#include "live/value_text.h"
#include "platform/ui_text.h"

#include "live/variable_types.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutex>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// Guards both locales; the getters return copies, so no caller holds a reference into them.
QMutex gSettingsLock;
QLocale gDefaultLocale(QLocale::German, QLocale::Germany);
QLocale gProgramLocale(QLocale::German, QLocale::Germany);

// An inserted text may hold placeholders again; this bounds the rescans.
constexpr int cMaxTemplateReplacements = 64;

constexpr double cMinDateTime = -693593.0;          // 0001-01-01
constexpr double cMaxDateTimeExclusive = 2958466.0; // after 9999-12-31
constexpr qint64 cMSecsPerDay = 86400000;

// Decimal digits of a finite aAbs >= 0 with aPrecision + 1 significant places,
// correctly rounded: value = 0.d1d2... * 10^(Exponent + 1).
struct TDecimalDigits
{
    // Large enough for the 17 digits formatFixed asks for; a higher precision must still fit in
    // here and in the 48-character buffer below.
    char Digits[24];
    int Count = 0;
    int Exponent = 0;
};

// Lets to_chars round in scientific notation and splits the result into digits and exponent. For
// 0.5 with precision 2 the text is "5.00e-01", giving the digits 500 and Exponent -1. A negative
// value would put its sign among the digits, so callers pass the absolute value.
void decimalDigits(double aAbs, int aPrecision, TDecimalDigits& aResult)
{
    char buf[48];
    const auto end = std::to_chars(buf, buf + sizeof buf, aAbs, std::chars_format::scientific, aPrecision).ptr;
    const char* p = buf;
    aResult.Count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            aResult.Digits[aResult.Count++] = *p;
    aResult.Exponent = 0;
    if (p < end)
    {
        ++p;
        // from_chars reads a minus sign but not a plus, so the plus of "e+02" has to be skipped.
        if (p < end && *p == '+')
            ++p;
        std::from_chars(p, end, aResult.Exponent);
    }
}

// The number settings the placeholders use, read once per change of the
// regional settings instead of once per placeholder.
std::atomic<unsigned> gSettingsGeneration{1};

struct TNumberSettings
{
    // Starts at 0 while the global counter starts at 1, so the first call on each thread fills the
    // cache.
    unsigned Generation = 0;
    QChar Separator;
};

const TNumberSettings& numberSettings()
{
    thread_local TNumberSettings cached;
    // Read before the separator. If the locale changes in between, the new separator is stored
    // under the old generation and simply read again next time; the opposite order could keep an
    // old separator for good.
    const unsigned generation = gSettingsGeneration.load(std::memory_order_acquire);
    if (cached.Generation != generation)
    {
        cached.Separator = TVariableFormatSettings::DecimalSeparator(TVariableFormatSettings::Default());
        cached.Generation = generation;
    }
    return cached;
}

QString formatFixed(double aValue, int aDecimals, QChar aSeparator)
{
    if (std::isnan(aValue))
        return QStringLiteral("NAN");
    if (std::isinf(aValue))
        return aValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    TDecimalDigits decimal;
    decimalDigits(std::fabs(aValue), 16, decimal);
    // One spare place in front takes the carry of rounding 9...9 up.
    char store[sizeof decimal.Digits + 1];
    char* digits = store + 1;
    std::memcpy(digits, decimal.Digits, size_t(decimal.Count));
    int count = decimal.Count;
    int exponent = decimal.Exponent;
    // Round half away from zero on the decimal digits.
    const int keep = exponent + 1 + aDecimals;
    // The first digit lies beyond the place that decides the rounding, so the result is zero:
    // 0.0004 with two decimals has exponent -4 and keep -1.
    if (keep < 0)
    {
        digits[0] = '0';
        count = 1;
        exponent = 0;
    }
    else if (keep < count)
    {
        const bool up = digits[keep] >= '5';
        count = keep;
        if (up)
        {
            // Carries through trailing nines. 99.5 without decimals keeps 99, turns it into 00 and
            // puts a 1 in the spare place, so the exponent grows by one and the text is 100. With
            // keep 0 there is no digit to raise, and the same branch supplies the 1: 0.006 becomes
            // 0.01.
            int k = count - 1;
            while (k >= 0 && digits[k] == '9')
                digits[k--] = '0';
            if (k >= 0)
                ++digits[k];
            else
            {
                *--digits = '1';
                ++count;
                ++exponent;
            }
        }
        // Nothing was kept and nothing rounded up, as for 0.001 with two decimals; a single zero
        // keeps the layout below valid.
        if (count == 0)
        {
            digits[0] = '0';
            count = 1;
            exponent = 0;
        }
    }
    // Every remaining digit is written, so the text is zero when they all are.
    bool zero = true;
    for (int k = 0; k < count && zero; ++k)
        zero = digits[k] == '0';
    // Lay the digits out around the point.
    const int pointPos = exponent + 1; // digits before the point
    const int intLength = std::max(pointPos, 1);
    // A negative value that rounds to zero loses its sign, so -0.001 with two decimals reads as
    // 0.00 with the given separator.
    const bool minus = aValue < 0 && !zero;
    const int fracLength = std::max(aDecimals, 0);
    // The string is allocated uninitialised at its exact length, so the writes below must fill
    // precisely this many characters; any change to the layout has to change this sum too.
    QString result(qsizetype(minus) + intLength + (fracLength > 0 ? 1 + fracLength : 0), Qt::Uninitialized);
    QChar* out = result.data();
    if (minus)
        *out++ = QLatin1Char('-');
    if (pointPos <= 0)
        *out++ = QLatin1Char('0');
    // Places beyond the known digits are filled with zeros: 1e20 has 21 places before the point
    // but only 17 digits.
    for (int k = 0; k < pointPos; ++k)
        *out++ = QLatin1Char(k < count ? digits[k] : '0');
    if (fracLength > 0)
    {
        *out++ = aSeparator;
        for (int k = 0; k < fracLength; ++k)
        {
            // A negative index means zeros directly after the point. For 0.05, pointPos is -1, so
            // the first decimal is 0 and the second takes digit 0.
            const int index = pointPos + k;
            *out++ = QLatin1Char(index >= 0 && index < count ? digits[index] : '0');
        }
    }
    return result;
}

QString upperAscii(QString aText)
{
    // Changes a to z only; umlauts and other letters stay as they are, so "für" becomes "FüR".
    for (QChar& c : aText)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return aText;
}

// Uses the fixed order day, month, year whatever the locale. 36957.25 gives "06:00:00" for t,
// "07.03.2001" for d and both, separated by a blank, for any other kind.
QString formatDateTime(double aValue, int aKind)
{
    QDateTime dt;
    if (!VariableDateTimeToParts(aValue, dt))
        return QStringLiteral("<Datetime Exception>");
    const QDate d = dt.date();
    const QTime t = dt.time();
    const QString date = QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
    const QString time = QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    switch (aKind)
    {
    case 't': return time;
    case 'd': return date;
    default: return date + QLatin1Char(' ') + time;
    }
}

QString hexText(double aValue, bool aUpper)
{
    // The limit is 2^63: converting a double of that size or more to qint64 is undefined, so such
    // values are turned away before the cast.
    if (!std::isfinite(aValue) || std::fabs(aValue) >= 9.2233720368547758e18)
        return QStringLiteral("NaN");
    const qint64 rounded = qint64(std::nearbyint(aValue)); // ties to even
    char buf[32];
    // Pads to at least four digits, so 255 gives 0x00ff or 0x00FF. A negative number shows its
    // 64-bit two's complement: -1 becomes sixteen f digits.
    std::snprintf(buf, sizeof buf, aUpper ? "0x%.4llX" : "0x%.4llx",
                  static_cast<unsigned long long>(rounded));
    return QString::fromLatin1(buf);
}

// aStable turns false when the text depends on more than the value, the
// template and the regional settings (the translated words).
QString placeholderText(const TVariableValue& aValue, QStringView aBody, bool& aStable)
{
    const bool upper = aBody.at(0) == QLatin1Char('V');
    const bool valid = aValue.State == vvsValid;
    const QChar separator = numberSettings().Separator;
    if (aBody.size() == 1)
    {
        if (!valid)
            return QStringLiteral("NaN");
        return formatFixed(upper ? std::fabs(aValue.FloatValue) : aValue.FloatValue, 2, separator);
    }
    // "v.." splits into three parts at its points: malformed, not unknown.
    if (aBody.size() != 3 || aBody.at(1) != QLatin1Char('.') || aBody.at(2) == QLatin1Char('.'))
        return QStringLiteral("<Invalid format>");
    const QChar kind = aBody.at(2);
    if (kind >= QLatin1Char('0') && kind <= QLatin1Char('9'))
    {
        if (!valid)
            return QStringLiteral("NaN");
        return formatFixed(upper ? std::fabs(aValue.FloatValue) : aValue.FloatValue, kind.unicode() - '0',
                           separator);
    }
    switch (kind.unicode())
    {
    case 'x':
        return valid ? hexText(aValue.FloatValue, upper) : QStringLiteral("NaN");
    case 's':
        // The received text is given whatever the state, so an invalid value can still be shown as
        // it arrived.
        return upper ? upperAscii(aValue.Parsed) : aValue.Parsed;
    case 'b':
    {
        // The words depend on the interface language, which the generation counter does not
        // follow, so a text containing them must not be remembered.
        aStable = false;
        QString text;
        if (valid)
            text = aValue.FloatValue != 0 ? TUiText::tr("Ein") : TUiText::tr("Aus"); // NaN is not 0
        else
            text = VariableValueStateName(aValue.State);
        return upper ? upperAscii(text) : text;
    }
    case 'p':
        // Takes the scale value, where 1 is the full range, and does not look at the state; 0.256
        // gives 26%.
        return formatFixed(aValue.ScaleValue * 100, 0, separator) + QLatin1Char('%');
    case 't':
    case 'd':
    case 'u':
        return valid ? formatDateTime(aValue.FloatValue, kind.unicode()) : QStringLiteral("NaN");
    default:
        return QStringLiteral("<Unknown format>");
    }
}
} // namespace

QLocale TVariableFormatSettings::Default()
{
    QMutexLocker lock(&gSettingsLock);
    return gDefaultLocale;
}

QLocale TVariableFormatSettings::Program()
{
    QMutexLocker lock(&gSettingsLock);
    return gProgramLocale;
}

void TVariableFormatSettings::SetDefault(const QLocale& aLocale)
{
    QMutexLocker lock(&gSettingsLock);
    gDefaultLocale = aLocale;
    // Raised after the new locale is stored and while the lock is held, so a reader that sees the
    // new number also gets the new locale.
    gSettingsGeneration.fetch_add(1, std::memory_order_release);
}

void TVariableFormatSettings::SetProgram(const QLocale& aLocale)
{
    QMutexLocker lock(&gSettingsLock);
    gProgramLocale = aLocale;
    // Shares the counter with SetDefault, so changing either locale outdates the cached separator
    // and the remembered texts.
    gSettingsGeneration.fetch_add(1, std::memory_order_release);
}

QString TVariableFormatSettings::ShortDateFormat(const QLocale& aLocale)
{
    if (aLocale.language() == QLocale::English)
        return QStringLiteral("M/d/yyyy");
    return QStringLiteral("dd.MM.yyyy");
}

QChar TVariableFormatSettings::DecimalSeparator(const QLocale& aLocale)
{
    const QString point = aLocale.decimalPoint();
    // An empty decimal point falls back to a full stop, so at(0) is not called on an empty string.
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

// Tries the comma as decimal point first and the full stop second, independent of the locale.
// "1,5" and "1.5" both give 1.5; "1,234" is 1.234 because there is no digit grouping, and
// "1.234,5" fails in both passes. On failure aValue becomes NaN, so it never keeps an earlier
// number.
bool VariableTryTextToFloat(const QString& aText, double& aValue)
{
    // Blanks around the number are allowed; the rest must be one number.
    qsizetype begin = 0, end = aText.size();
    while (begin < end && aText.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && aText.at(end - 1) == QLatin1Char(' '))
        --end;
    const qsizetype length = end - begin;
    // Each character adds at most one byte to buf, so this limit keeps the writes within its 408
    // bytes.
    if (length <= 0 || length > 400)
    {
        aValue = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    char buf[408];
    for (char separator : {',', '.'})
    {
        int n = 0;
        bool ok = true, digits = false, seenPoint = false, seenExp = false, expDigits = false;
        qsizetype i = begin;
        if (aText.at(i) == QLatin1Char('+') || aText.at(i) == QLatin1Char('-'))
        {
            // A leading plus is accepted but not copied, because from_chars does not take one
            // before the number.
            if (aText.at(i) == QLatin1Char('-'))
                buf[n++] = '-';
            ++i;
        }
        for (; i < end && ok; ++i)
        {
            const char16_t c = aText.at(i).unicode();
            if (c >= '0' && c <= '9')
            {
                buf[n++] = char(c);
                (seenExp ? expDigits : digits) = true;
            }
            else if (c == char16_t(separator) && !seenPoint && !seenExp)
            {
                buf[n++] = '.';
                seenPoint = true;
            }
            else if ((c == 'e' || c == 'E') && digits && !seenExp)
            {
                buf[n++] = 'e';
                seenExp = true;
                // A sign is allowed only directly after the e; it is consumed here, so anywhere
                // else a sign ends the attempt.
                if (i + 1 < end && (aText.at(i + 1) == QLatin1Char('+') || aText.at(i + 1) == QLatin1Char('-')))
                    buf[n++] = char(aText.at(++i).unicode());
            }
            else
                ok = false;
        }
        // A number needs a digit in its mantissa and, once an e was seen, one in its exponent:
        // ".5" passes, while "." and "1e" do not.
        if (!ok || !digits || (seenExp && !expDigits))
            continue;
        double value = 0;
        const auto result = std::from_chars(buf, buf + n, value);
        // The whole buffer must be consumed and the result finite, so an overflowing text such as
        // "1e999" counts as no number.
        if (result.ec == std::errc() && result.ptr == buf + n && std::isfinite(value))
        {
            aValue = value;
            return true;
        }
    }
    aValue = std::numeric_limits<double>::quiet_NaN();
    return false;
}

// Replaces accented Latin letters by plain ones: "Crème" becomes "Creme" and "Œ" becomes "OE". Ä,
// Ö, Ü, their small forms and ß have no entry in the table and are kept.
QString VariableTransliterate(const QString& aText)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText.at(i).unicode() < 0xC0)
        ++i;
    // Nothing to replace, so the shared string is returned without building a copy.
    if (i == n)
        return aText;
    QString result;
    result.reserve(n + 8);
    result.append(QStringView(aText).left(i));
    for (; i < n; ++i)
    {
        const char16_t c = aText.at(i).unicode();
        if (c < 0xC0)
        {
            result.append(QChar(c));
            continue;
        }
        const char* plain = nullptr;
        switch (c)
        {
        case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: plain = "A"; break;
        case 0xC6: plain = "AE"; break;
        case 0xC7: plain = "C"; break;
        case 0xC8: case 0xC9: case 0xCA: case 0xCB: plain = "E"; break;
        case 0xCC: case 0xCD: case 0xCE: case 0xCF: plain = "I"; break;
        case 0xD1: plain = "N"; break;
        case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD8: plain = "O"; break;
        case 0xD9: case 0xDA: case 0xDB: plain = "U"; break;
        case 0xDD: case 0x178: plain = "Y"; break;
        case 0x152: plain = "OE"; break;
        case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE5: plain = "a"; break;
        case 0xE6: plain = "ae"; break;
        case 0xE7: plain = "c"; break;
        case 0xE8: case 0xE9: case 0xEA: case 0xEB: plain = "e"; break;
        case 0xEC: case 0xED: case 0xEE: case 0xEF: plain = "i"; break;
        case 0xF1: plain = "n"; break;
        case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF8: plain = "o"; break;
        case 0xF9: case 0xFA: case 0xFB: plain = "u"; break;
        case 0xFD: case 0xFF: plain = "y"; break;
        case 0x153: plain = "oe"; break;
        default: break;
        }
        // A character without a replacement survives only up to 0xFF. Higher ones, such as the
        // euro sign or both halves of a surrogate pair, are dropped without a substitute.
        if (plain)
            result.append(QLatin1String(plain));
        else if (c <= 0xFF)
            result.append(QChar(c));
    }
    return result;
}

QString VariableFormatFixed(double aValue, int aDecimals, const QLocale& aLocale)
{
    return formatFixed(aValue, aDecimals, TVariableFormatSettings::DecimalSeparator(aLocale));
}

// Writes up to 15 significant digits without trailing zeros. Exponents from -5 to 14 use plain
// notation, others the E form: 0.00001 is written out, while 0.000001 becomes 1E-6 and 1e15
// becomes 1E15.
QString VariableFormatGeneral(double aValue, const QLocale& aLocale)
{
    if (std::isnan(aValue))
        return QStringLiteral("NAN");
    if (std::isinf(aValue))
        return aValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Also catches negative zero, which therefore has no sign.
    if (aValue == 0)
        return QStringLiteral("0");
    TDecimalDigits decimal;
    decimalDigits(std::fabs(aValue), 14, decimal);
    const int exponent = decimal.Exponent;
    while (decimal.Count > 1 && decimal.Digits[decimal.Count - 1] == '0')
        --decimal.Count;
    const std::string digits(decimal.Digits, size_t(decimal.Count));
    const QChar separator = TVariableFormatSettings::DecimalSeparator(aLocale);
    QString result;
    if (aValue < 0)
        result.append(QLatin1Char('-'));
    if (exponent < 15 && exponent >= -5)
    {
        if (exponent >= 0)
        {
            // Stripped zeros before the point are put back: 1500 leaves the digits 15 with
            // exponent 3, so the loop writes 1, 5, 0, 0.
            for (int k = 0; k <= exponent; ++k)
                result.append(QLatin1Char(k < int(digits.size()) ? digits[size_t(k)] : '0'));
            if (int(digits.size()) > exponent + 1)
            {
                result.append(separator);
                result.append(QLatin1String(digits.c_str() + exponent + 1));
            }
        }
        else
        {
            result.append(QLatin1Char('0'));
            result.append(separator);
            // The zeros between the point and the first digit: 0.05 has exponent -2 and needs one.
            for (int k = 0; k < -exponent - 1; ++k)
                result.append(QLatin1Char('0'));
            result.append(QLatin1String(digits.c_str()));
        }
        return result;
    }
    result.append(QLatin1Char(digits[0]));
    if (digits.size() > 1)
    {
        result.append(separator);
        result.append(QLatin1String(digits.c_str() + 1));
    }
    result.append(QLatin1Char('E'));
    result.append(QString::number(exponent));
    return result;
}

bool VariableDateTimeToParts(double aValue, QDateTime& aResult)
{
    // Written as a negated range so that NaN, for which both comparisons are false, is rejected as
    // well. aResult is left untouched whenever the function fails.
    if (!(aValue >= cMinDateTime && aValue < cMaxDateTimeExclusive))
        return false;
    const qint64 total = qint64(std::llround(aValue * double(cMSecsPerDay)));
    // Before day zero the whole part counts backwards but the fraction still runs forwards within
    // the day: -1.25 is day -1 at 06:00, which is 29 December 1899. Hence the truncation here and
    // the absolute value below.
    const qint64 days = total / cMSecsPerDay; // truncates toward zero
    const qint64 msecs = (total < 0 ? -total : total) % cMSecsPerDay;
    const QDate date = QDate(1899, 12, 30).addDays(days);
    // Rounding to milliseconds can lift a value just under the upper limit into year 10000, so the
    // date is checked again.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return false;
    aResult = QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(msecs)), Qt::UTC);
    return true;
}

double VariableDateTimeFromQt(const QDateTime& aValue)
{
    const double days = double(QDate(1899, 12, 30).daysTo(aValue.date()));
    const double time = double(aValue.time().msecsSinceStartOfDay()) / double(cMSecsPerDay);
    // The counterpart of the split above: before day zero the time is subtracted, so 29 December
    // 1899 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + time : days - time;
}

// Reads a date with or without a time and returns it as UTC days. "2001-03-07T06:00:00+02:00"
// becomes 04:00 on that day, and "2001-03-07" alone becomes 36957. aValue is not changed when the
// text cannot be read.
bool VariableTryISO8601ToDateTime(const QString& aText, double& aValue)
{
    const QString text = aText.trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
    {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            return false;
        dt = QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    // Relabels the same clock reading as UTC without shifting it, so the result does not depend on
    // the computer's time zone.
    if (dt.timeSpec() == Qt::LocalTime)
        dt.setTimeSpec(Qt::UTC); // no zone given: read as UTC
    aValue = VariableDateTimeFromQt(dt.toUTC());
    return true;
}

namespace
{
// Replaces placeholders from the left and searches from the start again after each one, so an
// inserted text is expanded too. With a comma as separator, "T: <v.1>" and 21.46 give "T: 21,5".
// aStable is only ever set to false, so one translated word marks the whole text.
QString formatValueText(const TVariableValue& aValue, const QString& aFormat, bool& aStable)
{
    if (aFormat.isEmpty())
        return aValue.Parsed;
    QString result = aFormat;
    // A received text "<v.s>" shown through the template "<v.s>" replaces itself each time; the
    // loop then ends at the bound with that text unchanged.
    for (int replacements = 0; replacements < cMaxTemplateReplacements; ++replacements)
    {
        const qsizetype open = result.indexOf(QLatin1Char('<'));
        if (open < 0)
            break;
        const qsizetype close = result.indexOf(QLatin1Char('>'), open);
        if (close < 0 || open + 1 >= result.size())
            break;
        const QChar first = result.at(open + 1);
        // The first bracket that does not open a placeholder ends the whole expansion, so
        // everything after it stays as written. This also applies to an inserted "<Unknown
        // format>".
        if (first != QLatin1Char('v') && first != QLatin1Char('V'))
            break;
        const QString replacement =
            placeholderText(aValue, QStringView(result).mid(open + 1, close - open - 1), aStable);
        // A template that is one placeholder takes its text as it is: a
        // long received text is then kept once, not once more for display.
        if (open == 0 && close == result.size() - 1)
            result = replacement;
        else
            result.replace(open, close - open + 1, replacement);
    }
    return result;
}

bool sameBits(double aLeft, double aRight)
{
    // Compares bits because NaN is unequal to itself and would otherwise defeat the memo on every
    // call; 0 and -0 count as different here.
    return std::memcmp(&aLeft, &aRight, sizeof aLeft) == 0;
}
} // namespace

QString VariableFormatValueText(const TVariableValue& aValue, const QString& aFormat)
{
    bool stable = true;
    return formatValueText(aValue, aFormat, stable);
}

// Returns the remembered text while the value, the template and the settings generation are
// unchanged, and formats anew otherwise. The fields are not locked, so a memo must not be used by
// two threads at once.
QString TVariableTextMemo::FormatValueText(const TVariableValue& aValue, const QString& aFormat)
{
    // Taken before formatting: if the settings change meanwhile, the text is filed under the old
    // generation and is not reused.
    const unsigned settings = gSettingsGeneration.load(std::memory_order_acquire);
    if (fSettings == settings && fState == int(aValue.State) && sameBits(fFloatValue, aValue.FloatValue) &&
        sameBits(fScaleValue, aValue.ScaleValue) && fParsed == aValue.Parsed && fFormat == aFormat)
        return fText;
    bool stable = true;
    QString text = formatValueText(aValue, aFormat, stable);
    // Zero marks the memo as empty, as the counter starts at 1. It is cleared first and set again
    // only after the other fields are filled, so an unstable text leaves nothing to reuse.
    fSettings = 0;
    if (stable)
    {
        fFormat = aFormat;
        fParsed = aValue.Parsed;
        fFloatValue = aValue.FloatValue;
        fScaleValue = aValue.ScaleValue;
        fState = int(aValue.State);
        fText = text;
        fSettings = settings;
    }
    return text;
}
