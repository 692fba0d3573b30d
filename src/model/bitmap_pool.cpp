#include "model/bitmap_pool.h"
#include "model/huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kSlabBytes = 2 * kHugePage;
// Larger bitmaps are few: the heap serves them.
constexpr std::size_t kLargestBlock = kSlabBytes / 16;
// Scan lines of QImage are 32-bit aligned; blocks keep cache lines apart.
constexpr std::size_t kBlockAlign = 64;
// Filling in fresh pages costs the system far more than drawing them does.
constexpr std::size_t kFillers = 4;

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
        if (fRest < aBytes && !NextSlab())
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
        std::size_t fillers = 0;
        {
            std::lock_guard<std::mutex> lock(fLock);
            const std::size_t room = fRest + (fReserved.size() + fToFill.size() + fFilling) * kSlabBytes;
            if (room >= aBytes)
                return;
            const std::size_t added = (aBytes - room + kSlabBytes - 1) / kSlabBytes;
            // One mapping for all of them, made here: while the fillers fault
            // pages in, nobody maps or unmaps for them, which would hold the
            // address space's lock against every other thread's faults.
            std::uint8_t* region = NewRegion(added);
            if (!region)
                return; // memory is short: the slabs are mapped as they are needed
            for (std::size_t i = 0; i < added; ++i)
                fToFill.push_back(region + i * kSlabBytes);
            fillers = std::min(kFillers, added);
        }
        // A few fillers fill the slabs beside the caller. A slab is handed
        // out once it is filled; one that runs out before that takes a slab
        // still to be filled, and the fillers fill one fewer. The first filler
        // starts the others, so that the caller does not wait for that.
        try {
            std::thread([this, fillers] {
                // They start filling once all of them stand: a thread's stack
                // is mapped while filling faults pages in, and waits for that.
                auto gate = std::make_shared<std::latch>(1);
                for (std::size_t i = 1; i < fillers; ++i) {
                    try {
                        std::thread([this, gate] {
                            gate->wait();
                            FillWanted();
                        }).detach();
                    } catch (const std::system_error&) {
                        break; // fewer fillers: the others fill the rest
                    }
                }
                gate->count_down();
                FillWanted();
            }).detach();
        } catch (const std::system_error&) {
            // No thread at all: the slabs fill in as they are drawn.
        }
    }

private:
    void FillWanted()
    {
        for (;;) {
            std::uint8_t* slab = nullptr;
            {
                std::lock_guard<std::mutex> lock(fLock);
                if (fToFill.empty())
                    return;
                slab = fToFill.front();
                fToFill.pop_front();
                ++fFilling;
            }
            Fill(slab);
            std::lock_guard<std::mutex> lock(fLock);
            --fFilling;
            fReserved.push_back(slab);
        }
    }

    // The system zero-fills fresh pages as they are first written. The filler
    // writes a zero to each page of a slab that no other thread sees yet (the
    // first write to a huge page fills in all of it): a fault takes only its
    // own mapping's lock, where asking the system to fill the range held the
    // whole address space's, and other threads' allocations waited for that.
    static void Fill(std::uint8_t* aSlab)
    {
        for (std::size_t offset = 0; offset < kSlabBytes; offset += kSmallPage)
            *reinterpret_cast<volatile std::uint8_t*>(aSlab + offset) = 0;
    }

    bool NextSlab()
    {
        std::uint8_t* slab = nullptr;
        if (!fReserved.empty()) {
            slab = fReserved.front();
            fReserved.pop_front();
        } else if (!fToFill.empty()) {
            // One slab fewer for the fillers: its pages fill in as it is drawn.
            slab = fToFill.back();
            fToFill.pop_back();
        } else {
            slab = NewRegion(1);
        }
        if (!slab)
            return false;
        // The rest of the previous slab stays unused: blocks are far smaller.
        fNext = slab;
        fRest = kSlabBytes;
        return true;
    }

    // aSlabs slabs in one mapping aligned to huge pages.
    static std::uint8_t* NewRegion(std::size_t aSlabs)
    {
        const std::size_t bytes = aSlabs * kSlabBytes;
#if defined(__linux__)
        return static_cast<std::uint8_t*>(MapHugePageAligned(bytes, false));
#else
        return static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, bytes));
#endif
    }

    std::mutex fLock;
    std::unordered_map<std::size_t, std::vector<void*>> fFree;
    std::uint8_t* fNext = nullptr;
    std::size_t fRest = 0;
    // Slabs of a reservation not handed out yet: filled ones, those still to
    // be filled, and how many the fillers are filling.
    std::deque<std::uint8_t*> fReserved;
    std::deque<std::uint8_t*> fToFill;
    std::size_t fFilling = 0;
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
