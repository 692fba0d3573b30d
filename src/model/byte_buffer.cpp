#include "model/byte_buffer.h"
#include "model/huge_pages.h"
#include "platform/vesk_error.h"
#include <zlib.h>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

// TByteBuffer ---------------------------------------------------------------

namespace
{
#ifdef __linux__
// Large buffers are mappings of their own: growing remaps the pages instead of
// copying them, and a large final size can be backed by huge pages.
constexpr size_t MapFrom = size_t(1) << 20;
// From two huge pages on, at least one whole huge page lies inside.
constexpr size_t HugeFrom = size_t(4) << 20;

size_t PageRounded(size_t aSize)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (aSize > SIZE_MAX - page)
        throw std::bad_alloc();
    return (aSize + page - 1) & ~(page - 1);
}
#endif
} // namespace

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

TByteBuffer::TByteBuffer(TByteBuffer&& aOther) noexcept
    : fData(std::exchange(aOther.fData, nullptr)), fSize(std::exchange(aOther.fSize, 0)), fCapacity(std::exchange(aOther.fCapacity, 0)),
      fMapped(std::exchange(aOther.fMapped, false))
{
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& aOther) noexcept
{
    if (this != &aOther) {
        Free(fData, fCapacity, fMapped);
        fData = std::exchange(aOther.fData, nullptr);
        fSize = std::exchange(aOther.fSize, 0);
        fCapacity = std::exchange(aOther.fCapacity, 0);
        fMapped = std::exchange(aOther.fMapped, false);
    }
    return *this;
}

void TByteBuffer::Reserve(size_t aCapacity)
{
    Allocate(aCapacity, true);
}

void TByteBuffer::Allocate(size_t aCapacity, bool aFinal)
{
    if (aCapacity <= fCapacity)
        return;
#ifdef __linux__
    if (aCapacity >= MapFrom) {
        const size_t capacity = PageRounded(aCapacity);
        void* p;
        if (fMapped) {
            p = mremap(fData, fCapacity, capacity, MREMAP_MAYMOVE);
        } else {
            // A large final size starts on a huge page; its pages are only
            // reserved until written, so a generous guess costs nothing.
            if (aFinal && capacity >= HugeFrom) {
                p = MapHugePageAligned(capacity, true);
                if (!p)
                    p = MAP_FAILED;
            } else {
                p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            }
            if (p != MAP_FAILED && fSize)
                std::memcpy(p, fData, fSize); // below MapFrom: small
            if (p != MAP_FAILED)
                std::free(fData);
        }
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
    Allocate(std::max({fSize + aCount, fCapacity * 2, size_t(4096)}), false);
}

void TByteBuffer::Release()
{
    Free(fData, fCapacity, fMapped);
    fData = nullptr;
    fSize = fCapacity = 0;
    fMapped = false;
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

namespace
{
// The Adler-32 of an inflated text, summed on a thread of its own while the
// inflate goes on: the sum costs about as much as the inflate itself. The
// inflate hands over each piece it finished and waits for the sum before its
// buffer moves.
class TChecksumBeside
{
public:
    ~TChecksumBeside() { Stop(); }

    // False when no thread could be had.
    bool Start()
    {
        try {
            fWorker = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    // The text now reaches aSize bytes from aData; what was handed over before stays as it is.
    void Publish(const char* aData, size_t aSize)
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fData = aData;
            fPublished = aSize;
        }
        fWake.notify_one();
    }
    // Before the text moves: waits until everything handed over is summed.
    void Hold()
    {
        std::unique_lock<std::mutex> lock(fLock);
        fCaughtUp.wait(lock, [this] { return fChecked == fPublished; });
    }
    // The sum of everything handed over.
    uLong Finish()
    {
        Stop();
        return fSum;
    }

private:
    void Run()
    {
        uLong sum = adler32(0L, Z_NULL, 0);
        std::unique_lock<std::mutex> lock(fLock);
        while (true) {
            fWake.wait(lock, [this] { return fPublished > fChecked || fDone; });
            if (fPublished == fChecked)
                break; // done
            const char* from = fData + fChecked;
            const size_t count = fPublished - fChecked;
            lock.unlock();
            sum = adler32_z(sum, reinterpret_cast<const Bytef*>(from), count);
            lock.lock();
            fChecked += count;
            fCaughtUp.notify_one();
        }
        fSum = sum; // read after the join
    }
    void Stop()
    {
        if (!fWorker.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(fLock);
            fDone = true;
        }
        fWake.notify_one();
        fWorker.join();
    }

    std::mutex fLock;
    std::condition_variable fWake, fCaughtUp;
    const char* fData = nullptr;
    size_t fPublished = 0, fChecked = 0;
    bool fDone = false;
    uLong fSum = 0;
    std::thread fWorker;
};
} // namespace

bool InflateZlib(const char* aData, size_t aLength, TByteBuffer& aOut, size_t aExtraCapacity, bool aChecksumBeside)
{
    aOut.Clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    struct TEnd
    {
        z_stream* fStream;
        ~TEnd() { inflateEnd(fStream); }
    } end{&z};
    // Straight into one buffer that grows by doubling as the text comes
    // (large ones are remapped, not copied). A first guess near the final
    // size would be reserved, and for a damaged stream filled, in vain. A
    // large stream starts in a mapping that starts on a huge page and is
    // large enough for most texts (documents pack some 10 to 30 times): its
    // pages are only reserved until the text reaches them, they fault in as
    // huge pages, and a remap that would split them is rarely needed.
    if (aLength > SIZE_MAX / 64 || aExtraCapacity > SIZE_MAX / 4)
        throw std::bad_alloc();
    constexpr size_t LargeStream = size_t(256) << 10;
    constexpr size_t LargestGuess = size_t(512) << 20;
    const size_t guess = aLength >= LargeStream ? std::min(aLength * 48, std::max(aLength * 16, LargestGuess)) : aLength * 2;
    aOut.Reserve(std::max<size_t>(guess, 4096) + aExtraCapacity);
    // zlib still reads the header and the stored sum; it only leaves the
    // summing to the thread beside, in pieces small enough to overlap.
    std::optional<TChecksumBeside> beside;
    if (aChecksumBeside && aLength >= LargeStream) {
        beside.emplace();
        if (!beside->Start() || inflateValidate(&z, 0) != Z_OK)
            beside.reset();
    }
    constexpr size_t Piece = size_t(256) << 10;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(aData));
    size_t inLeft = aLength;
    while (true) {
        if (z.avail_in == 0 && inLeft > 0) {
            const size_t chunk = std::min<size_t>(inLeft, 1u << 30);
            z.avail_in = uInt(chunk);
            inLeft -= chunk;
        }
        if (aOut.Capacity() - aOut.Size() <= aExtraCapacity) {
            if (beside)
                beside->Hold();
            aOut.Reserve(aOut.Capacity() * 2);
        }
        const size_t room = std::min<size_t>(aOut.Capacity() - aOut.Size() - aExtraCapacity, beside ? Piece : size_t(1u << 30));
        z.next_out = reinterpret_cast<Bytef*>(aOut.Data() + aOut.Size());
        z.avail_out = uInt(room);
        const uInt inBefore = z.avail_in;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = room - z.avail_out;
        aOut.Commit(produced);
        if (beside && produced)
            beside->Publish(aOut.Data(), aOut.Size());
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        if (produced == 0 && inBefore == z.avail_in && z.avail_in == 0 && inLeft == 0)
            return false; // truncated stream
    }
    if (beside) {
        // The stored sum: the stream's last four bytes, most significant first.
        const auto* trailer = z.next_in - 4;
        const uLong stored = (uLong(trailer[0]) << 24) | (uLong(trailer[1]) << 16) | (uLong(trailer[2]) << 8) | uLong(trailer[3]);
        if (beside->Finish() != stored)
            return false;
    }
    aOut.Reserve(aOut.Size() + aExtraCapacity);
    return true;
}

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
