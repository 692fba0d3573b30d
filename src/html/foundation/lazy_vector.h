#pragma once
// A vector that takes one pointer while empty and makes its storage on the
// first entry: for the lists of document nodes that most nodes never fill.
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

template <class T> class TLazyVector
{
public:
    TLazyVector() = default;
    TLazyVector(TLazyVector&&) noexcept = default;
    TLazyVector& operator=(TLazyVector&&) noexcept = default;

    bool empty() const { return !FItems || FItems->empty(); }
    size_t size() const { return FItems ? FItems->size() : 0; }
    T& operator[](size_t I) { return (*FItems)[I]; }
    const T& operator[](size_t I) const { return (*FItems)[I]; }

    T* begin() { return FItems ? FItems->data() : nullptr; }
    T* end() { return FItems ? FItems->data() + FItems->size() : nullptr; }
    const T* begin() const { return FItems ? FItems->data() : nullptr; }
    const T* end() const { return FItems ? FItems->data() + FItems->size() : nullptr; }
    std::reverse_iterator<T*> rbegin() { return std::reverse_iterator<T*>(end()); }
    std::reverse_iterator<T*> rend() { return std::reverse_iterator<T*>(begin()); }

    void push_back(T Value) { Storage().push_back(std::move(Value)); }
    void reserve(size_t N)
    {
        if (N > 0)
            Storage().reserve(N);
    }
    void resize(size_t N)
    {
        if (N > 0 || FItems)
            Storage().resize(N);
    }
    void erase(const T* Pos) { FItems->erase(FItems->begin() + (Pos - FItems->data())); }
    // Frees the storage as well.
    void clear() { FItems.reset(); }
    // Hands the storage over (null when none was made), leaving this empty;
    // and takes storage over in its place.
    std::unique_ptr<std::vector<T>> TakeStorage() { return std::move(FItems); }
    void SetStorage(std::unique_ptr<std::vector<T>> Storage) { FItems = std::move(Storage); }
    bool HasStorage() const { return FItems != nullptr; }

private:
    std::vector<T>& Storage()
    {
        if (!FItems)
            FItems = std::make_unique<std::vector<T>>();
        return *FItems;
    }

    std::unique_ptr<std::vector<T>> FItems;
};
