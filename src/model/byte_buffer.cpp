#include "model/byte_buffer.h"
#include "platform/vesk_error.h"
#include <zlib.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

// TByteBuffer ---------------------------------------------------------------

TByteBuffer::~TByteBuffer() { std::free(fData); }

TByteBuffer::TByteBuffer(TByteBuffer&& aOther) noexcept
    : fData(std::exchange(aOther.fData, nullptr)), fSize(std::exchange(aOther.fSize, 0)), fCapacity(std::exchange(aOther.fCapacity, 0))
{
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& aOther) noexcept
{
    if (this != &aOther) {
        std::free(fData);
        fData = std::exchange(aOther.fData, nullptr);
        fSize = std::exchange(aOther.fSize, 0);
        fCapacity = std::exchange(aOther.fCapacity, 0);
    }
    return *this;
}

void TByteBuffer::Reserve(size_t aCapacity)
{
    if (aCapacity <= fCapacity)
        return;
    void* p = std::realloc(fData, aCapacity);
    if (!p)
        throw std::bad_alloc();
    fData = static_cast<char*>(p);
    fCapacity = aCapacity;
}

void TByteBuffer::Expand(size_t aCount)
{
    if (aCount > SIZE_MAX / 2 - fSize)
        throw std::bad_alloc();
    Reserve(std::max({fSize + aCount, fCapacity * 2, size_t(4096)}));
}

void TByteBuffer::Release()
{
    std::free(fData);
    fData = nullptr;
    fSize = fCapacity = 0;
}


// zlib --------------------------------------------------------------------------

QByteArray CompressZlib(const char* aData, size_t aLength)
{
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EVeskError(QStringLiteral("deflateInit failed"));
    QByteArray out;
    out.resize(qsizetype(deflateBound(&z, uLong(aLength))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData));
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    size_t inLeft = aLength;
    int rc = Z_OK;
    // Feed in blocks of 1 MiB.
    constexpr size_t Block = 1048576;
    while (rc == Z_OK) {
        const size_t chunk = std::min(inLeft, Block);
        z.avail_in = uInt(chunk);
        inLeft -= chunk;
        const size_t outUsed = size_t(reinterpret_cast<char*>(z.next_out) - out.data());
        z.avail_out = uInt(std::min<size_t>(size_t(out.size()) - outUsed, 0x7FFFFFFF));
        rc = deflate(&z, inLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && z.avail_out == 0) {
            deflateEnd(&z);
            throw EVeskError(QStringLiteral("deflate: buffer too small"));
        }
        if (rc == Z_BUF_ERROR)
            rc = Z_OK;
        if (inLeft == 0 && z.avail_in == 0 && rc == Z_OK)
            continue;
    }
    const qsizetype used = qsizetype(reinterpret_cast<char*>(z.next_out) - out.data());
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw EVeskError(QStringLiteral("deflate failed"));
    out.resize(used);
    return out;
}

bool InflateZlib(const char* aData, size_t aLength, TByteBuffer& aOut, size_t aExtraCapacity, size_t aLimit, bool* aTooLong)
{
    aOut.Clear();
    if (aTooLong)
        *aTooLong = false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    struct TEnd
    {
        z_stream* fStream;
        ~TEnd() { inflateEnd(fStream); }
    } end{&z};
    if (aLength > SIZE_MAX / 4 || aExtraCapacity > SIZE_MAX / 4 || aLimit > SIZE_MAX / 4)
        throw std::bad_alloc();
    // One byte past the limit tells a text that is too long from one that
    // just fits; the buffer never grows beyond that.
    const size_t most = aLimit + 1;
    // Straight into one buffer that grows by doubling as the text comes. A
    // first guess near the final size would be reserved, and for a damaged
    // stream filled, in vain: twice the packed size to start with.
    aOut.Reserve(std::min(std::max<size_t>(aLength * 2, 4096), most) + aExtraCapacity);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData));
    size_t inLeft = aLength;
    while (true) {
        if (z.avail_in == 0 && inLeft > 0) {
            const size_t chunk = std::min<size_t>(inLeft, 1u << 30);
            z.avail_in = uInt(chunk);
            inLeft -= chunk;
        }
        if (aOut.Capacity() - aOut.Size() <= aExtraCapacity)
            aOut.Reserve(std::min(aOut.Capacity() * 2, most + aExtraCapacity));
        const size_t room = std::min({aOut.Capacity() - aOut.Size() - aExtraCapacity, most - aOut.Size(), size_t(1u << 30)});
        z.next_out = reinterpret_cast<Bytef*>(aOut.Data() + aOut.Size());
        z.avail_out = uInt(room);
        const uInt inBefore = z.avail_in;
        // zlib checks the stored Adler-32 when the stream ends.
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = room - z.avail_out;
        aOut.Commit(produced);
        if (aOut.Size() > aLimit) {
            if (aTooLong)
                *aTooLong = true;
            return false;
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        if (produced == 0 && inBefore == z.avail_in && z.avail_in == 0 && inLeft == 0)
            return false; // truncated stream
    }
    aOut.Reserve(aOut.Size() + aExtraCapacity);
    return true;
}

bool InflateZlib(const QByteArray& aData, std::string& aOut, size_t aExtraCapacity, size_t aLimit, bool* aTooLong)
{
    TByteBuffer buffer;
    if (!InflateZlib(aData.constData(), size_t(aData.size()), buffer, 0, aLimit, aTooLong))
        return false;
    aOut.clear();
    aOut.reserve(buffer.Size() + aExtraCapacity);
    aOut.append(buffer.Data(), buffer.Size());
    return true;
}
