// The pixel box values of a block: what is written stays with the block that
// wrote it, and blocks with equal values share one array of the rarely
// differing entries.
#include "html/layout/block_margins.h"
#include "html/style/ht_globals.h"
#include "html/style/style_margins.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

ThtMarginArray Values(int32_t Seed)
{
    ThtMarginArray M;
    for (size_t I = 0; I < M.size(); ++I)
        M[I] = Seed + int32_t(I);
    return M;
}

} // namespace

TEST(BlockMargins, EveryEntryRoundTripsAndEqualValuesShareOneArray)
{
    const ThtMarginArray Cases[] = {ThtMarginArray{}, Values(1), Values(-12348765), Values(clNone)};
    for (const ThtMarginArray& M : Cases) {
        TBlockMargins A, B;
        A.Set(M);
        B.Set(M);
        EXPECT_EQ(A.Get(), M);
        for (size_t I = 0; I < M.size(); ++I)
            EXPECT_EQ(MarginAt(std::as_const(A), int(I) + cMarginFirst), M[I]) << I;
        EXPECT_TRUE(A.SharesWith(B));
    }
    TBlockMargins Fresh;
    EXPECT_EQ(Fresh.Get(), ThtMarginArray{});
    Fresh.fill(7);
    ThtMarginArray Sevens;
    Sevens.fill(7);
    EXPECT_EQ(Fresh.Get(), Sevens);
}

TEST(BlockMargins, AWriteChangesOnlyTheBlockThatWrote)
{
    const ThtMarginArray M = Values(100);
    TBlockMargins A;
    A.Set(M);
    TBlockMargins Copy(A);
    EXPECT_TRUE(Copy.SharesWith(A));

    // An entry every block works out for itself, then a shared one.
    for (ThtPropertyIndex I : {MarginLeft, BorderTopColor, piMinWidth, BorderSpacingVert}) {
        MarginAt(Copy, I) = -1;
        EXPECT_EQ(MarginAt(Copy, I), -1) << int(I);
        EXPECT_EQ(MarginAt(std::as_const(A), I), M[size_t(I - cMarginFirst)]) << int(I);
        MarginAt(Copy, I) = M[size_t(I - cMarginFirst)];
    }
    EXPECT_EQ(Copy.Get(), M);
    // Setting equal values joins the shared array again.
    Copy.Set(M);
    EXPECT_TRUE(Copy.SharesWith(A));

    // A step that changes the block's own entries only leaves the shared ones.
    ThtMarginArray Wider = M;
    MarginAt(Wider, piWidth) = 999;
    MarginAt(Wider, BorderTopColor) = 0x010203;
    Copy.SetOwn(Wider);
    EXPECT_EQ(MarginAt(std::as_const(Copy), piWidth), 999);
    EXPECT_EQ(MarginAt(std::as_const(Copy), BorderTopColor), M[BorderTopColor - cMarginFirst]);
    EXPECT_TRUE(Copy.SharesWith(A));

    TBlockMargins Assigned;
    Assigned = Copy;
    MarginAt(Assigned, BackgroundColor) = 0x123456;
    EXPECT_EQ(MarginAt(std::as_const(Copy), BackgroundColor), M[BackgroundColor - cMarginFirst]);
    EXPECT_FALSE(Assigned.SharesWith(Copy));
}

TEST(BlockMargins, BlocksOfManyThreadsShareAndFreeTheArrays)
{
    const ThtMarginArray M = Values(5);
    TBlockMargins Kept;
    Kept.Set(M);
    auto Work = [&] {
        for (int N = 0; N < 2000; ++N) {
            TBlockMargins A, B(Kept);
            A.Set(Values(N % 7));
            A.Set(M);
            EXPECT_TRUE(A.SharesWith(Kept));
            MarginAt(B, piMaxHeight) = N;
        }
    };
    std::thread T1(Work), T2(Work);
    Work();
    T1.join();
    T2.join();
    EXPECT_EQ(Kept.Get(), M);
}
