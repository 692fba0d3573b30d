#pragma once
// Byte buffers for document texts of any size and the zlib stream helpers
// that fill them.
#include <QByteArray>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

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

// zlib stream helpers (RFC 1950, default level).
QByteArray CompressZlib(const char* aData, size_t aLength);
// Inflates a whole zlib stream; aExtraCapacity bytes stay allocated after the data.
bool InflateZlib(const QByteArray& aData, std::string& aOut, size_t aExtraCapacity = 0);
// aChecksumBeside: a large stream's checksum is summed on a thread of its own
// while it inflates (for reads that run beside other work); same result.
bool InflateZlib(const char* aData, size_t aLength, TByteBuffer& aOut, size_t aExtraCapacity = 0, bool aChecksumBeside = false);
