#pragma once
// JSON reading (a thin view over a parsed document) and writing (our own
// writer that emits the exact document text), plus the value encodings that
// every persistent class uses.
#include "model/vesk_types.h"
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class TItem;
class TReferenceLoader;

// A byte buffer for document texts of any size. Growing never zero-fills, and
// a large buffer is remapped rather than copied when it grows, so a large
// text costs neither a fill nor repeated copies.
class TByteBuffer
{
public:
    TByteBuffer() = default;
    ~TByteBuffer();
    TByteBuffer(TByteBuffer&& aOther) noexcept;
    TByteBuffer& operator=(TByteBuffer&& aOther) noexcept;
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;

    char* Data() { return fData; }
    const char* Data() const { return fData; }
    size_t Size() const { return fSize; }
    size_t Capacity() const { return fCapacity; }
    std::string_view View() const { return std::string_view(fData, fSize); }

    // At least aCapacity bytes in total; raises std::bad_alloc. A large size
    // asked for here is taken as (nearly) final and may get huge pages; the
    // small steps of Room do not, since moving huge pages would split them.
    void Reserve(size_t aCapacity);
    // Room for aCount more bytes after the data; the bytes there are undefined.
    char* Room(size_t aCount)
    {
        if (fCapacity - fSize < aCount)
            Expand(aCount);
        return fData + fSize;
    }
    // Takes aCount bytes written into the room as data.
    void Commit(size_t aCount) { fSize += aCount; }
    void Append(const char* aData, size_t aCount)
    {
        char* p = Room(aCount);
        if (aCount)
            std::memcpy(p, aData, aCount);
        fSize += aCount;
    }
    void Append(std::string_view aText) { Append(aText.data(), aText.size()); }
    void Append(char aChar)
    {
        *Room(1) = aChar;
        ++fSize;
    }
    // Shortens the data (longer sizes are ignored).
    void Truncate(size_t aSize)
    {
        if (aSize < fSize)
            fSize = aSize;
    }
    void Clear() { fSize = 0; }
    // Frees the memory.
    void Release();

private:
    void Expand(size_t aCount);
    void Allocate(size_t aCapacity, bool aFinal);
    static void Free(char* aData, size_t aCapacity, bool aMapped);

    char* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
    bool fMapped = false; // a mapping of its own (large buffers on Linux)
};

// A read-only view of one value of a parsed JSON document. Valid while the
// TJSONDocument it came from lives. Default-constructed: no value.
class TJSONValue
{
public:
    TJSONValue() = default;

    bool IsValid() const { return fDoc != nullptr; }
    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;
    bool IsNumber() const;
    bool IsBool() const;
    bool IsNull() const;

    // Object member by key; an invalid value when missing or not an object.
    TJSONValue Get(std::string_view aKey) const;
    // Array elements (empty for anything but an array).
    QList<TJSONValue> Elements() const;
    // Number of array elements (0 for anything but an array).
    size_t ElementCount() const;
    // Calls aVisit for every array element; avoids building a list.
    template<class F> void ForEachElement(F&& aVisit) const
    {
        ForEachElementRaw([](void* aContext, const TJSONValue& aValue) { (*static_cast<std::remove_reference_t<F>*>(aContext))(aValue); }, &aVisit);
    }
    void ForEachElementRaw(void (*aVisit)(void*, const TJSONValue&), void* aContext) const;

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
// clipboard text cannot exhaust the stack while items are built.
class TJSONDocument
{
public:
    static constexpr size_t MaxDepth = 512;

    TJSONDocument();
    ~TJSONDocument();
    TJSONDocument(const TJSONDocument&) = delete;
    TJSONDocument& operator=(const TJSONDocument&) = delete;

    // Parses UTF-8 text; False on any syntax error (nothing raised).
    bool Parse(std::string_view aText);
    // Parses a buffer that already has at least PaddingBytes readable bytes after aLength.
    bool ParsePadded(const char* aText, size_t aLength);
    TJSONValue Root() const;
    static size_t PaddingBytes();

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

// Streaming writer that produces the document text. Formatted: 4 blanks per
// level, CR LF line ends, "key": value. Marks allow dropping what one failed
// child wrote.
class TJSONWriter
{
public:
    explicit TJSONWriter(bool aFormatted);

    bool Formatted() const { return fFormatted; }

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // Starts a member of the current object.
    void Key(std::string_view aKey);
    void String(const QString& aValue);
    void StringUtf8(std::string_view aValue);
    void Raw(std::string_view aText); // a number or literal as is
    void Bool(bool aValue);
    void Null();

    struct TMark { size_t fLength; size_t fDepth; size_t fCount; bool fKeyPending; };
    TMark Mark() const;
    void Rollback(const TMark& aMark);

    std::string_view Text() const { return fText.View(); }
    std::string TakeText();
    // The text built so far, for writing it out without a copy.
    TByteBuffer& Buffer() { return fText; }

private:
    void BeforeValue();
    void NewLine(size_t aDepth);
    void Escaped(std::string_view aUtf8);
    void Escaped(const QString& aValue);

    bool fFormatted;
    bool fKeyPending = false;
    TByteBuffer fText;
    QList<size_t> fCounts; // members/elements written per open container
};

// Value encodings --------------------------------------------------------

// Text forms used by the writers (also for tests and other modules).
std::string FloatToJSONText(double aValue);          // 17 significant digits, ".0" when plain
QString DateTimeToJSONText(TDateTime aValue);        // "yyyy-mm-ddThh:nn:ss.zzzZ", "" for <= 0
bool JSONTextToDateTime(const QString& aText, TDateTime& aValue);
QString ColorToJSONText(TColor aValue);              // table name or "$" + 8 hex digits
bool JSONTextToColor(const QString& aText, TColor& aValue); // name, "$hex" or decimal
QString GUIDToString(const QUuid& aGUID);            // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
bool StringToGUID(std::string_view aText, QUuid& aGUID);
QUuid CreateGUID();                                  // random (version 4)
QByteArray BytesToBase64Lines(const QByteArray& aBytes); // CR LF after every 76 characters

void WriteObjectToJSON(TJSONWriter& aJSON, std::string_view aKey, const TItem* aItem, TJSONSaveParmas aParams);
void WriteStringToJSON(TJSONWriter& aJSON, std::string_view aKey, const QString& aValue);
void WriteBooleanToJSON(TJSONWriter& aJSON, std::string_view aKey, bool aValue);
void WriteByteToJSON(TJSONWriter& aJSON, std::string_view aKey, quint8 aValue);
void WriteWordToJSON(TJSONWriter& aJSON, std::string_view aKey, quint16 aValue);
void WriteIntegerToJSON(TJSONWriter& aJSON, std::string_view aKey, qint32 aValue);
void WriteCardinalToJSON(TJSONWriter& aJSON, std::string_view aKey, quint32 aValue);
void WriteFloatToJSON(TJSONWriter& aJSON, std::string_view aKey, double aValue);
void WriteDateTimeToJSON(TJSONWriter& aJSON, std::string_view aKey, TDateTime aValue);
void WriteColorToJSON(TJSONWriter& aJSON, std::string_view aKey, TColor aValue);
void WriteBytesToJSON(TJSONWriter& aJSON, std::string_view aKey, const QByteArray& aValue);
void WriteGUIDToJSON(TJSONWriter& aJSON, std::string_view aKey, const QUuid& aValue);
void WriteGUIDArrayToJSON(TJSONWriter& aJSON, std::string_view aKey, const QList<QUuid>& aValue);

bool ReadStringFromJSON(const TJSONValue& aJSON, std::string_view aKey, QString& aValue);
bool ReadBooleanFromJSON(const TJSONValue& aJSON, std::string_view aKey, bool& aValue);
bool ReadByteFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint8& aValue);
bool ReadWordFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint16& aValue);
bool ReadIntegerFromJSON(const TJSONValue& aJSON, std::string_view aKey, qint32& aValue);
bool ReadCardinalFromJSON(const TJSONValue& aJSON, std::string_view aKey, quint32& aValue);
bool ReadFloatFromJSON(const TJSONValue& aJSON, std::string_view aKey, double& aValue);
bool ReadDateTimeFromJSON(const TJSONValue& aJSON, std::string_view aKey, TDateTime& aValue);
bool ReadColorFromJSON(const TJSONValue& aJSON, std::string_view aKey, TColor& aValue);   // raises on a bad text
bool ReadBytesFromJSON(const TJSONValue& aJSON, std::string_view aKey, QByteArray& aValue);
bool ReadGUIDFromJSON(const TJSONValue& aJSON, std::string_view aKey, QUuid& aValue);     // raises on a bad text
bool ReadGUIDArrayFromJSON(const TJSONValue& aJSON, std::string_view aKey, QList<QUuid>& aValue);

// Children created by class name. With a key the child's owner becomes aOwner.
bool LoadClass(TItem* aOwner, const TJSONValue& aJSON, TReferenceLoader* aLoader, std::string_view aKey, TItem*& aChild);

// zlib stream helpers (RFC 1950, default level).
QByteArray CompressZlib(const char* aData, size_t aLength);
// Inflates a whole zlib stream; aExtraCapacity bytes stay allocated after the data.
bool InflateZlib(const QByteArray& aData, std::string& aOut, size_t aExtraCapacity = 0);
bool InflateZlib(const char* aData, size_t aLength, TByteBuffer& aOut, size_t aExtraCapacity = 0);
