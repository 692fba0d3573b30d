#pragma once
// What the GIF targets share: a walk of a GIF's blocks that finds the pixels
// its images declare before anything is decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>

// The pixels the decoder will allocate for the images, found by a walk of the
// blocks: each image's width times its height cut to the logical screen.
inline int64_t GifDeclaredPixels(const uint8_t* D, size_t N)
{
    if (N < 13)
        return 0;
    const int ScreenH = D[8] | D[9] << 8;
    size_t P = 13;
    if (D[10] & 0x80)
        P += size_t(3) << ((D[10] & 7) + 1);
    // Data sub-blocks up to their terminator; false when the bytes end first.
    const auto SkipSubBlocks = [&]() {
        while (P < N) {
            const uint8_t Len = D[P++];
            if (Len == 0)
                return true;
            P += Len;
        }
        return false;
    };
    int64_t Total = 0;
    while (P < N) {
        const uint8_t Block = D[P++];
        if (Block == 0x21) {
            if (++P > N || !SkipSubBlocks())
                break;
        } else if (Block == 0x2C) {
            if (P + 9 > N)
                break;
            const int W = D[P + 4] | D[P + 5] << 8;
            const int H = std::min(D[P + 6] | D[P + 7] << 8, ScreenH);
            const uint8_t Packed = D[P + 8];
            Total += int64_t(W) * H;
            P += 9;
            if (Packed & 0x80)
                P += size_t(3) << ((Packed & 7) + 1);
            if (++P > N || !SkipSubBlocks())
                break;
        } else {
            break;
        }
    }
    return Total;
}

