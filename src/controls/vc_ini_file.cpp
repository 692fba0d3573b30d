/*
 * Keeps named values in named sections, either as INI text in memory or in registry keys. The base
 * class turns integers, floats, dates and bytes into text and passes them through the virtual
 * ReadString and WriteString, so a back end that stores strings gets the typed methods with them.
 * The in-memory back end parses decoded bytes into ordered sections, works on those, and writes to
 * disk only when UpdateFile is called. The registry back end opens a key anew for each access and
 * writes at once. It overrides typed methods to store native integers and binary doubles, but
 * still reads values held as text.
 */
#include "controls/vc_ini_file.h"

#include "platform/registry.h"
#include "platform/vesk_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using vesk::platform::TRegDataType;
using vesk::platform::TRegistry;

namespace Vc
{

namespace {

// ---- Windows-1252 ----

struct TCodePage1252
{
    std::array<char16_t, 256> toUnicode {};
    // Fills the table by decoding all 256 byte values in one go, so that the index of a character
    // in the decoded text is its byte.
    TCodePage1252()
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1252");
        const QString text = decoder.isValid() ? QString(decoder.decode(all)) : QString();
        // When the decoder is missing or returns another length, each byte maps to the code point
        // of the same number, so the table has no gaps either way.
        for (int i = 0; i < 256; ++i)
            toUnicode[size_t(i)] = text.size() == 256 ? text[i].unicode() : char16_t(i);
    }
};

const TCodePage1252& CodePage1252()
{
    // Built on first use and then shared; the language guarantees that a local static is
    // initialised once even when threads race to it.
    static const TCodePage1252 table;
    return table;
}

QString Decode1252(const char* aData, qsizetype aSize)
{
    const TCodePage1252& cp = CodePage1252();
    QString out(aSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < aSize; ++i)
        out[i] = QChar(cp.toUnicode[uchar(aData[i])]);
    return out;
}

QByteArray Encode1252(const QString& aText)
{
    const TCodePage1252& cp = CodePage1252();
    QByteArray out(aText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t c = aText[i].unicode();
        char byte = '?';
        // Outside 0x80 to 0x9F the code page has the same numbers as Unicode, so only those 32
        // bytes need a search. The euro sign U+20AC, for example, is found at 0x80 and written as
        // that byte.
        if (c < 0x80 || (c >= 0xA0 && c < 0x100))
            byte = char(c);
        else
            for (int b = 0x80; b < 0xA0; ++b)
                if (cp.toUnicode[size_t(b)] == c) {
                    byte = char(b);
                    break;
                }
        out[i] = byte;
    }
    return out;
}

// UTF-16 text may hold halves of surrogate pairs on their own: they become
// replacement characters, so that every text read can be written in any
// Unicode encoding.
QString ValidUtf16(QString aText)
{
    // A high half followed by a low half is stepped over as a unit. Without the extra step the low
    // half would be looked at alone and replaced.
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c.isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            aText[i] = QChar::ReplacementCharacter;
    }
    return aText;
}

QString DecodeUtf16(const char* aData, qsizetype aSize, QStringConverter::Encoding aEncoding)
{
    return ValidUtf16(QStringDecoder(aEncoding).decode(QByteArrayView(aData, aSize)));
}

// A byte-order mark decides first and is not part of the result. Only bytes without a mark are
// decoded by aEncoding, with Windows-1252 as the last resort.
QString DecodeText(const QByteArray& aBytes, TVcFileEncoding aEncoding)
{
    const char* data = aBytes.constData();
    const qsizetype size = aBytes.size();
    auto starts = [&](const char* aMark, qsizetype aLength) {
        // The length test has to come first, since memcmp would otherwise read past the end of a
        // very short file.
        return size >= aLength && std::memcmp(data, aMark, size_t(aLength)) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3))
        return QString::fromUtf8(data + 3, size - 3);
    if (starts("\xFF\xFE", 2))
        return DecodeUtf16(data + 2, size - 2, QStringConverter::Utf16LE);
    if (starts("\xFE\xFF", 2))
        return DecodeUtf16(data + 2, size - 2, QStringConverter::Utf16BE);
    switch (aEncoding) {
    case feUTF8: return QString::fromUtf8(aBytes);
    case feUnicode: return DecodeUtf16(data, size, QStringConverter::Utf16LE);
    case feDefault: break;
    }
    return Decode1252(data, size);
}

// Puts the mark in front by hand because neither conversion adds one here. DecodeText recognises
// these marks, so Unicode output is read back correctly whatever encoding is set then.
QByteArray EncodeText(const QString& aText, TVcFileEncoding aEncoding)
{
    switch (aEncoding) {
    case feUTF8: return QByteArray("\xEF\xBB\xBF") + aText.toUtf8();
    case feUnicode: return QByteArray("\xFF\xFE") + QByteArray(QStringEncoder(QStringConverter::Utf16LE).encode(aText));
    case feDefault: break;
    }
    return Encode1252(aText);
}

// A file of lines cannot hold line breaks inside a name or value.
QString OneLine(const QString& aText)
{
    // Each break character becomes one blank, so "a\r\nb" turns into "a", two blanks and "b". Left
    // in, the break would start a new line that SetBytes parses as a separate entry or section.
    QString s = aText;
    for (QChar& c : s)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return s;
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- date-times: days since 1899-12-30 ----

const QDate cEpoch(1899, 12, 30);

// The whole part counts days and the fraction is a time of day that runs forward even for negative
// values: -1.25 is day -1, 1899-12-29, at 06:00. ToDateTimeValue is the inverse and must keep the
// same rule.
QDateTime FromDateTimeValue(double aValue)
{
    // Rejects NaN, infinities and huge values before the cast to an integer, which is undefined
    // for numbers out of range. The invalid result makes WriteDatePart store an empty text.
    if (!std::isfinite(aValue) || std::fabs(aValue) > 3e6)
        return {};
    const qint64 days = qint64(std::trunc(aValue));
    // The cap keeps rounding from reaching 86400000 ms, a full day. QTime would wrap that to 00:00
    // of the same day, so a moment just before midnight would jump back by almost 24 hours.
    const qint64 ms = std::min<qint64>(std::llround(std::fabs(aValue - double(days)) * 86400000.0), 86399999);
    return QDateTime(cEpoch.addDays(days), QTime(0, 0).addMSecs(int(ms)));
}

double ToDateTimeValue(const QDate& aDate, const QTime& aTime)
{
    const double days = double(cEpoch.daysTo(aDate));
    const double fraction = aTime.msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction is subtracted so that the whole part still names the day:
    // 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

// Reading and writing share these two formats. Changing one makes dates already stored as text
// fail to parse, and they then read as the caller's default.
const QString cDateFormat = QStringLiteral("yyyy-MM-dd");
const QString cTimeFormat = QStringLiteral("HH:mm:ss");

// Accepts a comma as decimal separator, so "1,5" gives 1.5, but no thousands separators: "1,234.5"
// becomes "1.234.5" and fails. On failure aValue is left as it was.
bool ParseFloat(QString aText, double& aValue)
{
    aText = aText.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = aText.toDouble(&ok);
    if (ok)
        aValue = v;
    return ok;
}

// Gives 0 to 15, or -1 for anything else. TryStrToInt uses it for decimal digits too and turns
// down results that are not below its base.
int HexDigit(QChar aChar)
{
    const char16_t c = aChar.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString FloatText(double aValue)
{
    // Uses the fewest digits that still read back as the same double, so 0.1 is stored as "0.1"
    // and no precision is lost.
    return QString::number(aValue, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Takes leading blanks, one optional sign, an optional hexadecimal prefix and then digits up to
// the end of the text. Trailing blanks make it fail, so "12 " is not a number. aValue is set only
// on success.
bool TryStrToInt(const QString& aText, qint32& aValue)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == QLatin1Char('-') || aText[i] == QLatin1Char('+')))
        negative = aText[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && aText[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && aText[i] == QLatin1Char('0')
               && (aText[i + 1] == QLatin1Char('x') || aText[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches empty text as well as a sign or prefix with no digits after it, such as "-", "$" or
    // "0x".
    if (i >= n)
        return false;
    quint64 value = 0;
    for (; i < n; ++i) {
        const int digit = HexDigit(aText[i]);
        if (digit < 0 || digit >= base)
            return false;
        value = value * quint64(base) + quint64(digit);
        // Checked after each digit, so the 64-bit value never gets near its own limit: the largest
        // value carried on is 0xFFFFFFFF, and 16 times that plus 15 still fits.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (base == 10) {
        // The negative range reaches one further than the positive one: "-2147483648" is accepted,
        // "2147483648" is not.
        if (value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return false;
        // Negated in 64 bits because 2147483648 has no positive 32-bit form.
        aValue = negative ? qint32(-qint64(value)) : qint32(value);
    } else {
        // Hexadecimal gives the 32-bit pattern.
        const quint32 bits = quint32(value);
        // "$FFFFFFFF" therefore gives -1 and "-$10" gives -16. The negation is done unsigned,
        // where wrapping is defined.
        aValue = qint32(negative ? 0u - bits : bits);
    }
    return true;
}

// ---- TVcCustomIniFile ----

bool TVcCustomIniFile::SectionExists(const QString& aSection) const
{
    // Goes by the value names, so in this default form a section without values counts as missing.
    // Both back ends in this file override it, and there an empty section does exist.
    QStringList names;
    ReadSection(aSection, names);
    return !names.isEmpty();
}

qint32 TVcCustomIniFile::ReadInteger(const QString& aSection, const QString& aName, qint32 aDefault) const
{
    qint32 v = 0;
    // A missing value arrives as an empty text, which does not parse, so missing and malformed
    // values both end in aDefault.
    return TryStrToInt(ReadString(aSection, aName, QString()), v) ? v : aDefault;
}

void TVcCustomIniFile::WriteInteger(const QString& aSection, const QString& aName, qint32 aValue)
{
    WriteString(aSection, aName, QString::number(aValue));
}

bool TVcCustomIniFile::ReadBool(const QString& aSection, const QString& aName, bool aDefault) const
{
    // Goes through the virtual ReadInteger, so a back end that stores native integers is covered
    // too. Text such as "true" is no integer and gives aDefault.
    return ReadInteger(aSection, aName, aDefault ? 1 : 0) != 0;
}

void TVcCustomIniFile::WriteBool(const QString& aSection, const QString& aName, bool aValue)
{
    WriteString(aSection, aName, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

double TVcCustomIniFile::ReadFloat(const QString& aSection, const QString& aName, double aDefault) const
{
    double v = aDefault;
    return ParseFloat(ReadString(aSection, aName, QString()), v) ? v : aDefault;
}

void TVcCustomIniFile::WriteFloat(const QString& aSection, const QString& aName, double aValue)
{
    WriteString(aSection, aName, FloatText(aValue));
}

// Parses only the asked part and leaves the other at its start value: a date gets midnight, a time
// gets day 0. "06:00:00" read as a time gives 0.25, and "1900-01-01 12:00:00" read as a date-time
// gives 2.5.
double TVcCustomIniFile::ReadDatePart(const QString& aSection, const QString& aName, double aDefault,
                                      TDatePart aPart) const
{
    const QString text = ReadString(aSection, aName, QString()).trimmed();
    QDate date = cEpoch;
    QTime time(0, 0);
    switch (aPart) {
    case TDatePart::Date: date = QDate::fromString(text, cDateFormat); break;
    case TDatePart::Time: time = QTime::fromString(text, cTimeFormat); break;
    case TDatePart::DateTime: {
        const QDateTime dt = QDateTime::fromString(text, cDateFormat + QLatin1Char(' ') + cTimeFormat);
        date = dt.date();
        time = dt.time();
        break;
    }
    }
    // A text that does not match the format exactly leaves an invalid date or time, and so does an
    // empty one.
    if (!date.isValid() || !time.isValid())
        return aDefault;
    return ToDateTimeValue(date, time);
}

void TVcCustomIniFile::WriteDatePart(const QString& aSection, const QString& aName, double aValue, TDatePart aPart)
{
    // A value that cannot be shown as a date is stored as an empty text, which ReadDatePart later
    // answers with the default. The formats stop at seconds, so milliseconds are dropped.
    const QDateTime dt = FromDateTimeValue(aValue);
    QString text;
    if (dt.isValid()) {
        switch (aPart) {
        case TDatePart::Date: text = dt.date().toString(cDateFormat); break;
        case TDatePart::Time: text = dt.time().toString(cTimeFormat); break;
        case TDatePart::DateTime: text = dt.toString(cDateFormat + QLatin1Char(' ') + cTimeFormat); break;
        }
    }
    WriteString(aSection, aName, text);
}

double TVcCustomIniFile::ReadDate(const QString& aSection, const QString& aName, double aDefault) const
{
    return ReadDatePart(aSection, aName, aDefault, TDatePart::Date);
}

void TVcCustomIniFile::WriteDate(const QString& aSection, const QString& aName, double aValue)
{
    WriteDatePart(aSection, aName, aValue, TDatePart::Date);
}

double TVcCustomIniFile::ReadDateTime(const QString& aSection, const QString& aName, double aDefault) const
{
    return ReadDatePart(aSection, aName, aDefault, TDatePart::DateTime);
}

void TVcCustomIniFile::WriteDateTime(const QString& aSection, const QString& aName, double aValue)
{
    WriteDatePart(aSection, aName, aValue, TDatePart::DateTime);
}

double TVcCustomIniFile::ReadTime(const QString& aSection, const QString& aName, double aDefault) const
{
    return ReadDatePart(aSection, aName, aDefault, TDatePart::Time);
}

void TVcCustomIniFile::WriteTime(const QString& aSection, const QString& aName, double aValue)
{
    WriteDatePart(aSection, aName, aValue, TDatePart::Time);
}

int TVcCustomIniFile::ReadBinaryStream(const QString& aSection, const QString& aName, QByteArray& aValue) const
{
    const QString text = ReadString(aSection, aName, QString());
    aValue.clear();
    // Pairs of hexadecimal digits, up to the first that is not one.
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            break;
        aValue.append(char(high * 16 + low));
    }
    return int(aValue.size());
}

void TVcCustomIniFile::WriteBinaryStream(const QString& aSection, const QString& aName, const QByteArray& aValue)
{
    WriteString(aSection, aName, QString::fromLatin1(aValue.toHex().toUpper()));
}

// ---- TVcMemIniFile ----

const TVcMemIniFile::TEntry* TVcMemIniFile::TSection::Find(const QString& aName) const
{
    // Returns the first match, so when a file repeats a name within a section, the earlier line is
    // the one read, changed or deleted.
    for (const TEntry& e : entries)
        if (SameName(e.name, aName))
            return &e;
    return nullptr;
}

TVcMemIniFile::TEntry* TVcMemIniFile::TSection::Find(const QString& aName)
{
    // as_const picks the const overload; without it this method would call itself forever. Casting
    // const away is allowed because the object itself is not const here.
    return const_cast<TEntry*>(std::as_const(*this).Find(aName));
}

// The pointer leads into fSections and is valid only until a section is added or erased.
const TVcMemIniFile::TSection* TVcMemIniFile::FindSection(const QString& aName) const
{
    for (const TSection& s : fSections)
        if (SameName(s.name, aName))
            return &s;
    return nullptr;
}

TVcMemIniFile::TSection* TVcMemIniFile::FindSection(const QString& aName)
{
    return const_cast<TSection*>(std::as_const(*this).FindSection(aName));
}

TVcMemIniFile::TVcMemIniFile(const QString& aFileName, TVcFileEncoding aEncoding)
    : fFileName(aFileName), fEncoding(aEncoding)
{
    // A file that does not exist yet is no error: the object starts empty, and UpdateFile can
    // create the file under the stored name.
    if (aFileName.isEmpty() || !QFileInfo::exists(aFileName))
        return;
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EVeskError(QStringLiteral("TVcMemIniFile.Create: Cannot open file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(aFileName), in.errorString()));
    SetBytes(in.readAll());
}

// Replaces the whole contents. A byte-order mark affects only this decoding; fEncoding stays as
// set, and Bytes writes in that encoding.
void TVcMemIniFile::SetBytes(const QByteArray& aBytes)
{
    fSections.clear();
    const QString text = DecodeText(aBytes, fEncoding);
    // Lets a file with many sections load without a linear search for each header. It holds
    // positions and not pointers, because push_back may move the sections.
    QHash<QString, qsizetype> index; // section by case-folded name
    qsizetype current = -1;
    qsizetype pos = 0;
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = text.mid(pos, end - pos).trimmed();
        // Counts CR LF as one break and a lone CR or LF as one too. At the end of the text pos
        // becomes size + 1, which ends the loop.
        pos = end + ((end + 1 < text.size() && text[end] == QLatin1Char('\r') && text[end + 1] == QLatin1Char('\n')) ? 2 : 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A section named twice is one section.
            const QString key = name.toCaseFolded();
            // For a repeated header this is the position of the first one, so the lines that
            // follow are appended there and Bytes writes them as a single section.
            current = index.value(key, -1);
            if (current < 0) {
                fSections.push_back({name, {}});
                current = qsizetype(fSections.size()) - 1;
                index.insert(key, current);
            }
            continue;
        }
        if (current < 0)
            continue;
        // Only the first "=" splits the line, so "a=b=c" has the name "a" and the value "b=c".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        TEntry entry;
        if (eq >= 0) {
            entry.name = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1).trimmed();
        } else {
            entry.name = line;
            // Remembered so that Bytes writes the line back without "=". Such an entry counts for
            // ValueExists, but ReadString returns the default for it.
            entry.hasValue = false;
        }
        fSections[size_t(current)].entries.push_back(std::move(entry));
    }
}

// Builds the text from the parsed contents, with CR LF breaks and a blank line after each section.
// The layout of the file that was read is not kept.
QByteArray TVcMemIniFile::Bytes() const
{
    QString text;
    const QString crlf = QStringLiteral("\r\n");
    for (const TSection& s : fSections) {
        text += QLatin1Char('[') + s.name + QLatin1Char(']') + crlf;
        for (const TEntry& e : s.entries)
            text += (e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name) + crlf;
        text += crlf;
    }
    return EncodeText(text, fEncoding);
}

bool TVcMemIniFile::SectionExists(const QString& aSection) const
{
    return FindSection(aSection) != nullptr;
}

bool TVcMemIniFile::ValueExists(const QString& aSection, const QString& aName) const
{
    const TSection* s = FindSection(aSection);
    return s && s->Find(aName);
}

QString TVcMemIniFile::ReadString(const QString& aSection, const QString& aName, const QString& aDefault) const
{
    const TSection* s = FindSection(aSection);
    const TEntry* e = s ? s->Find(aName) : nullptr;
    // An entry with "=" and nothing after it has an empty value, and that is returned instead of
    // the default.
    return e && e->hasValue ? e->value : aDefault;
}

void TVcMemIniFile::WriteString(const QString& aSection, const QString& aName, const QString& aValue)
{
    TSection* s = FindSection(aSection);
    if (!s) {
        fSections.push_back({OneLine(aSection).trimmed(), {}});
        // Taken after push_back, which may move the vector's elements.
        s = &fSections.back();
    }
    // An existing entry keeps its place and the spelling of its name; only the value changes. A
    // line that had no "=" gains one from here on.
    if (TEntry* e = s->Find(aName)) {
        e->value = OneLine(aValue);
        e->hasValue = true;
        return;
    }
    s->entries.push_back({OneLine(aName).trimmed(), OneLine(aValue), true});
}

void TVcMemIniFile::ReadSection(const QString& aSection, QStringList& aStrings) const
{
    aStrings.clear();
    if (const TSection* s = FindSection(aSection))
        for (const TEntry& e : s->entries)
            aStrings.append(e.name);
}

void TVcMemIniFile::ReadSections(QStringList& aStrings) const
{
    aStrings.clear();
    for (const TSection& s : fSections)
        aStrings.append(s.name);
}

void TVcMemIniFile::ReadSectionValues(const QString& aSection, QStringList& aStrings) const
{
    aStrings.clear();
    if (const TSection* s = FindSection(aSection))
        for (const TEntry& e : s->entries)
            aStrings.append(e.hasValue ? e.name + QLatin1Char('=') + e.value : e.name);
}

void TVcMemIniFile::EraseSection(const QString& aSection)
{
    // Erasing a section that is not there does nothing.
    std::erase_if(fSections, [&](const TSection& s) { return SameName(s.name, aSection); });
}

void TVcMemIniFile::DeleteKey(const QString& aSection, const QString& aName)
{
    TSection* s = FindSection(aSection);
    if (!s)
        return;
    const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                                 [&](const TEntry& e) { return SameName(e.name, aName); });
    if (it != s->entries.end())
        s->entries.erase(it);
}

void TVcMemIniFile::UpdateFile()
{
    // QSaveFile writes to a temporary file, and commit puts it in place of the target. The tests
    // run left to right, so commit is reached only after all bytes were accepted; on failure the
    // previous file stays as it was.
    QSaveFile out(fFileName);
    const QByteArray bytes = Bytes();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EVeskError(QStringLiteral("TVcMemIniFile.UpdateFile: Cannot create file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(fFileName), out.errorString()));
}

// ---- TVcRegistryIniFile ----

namespace {

// Turns a false result of a registry write into an exception. Callers join opening and writing
// with &&, so the message is the same whichever of the two failed.
void Check(bool aDone, const QString& aName)
{
    if (!aDone)
        throw EVeskError(QStringLiteral("TVcRegistryIniFile: Failed to set data for '%1'").arg(aName));
}

} // namespace

TVcRegistryIniFile::TVcRegistryIniFile(const QString& aPath, quint32 aAccess) : fPath(aPath), fAccess(aAccess)
{
    // Used only to make sure the key exists; it is closed with this local object, and later calls
    // open their own.
    TRegistry reg;
    if (!reg.OpenKey(fPath, true))
        throw EVeskError(QStringLiteral("TVcRegistryIniFile.Create: Failed to create key %1").arg(fPath));
}

QString TVcRegistryIniFile::SectionPath(const QString& aSection) const
{
    // An empty section name stands for the store's own key. Otherwise exactly one backslash joins
    // the parts: "\A" and "B" give "\A\B", while "\" and "B" give "\B".
    if (aSection.isEmpty())
        return fPath;
    return fPath.endsWith(QLatin1Char('\\')) ? fPath + aSection : fPath + QLatin1Char('\\') + aSection;
}

bool TVcRegistryIniFile::SectionExists(const QString& aSection) const
{
    return TRegistry().KeyExists(SectionPath(aSection));
}

bool TVcRegistryIniFile::ValueExists(const QString& aSection, const QString& aName) const
{
    TRegistry reg;
    return reg.OpenKeyReadOnly(SectionPath(aSection)) && reg.ValueExists(aName);
}

QString TVcRegistryIniFile::ReadString(const QString& aSection, const QString& aName, const QString& aDefault) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(aSection)) || !reg.ValueExists(aName))
        return aDefault;
    return reg.ReadString(aName, aDefault);
}

void TVcRegistryIniFile::WriteString(const QString& aSection, const QString& aName, const QString& aValue)
{
    TRegistry reg;
    // The key is opened with creation allowed, so writing to a new section creates it.
    Check(reg.OpenKey(SectionPath(aSection), true) && reg.WriteString(aName, aValue), aName);
}

qint32 TVcRegistryIniFile::ReadInteger(const QString& aSection, const QString& aName, qint32 aDefault) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(aSection)) || !reg.ValueExists(aName))
        return aDefault;
    // Text has to be parsed here because WriteBool stores "1" or "0" as a string even in the
    // registry, and ReadBool reads through this method.
    if (reg.GetDataType(aName) == TRegDataType::rdString) {
        qint32 v = 0;
        return TryStrToInt(reg.ReadString(aName), v) ? v : aDefault;
    }
    return reg.ReadInteger(aName, aDefault);
}

void TVcRegistryIniFile::WriteInteger(const QString& aSection, const QString& aName, qint32 aValue)
{
    TRegistry reg;
    // done carries the outcome of each step, so the type is asked for only once the key is open,
    // and Check sees any failure.
    bool done = reg.OpenKey(SectionPath(aSection), true);
    // A value stored as text stays text.
    if (done && reg.GetDataType(aName) == TRegDataType::rdString)
        done = reg.WriteString(aName, QString::number(aValue));
    else if (done)
        done = reg.WriteInteger(aName, aValue);
    Check(done, aName);
}

bool TVcRegistryIniFile::IsText(const QString& aSection, const QString& aName) const
{
    TRegistry reg;
    // Also false when the key cannot be opened; the callers then go on to ReadDouble, which
    // returns the default.
    return reg.OpenKeyReadOnly(SectionPath(aSection)) && reg.GetDataType(aName) == TRegDataType::rdString;
}

double TVcRegistryIniFile::ReadDouble(const QString& aSection, const QString& aName, double aDefault) const
{
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(aSection)) || reg.GetDataType(aName) != TRegDataType::rdBinary)
        return aDefault;
    const QByteArray data = reg.ReadBinaryData(aName);
    // Only binary data of exactly the size of a double is taken; the check also keeps the copy
    // below within the data.
    if (data.size() != qsizetype(sizeof(double)))
        return aDefault;
    double v = 0;
    // Copied bytewise because a byte array gives no promise of a double's alignment.
    std::memcpy(&v, data.constData(), sizeof v);
    return v;
}

void TVcRegistryIniFile::WriteDouble(const QString& aSection, const QString& aName, double aValue)
{
    TRegistry reg;
    // Stores the double's bytes in the machine's own order, as ReadDouble expects them. Unlike
    // WriteInteger, it does not look at the type already stored.
    Check(reg.OpenKey(SectionPath(aSection), true)
              && reg.WriteBinaryData(aName, QByteArray(reinterpret_cast<const char*>(&aValue), sizeof aValue)),
          aName);
}

// Numbers and date-times are stored as the bytes of a double; values stored
// as text are read as text.
double TVcRegistryIniFile::ReadFloat(const QString& aSection, const QString& aName, double aDefault) const
{
    // The qualified call runs the text version of the base class, which gets its text from this
    // class's ReadString. An unqualified call would come back here without end.
    return IsText(aSection, aName) ? TVcCustomIniFile::ReadFloat(aSection, aName, aDefault)
                                   : ReadDouble(aSection, aName, aDefault);
}

void TVcRegistryIniFile::WriteFloat(const QString& aSection, const QString& aName, double aValue)
{
    WriteDouble(aSection, aName, aValue);
}

double TVcRegistryIniFile::ReadDate(const QString& aSection, const QString& aName, double aDefault) const
{
    return IsText(aSection, aName) ? TVcCustomIniFile::ReadDate(aSection, aName, aDefault)
                                   : ReadDouble(aSection, aName, aDefault);
}

void TVcRegistryIniFile::WriteDate(const QString& aSection, const QString& aName, double aValue)
{
    // Stores the value whole: 2.5 reads back as 2.5, whereas the text form "1900-01-01" reads back
    // as 2.
    WriteDouble(aSection, aName, aValue);
}

double TVcRegistryIniFile::ReadDateTime(const QString& aSection, const QString& aName, double aDefault) const
{
    return IsText(aSection, aName) ? TVcCustomIniFile::ReadDateTime(aSection, aName, aDefault)
                                   : ReadDouble(aSection, aName, aDefault);
}

void TVcRegistryIniFile::WriteDateTime(const QString& aSection, const QString& aName, double aValue)
{
    WriteDouble(aSection, aName, aValue);
}

double TVcRegistryIniFile::ReadTime(const QString& aSection, const QString& aName, double aDefault) const
{
    return IsText(aSection, aName) ? TVcCustomIniFile::ReadTime(aSection, aName, aDefault)
                                   : ReadDouble(aSection, aName, aDefault);
}

void TVcRegistryIniFile::WriteTime(const QString& aSection, const QString& aName, double aValue)
{
    WriteDouble(aSection, aName, aValue);
}

int TVcRegistryIniFile::ReadBinaryStream(const QString& aSection, const QString& aName, QByteArray& aValue) const
{
    TRegistry reg;
    aValue.clear();
    // Only binary values count. Hexadecimal text is not decoded here as it is in the base class;
    // it gives an empty result and 0.
    if (reg.OpenKeyReadOnly(SectionPath(aSection)) && reg.GetDataType(aName) == TRegDataType::rdBinary)
        aValue = reg.ReadBinaryData(aName);
    return int(aValue.size());
}

void TVcRegistryIniFile::WriteBinaryStream(const QString& aSection, const QString& aName, const QByteArray& aValue)
{
    TRegistry reg;
    Check(reg.OpenKey(SectionPath(aSection), true) && reg.WriteBinaryData(aName, aValue), aName);
}

void TVcRegistryIniFile::ReadSection(const QString& aSection, QStringList& aStrings) const
{
    aStrings.clear();
    TRegistry reg;
    if (reg.OpenKeyReadOnly(SectionPath(aSection)))
        aStrings = reg.GetValueNames();
}

void TVcRegistryIniFile::ReadSections(QStringList& aStrings) const
{
    aStrings.clear();
    TRegistry reg;
    // Lists the sub-keys of the store's own key. Values placed directly in that key belong to the
    // empty section name and do not show up here.
    if (reg.OpenKeyReadOnly(fPath))
        aStrings = reg.GetKeyNames();
}

void TVcRegistryIniFile::ReadSectionValues(const QString& aSection, QStringList& aStrings) const
{
    aStrings.clear();
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionPath(aSection)))
        return;
    QStringList names = reg.GetValueNames();
    // Sorted without regard to case, which also puts the unnamed value, an empty string, first.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : names) {
        if (name.isEmpty()) {
            aStrings.append(QStringLiteral("Default=") + reg.ReadString(name));
            continue;
        }
        switch (reg.GetDataType(name)) {
        case TRegDataType::rdString:
            aStrings.append(name + QLatin1Char('=') + reg.ReadString(name));
            break;
        case TRegDataType::rdInteger:
            aStrings.append(name + QLatin1Char('=') + QString::number(reg.ReadInteger(name)));
            break;
        case TRegDataType::rdBinary: {
            QString hex;
            // The cast to uchar stops a byte from 0x80 up from being sign-extended to eight digits
            // where char is signed. The bytes 0A FF become "0A FF " with a blank at the end.
            for (const char byte : reg.ReadBinaryData(name))
                hex += QStringLiteral("%1 ").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
            aStrings.append(name + QLatin1Char('=') + hex);
            break;
        }
        default:
            aStrings.append(name + QStringLiteral("=Unknown Data Type"));
            break;
        }
    }
}

void TVcRegistryIniFile::EraseSection(const QString& aSection)
{
    // An empty section name leads to the store's own key, so that call is aimed at the key itself
    // and not at a sub-key. The result is not checked, so no exception is raised here on failure.
    TRegistry().DeleteKey(SectionPath(aSection));
}

void TVcRegistryIniFile::DeleteKey(const QString& aSection, const QString& aName)
{
    TRegistry reg;
    // Opened without creation, so deleting from a missing section does not leave a new empty key
    // behind.
    if (reg.OpenKey(SectionPath(aSection), false))
        reg.DeleteValue(aName);
}

} // namespace Vc
