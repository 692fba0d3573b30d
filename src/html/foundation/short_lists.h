#pragma once
// Pointer lists that are mostly short: a cell's sections, a section's runs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// Room for one more entry. Heap blocks hold 24, 40, 72, 136, ... bytes: room
// for 3, 5, 9, 17, ... pointers fills the blocks that doubling from one takes
// for 2, 4, 8, 16, ... pointers, with fewer moves and no more memory.
inline size_t ShortListCapacityAfter(size_t Capacity) { return Capacity < 3 ? 3 : Capacity * 2 - 1; }

template <class T> inline void GrowShortList(std::vector<T*>& Items)
{
    if (Items.size() == Items.capacity())
        Items.reserve(ShortListCapacityAfter(Items.capacity()));
}

// A list of pointers that holds its first entry in place: most text
// sections have a single run, and then need no block of their own.
template <class T> class TShortList
{
public:
    TShortList() = default;
    ~TShortList() { Free(); }
    TShortList(const TShortList&) = delete;
    TShortList& operator=(const TShortList&) = delete;

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    T* operator[](size_t I) const { return Data()[I]; }
    T* const* begin() const { return Data(); }
    T* const* end() const { return Data() + FSize; }
    std::reverse_iterator<T* const*> rbegin() const { return std::reverse_iterator<T* const*>(end()); }
    std::reverse_iterator<T* const*> rend() const { return std::reverse_iterator<T* const*>(begin()); }
    T*& back() { return Data()[FSize - 1]; }

    void push_back(T* Item)
    {
        if (FSize == FCapacity) {
            const size_t N = ShortListCapacityAfter(FCapacity);
            T** Block = new T*[N];
            std::memcpy(Block, Data(), FSize * sizeof(T*));
            Free();
            FHeap = Block;
            FOne = nullptr;
            FCapacity = uint32_t(N);
        }
        Data()[FSize++] = Item;
    }
    void erase(size_t I)
    {
        T** D = Data();
        std::memmove(D + I, D + I + 1, (FSize - I - 1) * sizeof(T*));
        --FSize;
    }
    // The entries stay in place or in their block: nothing points into the list.
    void swap(TShortList& Other) noexcept
    {
        std::swap(FHeap, Other.FHeap);
        std::swap(FOne, Other.FOne);
        std::swap(FSize, Other.FSize);
        std::swap(FCapacity, Other.FCapacity);
    }

private:
    T** Data() { return FCapacity > 1 ? FHeap : &FOne; }
    T* const* Data() const { return FCapacity > 1 ? FHeap : &FOne; }
    void Free()
    {
        if (FCapacity > 1)
            delete[] FHeap;
    }

    T** FHeap = nullptr;  // the entries' block once there are more than one
    T* FOne = nullptr;
    uint32_t FSize = 0;
    uint32_t FCapacity = 1;
};

// A list of plain values that is filled once and then only read: a single
// entry stays in place, more take one block of their exact size. Most text
// sections map their characters to the source with a single stretch.
template <class T> class TFrozenShortList
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    TFrozenShortList() = default;
    ~TFrozenShortList() { Free(); }
    TFrozenShortList(const TFrozenShortList&) = delete;
    TFrozenShortList& operator=(const TFrozenShortList&) = delete;
    TFrozenShortList& operator=(std::initializer_list<T> Values)
    {
        assign(Values.begin(), Values.end());
        return *this;
    }

    void assign(const T* First, const T* Last)
    {
        const size_t N = size_t(Last - First);
        T* Block = N > 1 ? new T[N] : nullptr;
        if (N > 0)
            std::memcpy(Block ? Block : &FOne, First, N * sizeof(T));
        Free();
        FHeap = Block;
        FSize = uint32_t(N);
    }
    size_t size() const { return FSize; }
    // Entries it holds without a new block: the list never grows in place.
    size_t capacity() const { return FHeap ? FSize : 1; }
    bool empty() const { return FSize == 0; }
    const T* begin() const { return FHeap ? FHeap : &FOne; }
    const T* end() const { return begin() + FSize; }
    const T& operator[](size_t I) const { return begin()[I]; }
    const T& front() const { return begin()[0]; }
    const T& back() const { return begin()[FSize - 1]; }

private:
    void Free()
    {
        delete[] FHeap;
        FHeap = nullptr;
    }

    T* FHeap = nullptr;  // the entries once there are more than one
    T FOne{};
    uint32_t FSize = 0;
};
