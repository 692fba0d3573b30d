/*
 * Queues bytes in a chain of blocks, each with a write and a read counter into one allocation.
 * TNetBufferHandler::Write fills the tail block and links further ones as needed; Peek exposes the
 * unread part of the head block without copying, and Remove advances past what was consumed. A
 * drained head block moves to the free list, where TakeFreeBuffer looks first. A Peek pointer
 * refers into the block itself, so threads sharing the queue hold Lock from Peek until the bytes
 * are used and removed.
 */
#include "net/send_buffer.h"

#include "platform/vesk_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int DefaultBlockSize = 1460;
}

TNetBuffer::TNetBuffer(int nSize)
{
    SetBufSize(nSize);
}

TNetBuffer::~TNetBuffer()
{
    std::free(Buf);
}

void TNetBuffer::SetBufSize(int Size)
{
    if (Size <= 0)
        Size = DefaultBlockSize;
    if (Size == FBufSize)
        return;
    if (WrCount == RdCount) {
        std::free(Buf);
        Buf = std::malloc(static_cast<size_t>(Size));
    } else {
        // Never cut queued bytes: the block grows to hold at least WrCount.
        Size = std::max(Size, WrCount);
        // Everything up to WrCount is copied, read bytes included, so both counters stay valid.
        // With WrCount 1000 and RdCount 400, a request for 500 gives a 1000-byte block.
        void* NewBuf = std::malloc(static_cast<size_t>(Size));
        std::memcpy(NewBuf, Buf, static_cast<size_t>(WrCount));
        std::free(Buf);
        Buf = NewBuf;
    }
    if (!Buf)
        throw std::bad_alloc();
    FBufSize = Size;
}

int TNetBuffer::Write(const void* Data, int Offset, int Len)
{
    // Space before RdCount is not counted; it comes back when the block drains and both counters
    // return to 0.
    const int Room = FBufSize - WrCount;
    if (Room <= 0 || Len <= 0)
        return 0;
    const int n = std::min(Room, Len);
    std::memcpy(OffsetPointer(Buf, WrCount), OffsetPointer(Data, Offset), static_cast<size_t>(n));
    WrCount += n;
    return n;
}

int TNetBuffer::Read(void* Data, int Len)
{
    const int Avail = WrCount - RdCount;
    if (Avail <= 0 || Len <= 0)
        return 0;
    const int n = std::min(Avail, Len);
    std::memcpy(Data, OffsetPointer(Buf, RdCount), static_cast<size_t>(n));
    RdCount += n;
    if (RdCount >= WrCount) {
        RdCount = 0;
        WrCount = 0;
    }
    return n;
}

TWSocketData TNetBuffer::Peek(int& Len)
{
    Len = WrCount - RdCount;
    if (Len <= 0) {
        Len = 0;
        return nullptr;
    }
    return OffsetPointer(Buf, RdCount);
}

int TNetBuffer::Peek(TWSocketData& Data)
{
    // Data is left untouched when nothing is unread, so callers test the returned count first.
    const int n = WrCount - RdCount;
    if (n <= 0)
        return 0;
    Data = OffsetPointer(Buf, RdCount);
    return n;
}

int TNetBuffer::Remove(int Len)
{
    const int Avail = WrCount - RdCount;
    if (Avail <= 0 || Len <= 0)
        return 0;
    const int n = std::min(Avail, Len);
    RdCount += n;
    if (RdCount >= WrCount) {
        RdCount = 0;
        WrCount = 0;
    }
    return n;
}

TNetBufferLinkedList::~TNetBufferLinkedList()
{
    TNetBuffer* p = Head;
    while (p) {
        // The link is read before the delete, since it lives in the block.
        TNetBuffer* Next = p->FNext;
        delete p;
        p = Next;
    }
    Head = nullptr;
    Tail = nullptr;
}

namespace {

// Buf becomes the only buffer of an empty list.
void MakeOnlyBuffer(TNetBufferLinkedList& List, TNetBuffer* Buf)
{
    Buf->FNext = nullptr;
    Buf->FPrev = nullptr;
    List.Head = Buf;
    List.Tail = Buf;
}

} // namespace

void TNetBufferLinkedList::AddToListHead(TNetBuffer* Buf)
{
    if (!Head) {
        MakeOnlyBuffer(*this, Buf);
        return;
    }
    Head->FPrev = Buf;
    Buf->FPrev = nullptr;
    Buf->FNext = Head;
    Head = Buf;
}

void TNetBufferLinkedList::AddToListTail(TNetBuffer* Buf)
{
    if (!Tail) {
        MakeOnlyBuffer(*this, Buf);
        return;
    }
    Tail->FNext = Buf;
    Buf->FNext = nullptr;
    Buf->FPrev = Tail;
    Tail = Buf;
}

TNetBuffer* TNetBufferLinkedList::RemoveFromListHead()
{
    TNetBuffer* Old = Head;
    if (!Old)
        return nullptr;
    Head = Old->FNext;
    if (Head)
        Head->FPrev = nullptr;
    else
        Tail = nullptr;
    return Old;
}

TNetBufferHandler::TNetBufferHandler() = default;

TNetBufferHandler::~TNetBufferHandler() = default;

// The returned block is already linked at the in-use tail. A reused block keeps its old size, even
// after SetBufSize.
TNetBuffer* TNetBufferHandler::TakeFreeBuffer()
{
    TNetBuffer* b = FFreeList.RemoveFromListHead();
    if (!b)
        b = new TNetBuffer(FBufSize);
    FInUseList.AddToListTail(b);
    return b;
}

void TNetBufferHandler::Write(const void* Data, int Offset, int Len)
{
    TNetBuffer* b = FInUseList.Tail ? FInUseList.Tail : TakeFreeBuffer();
    if (Len > 0)
        FByteCount += Len;
    int Rest = Len;
    int Pos = Offset;
    // Each pass fills one block: 3000 bytes into an empty queue of 1460-byte blocks go as 1460,
    // 1460 and 80. A Len of 0 or less ends on the first pass.
    for (;;) {
        const int Took = b->Write(Data, Pos, Rest);
        if (Took >= Rest)
            break;
        Rest -= Took;
        Pos += Took;
        b = TakeFreeBuffer();
    }
}

TWSocketData TNetBufferHandler::Peek(int& Len)
{
    if (!FInUseList.Head) {
        Len = 0;
        return nullptr;
    }
    return FInUseList.Head->Peek(Len);
}

int TNetBufferHandler::Peek(TWSocketData& Data)
{
    if (!FInUseList.Head) {
        Data = nullptr;
        return 0;
    }
    return FInUseList.Head->Peek(Data);
}

void TNetBufferHandler::Remove(int Len)
{
    if (Len < 0)
        throw EVeskError(QStringLiteral("TNetBufferHandler.Remove: Invalid Len %1").arg(Len));
    TNetBuffer* h = FInUseList.Head;
    if (!h)
        throw EVeskError(QStringLiteral("TNetBufferHandler.Remove: nothing to remove"));
    // Only the head block is touched, so Len is capped by its unread bytes and FByteCount falls by
    // what was really removed.
    FByteCount -= h->Remove(Len);
    if (h->BufUsed() <= 0) {
        FInUseList.RemoveFromListHead();
        FFreeList.AddToListHead(h);
    }
}

void TNetBufferHandler::DeleteAllData()
{
    FByteCount = 0;
    while (TNetBuffer* b = FInUseList.RemoveFromListHead()) {
        b->WrCount = 0;
        b->RdCount = 0;
        FFreeList.AddToListHead(b);
    }
}

bool TNetBufferHandler::IsEmpty() const
{
    // A Write of no bytes can leave an empty block at the head, so a head alone does not prove
    // there is data.
    return !FInUseList.Head || FInUseList.Head->BufUsed() <= 0;
}
