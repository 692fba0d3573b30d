/*
 * Checks a send queue built from a linked list of fixed-size blocks. Bytes go in through Write at
 * the tail block and come out through Peek and Remove at the head block, and an emptied block
 * moves to a free list from which a later Write takes it again. BlockFill shows how the bytes lie
 * in the blocks, while Drain plays the consumer and gives back the bytes in the order they left.
 * The last tests use a single block and the list by themselves, without the handler.
 */
#include "net/send_buffer.h"
#include "platform/vesk_error.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// Gives the fill of the blocks from Head on, following FNext, so a test can compare the layout
// with a list of numbers. An empty list gives an empty vector.
std::vector<int> BlockFill(TNetBufferLinkedList& List)
{
    std::vector<int> r;
    for (TNetBuffer* b = List.Head; b; b = b->FNext)
        r.push_back(b->BufUsed());
    return r;
}

// Drains the queue the way the socket writer does: head block only, removing
// what was "sent".
std::string Drain(TNetBufferHandler& h, int MaxPerStep = 1 << 30)
{
    std::string out;
    // Peek sets n to 0 once nothing is left, which ends the loop. The bytes are copied before
    // Remove, because Remove may hand the block on for reuse. MaxPerStep must be positive, since a
    // step of 0 makes no progress.
    for (;;) {
        int n = 0;
        TWSocketData p = h.Peek(n);
        if (n <= 0)
            break;
        const int c = std::min(n, MaxPerStep);
        out.append(static_cast<const char*>(p), static_cast<size_t>(c));
        h.Remove(c);
    }
    return out;
}

// Byte i is (i * 7 + Seed) mod 256. Blocks in the wrong order show up: byte 0 is 0, while byte
// 1460, the first of the second block, is 10220 mod 256 = 236.
std::string Pattern(int Len, int Seed = 0)
{
    std::string s(static_cast<size_t>(Len), '\0');
    for (int i = 0; i < Len; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((i * 7 + Seed) & 0xFF);
    return s;
}

} // namespace

TEST(SendBuffer, AppendSplitsIntoBlocksAndFillsTailFirst)
{
    TNetBufferHandler h;
    EXPECT_EQ(h.BufSize(), 1460);
    const std::string a = Pattern(3000);
    h.Write(a.data(), 3000);
    EXPECT_EQ(BlockFill(h.InUseList()), (std::vector<int>{1460, 1460, 80}));
    const std::string b = Pattern(100, 3);
    h.Write(b.data(), 100);
    // The tail block held 80 bytes and had room for 1380, so the 100 new bytes join it and no
    // fourth block appears.
    EXPECT_EQ(BlockFill(h.InUseList()), (std::vector<int>{1460, 1460, 180}));
    EXPECT_EQ(Drain(h), a + b);
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_EQ(h.InUseList().Head, nullptr);
}

TEST(SendBuffer, PartialRemovesKeepOrderAcrossBlocks)
{
    // Writes of odd sizes, drained in odd steps (a writer whose peer takes a
    // few bytes at a time) give back the same byte sequence.
    TNetBufferHandler h;
    h.SetBufSize(100);
    std::string all;
    for (int i = 0; i < 20; ++i) {
        const std::string s = Pattern(37 * i + 1, i);
        h.Write(s.data(), static_cast<int>(s.size()));
        all += s;
        if (i % 3 == 0) {
            int n = 0;
            TWSocketData p = h.Peek(n);
            ASSERT_GT(n, 0);
            // Peek may offer fewer than 13 bytes: in the first round a single byte is queued, so c
            // is 1.
            const int c = std::min(n, 13);
            EXPECT_EQ(std::string(static_cast<const char*>(p), static_cast<size_t>(c)), all.substr(0, static_cast<size_t>(c)));
            h.Remove(c);
            all.erase(0, static_cast<size_t>(c));
        }
        // The count follows every write and removal.
        EXPECT_EQ(h.ByteCount(), int64_t(all.size()));
    }
    // 29 does not divide the block size of 100, so a full block leaves in steps of 29, 29, 29 and
    // 13.
    EXPECT_EQ(Drain(h, 29), all);
    EXPECT_EQ(h.ByteCount(), 0);
}

TEST(SendBuffer, WriteWithOffset)
{
    TNetBufferHandler h;
    h.SetBufSize(4);
    const std::string s = "0123456789";
    // The offset comes before the length: 6 bytes from index 3, which fill one block of 4 and half
    // of the next.
    h.Write(s.data(), 3, 6);
    EXPECT_EQ(Drain(h), "345678");
}

TEST(SendBuffer, ZeroByteWriteTakesABlockButStaysEmpty)
{
    TNetBufferHandler h;
    h.Write("", 0);
    EXPECT_NE(h.InUseList().Head, nullptr);
    EXPECT_TRUE(h.IsEmpty());
    // Starting from -1 proves that Peek itself sets the count to 0.
    int n = -1;
    EXPECT_EQ(h.Peek(n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(SendBuffer, RemoveErrors)
{
    TNetBufferHandler h;
    try {
        // The queue is empty here too, so the message shows that the length is checked before the
        // content.
        h.Remove(-1);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), "TNetBufferHandler.Remove: Invalid Len -1");
    }
    try {
        h.Remove(1);
        FAIL();
    } catch (const EVeskError& e) {
        EXPECT_EQ(e.Message(), "TNetBufferHandler.Remove: nothing to remove");
    }
}

TEST(SendBuffer, RemoveNeverPassesHeadBlock)
{
    TNetBufferHandler h;
    const std::string s = Pattern(2000);
    h.Write(s.data(), 2000);
    TNetBuffer* first = h.InUseList().Head;
    // One call stops at the end of the head block: 1460 of the 2000 bytes go and 540 stay, however
    // large the length. A caller with more to remove must call again.
    h.Remove(5000);
    EXPECT_EQ(BlockFill(h.InUseList()), (std::vector<int>{540}));
    EXPECT_EQ(h.FreeList().Head, first);
    EXPECT_EQ(Drain(h), s.substr(1460));
}

TEST(SendBuffer, DeleteAllDataRecyclesMostRecentlyFreedFirst)
{
    TNetBufferHandler h;
    const std::string s = Pattern(3000);
    h.Write(s.data(), 3000);
    TNetBuffer* last = h.InUseList().Tail;
    EXPECT_EQ(h.ByteCount(), 3000);
    h.DeleteAllData();
    EXPECT_EQ(h.ByteCount(), 0);
    EXPECT_EQ(h.InUseList().Head, nullptr);
    EXPECT_TRUE(h.IsEmpty());
    // The old tail block now heads the free list, and the next Write takes its block from that
    // head.
    EXPECT_EQ(h.FreeList().Head, last);
    h.Write("x", 1);
    EXPECT_EQ(h.InUseList().Head, last);
    EXPECT_EQ(Drain(h), "x");
}

TEST(SendBuffer, ReusedBlockKeepsItsSize)
{
    TNetBufferHandler h;
    h.SetBufSize(10);
    h.Write("abcdefgh", 8);
    h.Remove(8);
    // The new size applies to blocks made from now on; the one just emptied keeps its 10 bytes.
    h.SetBufSize(4);
    h.Write("0123456789AB", 12);
    // The recycled 10-byte block takes 10 bytes, a new 4-byte block the rest.
    EXPECT_EQ(BlockFill(h.InUseList()), (std::vector<int>{10, 2}));
    EXPECT_EQ(h.InUseList().Tail->BufSize(), 4);
}

TEST(SendBuffer, BlockBasics)
{
    for (int size : {0, -5}) {
        TNetBuffer b(size);
        EXPECT_EQ(b.BufSize(), 1460);
    }
    TNetBuffer b(8);
    // A block takes what fits and returns that count, so a full one returns 0.
    EXPECT_EQ(b.Write("abcdefghij", 10), 8);
    EXPECT_EQ(b.Write("z", 1), 0);
    char out[4];
    EXPECT_EQ(b.Read(out, 3), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(b.RdCount, 3);
    // Growing a block that holds data keeps its bytes.
    b.SetBufSize(16);
    EXPECT_EQ(b.BufSize(), 16);
    int n = 0;
    TWSocketData p = b.Peek(n);
    EXPECT_EQ(std::string(static_cast<const char*>(p), static_cast<size_t>(n)), "defgh");
    // Remove is cut to the 5 bytes left. Emptying the block sets both counts back to 0, which
    // makes its whole space writable again.
    EXPECT_EQ(b.Remove(100), 5);
    EXPECT_EQ(b.WrCount, 0);
    EXPECT_EQ(b.RdCount, 0);
    // This Peek returns the count and passes the pointer by reference. The odd address is a
    // marker, not to be read through: an empty block must leave it as it was.
    TWSocketData d = reinterpret_cast<TWSocketData>(0x1);
    EXPECT_EQ(b.Peek(d), 0);
    EXPECT_EQ(d, reinterpret_cast<TWSocketData>(0x1));
}

TEST(SendBuffer, LinkedListOrder)
{
    TNetBufferLinkedList l;
    auto* a = new TNetBuffer(1);
    auto* b = new TNetBuffer(1);
    auto* c = new TNetBuffer(1);
    l.AddToListTail(b);
    l.AddToListHead(a);
    l.AddToListTail(c);
    EXPECT_EQ(l.Head, a);
    EXPECT_EQ(l.Tail, c);
    EXPECT_EQ(a->FNext, b);
    EXPECT_EQ(c->FPrev, b);
    // The removed block belongs to the caller, who deletes it.
    EXPECT_EQ(l.RemoveFromListHead(), a);
    delete a;
    EXPECT_EQ(l.Head, b);
    EXPECT_EQ(b->FPrev, nullptr);
}
