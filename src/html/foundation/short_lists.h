#pragma once
// Pointer lists that are mostly short: a cell's sections, a section's runs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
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
