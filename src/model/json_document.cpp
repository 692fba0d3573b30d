/*
 * Carries model data to and from JSON text and zlib streams. On the way in, InflateZlib fills a
 * byte buffer, TJSONDocument parses text with simdjson, and the Read functions pull typed values
 * out of light TJSONValue handles that stay usable only while their document keeps that parse. On
 * the way out, the Write functions pair a key with one value on a TJSONWriter, which tracks commas
 * and nesting and can roll back to a mark. LoadClass ties both to the model by creating children
 * from their class name.
 */
#include "model/json_document.h"
#include "model/class_registry.h"
#include "model/item.h"
#include "model/reference_loader.h"
#include "platform/vesk_error.h"
#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTime>
#include <simdjson.h>
#include <zlib.h>
#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace dom = simdjson::dom;

// TByteBuffer ---------------------------------------------------------------

namespace
{
#ifdef __linux__
// Large buffers are mappings of their own: growing remaps the pages instead of
// copying them, and a large final size can be backed by huge pages.
constexpr size_t MapFrom = size_t(1) << 20;
// 8 MiB; smaller mappings and buffers that are still growing step by step get no huge page hint.
constexpr size_t HugeFrom = size_t(8) << 20;

// Rounds up to whole pages, which works as a mask because a page size is a power of two. With
// 4096-byte pages 1048577 becomes 1052672, that is 257 pages.
size_t PageRounded(size_t aSize)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Tested before the addition below, which would otherwise wrap round to a tiny size.
    if (aSize > SIZE_MAX - page)
        throw std::bad_alloc();
    return (aSize + page - 1) & ~(page - 1);
}
#endif
} // namespace

// The flag must tell how the block was obtained: a mapping goes back with its full length, a heap
// block through free. An empty buffer is nil and unmapped, which free accepts.
void TByteBuffer::Free(char* aData, size_t aCapacity, bool aMapped)
{
#ifdef __linux__
    if (aMapped) {
        munmap(aData, aCapacity);
        return;
    }
#endif
    (void)aCapacity;
    (void)aMapped;
    std::free(aData);
}

TByteBuffer::~TByteBuffer() { Free(fData, fCapacity, fMapped); }

// The source is left nil, empty and unmapped, so its destructor releases nothing and the block has
// one owner.
TByteBuffer::TByteBuffer(TByteBuffer&& aOther) noexcept
    : fData(std::exchange(aOther.fData, nullptr)), fSize(std::exchange(aOther.fSize, 0)), fCapacity(std::exchange(aOther.fCapacity, 0)),
      fMapped(std::exchange(aOther.fMapped, false))
{
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& aOther) noexcept
{
    // Without this test a self-assignment would free the block it is about to keep.
    if (this != &aOther) {
        Free(fData, fCapacity, fMapped);
        fData = std::exchange(aOther.fData, nullptr);
        fSize = std::exchange(aOther.fSize, 0);
        fCapacity = std::exchange(aOther.fCapacity, 0);
        fMapped = std::exchange(aOther.fMapped, false);
    }
    return *this;
}

// For a caller that knows its final size: unlike Expand it allows the huge page hint. It never
// shrinks the buffer.
void TByteBuffer::Reserve(size_t aCapacity)
{
    Allocate(aCapacity, true);
}

// Grows the block and keeps its contents; a request within the present capacity does nothing. The
// block may move, so pointers taken from Data or Room before the call must not be used afterwards.
void TByteBuffer::Allocate(size_t aCapacity, bool aFinal)
{
    if (aCapacity <= fCapacity)
        return;
#ifdef __linux__
    // A mapped buffer has a capacity of at least MapFrom, so each later growth comes through here
    // again. That is why realloc below never meets a mapped pointer.
    if (aCapacity >= MapFrom) {
        const size_t capacity = PageRounded(aCapacity);
        void* p;
        if (fMapped) {
            p = mremap(fData, fCapacity, capacity, MREMAP_MAYMOVE);
        } else {
            // First step from the heap to a mapping: the old block is copied and freed only once
            // the new one exists.
            p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED && fSize)
                std::memcpy(p, fData, fSize); // below MapFrom: small
            if (p != MAP_FAILED)
                std::free(fData);
        }
        // The fields are still unchanged here, and a failed mmap or mremap leaves the old block
        // alone, so the buffer survives the exception intact.
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        fData = static_cast<char*>(p);
        fCapacity = capacity;
        fMapped = true;
        // Large texts written once from start to end: huge pages save most
        // page faults. Only a hint; where unsupported nothing changes.
        if (aFinal && capacity >= HugeFrom)
            madvise(fData, capacity, MADV_HUGEPAGE);
        return;
    }
#endif
    (void)aFinal;
    // The result goes into a local first: when realloc fails the old block is still valid and
    // still held by fData.
    void* p = std::realloc(fData, aCapacity);
    if (!p)
        throw std::bad_alloc();
    fData = static_cast<char*>(p);
    fCapacity = aCapacity;
}

// Makes room for aCount more bytes by at least doubling, so many small appends cost few
// reallocations. With 4000 bytes used of 4096, asking for 200 compares 4200, 8192 and 4096 and
// takes 8192.
void TByteBuffer::Expand(size_t aCount)
{
    // Keeps the sum fSize + aCount from wrapping round.
    if (aCount > SIZE_MAX / 2 - fSize)
        throw std::bad_alloc();
    Allocate(std::max({fSize + aCount, fCapacity * 2, size_t(4096)}), false);
}

// Gives the memory back and leaves an empty buffer that can be filled again.
void TByteBuffer::Release()
{
    Free(fData, fCapacity, fMapped);
    fData = nullptr;
    fSize = fCapacity = 0;
    fMapped = false;
}

// TJSONValue ----------------------------------------------------------------

struct TJSONAccess
{
    // A TJSONValue holds the raw bytes of a dom::element: the leading pointer in fDoc, the index
    // after it in fIndex. The assert stops the build when the size no longer fits these two parts,
    // but it does not check their order.
    static_assert(sizeof(dom::element) == sizeof(const void*) + sizeof(size_t), "element layout");
    static dom::element ToElement(const TJSONValue& aValue)
    {
        dom::element e;
        std::memcpy(static_cast<void*>(&e), &aValue.fDoc, sizeof(const void*));
        std::memcpy(reinterpret_cast<char*>(&e) + sizeof(const void*), &aValue.fIndex, sizeof(size_t));
        return e;
    }
    static TJSONValue FromElement(const dom::element& aElement)
    {
        TJSONValue v;
        std::memcpy(&v.fDoc, &aElement, sizeof(const void*));
        std::memcpy(&v.fIndex, reinterpret_cast<const char*>(&aElement) + sizeof(const void*), sizeof(size_t));
        return v;
    }
};

// A nil fDoc marks a value that was not found. It is tested first in all these queries, since such
// a value cannot be turned into a usable element.
bool TJSONValue::IsObject() const { return fDoc && TJSONAccess::ToElement(*this).is_object(); }
bool TJSONValue::IsArray() const { return fDoc && TJSONAccess::ToElement(*this).is_array(); }
bool TJSONValue::IsString() const { return fDoc && TJSONAccess::ToElement(*this).is_string(); }
bool TJSONValue::IsNumber() const { return fDoc && TJSONAccess::ToElement(*this).is_number(); }
bool TJSONValue::IsBool() const { return fDoc && TJSONAccess::ToElement(*this).is_bool(); }
bool TJSONValue::IsNull() const { return fDoc && TJSONAccess::ToElement(*this).is_null(); }

// Answers an empty value when this is no object or has no such member. Lookups can therefore be
// chained or followed directly by a typed getter, which then returns false. The name must match
// exactly, including case.
TJSONValue TJSONValue::Get(std::string_view aKey) const
{
    if (!fDoc)
        return {};
    dom::object obj;
    if (TJSONAccess::ToElement(*this).get_object().get(obj) != simdjson::SUCCESS)
        return {};
    // Plain linear scan: first member of that name.
    for (auto field : obj)
        if (field.key == aKey)
            return TJSONAccess::FromElement(field.value);
    return {};
}

QList<TJSONValue> TJSONValue::Elements() const
{
    QList<TJSONValue> result;
    ForEachElement([&](const TJSONValue& v) { result.append(v); });
    return result;
}

// Good for reserving space, not as an exact count for huge arrays: simdjson stops counting at
// 0xFFFFFF.
size_t TJSONValue::ElementCount() const
{
    dom::array arr;
    if (!fDoc || TJSONAccess::ToElement(*this).get_array().get(arr) != simdjson::SUCCESS)
        return 0;
    return arr.size();
}

// Visits the elements in document order; a value that is no array gets no visits. An exception
// thrown by the visitor ends the walk and reaches the caller, which ReadGUIDArrayFromJSON relies
// on.
void TJSONValue::ForEachElementRaw(void (*aVisit)(void*, const TJSONValue&), void* aContext) const
{
    if (!fDoc)
        return;
    dom::array arr;
    if (TJSONAccess::ToElement(*this).get_array().get(arr) != simdjson::SUCCESS)
        return;
    for (dom::element e : arr)
        aVisit(aContext, TJSONAccess::FromElement(e));
}

// The view points into the strings of the parser, so it must not outlive the document or its next
// parse. The QString overload makes a copy that may.
bool TJSONValue::GetString(std::string_view& aValue) const
{
    return fDoc && TJSONAccess::ToElement(*this).get_string().get(aValue) == simdjson::SUCCESS;
}

bool TJSONValue::GetString(QString& aValue) const
{
    std::string_view s;
    if (!GetString(s))
        return false;
    aValue = QString::fromUtf8(s.data(), qsizetype(s.size()));
    return true;
}

bool TJSONValue::GetInt64(qint64& aValue) const
{
    if (!fDoc)
        return false;
    const dom::element e = TJSONAccess::ToElement(*this);
    int64_t i;
    // Integers are read exactly; only what does not fit this type goes on to the double below.
    if (e.get_int64().get(i) == simdjson::SUCCESS) {
        aValue = i;
        return true;
    }
    double d;
    // Also takes whole numbers written as floating point: 5.0 and 1e3 are read as 5 and 1000,
    // while 2.5 is refused. The limit lies just under 2^63, about 9.22e18, so the cast cannot
    // overflow.
    if (e.get_double().get(d) == simdjson::SUCCESS && std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) {
        aValue = qint64(d);
        return true;
    }
    return false;
}

bool TJSONValue::GetUInt64(quint64& aValue) const
{
    if (!fDoc)
        return false;
    const dom::element e = TJSONAccess::ToElement(*this);
    uint64_t u;
    if (e.get_uint64().get(u) == simdjson::SUCCESS) {
        aValue = u;
        return true;
    }
    double d;
    // The same for the unsigned range: -1 fails d >= 0, and 1.8e19 stays below 2^64, about
    // 1.84e19.
    if (e.get_double().get(d) == simdjson::SUCCESS && std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 1.8e19) {
        aValue = quint64(d);
        return true;
    }
    return false;
}

bool TJSONValue::GetDouble(double& aValue) const
{
    // Integers are accepted too and converted.
    return fDoc && TJSONAccess::ToElement(*this).get_double().get(aValue) == simdjson::SUCCESS;
}

bool TJSONValue::GetBool(bool& aValue) const
{
    return fDoc && TJSONAccess::ToElement(*this).get_bool().get(aValue) == simdjson::SUCCESS;
}

// TJSONDocument -------------------------------------------------------------

struct TJSONDocument::TImpl
{
    // Owns the parsed values and their strings; fRoot and every TJSONValue taken from it refer
    // into this parser.
    dom::parser fParser;
    dom::element fRoot;
    bool fValid = false;
    simdjson::padded_string fCopy;
};

TJSONDocument::TJSONDocument() : fImpl(std::make_unique<TImpl>()) {}
TJSONDocument::~TJSONDocument() = default;

size_t TJSONDocument::PaddingBytes() { return simdjson::SIMDJSON_PADDING; }

// The caller must keep PaddingBytes() readable bytes after aLength, because the parser reads past
// the end and is told not to make its own copy. Values of an earlier parse become unusable.
bool TJSONDocument::ParsePadded(const char* aText, size_t aLength)
{
    // Cleared first, so that after a failure Root gives an empty value and not the previous
    // document.
    fImpl->fValid = false;
    // Sets the nesting limit as well: a text nested deeper than MaxDepth fails to parse.
    if (fImpl->fParser.allocate(aLength, MaxDepth) != simdjson::SUCCESS)
        return false;
    auto result = fImpl->fParser.parse(aText, aLength, false);
    if (result.get(fImpl->fRoot) != simdjson::SUCCESS)
        return false;
    fImpl->fValid = true;
    return true;
}

// For text without padding: copies it into a padded string first.
bool TJSONDocument::Parse(std::string_view aText)
{
    fImpl->fCopy = simdjson::padded_string(aText.data(), aText.size());
    const bool ok = ParsePadded(fImpl->fCopy.data(), fImpl->fCopy.size());
    // The parsed values keep their own copies of the strings.
    fImpl->fCopy = simdjson::padded_string();
    return ok;
}

TJSONValue TJSONDocument::Root() const
{
    return fImpl->fValid ? TJSONAccess::FromElement(fImpl->fRoot) : TJSONValue();
}

// TJSONWriter ---------------------------------------------------------------

TJSONWriter::TJSONWriter(bool aFormatted) : fFormatted(aFormatted) {}

// Hands over the text and empties the buffer. The test for nil is needed because a std::string
// must not be built from a nil pointer, even with length 0.
std::string TJSONWriter::TakeText()
{
    std::string text(fText.Data() ? fText.Data() : "", fText.Size());
    fText.Release();
    return text;
}

void TJSONWriter::NewLine(size_t aDepth)
{
    if (!fFormatted)
        return;
    // CR LF plus four blanks for each level: depth 2 gives 10 bytes.
    const size_t n = 2 + aDepth * 4;
    char* p = fText.Room(n);
    p[0] = '\r';
    p[1] = '\n';
    std::memset(p + 2, ' ', n - 2);
    fText.Commit(n);
}

// Puts the separator before a value. After Key nothing is due, as Key has written comma and line
// break; the top value needs none. An array element gets a comma unless it is the first: for [1,2]
// the count is 0 before the 1 and 1 before the 2.
void TJSONWriter::BeforeValue()
{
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

// Needs an open object, since it reads the last entry of fCounts, and must be followed by exactly
// one value, which consumes fKeyPending.
void TJSONWriter::Key(std::string_view aKey)
{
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
    // The level is closed before the line break, so the brace is indented like the line that
    // opened it. The parent has already counted this object in BeginObject.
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

// Writes the text as it stands, without quotes or escapes, so the caller must pass one complete
// JSON value.
void TJSONWriter::Raw(std::string_view aText)
{
    BeforeValue();
    fText.Append(aText);
}

void TJSONWriter::Bool(bool aValue) { Raw(aValue ? "true" : "false"); }
void TJSONWriter::Null() { Raw("null"); }

// Remembers all that a later value can change: the text length, the nesting depth, the count of
// the innermost container and whether a key is waiting.
TJSONWriter::TMark TJSONWriter::Mark() const
{
    return {fText.Size(), size_t(fCounts.size()), fCounts.isEmpty() ? 0 : fCounts.last(), fKeyPending};
}

// Valid only while the containers open at the mark are still open; deeper ones are dropped here.
void TJSONWriter::Rollback(const TMark& aMark)
{
    fText.Truncate(aMark.fLength);
    while (size_t(fCounts.size()) > aMark.fDepth)
        fCounts.removeLast();
    // The dropped value had already raised this count. If the first element of an array fails, the
    // count returns from 1 to 0 and the next element starts without a comma.
    if (!fCounts.isEmpty())
        fCounts.last() = aMark.fCount;
    fKeyPending = aMark.fKeyPending;
}

namespace
{
// Characters that need a backslash: quote, backslash, slash and control characters.
constexpr bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '/'; }

// Lookup built at compile time. It covers ASCII only, so an index must be tested against 0x80
// before use.
struct TEscapeTable
{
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

// Bytes from 0x80 up are copied unchanged, so the output is valid UTF-8 only if the input is.
void TJSONWriter::Escaped(std::string_view aUtf8)
{
    // Room for the worst case; nothing is filled in advance.
    char* const begin = fText.Room(aUtf8.size() * 6);
    char* out = begin;
    for (const char ch : aUtf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80 && EscapeTable.fNeeds[c])
            out = PutEscape(out, c);
        else
            *out++ = ch;
    }
    // Only the bytes really written are added to the text; the rest of the reserved room stays
    // free.
    fText.Commit(size_t(out - begin));
}

// Converts UTF-16 to UTF-8 and escapes in one pass, without an intermediate string.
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
            // Joins both halves of a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written as four bytes. The second half is then skipped.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[i + 1]) - 0xDC00);
            ++i;
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else {
            // Half a pair has no valid UTF-8 form; the replacement character keeps the text
            // readable for the parser.
            if (c >= 0xD800 && c <= 0xDFFF)
                c = 0xFFFD; // a lone surrogate
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    fText.Commit(size_t(out - begin));
}

// Value encodings -----------------------------------------------------------

std::string FloatToJSONText(double aValue)
{
    // JSON has no number for these, so they become strings. The quotes are part of the result
    // because WriteFloatToJSON passes it to Raw; ReadFloatFromJSON knows the same three words.
    if (std::isnan(aValue))
        return "\"NAN\"";
    if (std::isinf(aValue))
        return aValue > 0 ? "\"INF\"" : "\"-INF\"";
    char buf[64];
    // 17 significant digits bring every double back unchanged, at the price of texts such as
    // 0.10000000000000001. The output does not depend on the locale.
    auto res = std::to_chars(buf, buf + sizeof(buf), aValue, std::chars_format::general, 17);
    std::string s(buf, res.ptr);
    // Keeps whole numbers recognizable as floating point: 100 becomes 100.0, while 1e+20 already
    // has its exponent.
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return s;
}

namespace
{
// 24 * 60 * 60 * 1000; a TDateTime counts in days.
constexpr qint64 MsPerDay = 86400000;

struct TColorName
{
    const char* fName;
    TColor fValue;
};
// Red is in the lowest byte: clRed is 0x0000FF and clBlue 0xFF0000. Values from 0xFF000000 up
// carry an index in the low byte; index 25 has no name here, so it is written as $FF000019.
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
    // Written this way round, the test also catches NaN. Zero, negative and infinite values give
    // an empty text, which JSONTextToDateTime reads back as 0.
    if (!(aValue > 0) || !std::isfinite(aValue))
        return QString();
    // Rounded to whole milliseconds before days and time are split, so a time just short of
    // midnight carries into the next day. 1.5 gives 129600000 ms, that is 1 day and 43200000 ms:
    // 1899-12-31T12:00:00.000Z. No time zone conversion takes place.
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
    // Set at once, so each failure below leaves 0. An empty text is a valid way to say 0 and
    // succeeds.
    aValue = 0;
    if (aText.isEmpty())
        return true;
    const qsizetype t = aText.indexOf(QLatin1Char('T'));
    const qsizetype z = aText.indexOf(QLatin1Char('Z'));
    if (t < 0 || z < 0)
        return false;
    // The T is replaced in place and the text cut at the Z, which leaves date and time separated
    // by one blank.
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
    // Refuses days the calendar does not have, such as 30 February.
    if (!date.isValid())
        return false;
    QString hms = timePart;
    int msec = 0;
    const qsizetype dot = timePart.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        hms = timePart.left(dot);
        bool ok;
        msec = timePart.mid(dot + 1).toInt(&ok);
        // The part after the dot is optional, but when present it must be a number from 0 to 999.
        if (!ok || msec < 0 || msec > 999)
            return false;
    }
    const QStringList tp = hms.split(QLatin1Char(':'));
    if (tp.size() != 3)
        return false;
    const int h = tp[0].toInt(&ok1), m = tp[1].toInt(&ok2), sec = tp[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return false;
    // Before 1899-12-30 the day count is negative and the time of day still counts as a magnitude,
    // so it is subtracted: 1899-12-29T06:00:00Z has days -1 and frac 0.25 and gives -1.25.
    const qint64 days = QDate(1899, 12, 30).daysTo(date);
    const double frac = (double(h) * 3600000.0 + m * 60000.0 + sec * 1000.0 + msec) / double(MsPerDay);
    aValue = days >= 0 ? double(days) + frac : double(days) - frac;
    return true;
}

// Prefers a name; any other value becomes a dollar sign and eight upper-case hex digits, so
// 0x123456 is written as $00123456.
QString ColorToJSONText(TColor aValue)
{
    for (const auto& c : ColorNames)
        if (c.fValue == aValue)
            return QString::fromLatin1(c.fName);
    return QStringLiteral("$%1").arg(aValue, 8, 16, QLatin1Char('0')).toUpper();
}

// Accepts a name in any case, a dollar sign with hex digits, or a decimal number. aValue is
// changed only on success.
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
    // Spans the signed and the unsigned 32-bit range, as both spell the same bits: -16777211 and
    // 4278190085 are both 0xFF000005, clWindow.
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
// Maps each possible byte to its digit value, in either case, and everything else to -1, so a
// lookup needs no range check.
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

// Writes exactly 38 characters and no terminating zero: two braces, 32 digits and four dashes. The
// caller provides the room.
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
        // Dashes stand before bytes 4, 6, 8 and 10, which gives the groups of 8, 4, 4, 4 and 12
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *o++ = '-';
        *o++ = hex[b[i] >> 4];
        *o++ = hex[b[i] & 15];
    }
    *o++ = '}';
}
} // namespace

// Accepts only the form with braces and dashes, in upper or lower case. aGUID is left alone when
// the text is refused.
bool StringToGUID(std::string_view aText, QUuid& aGUID)
{
    if (aText.size() != 38 || aText[0] != '{' || aText[37] != '}' || aText[9] != '-' || aText[14] != '-' ||
        aText[19] != '-' || aText[24] != '-')
        return false;
    // Hex digit pairs between the fixed dashes.
    static constexpr unsigned char Pairs[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    unsigned char b[16];
    int bad = 0;
    for (int n = 0; n < 16; ++n) {
        const int h = HexTable.fValue[uchar(aText[Pairs[n]])], l = HexTable.fValue[uchar(aText[Pairs[n] + 1])];
        // A wrong character contributes -1 and so sets the sign bit for good, while valid digits
        // from 0 to 15 never do. One test after the loop thus covers all 32 digits.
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
    // The step is odd, so the counter passes through all 2^64 values before one returns. Being per
    // thread, it needs no lock.
    const auto next = [] {
        quint64 z = (counter += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    // Two draws fill 128 bits; four of them give way to the version and two to the variant, which
    // leaves 122.
    const quint64 a = next(), b = next();
    // Version 4, variant 1.
    return QUuid(uint(a >> 32), ushort(a >> 16), ushort((a & 0x0FFF) | 0x4000), uchar(((b >> 56) & 0x3F) | 0x80),
                 uchar(b >> 48), uchar(b >> 40), uchar(b >> 32), uchar(b >> 24), uchar(b >> 16), uchar(b >> 8), uchar(b));
}

// Breaks long Base64 text into lines of 76 characters with CR LF between them and none at the end.
// 100 bytes give 136 characters, written as 76, a line break and 60: the 138 bytes reserved below.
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
    // A missing item leaves no trace, not even its key.
    if (!aItem)
        return;
    // Without a key the item's members go straight into the object the caller has already opened.
    // SaveToJSON writes members only, so the braces are up to the caller.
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
template<class T> void WriteNumber(TJSONWriter& aJSON, std::string_view aKey, T aValue)
{
    // Ample for the integers passed here; the longest, -2147483648, takes 11 characters.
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
    // Base64 is plain ASCII, so it needs no conversion. The writer still escapes its slashes and
    // line breaks, and the parser undoes that on reading.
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
    // An empty list writes no key; ReadGUIDArrayFromJSON then returns false but still delivers an
    // empty list.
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
    // GetString leaves the target as it was on failure, so it is cleared here. A missing key and a
    // value of another type are treated alike.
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
// Treats a number outside the limits like a missing one: 300 read as a byte gives 0 and false, not
// a truncated 44. Whole numbers in floating form pass, as GetInt64 takes them.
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
    // The counterpart of FloatToJSONText for values that JSON cannot hold as numbers; the spelling
    // must match exactly.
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
    if (!aJSON.Get(aKey).GetString(s)) {
        aValue = 0;
        return false;
    }
    // A malformed text also ends with 0 and false, because the conversion resets the value first.
    return JSONTextToDateTime(s, aValue);
}

// A missing or non-string value quietly becomes white with false, but a string that names no color
// throws. When the item is being loaded through LoadClass, that exception drops the item.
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
    // Takes out the line breaks that BytesToBase64Lines put in.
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

bool ReadGUIDFromJSON(const TJSONValue& aJSON, std::string_view aKey, QUuid& aValue)
{
    std::string_view s;
    const TJSONValue v = aJSON.Get(aKey);
    if (!v.GetString(s)) {
        // An item stored without an id gets a fresh one, so it can still be told apart; false
        // tells the caller that it was not in the file. A string that is no GUID throws instead.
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
    v.ForEachElement([&](const TJSONValue& e) {
        std::string_view s;
        QUuid g;
        // One bad entry fails the whole list by exception; aValue then still holds the entries
        // read before it.
        if (!e.GetString(s) || !StringToGUID(s, g))
            throw EVeskError(QStringLiteral("'%1' is not a valid GUID value").arg(QString::fromUtf8(s.data(), qsizetype(s.size()))));
        aValue.append(g);
    });
    return true;
}

// Children by class name ---------------------------------------------------------

bool LoadClass(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, TItem*& aChild)
{
    // Builds one child from its "Classname" member. With a key the child is that member of aJSON
    // and gets aOwner; with an empty key aJSON is the child itself and the caller has to insert
    // it. A missing object, an unknown class or a failed load gives false and a nil aChild.
    aChild = nullptr;
    const TJSONValue obj = aKey.empty() ? aJSON : aJSON.Get(aKey);
    if (!obj.IsObject())
        return false;
    std::string_view className;
    if (!obj.Get("Classname").GetString(className))
        return false;
    TItem* item = CreateItemByClassName(className);
    if (!item)
        return false;
    // Taken before the child loads, so that the discard below covers what the child and its own
    // children registered, and nothing earlier.
    const quint64 sequence = aLoader ? aLoader->Sequence() : 0;
    try {
        item->LoadFromJSON(obj, aLoader);
    } catch (...) {
        // A damaged child drops only itself, with everything it registered.
        if (aLoader)
            aLoader->DiscardSince(sequence);
        // Freed only after the loader has discarded its entries. The inner catch keeps a failing
        // Free from stopping the load of the remaining items.
        try {
            TItem::Free(item);
        } catch (...) {
        }
        return false;
    }
    // Set only after a successful load, so a failed child is freed without ever having been given
    // aOwner.
    if (!aKey.empty())
        item->SetOwner(aOwner);
    aChild = item;
    return true;
}

// zlib --------------------------------------------------------------------------

QByteArray CompressZlib(const char* aData, size_t aLength)
{
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EVeskError(QStringLiteral("deflateInit failed"));
    QByteArray out;
    // deflateBound is an upper limit for the whole result, so the buffer never has to grow while
    // compressing.
    out.resize(qsizetype(deflateBound(&z, uLong(aLength))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    size_t inLeft = aLength;
    int rc = Z_OK;
    // Feed in blocks of 1 MiB.
    constexpr size_t Block = 1048576;
    while (rc == Z_OK) {
        // Each round sets avail_in anew, which is right only because deflate uses up a whole chunk
        // when it has enough output room. 2.5 MiB go in as 1, 1 and 0.5 MiB; empty input makes one
        // round with chunk 0.
        const size_t chunk = std::min(inLeft, Block);
        z.avail_in = uInt(chunk);
        inLeft -= chunk;
        const size_t outUsed = size_t(reinterpret_cast<char*>(z.next_out) - out.data());
        // Worked out from next_out each round and capped, as zlib counts in 32 bits.
        z.avail_out = uInt(std::min<size_t>(size_t(out.size()) - outUsed, 0x7FFFFFFF));
        // The last chunk is sent with Z_FINISH, which makes deflate write the end of the stream.
        rc = deflate(&z, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_out == 0) {
            deflateEnd(&z);
            throw EVeskError(QStringLiteral("deflate: buffer too small"));
        }
        // No progress although output room is left is not an error for zlib, so the loop goes on.
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
        if (inLeft == 0 && z.avail_in == 0 && rc == Z_OK)
            continue;
    }
    const qsizetype used = qsizetype(reinterpret_cast<char*>(z.next_out) - out.data());
    deflateEnd(&z);
    // Only Z_STREAM_END proves that the stream is complete. The zlib state is released before the
    // throw, since no guard object does it here.
    if (rc != Z_STREAM_END)
        throw EVeskError(QStringLiteral("deflate failed"));
    out.resize(used);
    return out;
}

// Replaces the contents of aOut and keeps aExtraCapacity unused bytes behind them, for instance
// the padding ParsePadded requires. On false, aOut may hold part of the data.
bool InflateZlib(const char* aData, size_t aLength, TByteBuffer& aOut, size_t aExtraCapacity)
{
    aOut.Clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    // Releases the zlib state on each way out, including an exception from Reserve.
    struct TEnd
    {
        z_stream* fStream;
        ~TEnd() { inflateEnd(fStream); }
    } end{&z};
    // Straight into one buffer that grows by doubling (remapped, not copied);
    // documents compress about ten to one, so start there.
    aOut.Reserve(std::max<size_t>(aLength * 8, 65536) + aExtraCapacity);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData));
    size_t inLeft = aLength;
    while (true) {
        // Refilled only when the last chunk is used up. The input is one block, so next_in is
        // already at the right place; the limit keeps the size within 32 bits.
        if (z.avail_in == 0 && inLeft > 0) {
            const size_t chunk = std::min<size_t>(inLeft, 1u << 30);
            z.avail_in = uInt(chunk);
            inLeft -= chunk;
        }
        // Guarantees that room below is above zero, or inflate could not make progress.
        if (aOut.Capacity() - aOut.Size() <= aExtraCapacity)
            aOut.Reserve(aOut.Capacity() * 2);
        const size_t room = std::min<size_t>(aOut.Capacity() - aOut.Size() - aExtraCapacity, 1u << 30);
        // Set in each round because Reserve may have moved the buffer.
        z.next_out = reinterpret_cast<Bytef*>(aOut.Data() + aOut.Size());
        z.avail_out = uInt(room);
        const uInt inBefore = z.avail_in;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = room - z.avail_out;
        aOut.Commit(produced);
        // Bytes after the end of the stream are ignored.
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        // Nothing written, nothing consumed and nothing left to feed: without this exit the loop
        // would never end.
        if (produced == 0 && inBefore == z.avail_in && z.avail_in == 0 && inLeft == 0)
            return false; // truncated stream
    }
    // The rounds above have held these bytes back already, so Reserve finds enough capacity and
    // returns at once.
    aOut.Reserve(aOut.Size() + aExtraCapacity);
    return true;
}

// Inflates into a temporary buffer first, so aOut keeps its old text when the data is damaged. The
// spare capacity is reserved in the string, where the caller needs it.
bool InflateZlib(const QByteArray& aData, std::string& aOut, size_t aExtraCapacity)
{
    TByteBuffer buffer;
    if (!InflateZlib(aData.constData(), size_t(aData.size()), buffer))
        return false;
    aOut.clear();
    aOut.reserve(buffer.Size() + aExtraCapacity);
    aOut.append(buffer.Data(), buffer.Size());
    return true;
}
