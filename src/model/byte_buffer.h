#pragma once
// Byte buffers for document texts of any size and the zlib stream helpers
// that fill them.
#include <QByteArray>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// A byte buffer for document texts of any size. Growing never zero-fills and
// doubles the capacity, so a large text costs no fill and few copies.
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

    // At least aCapacity bytes in total; raises std::bad_alloc.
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

    char* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
};

// The longest text a packed document may unpack to (the largest documents
// met are about 100 MB). A few bytes of zlib stream can stand for a thousand
// times as many: past this the stream is refused, so that a small file
// cannot take memory and time without end.
constexpr size_t cMaxUnpackedText = size_t(256) << 20;

// zlib stream helpers (RFC 1950, default level).
QByteArray CompressZlib(const char* aData, size_t aLength);
// Inflates a whole zlib stream; aExtraCapacity bytes stay allocated after the
// data. False for a damaged or cut-off stream, and for one whose text would be
// longer than aLimit (then aTooLong, when given, is set and no more than
// aLimit + 1 bytes were unpacked).
bool InflateZlib(const QByteArray& aData, std::string& aOut, size_t aExtraCapacity = 0, size_t aLimit = cMaxUnpackedText,
                 bool* aTooLong = nullptr);
bool InflateZlib(const char* aData, size_t aLength, TByteBuffer& aOut, size_t aExtraCapacity = 0,
                 size_t aLimit = cMaxUnpackedText, bool* aTooLong = nullptr);
