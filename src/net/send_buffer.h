#pragma once
// Send queue of a socket: a chain of fixed-size blocks. Emptied blocks are
// kept on a free list and reused, so a steady sender stops allocating.
#include "net/critical_section.h"

#include <cstdint>

using TWSocketData = void*;

// The pointer P advanced by N bytes.
inline void* OffsetPointer(const void* P, std::intptr_t N)
{
    return static_cast<char*>(const_cast<void*>(P)) + N;
}

class TNetBuffer
{
public:
    explicit TNetBuffer(int nSize);
    ~TNetBuffer();
    TNetBuffer(const TNetBuffer&) = delete;
    TNetBuffer& operator=(const TNetBuffer&) = delete;

    int BufSize() const { return FBufSize; }
    void SetBufSize(int Size);
    int BufUsed() const { return WrCount - RdCount; }

    int Write(const void* Data, int Len) { return Write(Data, 0, Len); }
    int Write(const void* Data, int Offset, int Len);
    int Read(void* Data, int Len);
    TWSocketData Peek(int& Len);
    int Peek(TWSocketData& Data);
    int Remove(int Len);

    TWSocketData Buf = nullptr;
    int WrCount = 0;
    int RdCount = 0;
    TNetBuffer* FNext = nullptr;
    TNetBuffer* FPrev = nullptr;

private:
    int FBufSize = 0;
};

class TNetBufferLinkedList
{
public:
    TNetBufferLinkedList() = default;
    ~TNetBufferLinkedList();
    TNetBufferLinkedList(const TNetBufferLinkedList&) = delete;
    TNetBufferLinkedList& operator=(const TNetBufferLinkedList&) = delete;

    void AddToListHead(TNetBuffer* Buf);
    void AddToListTail(TNetBuffer* Buf);
    TNetBuffer* RemoveFromListHead();

    TNetBuffer* Head = nullptr;
    TNetBuffer* Tail = nullptr;
};

class TNetBufferHandler
{
public:
    TNetBufferHandler();
    ~TNetBufferHandler();
    TNetBufferHandler(const TNetBufferHandler&) = delete;
    TNetBufferHandler& operator=(const TNetBufferHandler&) = delete;

    int BufSize() const { return FBufSize; }
    void SetBufSize(int Value) { FBufSize = Value; }

    // The queue's own operations do not lock; the socket locks around them.
    void Lock() { FCritSect.Enter(); }
    void UnLock() { FCritSect.Leave(); }

    TNetBuffer* TakeFreeBuffer();
    void Write(const void* Data, int Len) { Write(Data, 0, Len); }
    void Write(const void* Data, int Offset, int Len);
    TWSocketData Peek(int& Len);
    int Peek(TWSocketData& Data);
    void Remove(int Len);
    void DeleteAllData();
    bool IsEmpty() const;
    // Bytes queued and not removed yet, over all blocks.
    int64_t ByteCount() const { return FByteCount; }

    TNetBufferLinkedList& InUseList() { return FInUseList; }
    TNetBufferLinkedList& FreeList() { return FFreeList; }

private:
    TNetBufferLinkedList FInUseList;
    TNetBufferLinkedList FFreeList;
    int FBufSize = 1460;
    int64_t FByteCount = 0;
    TNetCriticalSection FCritSect;
};
