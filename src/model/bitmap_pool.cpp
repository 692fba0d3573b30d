#include "model/bitmap_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace
{
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSlabBytes = 2 * kHugePage;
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
        if (fRest < aBytes && !NewSlab())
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

private:
    bool NewSlab()
    {
#if defined(__linux__)
        // Twice a huge page more than needed, then the unaligned head and tail go back.
        void* raw = mmap(nullptr, kSlabBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            return false;
        auto* base = static_cast<std::uint8_t*>(raw);
        auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) &
                                                        ~std::uintptr_t(kHugePage - 1));
        if (aligned > base)
            munmap(base, std::size_t(aligned - base));
        if (aligned + kSlabBytes < base + kSlabBytes + kHugePage)
            munmap(aligned + kSlabBytes, std::size_t(base + kSlabBytes + kHugePage - (aligned + kSlabBytes)));
        madvise(aligned, kSlabBytes, MADV_HUGEPAGE); // only advice: small pages otherwise
        fNext = aligned;
#else
        fNext = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, kSlabBytes));
        if (!fNext)
            return false;
#endif
        // The rest of the previous slab stays unused: blocks are far smaller.
        fRest = kSlabBytes;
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

QImage CreatePooledImage(int aWidth, int aHeight, QImage::Format aFormat)
{
    if (aWidth <= 0 || aHeight <= 0)
        return QImage(std::max(aWidth, 0), std::max(aHeight, 0), aFormat);
    const QPixelFormat format = QImage::toPixelFormat(aFormat);
    const qint64 bytesPerLine = (qint64(aWidth) * format.bitsPerPixel() + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * aHeight;
    if (format.bitsPerPixel() == 0 || bytes <= 0 || std::size_t(bytes) > kLargestBlock)
        return QImage(aWidth, aHeight, aFormat);
    const std::size_t blockBytes = (std::size_t(bytes) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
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
