/*
 * Builds JSON text in one growing byte buffer, while a stack of child counts, one per open
 * container, decides where commas and line breaks go. Values first pass through BeforeValue, which
 * writes the separator unless a key has already done so, and strings then go through Escaped.
 * Begin calls push a count and End calls pop it, so they must be paired, and Key needs an open
 * container. Mark and Rollback treat text length, stack and pending key as one state.
 */
#include "model/json_writer.h"
#include <cstring>

// TJSONWriter ---------------------------------------------------------------

// Documents are rarely shorter: growing from a page, a library's text would be
// copied some six times on the way.
TJSONWriter::TJSONWriter(bool aFormatted) : fFormatted(aFormatted) { fText.Reserve(size_t(64) << 10); }

std::string TJSONWriter::TakeText()
{
    // The copy has to be made before Release; a null Data is replaced by "", since std::string
    // must not be built from a null pointer.
    std::string text(fText.Data() ? fText.Data() : "", fText.Size());
    fText.Release();
    return text;
}

void TJSONWriter::NewLine(size_t aDepth)
{
    if (!fFormatted)
        return;
    // CR LF plus 4 blanks per level: depth 2 takes 2 + 8 = 10 bytes.
    const size_t n = 2 + aDepth * 4;
    char* p = fText.Room(n);
    p[0] = '\r';
    p[1] = '\n';
    std::memset(p + 2, ' ', n - 2);
    fText.Commit(n);
}

void TJSONWriter::BeforeValue()
{
    // Key has already written the comma and line break and counted the member, so its value must
    // do neither again.
    if (fKeyPending) {
        fKeyPending = false;
        return;
    }
    if (fCounts.isEmpty())
        return; // the top value
    size_t& count = fCounts.last();
    if (count > 0)
        fText.Append(',');
    NewLine(size_t(fCounts.size()));
    ++count;
}

void TJSONWriter::Key(std::string_view aKey)
{
    // Unlike BeforeValue there is no check for an empty stack: a key at top level would read the
    // last element of an empty list.
    size_t& count = fCounts.last();
    if (count > 0)
        fText.Append(',');
    NewLine(size_t(fCounts.size()));
    ++count;
    fText.Append('"');
    Escaped(aKey);
    fText.Append(fFormatted ? std::string_view("\": ") : std::string_view("\":"));
    fKeyPending = true;
}

void TJSONWriter::BeginObject()
{
    BeforeValue();
    fText.Append('{');
    fCounts.append(0);
}

void TJSONWriter::EndObject()
{
    // The count is popped first, so the closing brace is indented like the line that opened the
    // object. An empty object also gets this line break when formatted.
    fCounts.removeLast();
    NewLine(size_t(fCounts.size()));
    fText.Append('}');
}

void TJSONWriter::BeginArray()
{
    BeforeValue();
    fText.Append('[');
    fCounts.append(0);
}

void TJSONWriter::EndArray()
{
    fCounts.removeLast();
    NewLine(size_t(fCounts.size()));
    fText.Append(']');
}

void TJSONWriter::String(const QString& aValue)
{
    BeforeValue();
    fText.Append('"');
    Escaped(aValue);
    fText.Append('"');
}

void TJSONWriter::StringUtf8(std::string_view aValue)
{
    BeforeValue();
    fText.Append('"');
    Escaped(aValue);
    fText.Append('"');
}

void TJSONWriter::Raw(std::string_view aText)
{
    BeforeValue();
    fText.Append(aText);
}

void TJSONWriter::Bool(bool aValue) { Raw(aValue ? "true" : "false"); }
void TJSONWriter::Null() { Raw("null"); }

TJSONWriter::TMark TJSONWriter::Mark() const
{
    return {fText.Size(), size_t(fCounts.size()), fCounts.isEmpty() ? 0 : fCounts.last(), fKeyPending};
}

// Returns to aMark by cutting the text and dropping containers opened since. The containers open
// at the mark must still be open, because closed ones are not rebuilt. With 2 elements at the mark
// and a third half written, the count goes back to 2, so the next element still gets its comma.
void TJSONWriter::Rollback(const TMark& aMark)
{
    fText.Truncate(aMark.fLength);
    while (size_t(fCounts.size()) > aMark.fDepth)
        fCounts.removeLast();
    if (!fCounts.isEmpty())
        fCounts.last() = aMark.fCount;
    fKeyPending = aMark.fKeyPending;
}

namespace
{
// Characters that need a backslash: quote, backslash, slash and control characters.
constexpr bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '/'; }

struct TEscapeTable
{
    // Covers ASCII only, so callers must check for c < 0x80 before indexing.
    bool fNeeds[128] = {};
    constexpr TEscapeTable()
    {
        for (int c = 0; c < 128; ++c)
            fNeeds[c] = NeedsEscape(static_cast<unsigned char>(c));
    }
};
constexpr TEscapeTable EscapeTable;

// At most 6 bytes (\u00XX); returns the position after the escape.
char* PutEscape(char* aOut, unsigned char c)
{
    *aOut++ = '\\';
    switch (c) {
    case '"': *aOut++ = '"'; break;
    case '\\': *aOut++ = '\\'; break;
    case '/': *aOut++ = '/'; break;
    case '\b': *aOut++ = 'b'; break;
    case '\t': *aOut++ = 't'; break;
    case '\n': *aOut++ = 'n'; break;
    case '\f': *aOut++ = 'f'; break;
    case '\r': *aOut++ = 'r'; break;
    default: {
        // Other control characters would make the text unreadable JSON.
        static const char hex[] = "0123456789abcdef";
        *aOut++ = 'u';
        *aOut++ = '0';
        *aOut++ = '0';
        *aOut++ = hex[c >> 4];
        *aOut++ = hex[c & 15];
    }
    }
    return aOut;
}
} // namespace

void TJSONWriter::Escaped(std::string_view aUtf8)
{
    // Room for the worst case; nothing is filled in advance.
    char* const begin = fText.Room(aUtf8.size() * 6);
    char* out = begin;
    for (const char ch : aUtf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Bytes from 0x80 up are copied as they are, which keeps multi-byte UTF-8 sequences whole;
        // they are not validated here.
        if (c < 0x80 && EscapeTable.fNeeds[c])
            out = PutEscape(out, c);
        else
            *out++ = ch;
    }
    fText.Commit(size_t(out - begin));
}

void TJSONWriter::Escaped(const QString& aValue)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(aValue.constData());
    const qsizetype n = aValue.size();
    // 3 bytes per UTF-16 unit at most, 6 for an escape; nothing is filled in advance.
    char* const begin = fText.Room(size_t(n) * 6);
    char* out = begin;
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (c < 0x80) {
            if (EscapeTable.fNeeds[c])
                out = PutEscape(out, static_cast<unsigned char>(c));
            else
                *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The extra ++i skips the low half, which would otherwise be written again
            // as U+FFFD.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD; // a lone surrogate
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    fText.Commit(size_t(out - begin));
}

