#pragma once
// Reading JSON: one parsed text and read-only views of its values. Documents,
// JSON paths and received payloads all read through these two classes.
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <string_view>
#include <type_traits>

enum class TJSONType : quint8 { Null, Bool, Int64, UInt64, Double, String, Array, Object };

// A read-only view of one value of a parsed JSON text. Valid while the
// TJSONDocument it came from lives and parses nothing else. Default-constructed:
// no value.
class TJSONValue
{
public:
    TJSONValue() = default;

    bool IsValid() const { return fDoc != nullptr; }
    // The same value of the same document.
    bool IsSame(const TJSONValue& aOther) const { return fDoc == aOther.fDoc && fIndex == aOther.fIndex; }
    // The kind of a valid value (Null for an invalid one). Integers that fit
    // 64 signed bits are Int64, larger ones UInt64, all others Double.
    TJSONType Type() const;
    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;
    bool IsNumber() const;
    bool IsBool() const;
    bool IsNull() const;

    // Object member by key, the first of that name; an invalid value when
    // missing or not an object.
    TJSONValue Get(std::string_view aKey) const;
    // Array element by position; an invalid value when out of range or not an array.
    TJSONValue At(size_t aIndex) const;
    // Array elements (empty for anything but an array).
    QList<TJSONValue> Elements() const;
    // Number of array elements (0 for anything but an array).
    size_t ElementCount() const;
    // Number of object members (0 for anything but an object).
    size_t MemberCount() const;
    // Calls aVisit for every array element; avoids building a list.
    template<class F> void ForEachElement(F&& aVisit) const
    {
        ForEachElementRaw([](void* aContext, const TJSONValue& aValue) { (*static_cast<std::remove_reference_t<F>*>(aContext))(aValue); }, &aVisit);
    }
    void ForEachElementRaw(void (*aVisit)(void*, const TJSONValue&), void* aContext) const;
    // Calls aVisit(key, value) for every object member in text order.
    template<class F> void ForEachMember(F&& aVisit) const
    {
        ForEachMemberRaw([](void* aContext, std::string_view aKey, const TJSONValue& aValue) { (*static_cast<std::remove_reference_t<F>*>(aContext))(aKey, aValue); },
                         &aVisit);
    }
    void ForEachMemberRaw(void (*aVisit)(void*, std::string_view, const TJSONValue&), void* aContext) const;

    bool GetString(std::string_view& aValue) const;
    bool GetString(QString& aValue) const;
    bool GetInt64(qint64& aValue) const;
    bool GetUInt64(quint64& aValue) const;
    bool GetDouble(double& aValue) const;
    bool GetBool(bool& aValue) const;

private:
    friend class TJSONDocument;
    friend struct TJSONAccess;
    const void* fDoc = nullptr; // the parsed document
    size_t fIndex = 0;          // tape position
};

// One parsed JSON text. Nesting deeper than the limit is refused, so hostile
// text cannot exhaust the stack while items are built. A document may parse
// one text after another; its buffers are kept between them.
class TJSONDocument
{
public:
    static constexpr size_t MaxDepth = 512;

    explicit TJSONDocument(size_t aMaxDepth = MaxDepth);
    ~TJSONDocument();
    TJSONDocument(const TJSONDocument&) = delete;
    TJSONDocument& operator=(const TJSONDocument&) = delete;

    // Parses UTF-8 text; False on any syntax error (nothing raised).
    bool Parse(std::string_view aText);
    // Parses a buffer that already has at least PaddingBytes readable bytes after aLength.
    bool ParsePadded(const char* aText, size_t aLength);
    // Parses as a text reader would read the bytes: sequences that are not
    // UTF-8 are taken as replacement characters (U+FFFD). aPadded: as for ParsePadded.
    bool ParseText(const char* aText, size_t aLength, bool aPadded = false);
    TJSONValue Root() const;
    static size_t PaddingBytes();

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};
