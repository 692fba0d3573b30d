#include "model/bitmap_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr std::size_t kSlabBytes = std::size_t(4) << 20;
// Larger bitmaps are few: the heap serves them.
constexpr std::size_t kLargestBlock = kSlabBytes / 16;
// Scan lines of QImage are 32-bit aligned; blocks keep cache lines apart.
constexpr std::size_t kBlockAlign = 64;

class TBitmapPool
{
public:
    void* Allocate(std::size_t aBytes)
    {
        std::lock_guard<std::mutex> lock(fLock);
        std::vector<void*>& free = fFree[aBytes];
        if (!free.empty()) {
            void* block = free.back();
            free.pop_back();
            return block;
        }
        if (fRest < aBytes && !NewRegion(kSlabBytes))
            return nullptr;
        void* block = fNext;
        fNext += aBytes;
        fRest -= aBytes;
        return block;
    }

    void Release(void* aBlock, std::size_t aBytes)
    {
        std::lock_guard<std::mutex> lock(fLock);
        fFree[aBytes].push_back(aBlock);
    }

    void Reserve(std::size_t aBytes)
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fRest < aBytes)
            NewRegion(aBytes);
    }

private:
    // The rest of the previous region stays unused: blocks are far smaller.
    bool NewRegion(std::size_t aBytes)
    {
        const std::size_t bytes = (aBytes + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
        auto* region = static_cast<std::uint8_t*>(std::aligned_alloc(kBlockAlign, bytes));
        if (!region)
            return false;
        fNext = region;
        fRest = bytes;
        return true;
    }

    std::mutex fLock;
    std::unordered_map<std::size_t, std::vector<void*>> fFree;
    std::uint8_t* fNext = nullptr;
    std::size_t fRest = 0;
};

TBitmapPool& Pool()
{
    // Never destroyed: pooled images may outlive every other static object.
    static TBitmapPool* pool = new TBitmapPool;
    return *pool;
}

struct TBlock
{
    void* Memory;
    std::size_t Bytes;
};

void ReleaseBlock(void* aInfo)
{
    auto* block = static_cast<TBlock*>(aInfo);
    Pool().Release(block->Memory, block->Bytes);
    delete block;
}
} // namespace

namespace
{
// The pool's block for such an image; 0 when the heap serves it.
std::size_t PooledBlockBytes(int aWidth, int aHeight, QImage::Format aFormat, qint64& aBytesPerLine)
{
    const QPixelFormat format = QImage::toPixelFormat(aFormat);
    aBytesPerLine = (qint64(aWidth) * format.bitsPerPixel() + 31) / 32 * 4;
    const qint64 bytes = aBytesPerLine * aHeight;
    if (aWidth <= 0 || aHeight <= 0 || format.bitsPerPixel() == 0 || bytes <= 0 || std::size_t(bytes) > kLargestBlock)
        return 0;
    return (std::size_t(bytes) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
}
} // namespace

std::size_t PooledImageBytes(int aWidth, int aHeight, QImage::Format aFormat)
{
    qint64 bytesPerLine = 0;
    return PooledBlockBytes(aWidth, aHeight, aFormat, bytesPerLine);
}

void ReservePooledImageMemory(std::size_t aBytes)
{
    Pool().Reserve(aBytes);
}

void CopyToFreshMemory(void* aTarget, const void* aSource, std::size_t aBytes)
{
    auto* target = static_cast<std::uint8_t*>(aTarget);
    const auto* source = static_cast<const std::uint8_t*>(aSource);
    std::size_t done = 0;
#if defined(__SSE2__)
    // Streaming stores need 16-byte aligned targets; the pool's blocks are.
    if (reinterpret_cast<std::uintptr_t>(target) % 16 == 0) {
        for (; done + 64 <= aBytes; done += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + done + 48));
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + done), a);
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + 16), b);
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + 32), c);
            _mm_stream_si128(reinterpret_cast<__m128i*>(target + done + 48), d);
        }
        // Ordered before whatever the caller writes next, on any thread.
        _mm_sfence();
    }
#endif
    std::memcpy(target + done, source + done, aBytes - done);
}

QImage CreatePooledImage(int aWidth, int aHeight, QImage::Format aFormat)
{
    if (aWidth <= 0 || aHeight <= 0)
        return QImage(std::max(aWidth, 0), std::max(aHeight, 0), aFormat);
    qint64 bytesPerLine = 0;
    const std::size_t blockBytes = PooledBlockBytes(aWidth, aHeight, aFormat, bytesPerLine);
    if (blockBytes == 0)
        return QImage(aWidth, aHeight, aFormat);
    void* memory = Pool().Allocate(blockBytes);
    if (!memory)
        return QImage(aWidth, aHeight, aFormat);
    auto* block = new TBlock{memory, blockBytes};
    QImage image(static_cast<uchar*>(memory), aWidth, aHeight, bytesPerLine, aFormat, ReleaseBlock, block);
    if (image.isNull()) {
        ReleaseBlock(block);
        return QImage(aWidth, aHeight, aFormat);
    }
    return image;
}
