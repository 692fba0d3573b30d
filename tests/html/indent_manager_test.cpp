// Float and indent bookkeeping of a block.
#include "html/layout/indent_manager.h"

#include <gtest/gtest.h>

namespace {

const int BlockA = 0, BlockB = 0;
const TIndentOwner OwnerA = &BlockA;
const TIndentOwner OwnerB = &BlockB;

TEST(IndentManager, EmptyManagerAnswersFromItsEdges)
{
    TIndentManager M;
    M.Init(10, 500);
    for (int Y : {-5, 0, 100, 9999999}) {
        EXPECT_EQ(M.LeftIndent(Y), 10);
        EXPECT_EQ(M.RightSide(Y), 510);
        EXPECT_EQ(M.GetNextWiderY(Y), Y);
    }
    int CL = -1, CR = -1;
    M.GetClearY(CL, CR);
    EXPECT_EQ(CL, 0);
    EXPECT_EQ(CR, 0);
    EXPECT_EQ(M.ImageBottom(), 0);
    int Y = 7;
    EXPECT_EQ(M.AlignLeft(Y, 100), 10);
    EXPECT_EQ(M.AlignRight(Y, 100), 410);
    EXPECT_EQ(Y, 7);
}

TEST(IndentManager, FloatsCoverTheirBandAndServeAsFallbackWithoutOwner)
{
    TIndentManager M;
    M.Init(10, 500);
    M.CurrentID = OwnerA;
    const TIndentRec* F = M.AddLeft(0, 50, 100);
    EXPECT_EQ(F->X, 100);
    EXPECT_EQ(F->ID, nullptr);
    EXPECT_EQ(M.LTopMin, 0);
    EXPECT_EQ(M.LeftIndent(0), 110);
    EXPECT_EQ(M.LeftIndent(49), 110);
    EXPECT_EQ(M.LeftIndent(50), 10);
    M.CurrentID = nullptr;
    EXPECT_EQ(M.LeftIndent(50), 110);

    // A second float starting inside the first stacks beside it.
    M.CurrentID = OwnerA;
    EXPECT_EQ(M.AddLeft(20, 40, 30)->X, 130);
    EXPECT_EQ(M.LTopMin, 20);
    EXPECT_EQ(M.LeftIndent(25), 140);

    const TIndentRec* RF = M.AddRight(10, 60, 80);
    EXPECT_EQ(RF->X, 420);
    EXPECT_EQ(M.RightSide(10), 430);
    EXPECT_EQ(M.RightSide(60), 510);

    int CL, CR;
    M.GetClearY(CL, CR);
    EXPECT_EQ(CL, 51);
    EXPECT_EQ(CR, 61);
    EXPECT_EQ(M.ImageBottom(), 60);
    EXPECT_EQ(M.GetNextWiderY(0), 40);
    EXPECT_EQ(M.GetNextWiderY(40), 50);
    EXPECT_EQ(M.GetNextWiderY(50), 60);
    EXPECT_EQ(M.GetNextWiderY(60), 60);
}

TEST(IndentManager, IndentRecordsBelongToTheirBlock)
{
    TIndentManager M;
    M.Init(0, 300);
    M.CurrentID = OwnerA;
    const int LI = M.SetLeftIndent(30, 0);
    const int RI = M.SetRightIndent(250, 0);
    EXPECT_EQ(M.L.Get(LI)->YB, 9999999);
    EXPECT_EQ(M.LeftEdge(5), 30);
    EXPECT_EQ(M.RightEdge(5), 250);
    // No right record covers Y above the indent: the owner's left indent plus the width.
    EXPECT_EQ(M.RightEdge(-1), 330);
    EXPECT_EQ(M.LeftEdge(-1), 30);

    // Another block's records are ignored.
    M.CurrentID = OwnerB;
    EXPECT_EQ(M.LeftEdge(5), 0);
    EXPECT_EQ(M.RightEdge(5), 300);

    // Indents do not count as floats.
    int CL, CR;
    M.GetClearY(CL, CR);
    EXPECT_EQ(CL, 0);
    EXPECT_EQ(CR, 0);
    EXPECT_EQ(M.ImageBottom(), 0);

    M.CurrentID = OwnerA;
    M.FreeRightIndentRec(RI);
    M.FreeLeftIndentRec(LI);
    EXPECT_EQ(M.LeftEdge(5), 0);
    EXPECT_THROW(M.FreeLeftIndentRec(0), std::exception);
    EXPECT_THROW(M.L.Get(-1), std::exception);

    M.SetLeftIndent(5, 0);
    M.Reset(40);
    EXPECT_EQ(M.CurrentID, nullptr);
    EXPECT_EQ(M.L.Count(), 1);
    EXPECT_EQ(M.LeftIndent(0), 40);
    M.Init(0, 100);
    EXPECT_EQ(M.L.Count(), 0);
}

TEST(IndentManager, AlignFindsRoomBelowFloats)
{
    TIndentManager M;
    M.Init(10, 300);
    M.CurrentID = OwnerA;
    M.AddLeft(0, 50, 200);
    M.AddRight(0, 30, 50);

    // Each from Y = 0: the X an item of the width gets, and the Y it moves to.
    struct TCase
    {
        bool Left;
        int Width, X, Y;
    };
    const TCase Cases[] = {
        {true, 40, 210, 0},    // fits beside both: no move
        {true, 90, 210, 30},   // too wide here; fits where the right float ends (at 30: 200..300)
        {false, 90, 220, 30},  // right side: the same band
        {true, 150, 10, 50},   // wider than any free stretch until the left float ends
        {false, 150, 160, 50},
        // Wider than the block: the lowest float bottom and the owner's
        // indent (none: the left edge).
        {true, 400, 10, 50},
        {false, 400, 10 + 300 - 400, 50},
    };
    for (const TCase& C : Cases) {
        int Y = 0;
        EXPECT_EQ(C.Left ? M.AlignLeft(Y, C.Width) : M.AlignRight(Y, C.Width), C.X) << C.Left << " " << C.Width;
        EXPECT_EQ(Y, C.Y) << C.Left << " " << C.Width;
    }

    // Never above the last float of the side.
    M.AddLeft(70, 80, 10);
    int Y = 0;
    M.AlignLeft(Y, 10);
    EXPECT_EQ(Y, 70);
}

TEST(IndentManager, TooWideFloatTakesTheOwnersIndent)
{
    TIndentManager M;
    M.Init(0, 200);
    M.CurrentID = OwnerA;
    M.SetLeftIndent(20, 0);
    M.SetRightIndent(180, 0);
    M.AddLeft(0, 40, 100);
    int Y = 0;
    EXPECT_EQ(M.AlignLeft(Y, 500), 20);
    EXPECT_EQ(Y, 40);
    M.AddRight(0, 60, 50);
    Y = 0;
    EXPECT_EQ(M.AlignRight(Y, 500), 180 - 500);
    EXPECT_EQ(Y, 60);  // the lowest float bottom; the search stopped at the owner's records
}

TEST(IndentManager, AdjustYPushesRecordsBelowAnInsertedBand)
{
    TIndentManager M;
    M.Init(0, 100);
    const int Y = 1000;
    M.AddLeft(Y, Y + 3, 5);
    M.AddLeft(Y + 5, Y + 50, 5);
    M.AddLeft(Y + 10, Y + 20, 5);
    M.AddLeft(Y + 100, Y + 120, 5);
    M.AddRight(Y + 1, Y + 30, 5);
    M.AdjustY(0, M.R.Count(), Y, 20);
    EXPECT_EQ(M.L[0]->YT, Y);
    EXPECT_EQ(M.L[1]->YT, Y + 20);
    EXPECT_EQ(M.L[1]->YB, Y + 65);
    EXPECT_EQ(M.L[2]->YT, Y + 20);
    EXPECT_EQ(M.L[3]->YT, Y + 110);
    EXPECT_EQ(M.L[3]->YB, Y + 130);
    EXPECT_EQ(M.R[0]->YT, Y + 1);  // before the first right index
    M.AdjustY(1, 0, Y, 1);
    EXPECT_EQ(M.R[0]->YT, Y + 1);  // started inside the band
    EXPECT_EQ(M.L[1]->YT, Y + 20);
}

}  // namespace
