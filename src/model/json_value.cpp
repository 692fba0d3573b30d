/*
 * Gives read access to JSON parsed by simdjson's DOM parser, through small value views instead of
 * simdjson types. A document parses into buffers it owns, and a view is just a document pointer
 * and a tape index, turned back into a simdjson element for each query. Views and the string views
 * taken from them therefore end with the document or its next parse. A wrong type or a missing
 * value is reported by an invalid view, 0 or False. When a small document ends, its buffers go to
 * one spare per thread, which the next document on that thread takes over.
 */
#include "model/json_value.h"
#include <QByteArray>
#include <simdjson.h>
#include <sanitizer/asan_interface.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace dom = simdjson::dom;

// TJSONValue ----------------------------------------------------------------

struct TJSONAccess
{
    static_assert(sizeof(dom::element) == sizeof(const void*) + sizeof(size_t), "element layout");
    // The bytes are copied in and out because the element's members are private. Both directions
    // rely on the document pointer coming first and the index second; the assert above checks the
    // total size, not that order, so look at it again when simdjson is updated.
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

// No value and a JSON null both give Null here. IsValid tells them apart, and IsNull is true for a
// real null alone.
TJSONType TJSONValue::Type() const
{
    if (!fDoc)
        return TJSONType::Null;
    switch (TJSONAccess::ToElement(*this).type()) {
    case dom::element_type::ARRAY: return TJSONType::Array;
    case dom::element_type::OBJECT: return TJSONType::Object;
    case dom::element_type::INT64: return TJSONType::Int64;
    case dom::element_type::UINT64: return TJSONType::UInt64;
    case dom::element_type::DOUBLE: return TJSONType::Double;
    case dom::element_type::STRING: return TJSONType::String;
    case dom::element_type::BOOL: return TJSONType::Bool;
    case dom::element_type::NULL_VALUE: return TJSONType::Null;
    }
    return TJSONType::Null;
}

bool TJSONValue::IsObject() const { return fDoc && TJSONAccess::ToElement(*this).is_object(); }
bool TJSONValue::IsArray() const { return fDoc && TJSONAccess::ToElement(*this).is_array(); }
bool TJSONValue::IsString() const { return fDoc && TJSONAccess::ToElement(*this).is_string(); }
bool TJSONValue::IsNumber() const { return fDoc && TJSONAccess::ToElement(*this).is_number(); }
bool TJSONValue::IsBool() const { return fDoc && TJSONAccess::ToElement(*this).is_bool(); }
bool TJSONValue::IsNull() const { return fDoc && TJSONAccess::ToElement(*this).is_null(); }

// Each call scans from the first member, so reading many keys of a big object costs members times
// keys; ForEachMemberRaw gets them all in one pass. aKey is compared with the unescaped key, byte
// for byte.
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

// An index past the end gives an invalid value. simdjson walks the array from its start to reach
// aIndex, so a loop over At takes quadratic time; use ForEachElement for that.
TJSONValue TJSONValue::At(size_t aIndex) const
{
    dom::array arr;
    if (!fDoc || TJSONAccess::ToElement(*this).get_array().get(arr) != simdjson::SUCCESS)
        return {};
    dom::element e;
    if (arr.at(aIndex).get(e) != simdjson::SUCCESS)
        return {};
    return TJSONAccess::FromElement(e);
}

QList<TJSONValue> TJSONValue::Elements() const
{
    QList<TJSONValue> result;
    ForEachElement([&](const TJSONValue& v) { result.append(v); });
    return result;
}

size_t TJSONValue::ElementCount() const
{
    dom::array arr;
    if (!fDoc || TJSONAccess::ToElement(*this).get_array().get(arr) != simdjson::SUCCESS)
        return 0;
    return arr.size();
}

size_t TJSONValue::MemberCount() const
{
    dom::object obj;
    if (!fDoc || TJSONAccess::ToElement(*this).get_object().get(obj) != simdjson::SUCCESS)
        return 0;
    return obj.size();
}

// Visits in document order, and the callback has no way to stop the walk. Anything but an array
// results in no calls.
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

void TJSONValue::ForEachMemberRaw(void (*aVisit)(void*, std::string_view, const TJSONValue&), void* aContext) const
{
    if (!fDoc)
        return;
    dom::object obj;
    if (TJSONAccess::ToElement(*this).get_object().get(obj) != simdjson::SUCCESS)
        return;
    for (auto field : obj)
        aVisit(aContext, field.key, TJSONAccess::FromElement(field.value));
}

// The view points into the document's string buffer, not into the parsed text, so it outlives that
// text but not the next parse. Escapes are already resolved.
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

// Accepts whole numbers written as doubles too: 1e3 gives 1000, while 2.5 is refused. aValue stays
// as it was on False.
bool TJSONValue::GetInt64(qint64& aValue) const
{
    if (!fDoc)
        return false;
    const dom::element e = TJSONAccess::ToElement(*this);
    int64_t i;
    if (e.get_int64().get(i) == simdjson::SUCCESS) {
        aValue = i;
        return true;
    }
    double d;
    // The limit lies a little below 2^63 (about 9.223e18), since casting a double outside the
    // integer's range is undefined. Integers from 2^63 up also arrive here as doubles and are
    // refused by it.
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
    // Same idea with 2^64 (about 1.845e19) as the bound. A negative integer such as -5 fails
    // above, arrives here as -5.0 and is refused by d >= 0.
    if (e.get_double().get(d) == simdjson::SUCCESS && std::isfinite(d) && d == std::trunc(d) && d >= 0 && d < 1.8e19) {
        aValue = quint64(d);
        return true;
    }
    return false;
}

// Integers are converted, so 3 reads as 3.0; large ones may lose precision.
bool TJSONValue::GetDouble(double& aValue) const
{
    return fDoc && TJSONAccess::ToElement(*this).get_double().get(aValue) == simdjson::SUCCESS;
}

bool TJSONValue::GetBool(bool& aValue) const
{
    return fDoc && TJSONAccess::ToElement(*this).get_bool().get(aValue) == simdjson::SUCCESS;
}

// TJSONDocument -------------------------------------------------------------

namespace
{
// A copy of a text larger than this is freed after parsing (the parsed values
// hold their own strings), so a large text does not stay twice in memory.
constexpr size_t KeepCopyUpTo = size_t(1) << 20;
// The parser's buffers take some fourteen bytes per text byte. Those of a
// document sized for at most this much text go to a spare of the thread when
// the document ends, and the next document takes them: small documents
// (items, pasted objects, payloads) then parse without allocating them anew.
constexpr size_t KeepSpareUpTo = size_t(128) << 10;

// Texts up to that size get a power of two, so that a spare serves the next
// texts of about the same size without growing each time.
size_t ParserCapacity(size_t aLength)
{
    if (aLength > KeepSpareUpTo)
        return aLength;
    size_t capacity = 4096;
    while (capacity < aLength)
        capacity *= 2;
    return capacity;
}
} // namespace

// Values point at the document inside fParser, so a TImpl must keep its address while they are in
// use. It lives on the heap, and handing it to or from the spare moves just the pointer.
struct TJSONDocument::TImpl
{
    dom::parser fParser;
    dom::element fRoot;
    size_t fMaxDepth = MaxDepth;
    bool fAllocated = false;
    bool fValid = false;
    std::unique_ptr<char[]> fCopy; // padded copy of the last text given to Parse
    size_t fCopyCapacity = 0;

    struct TSpare
    {
        std::unique_ptr<TImpl> fImpl;
        bool fGone = false; // the thread is ending: nothing is kept any more
        ~TSpare()
        {
            fImpl.reset();
            fGone = true;
        }
    };
    // Under AddressSanitizer a value still read from an ended document is
    // reported, as it would be if the buffers had been freed.
    void Poison(bool aPoisoned)
    {
        dom::document& doc = fParser.doc;
        if (!fAllocated || !doc.tape || !doc.string_buf)
            return;
        const size_t capacity = doc.capacity();
        if (aPoisoned) {
            ASAN_POISON_MEMORY_REGION(doc.tape.get(), capacity * sizeof(uint64_t));
            ASAN_POISON_MEMORY_REGION(doc.string_buf.get(), capacity);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(doc.tape.get(), capacity * sizeof(uint64_t));
            ASAN_UNPOISON_MEMORY_REGION(doc.string_buf.get(), capacity);
        }
        (void)capacity;
    }
    static TSpare& Spare()
    {
        thread_local TSpare spare;
        return spare;
    }
};

TJSONDocument::TJSONDocument(size_t aMaxDepth)
{
    TImpl::TSpare& spare = TImpl::Spare();
    fImpl = spare.fImpl ? std::move(spare.fImpl) : std::make_unique<TImpl>();
    // Must come before any parse, which writes into these buffers.
    fImpl->Poison(false);
    // A spare may have been set up for another depth; ParsePadded compares the two and allocates
    // again when they differ.
    fImpl->fMaxDepth = aMaxDepth;
}

TJSONDocument::~TJSONDocument()
{
    TImpl::TSpare& spare = TImpl::Spare();
    // Returning here leaves fImpl to its unique_ptr, which frees everything. That happens when the
    // thread is ending, a spare is already kept, nothing was ever allocated, or the parser is too
    // large to keep.
    if (!fImpl || spare.fGone || spare.fImpl || !fImpl->fAllocated || fImpl->fParser.capacity() > KeepSpareUpTo)
        return;
    // Without this the next document would offer this one's root before parsing anything.
    fImpl->fValid = false;
    if (fImpl->fCopyCapacity > KeepSpareUpTo) {
        fImpl->fCopy.reset();
        fImpl->fCopyCapacity = 0;
    }
    fImpl->Poison(true);
    spare.fImpl = std::move(fImpl);
}

size_t TJSONDocument::PaddingBytes() { return simdjson::SIMDJSON_PADDING; }

bool TJSONDocument::ParsePadded(const char* aText, size_t aLength)
{
    TImpl& d = *fImpl;
    // Cleared first, so that after any failure below Root gives no value instead of one from the
    // previous text.
    d.fValid = false;
    // Sized for the first text; a longer one later grows it while parsing.
    if (!d.fAllocated || d.fParser.capacity() < aLength || d.fParser.max_depth() != d.fMaxDepth) {
        if (d.fParser.allocate(ParserCapacity(aLength), d.fMaxDepth) != simdjson::SUCCESS)
            return false;
        d.fAllocated = true;
    }
    // The parsed document's buffers too: the parser would size them to this text alone.
    if (d.fParser.doc.capacity() < aLength && d.fParser.doc.allocate(ParserCapacity(aLength)) != simdjson::SUCCESS)
        return false;
    // False tells simdjson not to make its own padded copy; the caller guarantees the readable
    // bytes after the text.
    if (d.fParser.parse(aText, aLength, false).get(d.fRoot) != simdjson::SUCCESS)
        return false;
    d.fValid = true;
    return true;
}

bool TJSONDocument::Parse(std::string_view aText)
{
    TImpl& d = *fImpl;
    const size_t padding = simdjson::SIMDJSON_PADDING;
    if (!d.fCopy || d.fCopyCapacity < aText.size()) {
        // The old copy goes before the new one is allocated, so the two never take memory
        // together, and the capacity of 0 stays true if new raises.
        d.fCopy.reset();
        d.fCopyCapacity = 0;
        const size_t capacity = ParserCapacity(aText.size());
        d.fCopy.reset(new char[capacity + padding]);
        d.fCopyCapacity = capacity;
    }
    if (!aText.empty())
        std::memcpy(d.fCopy.get(), aText.data(), aText.size());
    // Fits even when the text fills the copy, as the padding was allocated on top of the capacity.
    // It also clears what a longer earlier text left there.
    std::memset(d.fCopy.get() + aText.size(), 0, padding);
    const bool ok = ParsePadded(d.fCopy.get(), aText.size());
    if (d.fCopyCapacity > KeepCopyUpTo) {
        d.fCopy.reset();
        d.fCopyCapacity = 0;
    }
    return ok;
}

// simdjson refuses invalid UTF-8. On failure the text is decoded and encoded again, which replaces
// bad bytes with U+FFFD: a stray FF becomes EF BF BD. Text that comes back unchanged has a real
// syntax error, so the first result stands.
bool TJSONDocument::ParseText(const char* aText, size_t aLength, bool aPadded)
{
    if (aPadded ? ParsePadded(aText, aLength) : Parse(std::string_view(aText, aLength)))
        return true;
    // Only text that changes when decoded is worth a second attempt.
    const QByteArray clean = QString::fromUtf8(aText, qsizetype(aLength)).toUtf8();
    if (size_t(clean.size()) == aLength && std::memcmp(clean.constData(), aText, aLength) == 0)
        return false;
    // clean dies on return, which is fine since Parse copies it and the values use the document's
    // own buffers.
    return Parse(std::string_view(clean.constData(), size_t(clean.size())));
}

TJSONValue TJSONDocument::Root() const
{
    return fImpl->fValid ? TJSONAccess::FromElement(fImpl->fRoot) : TJSONValue();
}
