#pragma once
// dynamic_cast that remembers, per thread, its last answers for each dynamic
// type: for objects of a type it met before, the same answer without walking
// the class tree again. For hot loops over many objects of a few types (the
// references of a loaded document).
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

template<class T, class S> T* CachedDynamicCast(S* aObject)
{
    static_assert(std::is_polymorphic_v<S>, "a cast from a polymorphic type");
    if (!aObject)
        return nullptr;
    struct TEntry
    {
        const std::type_info* Type = nullptr;
        std::ptrdiff_t Delta = 0; // from the object's address to the answer's
        bool Found = false;
    };
    constexpr std::size_t Slots = 32;
    thread_local TEntry cache[Slots];
    const std::type_info* type = &typeid(*aObject);
    using TBytes = std::conditional_t<std::is_const_v<S>, const char, char>;
    TEntry& entry = cache[(reinterpret_cast<std::uintptr_t>(type) >> 4) % Slots];
    if (entry.Type == type)
        return entry.Found ? reinterpret_cast<T*>(reinterpret_cast<TBytes*>(aObject) + entry.Delta) : nullptr;
    T* result = dynamic_cast<T*>(aObject);
    entry.Type = type;
    entry.Found = result != nullptr;
    entry.Delta = result ? reinterpret_cast<const char*>(result) - reinterpret_cast<const char*>(aObject) : 0;
    return result;
}
